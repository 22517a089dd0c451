// Driver titles from DAT files and the built-in table.
#include "common/AsciiText.h"
#include "mame/DriverTitles.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "common/Error.h"

namespace brisolt {

const char* HandheldTitlesText();  // generated from data/handheld-titles.tsv

namespace {

std::string Lower(std::string_view s) { return LowerAscii(s); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

void AppendUtf8(std::string& Out, uint32_t Code) {
  if (Code == 0 || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return;
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

// XML text with the predefined and numeric character references expanded;
// any other reference stays as it is.
std::string XmlText(std::string_view Text) {
  static const std::pair<const char*, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    const size_t semi = Text[i] == '&' ? Text.find(';', i) : std::string_view::npos;
    if (semi == std::string_view::npos || semi - i > 12) {
      out += Text[i];
      continue;
    }
    const std::string_view ref = Text.substr(i + 1, semi - i - 1);
    bool done = false;
    for (const auto& [name, c] : kNamed) {
      if (ref == name) {
        out += c;
        done = true;
      }
    }
    if (!done && ref.size() > 1 && ref[0] == '#') {
      const bool hex = ref[1] == 'x' || ref[1] == 'X';
      const std::string digits(ref.substr(hex ? 2 : 1));
      char* end = nullptr;
      const unsigned long code = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      if (!digits.empty() && end && *end == '\0') {
        AppendUtf8(out, static_cast<uint32_t>(code));
        done = true;
      }
    }
    if (done)
      i = semi;
    else
      out += Text[i];
  }
  return out;
}

// The value of attribute Name in the text of a start tag (after its name).
std::optional<std::string> TagAttribute(std::string_view Tag, std::string_view Name) {
  size_t i = 0;
  while (i < Tag.size()) {
    while (i < Tag.size() && (IsSpace(Tag[i]) || Tag[i] == '/')) ++i;
    const size_t nameStart = i;
    while (i < Tag.size() && !IsSpace(Tag[i]) && Tag[i] != '=' && Tag[i] != '/') ++i;
    const std::string_view attr = Tag.substr(nameStart, i - nameStart);
    while (i < Tag.size() && IsSpace(Tag[i])) ++i;
    if (i >= Tag.size() || Tag[i] != '=') {
      if (i == nameStart) ++i;
      continue;
    }
    ++i;
    while (i < Tag.size() && IsSpace(Tag[i])) ++i;
    if (i >= Tag.size() || (Tag[i] != '"' && Tag[i] != '\'')) return std::nullopt;
    const char quote = Tag[i++];
    const size_t close = Tag.find(quote, i);
    if (close == std::string_view::npos) return std::nullopt;
    if (attr == Name) return XmlText(Tag.substr(i, close - i));
    i = close + 1;
  }
  return std::nullopt;
}

// Whether Text at Pos starts the tag Name (followed by a space, ">" or "/").
bool TagIs(std::string_view Text, size_t Pos, std::string_view Name) {
  if (Text.compare(Pos, Name.size(), Name) != 0) return false;
  const size_t after = Pos + Name.size();
  return after < Text.size() && (IsSpace(Text[after]) || Text[after] == '>' || Text[after] == '/');
}

// Streams an XML DAT: the buffer holds what is not yet consumed; a construct
// that is not complete in it waits for the next block.
class TXmlDatScanner {
 public:
  explicit TXmlDatScanner(std::map<std::string, std::string>& Out) : FOut(Out) {}

  // Consumes the complete constructs of Buffer from the start; returns how
  // many bytes were consumed. AtEnd: nothing more follows.
  size_t Scan(std::string_view Buffer) {
    size_t pos = 0;
    while (true) {
      const size_t open = Buffer.find('<', pos);
      if (open == std::string_view::npos) return Buffer.size();
      const std::string_view rest = Buffer.substr(open);
      std::string_view closing = ">";
      if (rest.substr(0, 4) == "<!--")
        closing = "-->";
      else if (rest.substr(0, 9) == "<![CDATA[")
        closing = "]]>";
      const size_t close = Buffer.find(closing, open + 1);
      if (close == std::string_view::npos) return open;
      const size_t end = close + closing.size();
      if (closing != ">") {
        pos = end;
        continue;
      }
      const size_t name = open + 1;
      if (TagIs(Buffer, name, "machine") || TagIs(Buffer, name, "game")) {
        const size_t nameEnd = Buffer.find_first_of(" \t\r\n/>", name);
        const auto driver = TagAttribute(Buffer.substr(nameEnd, close - nameEnd), "name");
        FCurrent = driver ? Lower(*driver) : "";
        if (Buffer[close - 1] == '/') FCurrent.clear();
      } else if (TagIs(Buffer, name, "/machine") || TagIs(Buffer, name, "/game")) {
        FCurrent.clear();
      } else if (TagIs(Buffer, name, "description") && !FCurrent.empty()) {
        const size_t textEnd = Buffer.find("</description", end);
        if (textEnd == std::string_view::npos) return open;
        const std::string text(Trim(XmlText(Buffer.substr(end, textEnd - end))));
        if (!text.empty()) FOut.emplace(FCurrent, text);
        FCurrent.clear();  // the first description counts
        pos = textEnd;
        continue;
      }
      pos = end;
    }
  }

 private:
  std::map<std::string, std::string>& FOut;
  std::string FCurrent;
};

// The "listinfo" text form.
void ReadListInfo(std::istream& In, std::map<std::string, std::string>& Out) {
  std::string driver, description;
  bool inRecord = false;
  for (std::string raw; std::getline(In, raw);) {
    const std::string_view line = Trim(raw);
    if (!inRecord) {
      if (line == "game (" || line == "machine (" || line == "game(" || line == "machine(") {
        inRecord = true;
        driver.clear();
        description.clear();
      }
      continue;
    }
    if (line == ")") {
      if (!driver.empty() && !description.empty()) Out.emplace(Lower(driver), description);
      inRecord = false;
    } else if (line.substr(0, 5) == "name " && driver.empty()) {
      driver = std::string(Trim(line.substr(5)));
    } else if (line.substr(0, 12) == "description " && description.empty()) {
      std::string_view text = Trim(line.substr(12));
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        description += text[i];
      }
    }
  }
}

}  // namespace

std::map<std::string, std::string> ReadDatDescriptions(const std::string& File) {
  std::ifstream in(File, std::ios::binary);
  if (!in) throw Exception("Cannot read the DAT file." + std::string(kMessageBreak) + File);
  std::map<std::string, std::string> result;
  std::string buffer;
  char block[1 << 16];
  bool xml = false, decided = false;
  TXmlDatScanner scanner(result);
  while (in) {
    in.read(block, sizeof block);
    buffer.append(block, static_cast<size_t>(in.gcount()));
    if (!decided) {
      std::string_view start(buffer);
      if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
      start = Trim(start);
      if (start.empty() && in) continue;
      xml = !start.empty() && start.front() == '<';
      decided = true;
      if (!xml) break;
    }
    buffer.erase(0, scanner.Scan(buffer));
  }
  if (in.bad()) throw Exception("Cannot read the DAT file." + std::string(kMessageBreak) + File);
  if (decided && !xml) {
    in.clear();
    in.seekg(0);
    ReadListInfo(in, result);
  }
  if (result.empty()) throw Exception("The DAT file describes no machine." + std::string(kMessageBreak) + File);
  return result;
}

const std::map<std::string, std::string>& HandheldTitles() {
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> t;
    std::istringstream in(HandheldTitlesText());
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      t.emplace(Lower(std::string(Trim(line.substr(0, tab)))),
                std::string(Trim(std::string_view(line).substr(tab + 1))));
    }
    return t;
  }();
  return table;
}

TDriverTitles::TDriverTitles(const std::string& DatFile) {
  if (!DatFile.empty()) FDat = ReadDatDescriptions(DatFile);
}

std::string TDriverTitles::Title(const std::string& Driver) const {
  const std::string key = Lower(Driver);
  if (const auto found = FDat.find(key); found != FDat.end()) return found->second;
  if (const auto found = HandheldTitles().find(key); found != HandheldTitles().end()) return found->second;
  return Driver;
}

}  // namespace brisolt
