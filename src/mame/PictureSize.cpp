// PNG: the IHDR chunk that follows the signature. JPEG: the first
// start-of-frame marker.
#include "mame/PictureSize.h"

#include <cstring>

namespace brisolt {

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

std::optional<std::pair<int, int>> PictureSize(const std::vector<uint8_t>& Bytes) {
  static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (Bytes.size() >= 24 && std::memcmp(Bytes.data(), kPng, 8) == 0 && std::memcmp(Bytes.data() + 12, "IHDR", 4) == 0) {
    const uint32_t w = BigEndian32(Bytes.data() + 16), h = BigEndian32(Bytes.data() + 20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
    return std::pair{static_cast<int>(w), static_cast<int>(h)};
  }
  if (Bytes.size() >= 4 && Bytes[0] == 0xFF && Bytes[1] == 0xD8) {
    size_t i = 2;
    while (i + 4 <= Bytes.size() && Bytes[i] == 0xFF) {
      const uint8_t marker = Bytes[i + 1];
      if (marker == 0xFF) {  // fill byte
        ++i;
        continue;
      }
      const size_t length = size_t{Bytes[i + 2]} << 8 | Bytes[i + 3];
      const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (frame) {
        if (i + 9 > Bytes.size()) return std::nullopt;
        const int h = Bytes[i + 5] << 8 | Bytes[i + 6], w = Bytes[i + 7] << 8 | Bytes[i + 8];
        if (w == 0 || h == 0) return std::nullopt;
        return std::pair{w, h};
      }
      if (length < 2) return std::nullopt;
      i += 2 + length;
    }
  }
  return std::nullopt;
}

}  // namespace brisolt
