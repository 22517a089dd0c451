// Loading and saving of SVG documents, with the limits that keep a huge or
// deeply nested file from exhausting memory or the stack.
#include "svg/SvgDocument.h"

#include "common/Error.h"
#include "svg/XmlEntities.h"
#include "svg/XmlWalk.h"

#include <filesystem>
#include <cstdint>
#include <fstream>
#include <random>
#include <system_error>

namespace brisolt {
namespace {

const char* const kLoadFailed = "XML load failed";

// Keeps everything needed to write the document back as it was read. The
// parser sees the text with internal entities already expanded.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration |
                                   pugi::parse_doctype | pugi::parse_comments |
                                   pugi::parse_pi | pugi::parse_ws_pcdata;

// No indentation of our own (white space in the file is kept as text), and no
// declaration added where the file had none.
constexpr unsigned kSaveFormat = pugi::format_raw | pugi::format_no_declaration;

class TStringWriter : public pugi::xml_writer {
 public:
  explicit TStringWriter(std::string& Out) : FOut(Out) {}
  void write(const void* Data, size_t Size) override {
    FOut.append(static_cast<const char*>(Data), Size);
  }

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

std::unique_ptr<TSvgDocument> ParseOrFail(const std::string& Source) {
  if (Source.size() > kSvgMaxFileSize) throw Exception(kLoadFailed);
  std::string Text;
  try {
    Text = ExpandXmlEntities(Source);
  } catch (const Exception& Error) {
    throw Exception(std::string(kLoadFailed) + kMessageBreak + Error.what());
  }
  auto Document = std::make_unique<TSvgDocument>();
  pugi::xml_document& Xml = Document->Xml();
  const pugi::xml_parse_result Result =
      Xml.load_buffer(Text.data(), Text.size(), kParseOptions, pugi::encoding_auto);
  if (!Result || CountRootElements(Xml) != 1 || NestedTooDeep(Xml))
    throw Exception(kLoadFailed);
  // The tree now holds UTF-8 and is saved as UTF-8: the declaration must agree.
  if (Result.encoding != pugi::encoding_utf8) {
    for (pugi::xml_node Child : Xml.children()) {
      if (Child.type() != pugi::node_declaration) continue;
      if (pugi::xml_attribute Encoding = Child.attribute("encoding"))
        if (!Encoding.set_value("UTF-8")) throw Exception(kLoadFailed);
    }
  }
  return Document;
}

}  // namespace

std::unique_ptr<TSvgDocument> LoadSvg(const std::string& FileName) {
  std::error_code Error;
  // Only a regular file: a device or pipe could block or never end.
  if (!std::filesystem::is_regular_file(FileName, Error)) throw Exception(kLoadFailed);
  std::ifstream In(FileName, std::ios::binary);
  if (!In) throw Exception(kLoadFailed);
  In.seekg(0, std::ios::end);
  const std::streamoff Size = In.tellg();
  if (!In || Size < 0 || static_cast<std::uintmax_t>(Size) > kSvgMaxFileSize)
    throw Exception(kLoadFailed);
  In.seekg(0, std::ios::beg);
  std::string Text(static_cast<std::size_t>(Size), '\0');
  In.read(Text.data(), static_cast<std::streamsize>(Size));
  if (!In || In.gcount() != Size) throw Exception(kLoadFailed);
  return ParseOrFail(Text);
}

std::unique_ptr<TSvgDocument> ParseSvg(const std::string& Text) {
  if (Text.size() > kSvgMaxFileSize) throw Exception(kLoadFailed);
  return ParseOrFail(Text);
}

std::string SaveSvgToString(const TSvgDocument& Document) {
  std::string Out;
  TStringWriter Writer(Out);
  Document.Xml().save(Writer, "", kSaveFormat, pugi::encoding_utf8);
  return Out;
}

void SaveSvg(const TSvgDocument& Document, const std::string& FileName) {
  const std::string Text = SaveSvgToString(Document);
  const auto Failed = [&] {
    return Exception(std::string("XML save failed") + kMessageBreak + FileName);
  };

  std::random_device Random;
  const std::filesystem::path Target(FileName);
  const std::filesystem::path Temporary =
      Target.string() + ".~" + std::to_string(Random()) + ".tmp";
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
