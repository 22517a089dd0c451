#include "common/DisplayText.h"

namespace brisolt {
namespace {

const char kHex[] = "0123456789abcdef";

void AppendEscaped(std::string& Out, const char* Prefix, unsigned char Code) {
  Out += Prefix;
  Out += kHex[Code >> 4];
  // High nibble first, then low: 0x1B gives '1' then 'b', so "\x1b".
  Out += kHex[Code & 0xF];
}

// Length of the well-formed UTF-8 sequence at Pos, or 0.
size_t SequenceLength(std::string_view Text, size_t Pos) {
  const auto lead = static_cast<unsigned char>(Text[Pos]);
  // Only the lead byte's range and the 10xxxxxx pattern of the following bytes are checked, so C0,
  // C1 and F5..FF never start a sequence.
  const size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  // A sequence cut short by the end of the text counts as no sequence, so its bytes are handled
  // one at a time.
  if (length == 0 || Pos + length > Text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(Text[Pos + i]) & 0xC0) != 0x80) return 0;
  return length;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  size_t i = 0;
  while (i < Text.size()) {
    const auto c = static_cast<unsigned char>(Text[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F)
        AppendEscaped(out, "\\x", c);
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t length = SequenceLength(Text, i);
    if (length == 0) {
      // Not UTF-8: a byte that an 8-bit terminal takes for a C1 control is escaped.
      if (c <= 0x9F)
        AppendEscaped(out, "\\x", c);
      else
        out += static_cast<char>(c);
      ++i;
    } else if (c == 0xC2 && static_cast<unsigned char>(Text[i + 1]) <= 0x9F) {
      AppendEscaped(out, "\\u00", static_cast<unsigned char>(Text[i + 1]));
      i += 2;
    } else {
      out.append(Text.substr(i, length));
      i += length;
    }
  }
  return out;
}

}  // namespace brisolt
