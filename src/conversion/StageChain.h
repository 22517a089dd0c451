// The geometry of a screen build as one ordered chain of steps, made once per
// build from the game's turn, the layout's rectangles and crop and the
// options. Every screen picture takes it: scaled to its placement, placed in
// the artwork space and cut to the view, fitted into the intermediate stage
// and turned for a portrait screen (the placement steps); settled to 8-bit
// RGBA, the form the cache holds; cut by the crop margins and fitted to the
// screen (the screen steps).
//
// Every path is made from these steps: the imaging library runs them on whole
// pictures (the reference), the segment layers trace ink boxes through them,
// the layer windows reproduce them on the parts the segments need, and the
// cache keys digest them.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/GameRecords.h"
#include "catalogue/Layout.h"
#include "conversion/FitSize.h"
#include "conversion/Options.h"

namespace brisolt {

class TCacheKey;
class TMagickWand;
class TPixelWand;

enum class TStageStepKind : uint8_t {
  Scale,   // to W × H: the library's box scaling, or its resize with the chosen filter
  Extent,  // to W × H: pixel (x, y) shows pixel (x + X, y + Y), composed over the background
  Turn,    // by 90 degrees clockwise: pixel (x, y) goes to (H - 1 - y, x) of the turned picture
  Settle,  // to 8-bit RGBA and back
};

struct TStageStep {
  TStageStepKind Kind = TStageStepKind::Scale;
  uint32_t W = 0, H = 0;  // the picture's size after the step
  int64_t X = 0, Y = 0;   // an extent's offset
  bool Filter = false;    // a scaling by the resize filter
};

using TStageSteps = std::vector<TStageStep>;

// The size after the last of Steps; From when there are none.
TFitSize SizeAfter(const TStageSteps& Steps, TFitSize From);

class TStageChain {
 public:
  TStageChain() = default;
  TStageChain(const TMameGame& Game, const TOptions& Options, const TScreenLayout& Layout);

  const TMameRect& View() const { return FView; }
  const TMameRect& SegmentRect() const { return FSegmentRect; }

  // The placement steps of a picture placed at Placement in the artwork
  // space. A placement left of or above the space's origin cuts off what lies
  // beyond it first (one more extent).
  TStageSteps PlaceSteps(const TMameRect& Placement) const;
  // The stage the background pictures are stacked on, turned for a portrait screen.
  TFitSize StageCanvas() const;
  // The screen steps of a settled stage of Stage's size. With a crop that
  // leaves nothing the sizes are 0 (CropLeavesPicture is false).
  TStageSteps ScreenSteps(TFitSize Stage) const;
  bool CropLeavesPicture(TFitSize Stage) const;
  // The whole chain of the segment SVG's raster: placement steps at the
  // segment rectangle, settling, screen steps; and its settled stage.
  const TStageSteps& SegmentSteps() const { return FSegmentSteps; }
  TFitSize SegmentStage() const { return FSegmentStage; }

  // The library's whole-picture steps. PlaceOnStage runs the placement steps
  // on the wand's picture (Background: the colour of the corners the turn
  // uncovers); FitToScreen runs the screen steps on a settled stage and
  // raises "Crop leaves no picture." when the margins leave nothing.
  void PlaceOnStage(TMagickWand& Wand, const TPixelWand& Background, const TMameRect& Placement) const;
  void FitToScreen(TMagickWand& Wand) const;

  // What the chain adds to a cache key, each step with its kind, sizes,
  // offset and filter: the placement steps of a picture at Placement; the
  // canvas of stacked pictures; the screen steps of a settled stage.
  void AddPlacement(TCacheKey& Key, const TMameRect& Placement) const;
  void AddStageCanvas(TCacheKey& Key) const;
  void AddScreenFit(TCacheKey& Key, TFitSize Stage) const;

 private:
  void Run(const TStageSteps& Steps, TMagickWand& Wand, const TPixelWand* Background) const;
  void Digest(const TStageSteps& Steps, TCacheKey& Key) const;

  int FScreenRotate = 0;  // 0 landscape; 1 portrait, turned by 90 degrees
  bool FUseResizeFilter = false;
  int FFilter = 0;
  bool FStretch = false;
  TMameRect FView, FSegmentRect;
  TCropRect FCrop;
  TStageSteps FSegmentSteps;
  TFitSize FSegmentStage;
};

}  // namespace brisolt
