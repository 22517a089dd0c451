// PNG: the IHDR chunk that follows the signature. JPEG: the first
// start-of-frame marker. BMP: the information header after the file header.
#include "imaging/PictureHeader.h"

#include <cstring>

#include "common/Error.h"

namespace brisolt {
namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

std::optional<TPictureHeader> PngHeader(const uint8_t* Data, size_t Size) {
  // Signature, IHDR length and type, width, height, depth, colour type,
  // compression, filter, interlace.
  if (Size < 29 || std::memcmp(Data + 12, "IHDR", 4) != 0) return std::nullopt;
  return TPictureHeader{BigEndian32(Data + 16), BigEndian32(Data + 20), Data[28] != 0};
}

std::optional<TPictureHeader> JpegHeader(const uint8_t* Data, size_t Size) {
  size_t i = 2;
  while (i + 4 <= Size && Data[i] == 0xFF) {
    const uint8_t marker = Data[i + 1];
    if (marker == 0xFF) {  // fill byte
      ++i;
      continue;
    }
    const size_t length = size_t{Data[i + 2]} << 8 | Data[i + 3];
    // Start of frame: C0-CF except DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (i + 9 > Size) return std::nullopt;
      const uint32_t height = uint32_t{Data[i + 5]} << 8 | Data[i + 6];
      const uint32_t width = uint32_t{Data[i + 7]} << 8 | Data[i + 8];
      // Progressive frames (C2, C6, CA, CE) are decoded whole before any row.
      const bool progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
      return TPictureHeader{width, height, progressive};
    }
    if (length < 2) return std::nullopt;
    i += 2 + length;
  }
  return std::nullopt;
}

std::optional<TPictureHeader> BmpHeader(const uint8_t* Data, size_t Size) {
  if (Size < 26) return std::nullopt;
  const uint32_t infoSize = LittleEndian32(Data + 14);
  if (infoSize == 12) {  // the OS/2 core header: 16-bit sides
    return TPictureHeader{uint32_t{Data[18]} | uint32_t{Data[19]} << 8, uint32_t{Data[20]} | uint32_t{Data[21]} << 8,
                          false};
  }
  // Signed sides; a negative height means rows from the top.
  const auto side = [](uint32_t v) { return static_cast<int32_t>(v) < 0 ? 0u - v : v; };
  return TPictureHeader{side(LittleEndian32(Data + 18)), side(LittleEndian32(Data + 22)), false};
}

}  // namespace

std::optional<TPictureHeader> ReadPictureHeader(const uint8_t* Data, size_t Size) {
  if (Size >= 8 && std::memcmp(Data, "\x89PNG\r\n\x1a\n", 8) == 0) return PngHeader(Data, Size);
  if (Size >= 3 && Data[0] == 0xFF && Data[1] == 0xD8 && Data[2] == 0xFF) return JpegHeader(Data, Size);
  if (Size >= 2 && Data[0] == 'B' && Data[1] == 'M') return BmpHeader(Data, Size);
  return std::nullopt;
}

bool PictureWithinBounds(uint32_t Width, uint32_t Height, bool Interlaced) {
  const uint64_t bound = Interlaced ? kInterlacedPictureMaxPixels : kPictureMaxPixels;
  return uint64_t{Width} * Height <= bound && Width <= kPictureMaxSide && Height <= kPictureMaxSide;
}

void CheckPicturePixels(const uint8_t* Data, size_t Size, const std::string& FileName) {
  const std::optional<TPictureHeader> header = ReadPictureHeader(Data, Size);
  if (!header) return;
  if (PictureWithinBounds(header->Width, header->Height, header->Interlaced)) return;
  const uint64_t bound = header->Interlaced ? kInterlacedPictureMaxPixels : kPictureMaxPixels;
  const std::string kind = header->Interlaced ? "an interlaced picture" : "a picture";
  throw Exception("Picture is too large (" + std::to_string(header->Width) + " x " + std::to_string(header->Height) +
                  " pixels; " + kind + " may have at most " + std::to_string(bound) + " pixels, " +
                  std::to_string(kPictureMaxSide) + " a side)." + kMessageBreak + "Save it at a smaller size" +
                  (header->Interlaced ? " or without interlacing" : "") + "; the screen needs far fewer pixels." +
                  kMessageBreak + (FileName.empty() ? "blob" : FileName));
}

}  // namespace brisolt
