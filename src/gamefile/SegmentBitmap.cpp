// Segment bitmap encoding and the preview drawing of segments.
#include "gamefile/SegmentBitmap.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/Error.h"
#include "gamefile/BitmapEncoding.h"
#include "gamefile/GameFormat.h"

namespace brisolt {

namespace {

void CheckBits(int Bits) {
  // The bit count is limited to 1 … 8 so that shifts of 8 − Bits stay within 0 … 7 and each level
  // fits one byte.
  if (Bits < 1 || Bits > 8) throw Exception("segment bits " + std::to_string(Bits) + " not supported");
}

inline uint8_t Blend(uint8_t src, uint8_t dst, unsigned alpha) {
  // The rounded blend (src·a + dst·(255 − a) + 127) / 255 stays within 0 … 255. For src 255, dst
  // 0, a 128 it gives 32767 / 255 = 128.
  return static_cast<uint8_t>((src * alpha + dst * (255u - alpha) + 127u) / 255u);
}

}  // namespace

int ColorsToBits(int Colors) {
  // Only exact powers of two from 2 to 256 match; 3 or 512 falls through to the Exception.
  for (int bits = 1; bits <= 8; ++bits)
    if (Colors == 1 << bits) return bits;
  throw Exception("ColorsToBits " + std::to_string(Colors) + " not supported");
}

TAlphaBounds GetAlphaBounds(const TPngImage& Image) {
  const int w = Image.Width(), h = Image.Height();
  // Without alpha, every pixel counts as visible, so the box is the whole image, or empty when a
  // side is 0.
  if (!Image.HasAlpha()) return w > 0 && h > 0 ? TAlphaBounds{0, 0, w, h} : TAlphaBounds{};
  return GetAlphaBoundsWithin(Image, {0, 0, w, h});
}

TAlphaBounds GetAlphaBoundsWithin(const TPngImage& Image, const TAlphaBounds& Region) {
  // The region is clipped to the image first, so AlphaScanline and alpha[x] are only read inside
  // it.
  const int x0 = std::max(Region.Left, 0), y0 = std::max(Region.Top, 0);
  const int x1 = std::min(Region.Right, Image.Width()), y1 = std::min(Region.Bottom, Image.Height());
  // left and top start at the far edges and right and bottom at −1, so the first visible pixel
  // sets all four. If right is still −1, no pixel was visible.
  int left = x1, top = y1, right = -1, bottom = -1;
  for (int y = y0; y < y1; ++y) {
    const uint8_t* alpha = Image.AlphaScanline(y);
    for (int x = x0; x < x1; ++x) {
      if (alpha[x] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  // The inclusive maxima become exclusive edges. A single visible pixel at (3, 5) gives {3, 5, 4,
  // 6}, with width and height 1.
  return {left, top, right + 1, bottom + 1};
}

std::unique_ptr<TPngImage> CropPngImage(const TPngImage& Image, const TAlphaBounds& Bounds) {
  // An empty box returns before the bounds check, so any empty box gives a 0 × 0 image of the same
  // colour type.
  if (Bounds.Empty()) return std::make_unique<TPngImage>(Image.ColorType(), 8, 0, 0);
  if (Bounds.Left < 0 || Bounds.Top < 0 || Bounds.Right > Image.Width() || Bounds.Bottom > Image.Height()) {
    throw Exception("CropPngImage bounds outside the image");
  }
  auto crop = std::make_unique<TPngImage>(Image.ColorType(), 8, Bounds.Width(), Bounds.Height());
  const int bytes = Image.ColorBytes();
  for (int y = 0; y < Bounds.Height(); ++y) {
    const int sy = Bounds.Top + y;
    // Colour rows are offset by Left × ColorBytes. The alpha rows are offset by Left alone, one
    // byte per pixel.
    std::copy_n(Image.Scanline(sy) + Bounds.Left * bytes, Bounds.Width() * bytes, crop->Scanline(y));
    if (Image.HasAlpha()) std::copy_n(Image.AlphaScanline(sy) + Bounds.Left, Bounds.Width(), crop->AlphaScanline(y));
  }
  return crop;
}

void AlignStream(TMemoryStream& Stream, int Alignment, uint8_t Fill) {
  // A non-positive Alignment writes nothing, which also avoids a modulo by zero.
  if (Alignment <= 0) return;
  while (Stream.Position() % static_cast<size_t>(Alignment) != 0) WriteByte(Stream, Fill);
}

void WriteSegmentBitmap(const TPngImage& Image, uint8_t Bits, TMemoryStream& Stream) {
  CheckBits(Bits);
  if (!Image.HasAlpha()) throw Exception("PngImage no alpha");
  // The header stores width and height as 16-bit words.
  if (Image.Width() > 0xFFFF || Image.Height() > 0xFFFF) throw Exception("segment bitmap too large");
  const int shift = 8 - Bits;
  std::vector<uint8_t> out;
  // The reserve covers the header plus the packed levels rounded up to whole bytes: 10 × 3 pixels
  // at 3 bits is 90 bits, so 12 bytes.
  out.reserve(kGnwBitmapHeaderSize + (static_cast<size_t>(Image.Width()) * Image.Height() * Bits + 7) / 8);
  out.resize(kGnwBitmapHeaderSize);
  PutWord(&out[0], static_cast<uint16_t>(Image.Width()));
  PutWord(&out[2], static_cast<uint16_t>(Image.Height()));
  out[4] = kFormatAlphaLevels;
  out[5] = Bits;
  PutWord(&out[6], 0);
  uint32_t acc = 0;
  int n = 0;
  for (int y = 0; y < Image.Height(); ++y) {
    const uint8_t* alpha = Image.AlphaScanline(y);
    for (int x = 0; x < Image.Width(); ++x) {
      // Each level goes above the n pending bits, and a byte is emitted once 8 are pending. At 3
      // bits, the third level makes n = 9: the low byte (levels one and two plus two bits of the
      // third) is emitted, and the third level's top bit stays at bit 0 with n = 1.
      acc |= static_cast<uint32_t>(alpha[x] >> shift) << n;
      n += Bits;
      if (n >= 8) {
        out.push_back(static_cast<uint8_t>(acc));
        acc >>= 8;
        n -= 8;
      }
    }
  }
  // The last partial byte holds only the n pending bits, so its upper bits are zero.
  if (n > 0) out.push_back(static_cast<uint8_t>(acc));
  Stream.Write(out.data(), out.size());
}

uint8_t LevelToAlpha(unsigned Level, int Bits) {
  CheckBits(Bits);
  // Masking keeps an oversized level within Bits bits.
  Level &= (1u << Bits) - 1;
  // Repeat the level's bits from the top of the byte down.
  unsigned value = 0;
  // For Bits 3 and Level 5 (101), the shifts 5, 2, −1 give 10100000 | 00010100 | 00000010 = 182.
  // For 1 bit, Level 1 fills all eight bits, giving 255.
  for (int shift = 8 - Bits; shift > -Bits; shift -= Bits) value |= shift >= 0 ? Level << shift : Level >> -shift;
  return static_cast<uint8_t>(value);
}

void ReduceSegmentAlpha(TPngImage& Image, int Bits) {
  CheckBits(Bits);
  if (!Image.HasAlpha()) throw Exception("PngImage no alpha");
  std::array<uint8_t, 256> table{};
  // The 256-entry table computes each alpha's opacity once, so each pixel is one lookup. At 2
  // bits, alpha 100 becomes level 1 and opacity 85.
  for (unsigned a = 0; a < 256; ++a) table[a] = LevelToAlpha(a >> (8 - Bits), Bits);
  for (int y = 0; y < Image.Height(); ++y) {
    uint8_t* alpha = Image.AlphaScanline(y);
    for (int x = 0; x < Image.Width(); ++x) alpha[x] = table[alpha[x]];
  }
}

void DrawSegment(TPreviewCanvas& Canvas, int X, int Y, const TPngImage& Image) { Canvas.Draw(Image, X, Y); }

void DrawSegmentOverlay(TPreviewCanvas& Canvas, int OverlayX, int OverlayY, const TPngImage& Overlay, int SegmentX,
                        int SegmentY, const TPngImage& Segment) {
  // Canvas pixels covered by the segment, the overlay and the canvas at once.
  const int64_t x0 = std::max<int64_t>({0, SegmentX, OverlayX});
  // The edges are computed in int64_t so that X + Width cannot overflow. An empty intersection
  // leaves the loops without a pass.
  const int64_t y0 = std::max<int64_t>({0, SegmentY, OverlayY});
  const int64_t x1 = std::min<int64_t>(
      {TPreviewCanvas::kWidth, int64_t{SegmentX} + Segment.Width(), int64_t{OverlayX} + Overlay.Width()});
  const int64_t y1 = std::min<int64_t>(
      {TPreviewCanvas::kHeight, int64_t{SegmentY} + Segment.Height(), int64_t{OverlayY} + Overlay.Height()});
  for (int64_t y = y0; y < y1; ++y) {
    uint8_t* row = Canvas.Scanline(static_cast<int>(y));
    for (int64_t x = x0; x < x1; ++x) {
      // The segment's alpha is the blend weight; only the overlay's colour is used. Canvas rows
      // are 3 bytes per pixel in B, G, R order.
      const unsigned a = Segment.Pixel(static_cast<int>(x - SegmentX), static_cast<int>(y - SegmentY)).A;
      if (a == 0) continue;
      const TBgra c = Overlay.Pixel(static_cast<int>(x - OverlayX), static_cast<int>(y - OverlayY));
      uint8_t* d = row + x * 3;
      d[0] = Blend(c.B, d[0], a);
      d[1] = Blend(c.G, d[1], a);
      d[2] = Blend(c.R, d[2], a);
    }
  }
}

}  // namespace brisolt
