// TPreviewCanvas: clearing, alpha-blended drawing, pixel access and export.
#include "common/PreviewCanvas.h"

#include <algorithm>

#include "common/Error.h"

namespace brisolt {

namespace {

// Straight alpha blend of one 8-bit component, rounded to nearest.
inline uint8_t Blend(uint8_t src, uint8_t dst, unsigned alpha) {
  // Adding 127 before dividing by 255 rounds to nearest: src 255, dst 0, alpha 128 gives (32640 +
  // 127) / 255 = 128.
  return static_cast<uint8_t>((src * alpha + dst * (255u - alpha) + 127u) / 255u);
}

// Writes v little-endian, low byte first, as the BMP header fields are stored.
void PutWord(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLong(std::vector<uint8_t>& out, uint32_t v) {
  PutWord(out, static_cast<uint16_t>(v));
  PutWord(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

// Three zero bytes per pixel, so a new canvas is black.
TPreviewCanvas::TPreviewCanvas() : FPixels(static_cast<size_t>(kWidth) * kHeight * 3, 0) {}

void TPreviewCanvas::Clear() { std::fill(FPixels.begin(), FPixels.end(), uint8_t{0}); }

void TPreviewCanvas::Draw(const TPngImage& Image, int X, int Y) {
  // Clip in 64 bits so that far-away positions cannot overflow.
  const int64_t x0 = std::max<int64_t>(0, X), y0 = std::max<int64_t>(0, Y);
  // x1 and y1 are exclusive; an image lying wholly outside the canvas leaves x1 <= x0 or y1 <= y0,
  // so the loops draw nothing.
  const int64_t x1 = std::min<int64_t>(kWidth, int64_t{X} + Image.Width());
  const int64_t y1 = std::min<int64_t>(kHeight, int64_t{Y} + Image.Height());
  for (int64_t y = y0; y < y1; ++y) {
    // y - Y and x - X are the image coordinates; clipping keeps them inside the image.
    const int sy = static_cast<int>(y - Y);
    uint8_t* dst = Scanline(static_cast<int>(y));
    for (int64_t x = x0; x < x1; ++x) {
      const TBgra p = Image.Pixel(static_cast<int>(x - X), sy);
      uint8_t* d = dst + x * 3;
      // Opaque pixels are copied exactly and fully transparent ones leave the canvas untouched;
      // only partial alpha goes through Blend.
      if (p.A == 255) {
        d[0] = p.B;
        d[1] = p.G;
        d[2] = p.R;
      } else if (p.A != 0) {
        d[0] = Blend(p.B, d[0], p.A);
        d[1] = Blend(p.G, d[1], p.A);
        d[2] = Blend(p.R, d[2], p.A);
      }
    }
  }
}

TBgra TPreviewCanvas::Pixel(int x, int y) const {
  const uint8_t* d = Scanline(y) + x * 3;
  TBgra p;
  p.B = d[0];
  p.G = d[1];
  p.R = d[2];
  return p;
}

void TPreviewCanvas::SetPixel(int x, int y, uint8_t R, uint8_t G, uint8_t B) {
  uint8_t* d = Scanline(y) + x * 3;
  d[0] = B;
  d[1] = G;
  d[2] = R;
}

TPngImage TPreviewCanvas::ToPngImage() const {
  TPngImage image(COLOR_RGB, 8, kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) std::copy_n(Scanline(y), kWidth * 3, image.Scanline(y));
  return image;
}

void TPreviewCanvas::SaveToPngFile(const std::string& FileName) const { ToPngImage().SaveToFile(FileName); }

std::vector<uint8_t> TPreviewCanvas::SaveToBmp() const {
  // BITMAPFILEHEADER + BITMAPINFOHEADER, 24 bits, rows bottom-up. A row of
  // 320 × 3 bytes is already a multiple of 4, so no row padding.
  constexpr uint32_t kHeaderSize = 14 + 40;
  constexpr uint32_t kRowBytes = kWidth * 3;
  static_assert(kRowBytes % 4 == 0);
  constexpr uint32_t kImageSize = kRowBytes * kHeight;
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + kImageSize);
  out.push_back('B');
  out.push_back('M');
  // File size: 54 header bytes plus 960 × 240 = 230400 pixel bytes, 230454 in all.
  PutLong(out, kHeaderSize + kImageSize);
  // Two reserved 16-bit fields, both zero.
  PutLong(out, 0);
  // Offset of the pixel data, right after both headers.
  PutLong(out, kHeaderSize);
  PutLong(out, 40);
  PutLong(out, kWidth);
  // A positive height marks the rows as stored bottom-up, which the loop below follows.
  PutLong(out, kHeight);
  PutWord(out, 1);   // planes
  PutWord(out, 24);  // bits per pixel
  PutLong(out, 0);   // no compression
  PutLong(out, kImageSize);
  PutLong(out, 2835);  // 72 dpi
  PutLong(out, 2835);
  // Palette colour counts, zero for a 24-bit image.
  PutLong(out, 0);
  PutLong(out, 0);
  // Canvas rows already hold blue, green, red, the byte order BMP uses, so each row is copied
  // unchanged, last row first.
  for (int y = kHeight - 1; y >= 0; --y) out.insert(out.end(), Scanline(y), Scanline(y) + kRowBytes);
  return out;
}

}  // namespace brisolt
