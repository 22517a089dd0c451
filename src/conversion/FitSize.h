// The one size-fitting rule of the system: keep the aspect ratio inside a box,
// or stretch to it. Half-way results round to the even neighbour.
#pragma once

#include <cstdint>

namespace brisolt {

class TMagickWand;

struct TFitSize {
  uint32_t W = 0;
  uint32_t H = 0;
};

// Fits SrcW × SrcH into MaxW × MaxH. With Stretch the result is the box. With
// equal aspect ratios the width-limited branch is taken. A zero source size
// yields a zero result instead of a division by zero.
TFitSize GetFitSize(uint32_t SrcW, uint32_t SrcH, uint32_t MaxW, uint32_t MaxH, bool Stretch);

// GetFitSize applied to the wand's current image.
TFitSize GetWandFitSize(TMagickWand& Wand, uint32_t MaxW, uint32_t MaxH, bool Stretch);

}  // namespace brisolt
