// Inline layout pictures: SVG text or base64 bytes.
#include "mame/InlinePicture.h"

namespace brisolt {

namespace {

// Maps a character of the standard base64 alphabet to its six-bit value 0..63. Any other
// character, '=' included, gives -1, and the caller then rejects the data.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<TInlinePicture> DecodeInlinePicture(std::string_view Data) {
  while (!Data.empty() && IsSpace(Data.front())) Data.remove_prefix(1);
  if (Data.empty()) return std::nullopt;
  TInlinePicture picture;
  if (Data.front() == '<') {
    picture.Svg = true;
    picture.Bytes.assign(Data.begin(), Data.end());
    return picture;
  }
  // Each character adds 6 bits, and four of them give 24 bits, written as three bytes, high first.
  // For example, the values 19, 22, 5 and 46 give the bytes 0x4D, 0x61 and 0x6E.
  uint32_t bits = 0;
  int count = 0;
  bool padding = false;
  for (char c : Data) {
    if (IsSpace(c)) continue;
    if (c == '=') {
      padding = true;
      continue;
    }
    const int v = Base64Value(c);
    // Once an '=' has been seen, only more '=' or white space may follow. '=' is never counted, so
    // missing or extra padding both pass.
    if (v < 0 || padding) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      picture.Bytes.push_back(static_cast<uint8_t>(bits >> 16));
      picture.Bytes.push_back(static_cast<uint8_t>(bits >> 8));
      picture.Bytes.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // A leftover of one character (6 bits) cannot make a byte. Two characters (12 bits) give one
  // byte and three (18 bits) give two, dropping the low 4 or 2 bits.
  if (count == 1) return std::nullopt;
  if (count == 2) picture.Bytes.push_back(static_cast<uint8_t>(bits >> 4));
  if (count == 3) {
    picture.Bytes.push_back(static_cast<uint8_t>(bits >> 10));
    picture.Bytes.push_back(static_cast<uint8_t>(bits >> 2));
  }
  // Text of only white space and '=' gives no bytes.
  if (picture.Bytes.empty()) return std::nullopt;
  return picture;
}

}  // namespace brisolt
