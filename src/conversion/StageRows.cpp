#include "conversion/StageRows.h"

#include <algorithm>

#include "imaging/BoxScale.h"
#include "imaging/PngRows.h"

namespace brisolt {

namespace {

// The part [X0, X1) × [Y0, Y1) of a picture that the file's pixels cover.
struct TCovered {
  int64_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
};

// A scaling that rows reproduce, or the reason it is not.
const char* ScalingProblem(const TStageStep& Step, uint32_t W, uint32_t H) {
  const bool resized = Step.W != W || Step.H != H;
  if (Step.Filter && resized) return "a resize filter scales the stage";
  if (Step.W == 0 || Step.H == 0) return "the picture is scaled to no pixel";
  if (!resized) return nullptr;
  if (!BoxScaleMatchesLibrary()) return "the imaging library scales otherwise than the rows would";
  if (!TBoxScaleAxis(W, Step.W, false).Complete() || !TBoxScaleAxis(H, Step.H, true).Complete())
    return "the imaging library's scaling leaves pixels unwritten";
  return nullptr;
}

}  // namespace

TStageRowsPlan PlanStageRows(const TStageSteps& Steps, uint32_t PictureW, uint32_t PictureH) {
  TStageRowsPlan plan;
  plan.PictureW = PictureW;
  plan.PictureH = PictureH;
  const auto whole = [&](const char* Reason) {
    plan.Usable = false;
    plan.WholePictureReason = Reason;
    return plan;
  };
  if (PictureW == 0 || PictureH == 0) return whole("the picture is empty");
  // Where the walk is: the picture, scaled to its placement (and cut by the
  // extents), fitted to the stage (and turned).
  enum class TAt { Picture, Placed, Fitted } at = TAt::Picture;
  uint32_t w = PictureW, h = PictureH;
  TCovered covered;
  for (const TStageStep& step : Steps) {
    switch (step.Kind) {
      case TStageStepKind::Scale:
        if (const char* problem = ScalingProblem(step, w, h)) return whole(problem);
        if (at == TAt::Picture) {
          plan.PlacedW = step.W;
          plan.PlacedH = step.H;
          covered = {0, 0, step.W, step.H};
          at = TAt::Placed;
        } else if (at == TAt::Placed) {
          if (covered.X0 != 0 || covered.Y0 != 0 || covered.X1 != w || covered.Y1 != h)
            return whole("the view reaches beyond the picture");
          plan.ViewW = w;
          plan.ViewH = h;
          plan.FitW = step.W;
          plan.FitH = step.H;
          at = TAt::Fitted;
        } else {
          return whole("the stage is scaled once more than rows do");
        }
        break;
      case TStageStepKind::Extent: {
        if (at != TAt::Placed) return whole("the picture is extended where rows cannot extend it");
        if (step.W == w && step.H == h && step.X == 0 && step.Y == 0) break;  // the library leaves it out
        if (step.W == 0 || step.H == 0) return whole("the view is empty");
        // Pixel (x, y) now shows the pixel (x + X, y + Y) before the extent.
        covered = {std::max<int64_t>(covered.X0 - step.X, 0), std::max<int64_t>(covered.Y0 - step.Y, 0),
                   std::min<int64_t>(covered.X1 - step.X, step.W), std::min<int64_t>(covered.Y1 - step.Y, step.H)};
        if (covered.X1 <= covered.X0 || covered.Y1 <= covered.Y0) return whole("the view lies outside the picture");
        plan.OffsetX += step.X;
        plan.OffsetY += step.Y;
        break;
      }
      case TStageStepKind::Turn:
        if (at != TAt::Fitted || plan.Turn) return whole("the picture is turned where rows cannot turn it");
        plan.Turn = true;
        break;
      case TStageStepKind::Settle:
        return whole("the picture is settled before it reaches the stage");
    }
    w = step.W;
    h = step.H;
  }
  if (at != TAt::Fitted) return whole("the steps do not reach the stage");
  plan.Usable = true;
  return plan;
}

namespace {

// The rows of a picture asked for in ascending order, each made once: the
// last one is kept, as a scaling reads the row it shares with the next result
// row twice.
class TRowSource {
 public:
  using TMake = std::function<void(uint32_t Row, TQuantumPixel* Out)>;
  TRowSource(uint32_t Width, TMake Make) : FRow(Width), FMake(std::move(Make)) {}
  const TQuantumPixel* Get(uint32_t Row) {
    if (!FHas || Row != FIndex) {
      FMake(Row, FRow.data());
      FIndex = Row;
      FHas = true;
    }
    return FRow.data();
  }

 private:
  std::vector<TQuantumPixel> FRow;
  TMake FMake;
  uint32_t FIndex = 0;
  bool FHas = false;
};

// Thrown out of the row makers when the file's rows end early; caught below.
struct TRowsBroken {};

}  // namespace

bool DrawStageRows(const TStageRowsPlan& Plan, TPngRows& Rows, std::vector<uint8_t>& Stage,
                   const std::function<void()>& CheckCancelled) {
  const TBoxScaleAxis fitColumns(Plan.ViewW, Plan.FitW, false), fitRows(Plan.ViewH, Plan.FitH, true);
  TBoxScaleRows fit(fitColumns, fitRows, 0, Plan.FitW);
  // The view columns the fitting reads are placed columns shifted by the offset.
  const uint32_t placedX0 = static_cast<uint32_t>(fit.SourceLo() + Plan.OffsetX);
  const uint32_t placedW = fit.SourceHi() - fit.SourceLo();
  const TBoxScaleAxis placeColumns(Plan.PictureW, Plan.PlacedW, false), placeRows(Plan.PictureH, Plan.PlacedH, true);
  TBoxScaleRows place(placeColumns, placeRows, placedX0, placedW);
  const uint32_t pictureX0 = place.SourceLo(), pictureW = place.SourceHi() - place.SourceLo();

  // The file's rows, read in order up to the one asked for, in the library's values.
  TRowSource picture(pictureW, [&](uint32_t Row, TQuantumPixel* Out) {
    const uint8_t* rgb = nullptr;
    while (Rows.RowsRead() <= Row) {
      rgb = Rows.NextRow();
      if (!rgb) throw TRowsBroken{};
    }
    PixelsFromRgb(rgb + static_cast<size_t>(pictureX0) * 3, pictureW, Out);
  });
  // View row y: placed row y + OffsetY, from the view's first read column on.
  TRowSource view(placedW, [&](uint32_t Row, TQuantumPixel* Out) {
    place.Row(static_cast<uint32_t>(Row + Plan.OffsetY), [&](uint32_t R) { return picture.Get(R); }, Out);
  });

  const uint32_t stageW = Plan.StageW();
  Stage.assign(static_cast<size_t>(stageW) * Plan.StageH() * 4, 0);
  std::vector<TQuantumPixel> fitted(Plan.FitW);
  try {
    for (uint32_t y = 0; y < Plan.FitH; ++y) {
      CheckCancelled();
      fit.Row(y, [&](uint32_t R) { return view.Get(R); }, fitted.data());
      for (uint32_t x = 0; x < Plan.FitW; ++x) {
        // Turned, fitted (x, y) goes to stage (FitH - 1 - y, x).
        const uint32_t sx = Plan.Turn ? Plan.FitH - 1 - y : x;
        const uint32_t sy = Plan.Turn ? x : y;
        PixelToRgba(fitted[x], &Stage[(static_cast<size_t>(sy) * stageW + sx) * 4]);
      }
    }
  } catch (const TRowsBroken&) {
    return false;
  }
  return true;
}

}  // namespace brisolt
