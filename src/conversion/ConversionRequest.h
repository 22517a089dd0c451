// TConversionRequest: what one conversion or preview build is asked to do.
#pragma once

#include "catalogue/GameRecords.h"
#include "conversion/Options.h"

namespace brisolt {

struct TConversionRequest {
  TMameGame Game;
  int Screen = 0;  // the screen of a two-screen game: 0 or 1
  TOptions Options;
  // Renders every segment on its own: the reference that the batched
  // rendering of segments that cannot meet reproduces byte for byte.
  bool OneSegmentAtATime = false;
};

}  // namespace brisolt
