// Screen picture encodings of the game file (background and segment-colour
// picture) and the small stream helpers they share.
//
// Every payload begins with the 8-byte picture header (GameFormat.h). Format
// 0 holds one 5-6-5 colour word per pixel; format 1 a palette of distinct
// colour words in first-occurrence order and LSB-first packed indices.
// Pixels are read through TPngImage::Pixel, so grey pictures (a grey byte is
// equal red, green and blue) are encoded too; alpha is never read.
#pragma once

#include <cstdint>

#include "common/MemoryStream.h"
#include "common/PngImage.h"

namespace brisolt {

// The 5-6-5 colour word: red in bits 15–11, green in 10–5, blue in 4–0.
inline uint16_t ColorWord(uint8_t R, uint8_t G, uint8_t B) {
  return static_cast<uint16_t>((R >> 3) << 11 | (G >> 2) << 5 | (B >> 3));
}

// Widen a 5-bit or 6-bit component to 8 bits by repeating its high bits.
inline uint8_t Expand5To8(uint8_t Value) { return static_cast<uint8_t>(Value << 3 | Value >> 2); }
inline uint8_t Expand6To8(uint8_t Value) { return static_cast<uint8_t>(Value << 2 | Value >> 4); }

void WriteByte(TMemoryStream& Stream, uint8_t Value);
void WriteWord(TMemoryStream& Stream, uint16_t Value);  // little-endian
// Appends Source's whole content, from its first byte, at Dest's position.
void AppendStream(TMemoryStream& Dest, const TMemoryStream& Source);

// Appends a format 0 payload (16 bits per pixel). Raises Exception for a
// picture wider or higher than 65535 pixels.
void WriteBitmap16(const TPngImage& Image, TMemoryStream& Stream);

// Appends a format 1 payload with index width Bits (1 to 8). Raises "too many
// colors" when the picture has more distinct colour words than 2^Bits; the
// stream is untouched then.
void WriteBitmapPalette(const TPngImage& Image, uint8_t Bits, TMemoryStream& Stream);

// Replaces every pixel's colour by the colour its colour word stands for, so
// the preview shows exactly what the payload holds. Alpha is left alone. A
// grey picture becomes RGB (type 0 → 2, 4 → 6), since the reduced red, green
// and blue of a grey level differ.
void ReduceColors565(TPngImage& Image);

}  // namespace brisolt
