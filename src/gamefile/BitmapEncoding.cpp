// Screen picture encoders: 16-bit direct colour and palette.
#include "gamefile/BitmapEncoding.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/Error.h"
#include "gamefile/GameFormat.h"

namespace brisolt {

namespace {

// Writes the 8-byte picture header in field order: width and height as little-endian words, then
// the format byte, the bits byte and the palette count word. The size casts truncate, so callers
// run CheckPictureSize first.
void WritePictureHeader(TMemoryStream& Stream, const TPngImage& Image, uint8_t Format, uint8_t Bits,
                        uint16_t PaletteCount) {
  WriteWord(Stream, static_cast<uint16_t>(Image.Width()));
  WriteWord(Stream, static_cast<uint16_t>(Image.Height()));
  WriteByte(Stream, Format);
  WriteByte(Stream, Bits);
  WriteWord(Stream, PaletteCount);
}

// The header holds width and height in 16 bits each, so any size above 65535 could not be
// recorded.
void CheckPictureSize(const TPngImage& Image) {
  if (Image.Width() > 0xFFFF || Image.Height() > 0xFFFF) {
    throw Exception("bitmap size not supported (" + std::to_string(Image.Width()) + " x " +
                    std::to_string(Image.Height()) + ")");
  }
}

}  // namespace

void WriteByte(TMemoryStream& Stream, uint8_t Value) { Stream.Write(&Value, 1); }

// Low byte first: 0x1234 is written as the bytes 34 12.
void WriteWord(TMemoryStream& Stream, uint16_t Value) {
  const uint8_t b[2] = {static_cast<uint8_t>(Value), static_cast<uint8_t>(Value >> 8)};
  Stream.Write(b, 2);
}

void AppendStream(TMemoryStream& Dest, const TMemoryStream& Source) { Dest.Write(Source.Data(), Source.Size()); }

// The whole payload is built in one buffer and handed to a single Write; a 320 x 240 picture gives
// 8 + 2 * 76800 = 153608 bytes.
void WriteBitmap16(const TPngImage& Image, TMemoryStream& Stream) {
  CheckPictureSize(Image);
  const int w = Image.Width(), h = Image.Height();
  std::vector<uint8_t> payload(kGnwBitmapHeaderSize + size_t{2} * w * h);
  uint8_t* p = payload.data();
  PutWord(p, static_cast<uint16_t>(w));
  PutWord(p + 2, static_cast<uint16_t>(h));
  p[4] = kFormatDirect16;
  p[5] = 16;
  PutWord(p + 6, 0);
  p += kGnwBitmapHeaderSize;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x, p += 2) {
      const TBgra c = Image.Pixel(x, y);
      PutWord(p, ColorWord(c.R, c.G, c.B));
    }
  }
  Stream.Write(payload.data(), payload.size());
}

// The palette and the packed indices are collected in memory first, and the stream is written only
// after every pixel has found a slot, so a "too many colors" failure leaves it untouched.
void WriteBitmapPalette(const TPngImage& Image, uint8_t Bits, TMemoryStream& Stream) {
  if (Bits < 1 || Bits > 8) throw Exception("palette bits " + std::to_string(Bits) + " not supported");
  CheckPictureSize(Image);
  const size_t capacity = size_t{1} << Bits;
  std::vector<uint16_t> palette;
  palette.reserve(capacity);
  // Palette position + 1 of every colour word seen so far, 0 for none; the
  // first equal entry is always the one found.
  std::vector<uint16_t> slot(65536, 0);
  std::vector<uint8_t> indices;
  indices.reserve((static_cast<size_t>(Image.Width()) * Image.Height() * Bits + 7) / 8);
  uint32_t acc = 0;
  int n = 0;
  for (int y = 0; y < Image.Height(); ++y) {
    for (int x = 0; x < Image.Width(); ++x) {
      const TBgra c = Image.Pixel(x, y);
      const uint16_t word = ColorWord(c.R, c.G, c.B);
      if (slot[word] == 0) {
        if (palette.size() == capacity) throw Exception("too many colors");
        palette.push_back(word);
        // Storing the new palette size gives position + 1; with at most 256 entries this always
        // fits 16 bits.
        slot[word] = static_cast<uint16_t>(palette.size());
      }
      // LSB-first packing: with Bits 3 and indices 5, 2, 7, acc becomes 5, then 21, then 469; at n
      // = 9 the byte 213 is pushed, and 1 is carried with n = 1.
      acc |= static_cast<uint32_t>(slot[word] - 1) << n;
      n += Bits;
      if (n >= 8) {
        indices.push_back(static_cast<uint8_t>(acc));
        acc >>= 8;
        n -= 8;
      }
    }
  }
  // The bits of acc above n are zero, so the fill bits of the last byte are zero, as the reader
  // requires.
  if (n > 0) indices.push_back(static_cast<uint8_t>(acc));

  WritePictureHeader(Stream, Image, kFormatPalette, Bits, static_cast<uint16_t>(palette.size()));
  for (uint16_t word : palette) WriteWord(Stream, word);
  Stream.Write(indices.data(), indices.size());
}

void ReduceColors565(TPngImage& Image) {
  // The loop below steps three bytes per pixel, so a grey picture is first copied into an 8-bit
  // RGB image, which keeps alpha when the source has it.
  if (Image.IsGrey()) {
    TPngImage rgb(Image.HasAlpha() ? COLOR_RGBALPHA : COLOR_RGB, 8, Image.Width(), Image.Height());
    for (int y = 0; y < Image.Height(); ++y)
      for (int x = 0; x < Image.Width(); ++x) rgb.SetPixel(x, y, Image.Pixel(x, y));
    Image = std::move(rgb);
  }
  // The tables map each 8-bit value to its truncated and rewidened form: red 200 gives 25 and then
  // 206; green 200 gives 50 and then 203.
  std::array<uint8_t, 256> red{}, green{};
  for (int v = 0; v < 256; ++v) {
    red[v] = Expand5To8(static_cast<uint8_t>(v >> 3));
    green[v] = Expand6To8(static_cast<uint8_t>(v >> 2));
  }
  const size_t bytes = static_cast<size_t>(Image.Width()) * 3;
  for (int y = 0; y < Image.Height(); ++y) {
    uint8_t* row = Image.Scanline(y);
    for (size_t i = 0; i < bytes; i += 3) {
      row[i] = red[row[i]];  // blue uses the same 5-bit widening as red
      row[i + 1] = green[row[i + 1]];
      row[i + 2] = red[row[i + 2]];
    }
  }
}

}  // namespace brisolt
