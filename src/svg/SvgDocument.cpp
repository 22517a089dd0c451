// Loading and saving of SVG documents, with the limits that keep a huge or
// deeply nested file from exhausting memory or the stack.
#include "svg/SvgDocument.h"

#include "common/Error.h"
#include "svg/XmlEntities.h"
#include "svg/XmlWalk.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

namespace brisolt {
namespace {

const char* const kLoadFailed = "XML load failed";

// Keeps everything needed to write the document back as it was read. The
// parser sees the text with internal entities already expanded.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype |
                                   pugi::parse_comments | pugi::parse_pi | pugi::parse_ws_pcdata;

// No indentation of our own (white space in the file is kept as text), and no
// declaration added where the file had none.
constexpr unsigned kSaveFormat = pugi::format_raw | pugi::format_no_declaration;

class TStringWriter : public pugi::xml_writer {
 public:
  explicit TStringWriter(std::string& Out) : FOut(Out) {}
  void write(const void* Data, size_t Size) override { FOut.append(static_cast<const char*>(Data), Size); }

 private:
  std::string& FOut;
};

bool NestedTooDeep(const pugi::xml_document& Xml) {
  bool TooDeep = false;
  xmlwalk::ForEachDescendant(Xml, [&](const pugi::xml_node&, int Depth) {
    TooDeep = Depth > kSvgMaxDepth;
    return !TooDeep;
  });
  return TooDeep;
}

int CountRootElements(const pugi::xml_document& Xml) {
  int Count = 0;
  for (pugi::xml_node Child : Xml.children())
    if (Child.type() == pugi::node_element) ++Count;
  return Count;
}

// "XML load failed", the name of what was loaded (when there is one) and why.
Exception LoadFailed(const std::string& Name, const std::string& Reason) {
  std::string Message = kLoadFailed;
  if (!Name.empty()) Message += kMessageBreak + Name;
  return Exception(Message + kMessageBreak + Reason);
}

// The 1-based line of the byte at Offset.
long LineAt(const std::string& Text, std::ptrdiff_t Offset) {
  const auto End = Text.begin() + std::clamp<std::ptrdiff_t>(Offset, 0, static_cast<std::ptrdiff_t>(Text.size()));
  return 1 + static_cast<long>(std::count(Text.begin(), End, '\n'));
}

// Why the parser refused the text, with the line in Source. Where entity
// expansion changed the text, the source itself is parsed to find the line;
// when only the expanded text fails, the line is the expanded text's.
std::string ParseFault(const std::string& Source, const std::string& Text, const pugi::xml_parse_result& Result) {
  if (&Source != &Text && Source != Text) {
    pugi::xml_document Plain;
    const pugi::xml_parse_result InSource =
        Plain.load_buffer(Source.data(), Source.size(), kParseOptions, pugi::encoding_auto);
    if (!InSource) return "line " + std::to_string(LineAt(Source, InSource.offset)) + ": " + InSource.description();
    return "line " + std::to_string(LineAt(Text, Result.offset)) +
           " of the text with its entities expanded: " + Result.description();
  }
  return "line " + std::to_string(LineAt(Text, Result.offset)) + ": " + Result.description();
}

std::unique_ptr<TSvgDocument> ParseOrFail(const std::string& Source, const std::string& Name) {
  if (Source.size() > kSvgMaxFileSize)
    throw LoadFailed(Name, "larger than " + std::to_string(kSvgMaxFileSize) + " bytes");
  std::string Text;
  try {
    Text = ExpandXmlEntities(Source);
  } catch (const Exception& Error) {
    throw LoadFailed(Name, Error.what());
  }
  auto Document = std::make_unique<TSvgDocument>();
  pugi::xml_document& Xml = Document->Xml();
  const pugi::xml_parse_result Result = Xml.load_buffer(Text.data(), Text.size(), kParseOptions, pugi::encoding_auto);
  if (!Result) throw LoadFailed(Name, ParseFault(Source, Text, Result));
  const int Roots = CountRootElements(Xml);
  if (Roots == 0) throw LoadFailed(Name, "no root element");
  if (Roots > 1) throw LoadFailed(Name, "more than one root element");
  if (NestedTooDeep(Xml)) throw LoadFailed(Name, "nested deeper than " + std::to_string(kSvgMaxDepth) + " levels");
  // The tree now holds UTF-8 and is saved as UTF-8: the declaration must agree.
  if (Result.encoding != pugi::encoding_utf8) {
    for (pugi::xml_node Child : Xml.children()) {
      if (Child.type() != pugi::node_declaration) continue;
      if (pugi::xml_attribute Encoding = Child.attribute("encoding"))
        if (!Encoding.set_value("UTF-8")) throw LoadFailed(Name, "the declaration cannot be rewritten");
    }
  }
  return Document;
}

}  // namespace

std::unique_ptr<TSvgDocument> LoadSvg(const std::string& FileName) {
  std::error_code Error;
  // Only a regular file: a device or pipe could block or never end.
  const std::filesystem::file_status Status = std::filesystem::status(FileName, Error);
  if (Error) throw LoadFailed(FileName, Error.message());
  if (!std::filesystem::is_regular_file(Status)) throw LoadFailed(FileName, "not a file");
  errno = 0;
  std::ifstream In(FileName, std::ios::binary);
  if (!In) throw LoadFailed(FileName, errno ? std::strerror(errno) : "the file cannot be opened");
  In.seekg(0, std::ios::end);
  const std::streamoff Size = In.tellg();
  if (!In || Size < 0) throw LoadFailed(FileName, "the file cannot be read");
  if (static_cast<std::uintmax_t>(Size) > kSvgMaxFileSize)
    throw LoadFailed(FileName, "larger than " + std::to_string(kSvgMaxFileSize) + " bytes");
  In.seekg(0, std::ios::beg);
  std::string Text(static_cast<std::size_t>(Size), '\0');
  In.read(Text.data(), static_cast<std::streamsize>(Size));
  if (!In || In.gcount() != Size) throw LoadFailed(FileName, "the file cannot be read");
  return ParseOrFail(Text, FileName);
}

std::unique_ptr<TSvgDocument> ParseSvg(const std::string& Text, const std::string& Name) {
  return ParseOrFail(Text, Name);
}

std::string SaveSvgToString(const TSvgDocument& Document) {
  std::string Out;
  TStringWriter Writer(Out);
  Document.Xml().save(Writer, "", kSaveFormat, pugi::encoding_utf8);
  return Out;
}

void SaveSvg(const TSvgDocument& Document, const std::string& FileName) {
  const std::string Text = SaveSvgToString(Document);
  const auto Failed = [&] { return Exception(std::string("XML save failed") + kMessageBreak + FileName); };

  std::random_device Random;
  const std::filesystem::path Target(FileName);
  const std::filesystem::path Temporary = Target.string() + ".~" + std::to_string(Random()) + ".tmp";
  std::error_code Error;
  {
    std::ofstream Out(Temporary, std::ios::binary | std::ios::trunc);
    if (!Out) throw Failed();
    Out.write(Text.data(), static_cast<std::streamsize>(Text.size()));
    Out.close();
    if (!Out) {
      std::filesystem::remove(Temporary, Error);
      throw Failed();
    }
  }
  std::filesystem::rename(Temporary, Target, Error);
  if (Error) {
    std::filesystem::remove(Temporary, Error);
    throw Failed();
  }
}

}  // namespace brisolt
