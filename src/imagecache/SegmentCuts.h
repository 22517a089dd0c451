// The cut segments of a screen: for every segment title, its box on the
// fitted screen picture, its picture cut to that box and where the fitted
// picture lies. The image cache keeps a screen's cuts in one file, so that a
// later build with the same segment artwork, geometry and fitting options
// skips measuring, rendering and cutting altogether.
//
// Stored form: the magic "BRCUTS01", the length of the raw form (32-bit,
// little-endian) and the raw form as one LZ4 block. Raw form: the count, then
// per cut its title (length and bytes), the placement (X, Y), the box (left,
// top, right, bottom), the picture's colour type, width and height, its
// colour rows and its alpha rows; every number a little-endian 32-bit word.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/PngImage.h"
#include "gamefile/SegmentBitmap.h"

namespace brisolt {

// One segment as the game file stores it: its box on the fitted screen
// picture, its picture cut to that box, and where the fitted picture lies.
struct TSegmentCut {
  TAlphaBounds Bounds;
  std::unique_ptr<TPngImage> Picture;
  int PlaceX = 0, PlaceY = 0;
};

using TSegmentCuts = std::map<std::string, TSegmentCut>;

std::vector<uint8_t> EncodeSegmentCuts(const TSegmentCuts& Cuts);

// The cuts that EncodeSegmentCuts stored; false for anything else (another
// layout, a damaged or truncated block, a picture over the size bounds).
bool DecodeSegmentCuts(const uint8_t* Data, size_t Size, TSegmentCuts& Cuts);

}  // namespace brisolt
