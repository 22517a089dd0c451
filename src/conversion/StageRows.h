// A background picture's placement steps (scaled to its placement, cut to
// the view, fitted to the stage, turned) computed row by row from the PNG's
// rows, without the imaging library's whole pictures: the file's pixels are
// never held whole, and every stage value is the one the library's steps
// give (the scalings are our exact box scaling, imaging/BoxScale).
//
// Only what rows reproduce exactly is taken: an opaque picture (8-bit RGB,
// imaging/PngRows) that covers the whole view, so that each extent only cuts
// and the stacking on the stage only copies. For anything else the plan
// names the reason and the library's whole pictures are used.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "conversion/StageChain.h"

namespace brisolt {

class TPngRows;

struct TStageRowsPlan {
  bool Usable = false;
  std::string WholePictureReason;      // why not, when not Usable (for the debug log)
  uint32_t PictureW = 0, PictureH = 0;  // the file's picture
  uint32_t PlacedW = 0, PlacedH = 0;    // scaled to its placement
  int64_t OffsetX = 0, OffsetY = 0;     // view pixel (x, y) shows placed pixel (x + OffsetX, y + OffsetY)
  uint32_t ViewW = 0, ViewH = 0;        // cut to the view
  uint32_t FitW = 0, FitH = 0;          // the view fitted to the stage, before turning
  bool Turn = false;                    // a portrait screen turns the stage by 90 degrees
  uint32_t StageW() const { return Turn ? FitH : FitW; }
  uint32_t StageH() const { return Turn ? FitW : FitH; }
};

// The plan of Steps (a picture's placement steps) for an opaque picture of
// PictureW × PictureH, or the reason of the first step rows cannot reproduce.
TStageRowsPlan PlanStageRows(const TStageSteps& Steps, uint32_t PictureW, uint32_t PictureH);

// Draws the picture of Rows (of the plan's size, no row read yet) through
// Plan onto Stage: 8-bit RGBA, StageW() × StageH(), every pixel written.
// CheckCancelled is called between rows. False when a row cannot be read
// (Rows.Error() says why); the stage is then incomplete.
bool DrawStageRows(const TStageRowsPlan& Plan, TPngRows& Rows, std::vector<uint8_t>& Stage,
                   const std::function<void()>& CheckCancelled);

}  // namespace brisolt
