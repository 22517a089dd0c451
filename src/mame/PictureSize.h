// The pixel size of a PNG or JPEG picture, read from its header bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace brisolt {

// Width and height, or nullopt when Bytes are neither a PNG nor a JPEG
// picture whose size can be told.
std::optional<std::pair<int, int>> PictureSize(const std::vector<uint8_t>& Bytes);

}  // namespace brisolt
