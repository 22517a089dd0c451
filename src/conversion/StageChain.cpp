/*
 * Describes a screen's geometry as a list of steps, then either runs them on an imaging wand or
 * digests them into a cache key, so pictures and their keys follow one description. The
 * constructor fixes the segment chain once: placement steps at the segment rectangle, a settle
 * marker, then screen steps sized from that settled stage.
 */
#include "conversion/StageChain.h"

#include <algorithm>

#include "common/Error.h"
#include "imagecache/ImageCache.h"
#include "conversion/ScreenGeometry.h"
#include "imaging/MagickWand.h"
#include "imaging/PixelWand.h"

namespace brisolt {

namespace {

// Clamps to the unsigned side range: a negative value becomes 0, and one above UINT32_MAX becomes
// UINT32_MAX.
uint32_t Side(int64_t Value) { return static_cast<uint32_t>(std::clamp<int64_t>(Value, 0, UINT32_MAX)); }

TStageStep Scale(uint32_t W, uint32_t H, bool Filter) { return {TStageStepKind::Scale, W, H, 0, 0, Filter}; }

// The sizes are those the library is given: a negative one wraps, as the
// picture's size parameters are unsigned.
TStageStep Extent(int64_t W, int64_t H, int64_t X, int64_t Y) {
  return {TStageStepKind::Extent, static_cast<uint32_t>(W), static_cast<uint32_t>(H), X, Y, false};
}

}  // namespace

TFitSize SizeAfter(const TStageSteps& Steps, TFitSize From) {
  if (Steps.empty()) return From;
  return {Steps.back().W, Steps.back().H};
}

TStageChain::TStageChain(const TMameGame& Game, const TOptions& Options, const TScreenLayout& Layout)
    : FScreenRotate(Game.ScreenRotate),
      FUseResizeFilter(Options.UseResizeFilter),
      FFilter(Options.Filter),
      FStretch(Options.Stretch),
      FView(Layout.ViewRect),
      FSegmentRect(Layout.SegmentRect),
      FCrop(Layout.Crop) {
  // The stage size is taken before the Settle and screen steps are appended, because ScreenSteps
  // needs it. PlaceSteps always yields at least one step, so the empty default is never used.
  FSegmentSteps = PlaceSteps(FSegmentRect);
  FSegmentStage = SizeAfter(FSegmentSteps, {});
  FSegmentSteps.push_back({TStageStepKind::Settle, FSegmentStage.W, FSegmentStage.H, 0, 0, false});
  const TStageSteps screen = ScreenSteps(FSegmentStage);
  FSegmentSteps.insert(FSegmentSteps.end(), screen.begin(), screen.end());
}

TStageSteps TStageChain::PlaceSteps(const TMameRect& Placement) const {
  const TMameRect& p = Placement;
  const TMameRect& v = FView;
  TStageSteps steps;
  steps.push_back(Scale(Side(p.W), Side(p.H), FUseResizeFilter));
  // For example, with the view at (100, 50) and the placement at (40, 20), the offset is (60, 30):
  // view pixel (0, 0) shows placed pixel (60, 30).
  if (p.X >= 0 && p.Y >= 0) {
    // One placement: the picture at its offset, seen through the view.
    steps.push_back(Extent(v.W, v.H, int64_t{v.X} - p.X, int64_t{v.Y} - p.Y));
  } else {
    // With X = -10 and W = 110, this first extent keeps 100 columns starting at placed column 10.
    // It drops what lies left of the origin.
    steps.push_back(Extent(int64_t{p.X} + p.W, int64_t{p.Y} + p.H, -int64_t{p.X}, -int64_t{p.Y}));
    steps.push_back(Extent(v.W, v.H, v.X, v.Y));
  }
  // Any non-zero rotation fits the view into the portrait stage, but only rotation 1 adds the
  // turn, whose sizes swap the fitted width and height.
  const bool portrait = FScreenRotate != 0;
  const TFitSize fit = GetFitSize(Side(v.W), Side(v.H), StageWidth(portrait), StageHeight(portrait), false);
  steps.push_back(Scale(fit.W, fit.H, FUseResizeFilter));
  if (FScreenRotate == 1) steps.push_back({TStageStepKind::Turn, fit.H, fit.W, 0, 0, false});
  return steps;
}

TFitSize TStageChain::StageCanvas() const {
  const uint32_t w = Side(FView.W), h = Side(FView.H);
  return FScreenRotate == 0 ? GetFitSize(w, h, kStageWidth, kStageHeight, false)
                            : GetFitSize(h, w, kStageWidth, kStageHeight, false);
}

// Signed arithmetic keeps large margins from wrapping. A 100-wide stage with L = 60 and R = 40
// leaves 0 columns and gives false.
bool TStageChain::CropLeavesPicture(TFitSize Stage) const {
  return int64_t{Stage.W} - FCrop.L - FCrop.R > 0 && int64_t{Stage.H} - FCrop.T - FCrop.B > 0;
}

TStageSteps TStageChain::ScreenSteps(TFitSize Stage) const {
  TStageSteps steps;
  const int64_t w = int64_t{Stage.W} - FCrop.L - FCrop.R, h = int64_t{Stage.H} - FCrop.T - FCrop.B;
  steps.push_back(Extent(std::max<int64_t>(w, 0), std::max<int64_t>(h, 0), FCrop.L, FCrop.T));
  const TFitSize screen = GetFitSize(steps.back().W, steps.back().H, kScreenWidth, kScreenHeight, FStretch);
  steps.push_back(Scale(screen.W, screen.H, false));
  return steps;
}

void TStageChain::Run(const TStageSteps& Steps, TMagickWand& Wand, const TPixelWand* Background) const {
  for (const TStageStep& step : Steps) {
    switch (step.Kind) {
      case TStageStepKind::Scale:
        if (step.Filter)
          Wand.ResizeImage(step.W, step.H, static_cast<TFilterType>(FFilter));
        else
          Wand.ScaleImage(step.W, step.H);
        break;
      case TStageStepKind::Extent:
        Wand.ExtentImage(step.W, step.H, static_cast<int32_t>(step.X), static_cast<int32_t>(step.Y));
        break;
      case TStageStepKind::Turn:
        // Background is dereferenced only here. Screen steps hold no turn, which is why
        // FitToScreen may pass null.
        Wand.RotateImage(*Background, 90);
        break;
      case TStageStepKind::Settle:
        break;  // the caller's: SettleStagePicture, with the cache
    }
  }
}

void TStageChain::PlaceOnStage(TMagickWand& Wand, const TPixelWand& Background, const TMameRect& Placement) const {
  Run(PlaceSteps(Placement), Wand, &Background);
}

void TStageChain::FitToScreen(TMagickWand& Wand) const {
  const TFitSize stage{Wand.GetImageWidth(), Wand.GetImageHeight()};
  // The stage size is read from the wand itself, so the check applies to the picture actually
  // passed in.
  if (!CropLeavesPicture(stage)) throw Exception("Crop leaves no picture.");
  Run(ScreenSteps(stage), Wand, nullptr);
}

void TStageChain::AddPlacement(TCacheKey& Key, const TMameRect& Placement) const {
  Digest(PlaceSteps(Placement), Key);
}

void TStageChain::AddStageCanvas(TCacheKey& Key) const {
  const TFitSize canvas = StageCanvas();
  Key.Add(int64_t{canvas.W}).Add(int64_t{canvas.H});
}

void TStageChain::AddScreenFit(TCacheKey& Key, TFitSize Stage) const { Digest(ScreenSteps(Stage), Key); }

void TStageChain::Digest(const TStageSteps& Steps, TCacheKey& Key) const {
  // The count comes first so chains of different lengths cannot digest alike. An unfiltered scale
  // adds 0 and a filtered one adds 1 + filter, so filter 0 stays distinct from no filter.
  Key.Add(static_cast<int64_t>(Steps.size()));
  for (const TStageStep& step : Steps) {
    Key.Add(static_cast<int64_t>(step.Kind)).Add(int64_t{step.W}).Add(int64_t{step.H}).Add(step.X).Add(step.Y);
    Key.Add(step.Filter ? 1 + int64_t{FFilter} : 0);
  }
}

}  // namespace brisolt
