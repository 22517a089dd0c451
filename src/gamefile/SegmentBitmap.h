// Segment bitmaps: the bounding box of a rendered segment, cropping to it,
// quantising its alpha to N-bit levels packed LSB first (format 2 of the
// picture header), and the preview side of the same levels: reducing alpha
// and drawing a segment plain or in the colours of the segment-colour picture.
//
// All routines accept the four colour types of TPngImage. An image without
// alpha counts as fully opaque for GetAlphaBounds and CropPngImage; encoding
// or reducing its alpha raises "PngImage no alpha".
//
// A segment without a single visible pixel (every alpha 0) has the empty box
// (0, 0, 0, 0). CropPngImage turns it into a 0 × 0 image and
// WriteSegmentBitmap stores that as a bitmap of width and height 0 (its
// 8-byte header alone). The conversion keeps such a segment in the table at
// (0, 0), so every segment of the artwork has its record; the reader accepts
// 0 × 0 bitmaps and draws nothing for them.
#pragma once

#include <cstdint>
#include <memory>

#include "common/MemoryStream.h"
#include "common/PngImage.h"
#include "common/PreviewCanvas.h"

namespace brisolt {

// A box in pixels; Right and Bottom are exclusive.
struct TAlphaBounds {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool Empty() const { return Right <= Left || Bottom <= Top; }
};

// Level count (2, 4, …, 256) → bits per level (1 … 8). Raises
// "ColorsToBits %d not supported" for any other count.
int ColorsToBits(int Colors);

// The smallest box holding every pixel of non-zero alpha; the empty box
// (0, 0, 0, 0) when there is none.
TAlphaBounds GetAlphaBounds(const TPngImage& Image);

// The same, counting only the pixels inside Region (clipped to the image) of
// an image with alpha.
TAlphaBounds GetAlphaBoundsWithin(const TPngImage& Image, const TAlphaBounds& Region);

// A new image of the box's size and Image's colour type holding the colour
// and alpha inside the box. The box must lie inside Image (Exception
// otherwise); an empty box gives a 0 × 0 image.
std::unique_ptr<TPngImage> CropPngImage(const TPngImage& Image, const TAlphaBounds& Bounds);

// Writes Fill bytes until the stream's position is a multiple of Alignment.
void AlignStream(TMemoryStream& Stream, int Alignment, uint8_t Fill);

// Appends the 8-byte header (Format 2, Bits) and the packed levels of Image's
// alpha: level = alpha >> (8 − Bits), Bits per level, LSB first, continued
// across rows, the last byte filled with zero bits. Raises "PngImage no
// alpha" (nothing written) for an image without alpha, and an Exception for
// Bits outside 1 … 8.
void WriteSegmentBitmap(const TPngImage& Image, uint8_t Bits, TMemoryStream& Stream);

// The 8-bit preview opacity of level Level at Bits bits: the level's bits
// repeated from the top of the byte down (1 bit: 0/255, 4 bits: v × 17).
uint8_t LevelToAlpha(unsigned Level, int Bits);

// Replaces every alpha value by the preview opacity of its level. Raises
// "PngImage no alpha" for an image without alpha, before changing anything.
void ReduceSegmentAlpha(TPngImage& Image, int Bits);

// Draws Image at (X, Y), its alpha blended over the canvas.
void DrawSegment(TPreviewCanvas& Canvas, int X, int Y, const TPngImage& Image);

// Draws Segment's shape at (SegmentX, SegmentY) in the colours that the
// segment-colour picture Overlay (top-left corner at OverlayX, OverlayY) has
// at the same canvas position, with the segment's own opacity. Pixels of the
// segment that lie outside Overlay have no colour and are not drawn; Overlay
// is never read outside its bounds.
void DrawSegmentOverlay(TPreviewCanvas& Canvas, int OverlayX, int OverlayY, const TPngImage& Overlay, int SegmentX,
                        int SegmentY, const TPngImage& Segment);

}  // namespace brisolt
