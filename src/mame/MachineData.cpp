// Machine data from DAT files and MAME's -listxml output, read as a stream.
#include "mame/MachineData.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include "common/AsciiText.h"
#include "common/Error.h"

namespace brisolt {

namespace {

// These are the four XML white space characters; other control bytes are not trimmed.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// Encodes one code point. Zero, surrogates and values above U+10FFFF are dropped without output.
// Example: U+00E9 gives 0xC3 0xA9 (0xC0 | 3, 0x80 | 0x29).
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

enum class TEncoding { Utf8, Latin1, Windows1252 };

// Windows-1252 at 0x80-0x9F; 0: no character there.
constexpr uint16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The length of the valid UTF-8 sequence at Text[i], 0 when there is none
// (overlong forms, surrogates and code points above U+10FFFF are invalid).
size_t Utf8SequenceLength(std::string_view Text, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(Text[k]); };
  const unsigned char c = b(i);
  // An ASCII byte is a sequence of one.
  if (c < 0x80) return 1;
  size_t n = 0;
  uint32_t code = 0;
  // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and bytes from 0xF5 up only
  // code points past U+10FFFF, so both fall to the else branch. A stray continuation byte
  // (0x80-0xBF) lands there too.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of Text is invalid rather than read past.
  if (i + n > Text.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    code = code << 6 | (b(i + k) & 0x3F);
  }
  // Three- and four-byte overlong forms are caught after decoding: E0 80 80 decodes to 0, below
  // 0x800.
  if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return n;
}

// Raw bytes of the file as UTF-8; nullopt with the offending byte's offset.
std::optional<std::string> Decode(std::string_view Raw, TEncoding Encoding, size_t& BadAt) {
  std::string out;
  out.reserve(Raw.size());
  // ASCII bytes pass unchanged in all three encodings.
  for (size_t i = 0; i < Raw.size();) {
    const unsigned char c = static_cast<unsigned char>(Raw[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    if (Encoding == TEncoding::Utf8) {
      const size_t n = Utf8SequenceLength(Raw, i);
      if (n == 0) {
        BadAt = i;
        return std::nullopt;
      }
      // Valid UTF-8 is copied as bytes, not re-encoded.
      out.append(Raw.substr(i, n));
      i += n;
      continue;
    }
    uint32_t code = c;
    // Below 0xA0, Windows-1252 takes its characters from the table. From 0xA0 up it agrees with
    // ISO-8859-1, where each byte is its own code point.
    if (Encoding == TEncoding::Windows1252 && c < 0xA0) code = kWindows1252High[c - 0x80];
    // Only a gap in the table gives 0 here. BadAt is written only on failure.
    if (code == 0) {
      BadAt = i;
      return std::nullopt;
    }
    AppendUtf8(out, code);
    ++i;
  }
  return out;
}

const char* EncodingName(TEncoding Encoding) {
  switch (Encoding) {
    case TEncoding::Latin1:
      return "ISO-8859-1";
    case TEncoding::Windows1252:
      return "Windows-1252";
    case TEncoding::Utf8:
      break;
  }
  // Utf8 breaks out of the switch to share this return with any other value.
  return "UTF-8";
}

std::string Hex2(unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  // Example: 0xE9 gives "0xE9".
  return std::string{'0', 'x', kHex[c >> 4], kHex[c & 15]};
}

// XML text with the predefined and numeric character references expanded;
// any other reference stays as it is.
std::string XmlText(std::string_view Text) {
  // Text without '&' is returned as it is.
  if (Text.find('&') == std::string_view::npos) return std::string(Text);
  static const std::pair<const char*, char> kNamed[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    const size_t semi = Text[i] == '&' ? Text.find(';', i) : std::string_view::npos;
    // A '&' with no ';' within 12 bytes is kept as a literal character. This bounds the lookup and
    // leaves stray ampersands alone.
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
    // Numeric references are decimal, as in "&#233;", or hex, as in "&#xE9;". strtoul must consume
    // every digit, so "&#12a;" stays literal. A reference to 0, a surrogate or a value past
    // U+10FFFF is consumed, but AppendUtf8 writes nothing for it.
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
    // On success, i jumps to the ';' and the loop's ++i steps past it. Otherwise only the '&' is
    // copied, and scanning resumes after it.
    if (done)
      i = semi;
    else
      out += Text[i];
  }
  return out;
}

// The raw text of attribute Name in the text of a start tag (after its name).
std::optional<std::string_view> RawAttribute(std::string_view Tag, std::string_view Name) {
  // Walks name="value" pairs left to right and returns the first whose name equals Name exactly,
  // case included. Spaces and '/' between pairs are skipped, so the slash of a self-closing tag
  // does no harm.
  size_t i = 0;
  while (i < Tag.size()) {
    while (i < Tag.size() && (IsSpace(Tag[i]) || Tag[i] == '/')) ++i;
    const size_t nameStart = i;
    while (i < Tag.size() && !IsSpace(Tag[i]) && Tag[i] != '=' && Tag[i] != '/') ++i;
    const std::string_view attr = Tag.substr(nameStart, i - nameStart);
    while (i < Tag.size() && IsSpace(Tag[i])) ++i;
    // A name with no '=' after it is skipped; the step forward keeps the loop moving when nothing
    // was consumed.
    if (i >= Tag.size() || Tag[i] != '=') {
      if (i == nameStart) ++i;
      continue;
    }
    ++i;
    while (i < Tag.size() && IsSpace(Tag[i])) ++i;
    // An unquoted value or an unterminated quote ends the search with nullopt, even if Name comes
    // later.
    if (i >= Tag.size() || (Tag[i] != '"' && Tag[i] != '\'')) return std::nullopt;
    const char quote = Tag[i++];
    const size_t close = Tag.find(quote, i);
    if (close == std::string_view::npos) return std::nullopt;
    // The value is returned raw: references are not expanded and bytes are not decoded.
    if (attr == Name) return Tag.substr(i, close - i);
    i = close + 1;
  }
  return std::nullopt;
}

// Whether Text at Pos starts the tag Name (followed by a space, ">" or "/").
bool TagIs(std::string_view Text, size_t Pos, std::string_view Name) {
  if (Text.compare(Pos, Name.size(), Name) != 0) return false;
  const size_t after = Pos + Name.size();
  // The test on the following character keeps "name" from matching a longer tag such as "names". A
  // name that reaches the end of Text does not match.
  return after < Text.size() && (IsSpace(Text[after]) || Text[after] == '>' || Text[after] == '/');
}

// Text made fit for one catalogue line: control characters become spaces.
std::string WithoutControls(std::string Text) {
  for (size_t i = 0; i < Text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(Text[i]);
    // C0 controls and DEL become spaces in place, so the length stays the same.
    if (c < 0x20 || c == 0x7F) Text[i] = ' ';
    // C1 controls, U+0080-U+009F
    if (c == 0xC2 && i + 1 < Text.size() && static_cast<unsigned char>(Text[i + 1]) < 0xA0) {
      Text.replace(i, 2, " ");
    }
  }
  // Trimming after the replacements also removes controls that stood at either end.
  return std::string(Trim(Text));
}

std::string At(const std::string& Name, size_t Line) { return Name + ":" + std::to_string(Line); }

// A whole number of 1 to 1000000 pixels, else 0.
int PixelCount(std::optional<std::string_view> Text) {
  // Seven characters at most keep v below 10^7, so it cannot overflow int before the final check.
  // Signs, spaces, "0" and values above 1000000 all give 0.
  if (!Text || Text->empty() || Text->size() > 7) return 0;
  int v = 0;
  for (char c : *Text) {
    if (c < '0' || c > '9') return 0;
    v = v * 10 + (c - '0');
  }
  return v <= 1000000 ? v : 0;
}

// The number of "\n" in Text, eight bytes at a time: every byte of a DAT
// passes here.
size_t CountNewlines(std::string_view Text) {
  // Counting works on 64-bit words. XOR with '\n' in every byte zeroes exactly the newline bytes.
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  size_t count = 0, i = 0;
  for (; i + 8 <= Text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, Text.data() + i, 8);
    const uint64_t x = word ^ (kOnes * '\n');  // zero bytes where "\n" was
    // For each byte, (x & 0x7F) + 0x7F sets the high bit when the low seven bits are nonzero, and
    // it fits in the byte, so no carry crosses into the next one; OR-ing x adds x's own high bit.
    // The high bit therefore stays clear only for a zero byte. A newline gives x = 0 and 0x7F,
    // high bit clear; 'A' (0x41) gives x = 0x4B and 0x4B + 0x7F = 0xCA, high bit set.
    const uint64_t nonzero = ((x & kLow7) + kLow7) | x;
    // ~nonzero & ~kLow7 keeps just the clear high bits, one per newline; __builtin_popcountll is a
    // GCC and Clang builtin.
    count += static_cast<size_t>(__builtin_popcountll(~nonzero & ~kLow7));
  }
  // A tail shorter than eight bytes is counted byte by byte.
  for (; i < Text.size(); ++i) count += Text[i] == '\n';
  return count;
}

// Streams an XML DAT: the buffer holds what is not yet consumed; a construct
// that is not complete in it waits for the next block, up to kDatMaxElement.
class TXmlScanner {
 public:
  // The scanner keeps references to Name, Filter and Out, so all three must outlive it.
  TXmlScanner(const std::string& Name, const TMachineFilter& Filter, TMachineData& Out)
      : FName(Name), FFilter(Filter), FOut(Out) {}

  void Feed(std::string_view Block) {
    // Until the encoding is known the buffer only grows. Scanning waits for the first '>' or for
    // kDatMaxElement bytes, so a leading XML declaration is read whole before any text is decoded.
    if (!FDecided) {
      FBuffer.append(Block);
      if (FBuffer.find('>') == std::string::npos && FBuffer.size() < kDatMaxElement) return;
      ReadDeclaration();
      FDecided = true;
    } else {
      FBuffer.append(Block);
    }
    // Scan returns how far it got. Lines are counted over that part before it is erased, and
    // FCounted goes back to 0 because erasing shifts every position.
    const size_t consumed = Scan(FBuffer);
    LineAt(consumed);
    FBuffer.erase(0, consumed);
    FCounted = 0;
    // What remains is one unfinished construct. Once it exceeds the limit, no later block can
    // complete it within bounds, and FLine then names the line where it starts.
    if (FBuffer.size() > kDatMaxElement) {
      throw Exception("The DAT file has an element longer than " + std::to_string(kDatMaxElement) +
                      " bytes, from line " + std::to_string(FLine) +
                      ": the file is cut short or is no DAT file; use MAME's own -listxml output." + kMessageBreak +
                      FName);
    }
  }

  void Finish() {
    // A file that never ended Feed's wait (no '>' and under the limit) is scanned only here.
    if (!FDecided && !FBuffer.empty()) {
      ReadDeclaration();
      FDecided = true;
      FBuffer.erase(0, Scan(FBuffer));
    }
    // The header's name and version fill Source only when a mame element's build has not already
    // done so.
    if (!FHeaderName.empty() || !FHeaderVersion.empty()) {
      if (FOut.Source.empty()) FOut.Source = std::string(Trim(FHeaderName + " " + FHeaderVersion));
    }
  }

 private:
  // The encoding the XML declaration names; other encodings are refused.
  void ReadDeclaration() {
    std::string_view start(FBuffer);
    // A UTF-8 byte order mark is skipped before looking for "<?xml".
    if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
    start = Trim(start);
    // No declaration, or one without an encoding, leaves UTF-8 in place.
    if (start.substr(0, 5) != "<?xml") return;
    const size_t end = start.find("?>");
    // Without "?>" in the buffer the attribute text is empty, so no encoding is found.
    const auto encoding = RawAttribute(start.substr(5, end == std::string_view::npos ? 0 : end - 5), "encoding");
    if (!encoding) return;
    // Names compare without regard to case. The ASCII names keep UTF-8, which reads ASCII
    // unchanged.
    const std::string name = LowerAscii(*encoding);
    if (name == "utf-8" || name == "utf8" || name == "us-ascii" || name == "ascii") return;
    if (name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" || name == "latin-1" ||
        name == "iso_8859-1") {
      FEncoding = TEncoding::Latin1;
    } else if (name == "windows-1252" || name == "cp1252") {
      FEncoding = TEncoding::Windows1252;
    } else {
      throw Exception("The DAT file's encoding \"" + std::string(*encoding) +
                      "\" cannot be read (line 1): save it as UTF-8, ISO-8859-1 or Windows-1252." + kMessageBreak +
                      FName);
    }
  }

  // The line of position Pos of the buffer; positions asked for only grow.
  size_t LineAt(size_t Pos) {
    // Counts only the stretch since the last call, so each byte is counted once. Within one
    // buffer, calls must come in increasing order of Pos.
    FLine += CountNewlines(std::string_view(FBuffer).substr(FCounted, Pos - FCounted));
    FCounted = Pos;
    return FLine;
  }

  // An attribute as UTF-8 text with its references expanded; nullopt when
  // it is missing or not valid in the file's encoding.
  std::optional<std::string> Attribute(std::string_view Tag, std::string_view Name) const {
    // A raw value that fails to decode is treated like a missing attribute. References are
    // expanded after decoding, so numeric references yield UTF-8 whatever the file's encoding.
    const auto raw = RawAttribute(Tag, Name);
    if (!raw) return std::nullopt;
    size_t bad = 0;
    const auto text = Decode(*raw, FEncoding, bad);
    if (!text) return std::nullopt;
    return XmlText(*text);
  }

  // The machine's title from the raw text of its description at Line.
  void Title(std::string_view Raw, size_t Line) {
    TMachineInfo& machine = FOut.Machines[FCurrent];
    size_t bad = 0;
    const auto text = Decode(Raw, FEncoding, bad);
    // A bad title is recorded on the machine as TitleProblem rather than raised, so reading goes
    // on.
    if (!text) {
      machine.TitleProblem =
          At(FName, Line) + ": the title is not " + EncodingName(FEncoding) + " text (byte " +
          Hex2(static_cast<unsigned char>(Raw[bad])) + "): save the DAT file as UTF-8, or name its encoding in " +
          "its first line (<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>)";
      return;
    }
    // References are expanded before control characters are replaced, so "&#9;" also becomes a
    // space. The length limit applies to the cleaned text.
    std::string title = WithoutControls(XmlText(*text));
    if (title.size() > kDatMaxTitle) {
      machine.TitleProblem = At(FName, Line) + ": the title is " + std::to_string(title.size()) +
                             " bytes long, at most " + std::to_string(kDatMaxTitle) + ": shorten it in the DAT file";
      return;
    }
    machine.Title = std::move(title);
  }

  size_t Scan(std::string_view Buffer) {
    // Returns the position up to which the buffer is used up: the whole buffer when no '<'
    // remains, else the start of the first construct not complete in it.
    size_t pos = 0;
    while (true) {
      const size_t open = Buffer.find('<', pos);
      if (open == std::string_view::npos) return Buffer.size();
      const std::string_view rest = Buffer.substr(open);
      std::string_view closing = ">";
      // Comments and CDATA sections end with their own closers, since they may hold '>'. They are
      // skipped without being read.
      if (rest.substr(0, 4) == "<!--")
        closing = "-->";
      else if (rest.substr(0, 9) == "<![CDATA[")
        closing = "]]>";
      const size_t close = Buffer.find(closing, open + 1);
      // Returning open leaves the unfinished tag in the buffer for Feed to complete with the next
      // block.
      if (close == std::string_view::npos) return open;
      const size_t end = close + closing.size();
      pos = end;
      if (closing != ">") continue;
      const size_t name = open + 1;
      // Most tags of a full -listxml belong to machines that are not kept:
      // of those only the end and the description matter.
      const char first = Buffer[name];
      // Inside a machine that is not kept, only end tags go on to the tests below, plus tags
      // starting with 'd' until the machine's first description. All other tags, such as ROMs and
      // displays, are passed over on their first byte.
      if (FInMachine && FCurrent.empty() && first != '/' && (FTitled || first != 'd')) continue;
      const auto tagText = [&](size_t NameSize) { return Buffer.substr(name + NameSize, close - name - NameSize); };
      if (TagIs(Buffer, name, "machine") || TagIs(Buffer, name, "game")) {
        // tagText cuts off the element name (7 bytes for "machine", 4 for "game"), leaving the
        // attributes.
        const size_t nameSize = Buffer[name] == 'm' ? 7 : 4;
        const auto driver = Attribute(tagText(nameSize), "name");
        // Driver names are lowercased. A missing or undecodable name leaves FCurrent empty and the
        // machine not kept.
        FCurrent = driver ? LowerAscii(*driver) : "";
        // A self-closing machine has no content and so opens nothing.
        FInMachine = !FCurrent.empty() && Buffer[close - 1] != '/';
        // FInMachine stays set for a machine outside Filter.Only, so its description is still
        // counted even though FCurrent is cleared.
        if (!FInMachine || (FFilter.Only && !FFilter.Only->count(FCurrent))) FCurrent.clear();
        FTitled = false;
      } else if (TagIs(Buffer, name, "/machine") || TagIs(Buffer, name, "/game")) {
        FCurrent.clear();
        FInMachine = false;
      } else if (FInMachine && !FTitled && TagIs(Buffer, name, "description")) {
        // The title runs up to "</description". When that is not yet in the buffer, the whole
        // description waits for the next block, starting from its '<'.
        const size_t textEnd = Buffer.find("</description", end);
        if (textEnd == std::string_view::npos) return open;
        if (!FCurrent.empty()) Title(Buffer.substr(end, textEnd - end), LineAt(open));
        // Described counts the first description of every machine, kept or not.
        ++FOut.Described;
        FTitled = true;
        // pos resumes at the end tag, which then matches none of the tests and is passed over.
        pos = textEnd;
      } else if (FCurrent.empty()) {
        // Source is taken once, from the build text up to its first space, prefixed with "MAME ".
        if (TagIs(Buffer, name, "mame") && FOut.Source.empty()) {
          const auto build = Attribute(tagText(4), "build");
          if (build && !Trim(*build).empty()) {
            const std::string_view version = Trim(*build);
            FOut.Source = "MAME " + std::string(version.substr(0, version.find(' ')));
          }
        } else if (TagIs(Buffer, name, "header")) {
          // A self-closing header opens nothing.
          FInHeader = Buffer[close - 1] != '/';
        } else if (TagIs(Buffer, name, "/header")) {
          FInHeader = false;
        } else if (FInHeader && (TagIs(Buffer, name, "name") || TagIs(Buffer, name, "version"))) {
          const bool isName = Buffer[name] == 'n';
          // The value ends at the next '<'; if none is in the buffer yet, the tag waits. A value
          // that fails to decode or is longer than kDatMaxTitle is stored empty.
          const size_t textEnd = Buffer.find('<', end);
          if (textEnd == std::string_view::npos) return open;
          size_t bad = 0;
          const auto text = Decode(Buffer.substr(end, textEnd - end), FEncoding, bad);
          std::string value = text ? WithoutControls(XmlText(*text)) : std::string();
          if (value.size() > kDatMaxTitle) value.clear();
          (isName ? FHeaderName : FHeaderVersion) = value;
          pos = textEnd;
        }
      } else if (FFilter.TitlesOnly) {
        continue;
      } else if (TagIs(Buffer, name, "rom")) {
        const std::string_view tag = tagText(3);
        const auto rom = Attribute(tag, "name");
        const auto crc = Attribute(tag, "crc");
        // A ROM is kept only with a name and a CRC of exactly eight hexadecimal digits. The CRC is
        // stored lowercased, so CRCs compare without regard to case.
        if (rom && crc && crc->size() == 8 && std::all_of(crc->begin(), crc->end(), [](char c) {
              return std::isxdigit(static_cast<unsigned char>(c));
            })) {
          FOut.Machines[FCurrent].Roms.push_back({*rom, LowerAscii(*crc)});
        }
      } else if (TagIs(Buffer, name, "display")) {
        const std::string_view tag = tagText(7);
        // Sizes are read raw, without reference expansion. A display with either side outside 1 to
        // 1000000 is dropped.
        const int w = PixelCount(RawAttribute(tag, "width")), h = PixelCount(RawAttribute(tag, "height"));
        if (w > 0 && h > 0) FOut.Machines[FCurrent].Displays.push_back({w, h});
      }
    }
  }

  const std::string& FName;
  const TMachineFilter& FFilter;
  TMachineData& FOut;
  std::string FBuffer;
  bool FDecided = false;
  TEncoding FEncoding = TEncoding::Utf8;
  size_t FCounted = 0;  // position of the buffer up to which FLine counts
  // FLine is the line number at buffer position FCounted, starting at 1.
  size_t FLine = 1;
  std::string FCurrent;  // the machine being read; empty: none (or one not kept)
  bool FInMachine = false;  // within a machine, kept or not
  bool FTitled = false;     // its first description was read
  // FInHeader is set between <header> and </header> met outside kept machines.
  bool FInHeader = false;
  std::string FHeaderName, FHeaderVersion;
};

// One line of the stream, at most kDatMaxElement bytes; false at the end.
bool ReadBoundedLine(std::istream& In, std::string& Line, const std::string& Name, size_t LineNumber) {
  Line.clear();
  // Reads through the stream buffer one character at a time, so the istream's own state flags are
  // not touched. The newline is not stored, but a "\r" before it is.
  std::streambuf* buf = In.rdbuf();
  while (true) {
    const int c = buf->sbumpc();
    // A last line without a newline still counts; an empty remainder means the end.
    if (c == std::char_traits<char>::eof()) return !Line.empty();
    if (c == '\n') return true;
    Line += static_cast<char>(c);
    // LineNumber only feeds the message.
    if (Line.size() > kDatMaxElement) {
      throw Exception("The DAT file has a line longer than " + std::to_string(kDatMaxElement) + " bytes (line " +
                      std::to_string(LineNumber) + "): the file is no DAT file; use MAME's own -listxml output." +
                      kMessageBreak + Name);
    }
  }
}

// The "listinfo" text form, UTF-8.
void ReadListInfo(std::istream& In, const std::string& Name, const TMachineFilter& Filter, TMachineData& Out) {
  std::string driver, raw;
  std::optional<std::pair<std::string, size_t>> description;  // raw text and line
  bool inRecord = false;
  size_t lineNumber = 0;
  // lineNumber + 1 is the number the line being read will get.
  while (ReadBoundedLine(In, raw, Name, lineNumber + 1)) {
    ++lineNumber;
    const std::string_view line = Trim(raw);
    if (!inRecord) {
      // Lines are trimmed, so indented record heads match. Anything outside a record is ignored.
      if (line == "game (" || line == "machine (" || line == "game(" || line == "machine(") {
        inRecord = true;
        driver.clear();
        description.reset();
      }
      continue;
    }
    // A record ends at a line holding only ")". A ")" that shares its line with other text does
    // not end it.
    if (line == ")") {
      inRecord = false;
      const std::string key = LowerAscii(driver);
      // Records without a name or a description are neither counted nor kept.
      if (key.empty() || !description) continue;
      ++Out.Described;
      // Described counts before the filter, as in the XML reader.
      if (Filter.Only && !Filter.Only->count(key)) continue;
      TMachineInfo& machine = Out.Machines[key];
      size_t bad = 0;
      // Listinfo text is read as UTF-8 only. Its length limit is checked on the decoded text,
      // before controls are replaced.
      const auto text = Decode(description->first, TEncoding::Utf8, bad);
      if (!text) {
        machine.TitleProblem = At(Name, description->second) + ": the title is not UTF-8 text (byte " +
                               Hex2(static_cast<unsigned char>(description->first[bad])) +
                               "): save the DAT file as UTF-8";
      } else if (text->size() > kDatMaxTitle) {
        machine.TitleProblem = At(Name, description->second) + ": the title is " + std::to_string(text->size()) +
                               " bytes long, at most " + std::to_string(kDatMaxTitle) +
                               ": shorten it in the DAT file";
      } else {
        machine.Title = WithoutControls(*text);
      }
    } else if (line.substr(0, 5) == "name " && driver.empty()) {
      driver = std::string(Trim(line.substr(5)));
    } else if (line.substr(0, 12) == "description " && !description) {
      std::string_view text = Trim(line.substr(12));
      // Surrounding quotes are removed. Inside, a backslash makes the next character literal, so
      // \" gives "; a lone trailing backslash is kept.
      if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
      std::string unescaped;
      for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        unescaped += text[i];
      }
      description = std::pair{unescaped, lineNumber};
    }
  }
}

[[noreturn]] void CannotRead(const std::string& Name) {
  throw Exception("Cannot read the DAT file." + std::string(kMessageBreak) + Name);
}

[[noreturn]] void TooLarge(const std::string& Name, uint64_t Size) {
  // A Size of 0 leaves the byte count out of the message, for streams whose size is known only as
  // they are read.
  throw Exception("The DAT file is too large (" + (Size ? std::to_string(Size) + " bytes, " : std::string()) +
                  "at most " + std::to_string(kDatMaxFileSize) +
                  " bytes): give a DAT of the handhelds only, or MAME's own -listxml output." + kMessageBreak + Name);
}

}  // namespace

