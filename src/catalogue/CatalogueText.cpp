// UTF-8 check of catalogue text.
#include "catalogue/CatalogueText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "common/Error.h"

namespace brisolt {

namespace {

[[noreturn]] void Raise(const std::string& Source, size_t Line, const std::string& What) {
  std::string detail = Source.empty() ? "" : Source + ", ";
  detail += "line " + std::to_string(Line) + ": " + What;
  throw Exception(std::string(kCatalogueNotUtf8) + kMessageBreak + detail);
}

std::string ByteText(uint8_t Byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(Byte));
  return text;
}

// UTF-16 without a byte-order mark: INI text is mostly ASCII, so one byte of
// each of the first pairs is NUL and the other is not.
bool LooksLikeUtf16(std::string_view Text) {
  const size_t pairs = std::min<size_t>(Text.size() / 2, 8);
  if (pairs == 0) return false;
  int lowNul = 0, highNul = 0;
  for (size_t i = 0; i < pairs; ++i) {
    const bool first = Text[2 * i] == '\0', second = Text[2 * i + 1] == '\0';
    if (first && !second) ++lowNul;
    if (second && !first) ++highNul;
  }
  return lowNul == static_cast<int>(pairs) || highNul == static_cast<int>(pairs);
}

// The length of the valid UTF-8 sequence at Text[i], or 0.
size_t SequenceLength(std::string_view Text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(Text[k]); };
  const uint8_t lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length;
  uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong form
    if (lead == 0xED) high = 0x9F;  // no surrogate
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong form
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (i + length > Text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (size_t k = 2; k < length; ++k)
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  return length;
}

}  // namespace

void CheckCatalogueText(std::string_view Text, const std::string& Source) {
  const auto starts = [&](std::string_view Prefix) { return Text.substr(0, Prefix.size()) == Prefix; };
  if (starts("\xFF\xFE") || starts("\xFE\xFF") || LooksLikeUtf16(Text))
    Raise(Source, 1, "UTF-16 text; save the catalogue as UTF-8");
  size_t line = 1;
  for (size_t i = 0; i < Text.size();) {
    const char c = Text[i];
    if (c == '\n' || (c == '\r' && (i + 1 == Text.size() || Text[i + 1] != '\n'))) ++line;
    if (c == '\0') Raise(Source, line, "NUL byte");
    const size_t length = SequenceLength(Text, i);
    if (length == 0) Raise(Source, line, "byte " + ByteText(static_cast<uint8_t>(c)) + " is not valid UTF-8");
    i += length;
  }
}

}  // namespace brisolt
