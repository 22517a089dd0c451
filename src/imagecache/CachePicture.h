// The form of a stage picture in the image cache: its 8-bit RGBA pixels, of
// which only the box around the pixels that are not all zero is kept,
// compressed as one LZ4 block (the fast compressor: a cache file has to cost
// less than the work it saves, also while every core is busy).
//
// Layout: an 8-byte magic, then six little-endian 32-bit numbers (the whole
// picture's width and height, the box's left, top, width and height), then
// the LZ4 block of the box's rows (none for an empty box). The cache file's
// trailer (ImageCache) guards these bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace brisolt {

// A picture cut down to its ink box: the whole picture's size, the box, and
// the box's pixels (rows from the top, 4 bytes a pixel).
struct TInkedPicture {
  int Width = 0, Height = 0;
  int Left = 0, Top = 0, BoxWidth = 0, BoxHeight = 0;
  std::vector<uint8_t> Pixels;
};

// Cuts Width × Height 8-bit RGBA pixels (4 bytes a pixel, rows from the top)
// down to their ink box; a box that is the whole picture takes Rgba over.
// Cutting early lets the whole picture's memory go at once. Raises Exception
// for an empty picture or one over TPngImage's size bounds.
TInkedPicture CutInkBox(std::vector<uint8_t>&& Rgba, int Width, int Height);

// The stored form of a picture.
std::vector<uint8_t> EncodeCachePicture(const TInkedPicture& Picture);
// The same for Width × Height 8-bit RGBA pixels.
std::vector<uint8_t> EncodeCachePicture(const uint8_t* Rgba, int Width, int Height);

// The pixels that EncodeCachePicture stored, byte for byte (zero around the
// box). False for anything else: another layout, a size over the bounds, a
// damaged or truncated block.
bool DecodeCachePicture(const uint8_t* Data, size_t Size, int& Width, int& Height, std::vector<uint8_t>& Rgba);

}  // namespace brisolt
