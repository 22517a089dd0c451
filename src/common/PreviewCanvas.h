// TPreviewCanvas: the 320×240 24-bit picture that the preview and the
// conversion draw on and the thumbnail is made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/PngImage.h"

namespace brisolt {

class TPreviewCanvas {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  TPreviewCanvas();  // black

  // Fills the whole canvas with black.
  void Clear();

  // Draws Image with its top-left corner at (X, Y), blending by its alpha
  // (opaque where it has none), clipped to the canvas.
  void Draw(const TPngImage& Image, int X, int Y);

  // Pixel access; x, y must lie inside the canvas.
  TBgra Pixel(int x, int y) const;
  void SetPixel(int x, int y, uint8_t R, uint8_t G, uint8_t B);

  // Rows from the top, 3 bytes per pixel in the order blue, green, red.
  const uint8_t* Scanline(int y) const { return FPixels.data() + static_cast<size_t>(y) * kWidth * 3; }
  uint8_t* Scanline(int y) { return FPixels.data() + static_cast<size_t>(y) * kWidth * 3; }

  // The canvas as an RGB PNG image, as PNG file, and as a BMP file image
  // (24 bits per pixel) for the imaging library.
  TPngImage ToPngImage() const;
  void SaveToPngFile(const std::string& FileName) const;
  std::vector<uint8_t> SaveToBmp() const;

 private:
  std::vector<uint8_t> FPixels;
};

}  // namespace brisolt
