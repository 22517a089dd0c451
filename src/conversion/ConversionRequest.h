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
  // Threads of this build's segment layers, given by the thread budget of
  // the run it belongs to (conversion/ThreadBudget.h); 0: the build is a run
  // of its own (one Convert, a preview) and takes the budget of one game
  // under Options.Jobs when it starts. Options.Jobs stays what the user chose.
  int LayerThreads = 0;
};

}  // namespace brisolt