TMachineData ReadMachineData(std::istream& In, const std::string& Name, const TMachineFilter& Filter) {
  TMachineData data;
  std::string head;
  // The 64 KiB block lives on the stack and is reused by both reading loops.
  char block[1 << 16];
  uint64_t total = 0;
  // The form is told by the first character that is not white space.
  bool xml = false;
  // Reads until the first byte that is not white space decides the form. All of it stays in head,
  // to be read again by the chosen reader.
  while (In) {
    In.read(block, sizeof block);
    const size_t got = static_cast<size_t>(In.gcount());
    total += got;
    head.append(block, got);
    std::string_view start(head);
    // Either UTF-16 byte order mark is refused outright.
    if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") {
      throw Exception("The DAT file is UTF-16 text (line 1): save it as UTF-8." + std::string(kMessageBreak) + Name);
    }
    if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
    start = Trim(start);
    if (!start.empty()) {
      xml = start.front() == '<';
      break;
    }
    // White space longer than kDatMaxElement ends the search; xml stays false, and the listinfo
    // reader takes the input.
    if (head.size() > kDatMaxElement) break;
  }
  if (In.bad()) CannotRead(Name);
  if (!xml) {
    // The listinfo form is read by lines from the start again.
    std::string rest(head);
    // TJoined serves head first, then refills the same string from In in 64 KiB pieces. The
    // listinfo reader thus sees the stream from its first byte without In being read twice.
    struct TJoined : std::streambuf {
      std::istream& Tail;
      std::string& Head;
      bool HeadDone = false;
      TJoined(std::istream& T, std::string& H) : Tail(T), Head(H) {
        // The get area points into Head's storage; any later resize happens before setg is called
        // again.
        setg(Head.data(), Head.data(), Head.data() + Head.size());
      }
      int underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        Head.resize(1 << 16);
        Tail.read(Head.data(), static_cast<std::streamsize>(Head.size()));
        const auto n = Tail.gcount();
        // A gcount of 0 marks the end of In.
        if (n <= 0) return traits_type::eof();
        setg(Head.data(), Head.data(), Head.data() + n);
        return traits_type::to_int_type(*gptr());
      }
    } joined(In, rest);
    std::istream lines(&joined);
    ReadListInfo(lines, Name, Filter, data);
    if (In.bad()) CannotRead(Name);
    return data;
  }
  TXmlScanner scanner(Name, Filter, data);
  // head is fed first, then the rest of the stream block by block.
  scanner.Feed(head);
  while (In) {
    In.read(block, sizeof block);
    const size_t got = static_cast<size_t>(In.gcount());
    total += got;
    // Only the bytes read so far are known here, hence TooLarge without a size; the bytes read
    // into head count toward total.
    if (total > kDatMaxFileSize) TooLarge(Name, 0);
    scanner.Feed(std::string_view(block, got));
  }
  if (In.bad()) CannotRead(Name);
  // Finish runs after all blocks, for a file too short to end Feed's wait and for taking Source
  // from the header.
  scanner.Finish();
  return data;
}

TMachineData ReadMachineData(const std::string& File, const TMachineFilter& Filter) {
  std::error_code ec;
  const auto status = std::filesystem::status(File, ec);
  // A path that cannot be examined, or is a folder, is reported as unreadable.
  if (ec || std::filesystem::is_directory(status)) CannotRead(File);
  // Only regular files are size-checked up front; others, such as pipes, are not measured here.
  if (std::filesystem::is_regular_file(status)) {
    const uint64_t size = std::filesystem::file_size(File, ec);
    if (!ec && size > kDatMaxFileSize) TooLarge(File, size);
  }
  // Binary mode passes bytes, "\r" included, to the decoder as they are.
  std::ifstream in(File, std::ios::binary);
  if (!in) CannotRead(File);
  return ReadMachineData(in, File, Filter);
}

// Falls back to a generic name when no source was read.
std::string MachineDataSource(const TMachineData& Data) { return Data.Source.empty() ? "the DAT" : Data.Source; }

}  // namespace brisolt
