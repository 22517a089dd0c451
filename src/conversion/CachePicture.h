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

// The stored form of Width × Height 8-bit RGBA pixels (4 bytes a pixel, rows
// from the top). Raises Exception for an empty picture or one over
// TPngImage's size bounds.
std::vector<uint8_t> EncodeCachePicture(const uint8_t* Rgba, int Width, int Height);

// The pixels that EncodeCachePicture stored, byte for byte (zero around the
// box). False for anything else: another layout, a size over the bounds, a
// damaged or truncated block.
bool DecodeCachePicture(const uint8_t* Data, size_t Size, int& Width, int& Height, std::vector<uint8_t>& Rgba);

}  // namespace brisolt
