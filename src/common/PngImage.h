// TPngImage: the in-memory PNG image through which rendered pictures travel
// between the imaging library and the pixel code.
//
// Always 8 bits per channel, PNG colour type 0 (grey), 2 (RGB), 4 (grey with
// alpha) or 6 (RGB with alpha). One colour row per image row from the top:
// 3 bytes per pixel in the order blue, green, red for types 2 and 6, one grey
// byte for types 0 and 4. Types 4 and 6 carry a separate alpha row per image
// row, one byte per pixel (0 transparent, 255 opaque).
//
// Pixel routines that read any image should use the Pixel helpers, which
// treat a grey byte as equal red, green and blue and report 255 alpha for
// images without alpha.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace brisolt {

enum : int {
  COLOR_GRAYSCALE = 0,
  COLOR_RGB = 2,
  COLOR_GRAYSCALEALPHA = 4,
  COLOR_RGBALPHA = 6,
};

struct TBgra {
  uint8_t B = 0, G = 0, R = 0, A = 255;
};

class TPngImage {
 public:
  // Largest picture made or loaded: by side, and by pixel count.
  static constexpr int kMaxSide = 16384;
  static constexpr int64_t kMaxPixels = int64_t{64} * 1024 * 1024;

  TPngImage() = default;  // empty (0 × 0, colour type 2)
  TPngImage(int ColorType, int BitDepth, int Width, int Height) { CreateBlank(ColorType, BitDepth, Width, Height); }

  // Makes a blank (all zero) image. BitDepth must be 8; ColorType 0, 2, 4 or 6.
  // Sizes must be non-negative and within kMaxSide / kMaxPixels; raises
  // Exception otherwise.
  void CreateBlank(int ColorType, int BitDepth, int Width, int Height);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  int ColorType() const { return FColorType; }
  int BitDepth() const { return 8; }
  bool HasAlpha() const { return FColorType == COLOR_GRAYSCALEALPHA || FColorType == COLOR_RGBALPHA; }
  bool IsGrey() const { return FColorType == COLOR_GRAYSCALE || FColorType == COLOR_GRAYSCALEALPHA; }
  // Bytes per pixel of a colour row: 3 (blue, green, red) or 1 (grey).
  int ColorBytes() const { return IsGrey() ? 1 : 3; }

  // Colour row y (0 = top). Y must lie inside the image.
  uint8_t* Scanline(int y) { return FColor.data() + static_cast<size_t>(y) * FWidth * ColorBytes(); }
  const uint8_t* Scanline(int y) const { return FColor.data() + static_cast<size_t>(y) * FWidth * ColorBytes(); }
  // Alpha row y; nullptr for an image without alpha.
  uint8_t* AlphaScanline(int y) { return HasAlpha() ? FAlpha.data() + static_cast<size_t>(y) * FWidth : nullptr; }
  const uint8_t* AlphaScanline(int y) const {
    return HasAlpha() ? FAlpha.data() + static_cast<size_t>(y) * FWidth : nullptr;
  }

  // Reads pixel (x, y) whatever the colour type (grey → B = G = R; no alpha → 255).
  TBgra Pixel(int x, int y) const;
  // Writes pixel (x, y); a grey image stores (R + G + B) / 3. The alpha is
  // written only where the image has alpha.
  void SetPixel(int x, int y, TBgra p);

  // Drops the alpha plane: type 6 becomes 2, type 4 becomes 0.
  void RemoveAlpha();

  // PNG files through libpng. Loading any valid PNG (palette, 16-bit, grey,
  // interlaced, with tRNS) yields one of the four 8-bit types (16-bit
  // samples are scaled to 8 bits). A file that cannot be read, is not a PNG,
  // is damaged or exceeds kMaxSide / kMaxPixels raises Exception naming the
  // file; the image is unchanged then. Saving needs a non-empty image;
  // SaveToFile writes a temporary file beside the target and renames it.
  void LoadFromFile(const std::string& FileName);
  void LoadFromMemory(const uint8_t* Data, size_t Size);
  void SaveToFile(const std::string& FileName) const;
  std::vector<uint8_t> SaveToMemory() const;

 private:
  void Decode(const uint8_t* Data, size_t Size, const std::string& Name);

  int FWidth = 0;
  int FHeight = 0;
  int FColorType = COLOR_RGB;
  std::vector<uint8_t> FColor;
  std::vector<uint8_t> FAlpha;
};

using TPngImagePtr = std::unique_ptr<TPngImage>;

// PNG bytes of Width × Height 8-bit RGBA pixels (4 bytes a pixel, rows from
// the top), encoded for speed: only the box around the pixels that are not
// all zero is stored (its place in the whole picture in a private "brSt"
// chunk), with no row filter and zlib level 1 with run-length matching.
std::vector<uint8_t> EncodeRgbaPng(const uint8_t* Rgba, int Width, int Height);

// The pixels of a PNG stored as 8-bit RGBA (colour type 6, bit depth 8, not
// interlaced), exactly as stored; with a "brSt" chunk, the whole picture it
// was cut from, zero around the stored box. False for any other PNG and for
// damaged data.
bool DecodeRgbaPng(const uint8_t* Data, size_t Size, int& Width, int& Height, std::vector<uint8_t>& Rgba);

}  // namespace brisolt
