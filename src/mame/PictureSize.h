// The pixel size of a PNG or JPEG picture, read from its header bytes, and
// the size an SVG document gives itself.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace brisolt {

// Width and height, or nullopt when Bytes are neither a PNG nor a JPEG
// picture whose size can be told.
std::optional<std::pair<int, int>> PictureSize(const std::vector<uint8_t>& Bytes);

// The size of an SVG document in pixels, rounded to whole pixels: the root's
// "width" and "height" (plain numbers or px; pt, pc, mm, cm and in at 96
// pixels per inch), else the size of its "viewBox". Only the root's start tag
// is read (after the declaration, comments and the document type). Nullopt when the text has no "<svg" root with a positive size.
std::optional<std::pair<int, int>> SvgSize(const std::vector<uint8_t>& Bytes);

}  // namespace brisolt
