// The pixel size a raster picture declares in its header, read before the
// picture is decoded, and the bound every decoded picture must keep.
//
// A picture costs the imaging library 16 bytes per pixel (more while an
// interlaced PNG is decoded), whatever its file size: a 33 KB PNG can declare
// 16384 x 16384 pixels. So the size is read from the header (PNG IHDR, the
// first JPEG start-of-frame, the BMP information header) and a picture above
// the bound is refused unread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace brisolt {

struct TPictureHeader {
  uint32_t Width = 0;
  uint32_t Height = 0;
  bool Interlaced = false;  // an interlaced PNG or a progressive JPEG
};

// What Data (the start of a file; the first 64 KB are enough for any JPEG
// this system reads) declares; nullopt when it is no PNG, JPEG or BMP, or the
// header cannot be read (the decoder then reports the fault).
std::optional<TPictureHeader> ReadPictureHeader(const uint8_t* Data, size_t Size);

// The largest picture read, in pixels: 4000 x 4000, room for artwork
// scanned at many times the screen's size (real backgrounds are 1500 to 3000
// pixels wide). At the bound a conversion takes some 290 MB. An interlaced
// picture must be decoded whole before its rows can be used, so it gets half
// the room.
inline constexpr uint64_t kPictureMaxPixels = uint64_t{4000} * 4000;
inline constexpr uint64_t kInterlacedPictureMaxPixels = kPictureMaxPixels / 2;
inline constexpr uint32_t kPictureMaxSide = 16384;

// Whether a picture of Width × Height pixels keeps the bound.
bool PictureWithinBounds(uint32_t Width, uint32_t Height, bool Interlaced);

// Raises Exception when the header of Data declares more pixels than the
// bound: "Picture is too large (W x H pixels, at most N pixels)." + break +
// what to do + break + FileName. Pictures whose header cannot be read pass:
// the decoder reports them.
void CheckPicturePixels(const uint8_t* Data, size_t Size, const std::string& FileName);

}  // namespace brisolt
