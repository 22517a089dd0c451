/*
 * Computes a segment layer's stage and screen pictures only where screen boxes need them.
 * PlanLayerWindows walks the build's steps once, checking them against the order raster, placed,
 * fitted, optionally turned, settled, optionally cropped, screen, and records sizes and offsets in
 * the plan; it stops at the first step outside that order. SettleStageWindows works back from each
 * screen box through the screen scaling, crop, turn and fit scaling to a window of the view, then
 * composes that window from the raster and scales it forward into a zeroed stage buffer.
 * ScreenPictureFromStage then reads that stage box by box and scales the cropped pixels to the
 * screen picture.
 */
#include "conversion/LayerWindows.h"

#include <algorithm>

#include "imaging/BoxScale.h"
#include "imaging/ClearComposition.h"

namespace brisolt {

namespace {

// Guards the casts of a step's X and Y into the plan's int32_t offsets; a value such as 3000000000
// fails, and the chain falls back to whole pictures.
bool FitsInt32(int64_t Value) { return Value >= INT32_MIN && Value <= INT32_MAX; }

}  // namespace

TLayerWindowPlan PlanLayerWindows(const TStageSteps& Steps, uint32_t RasterW, uint32_t RasterH) {
  TLayerWindowPlan plan;
  plan.RasterW = RasterW;
  plan.RasterH = RasterH;
  // Marks the plan unusable with Reason and returns it; fields filled by earlier steps stay set
  // but must not be used.
  const auto whole = [&](const char* Reason) {
    plan.Usable = false;
    plan.WholePictureReason = Reason;
    return plan;
  };
  // Where the walk is: the raster, placed in the view, fitted to the stage
  // (and turned), settled, cropped, fitted to the screen.
  enum class TAt { Raster, Placed, Fitted, Settled, Cropped, Screen } at = TAt::Raster;
  // The size of the picture the next step receives, updated after each step, so that resized
  // compares a step with its input rather than with the raster.
  uint32_t w = RasterW, h = RasterH;
  for (const TStageStep& step : Steps) {
    const bool resized = step.W != w || step.H != h;
    switch (step.Kind) {
      case TStageStepKind::Scale:
        if (step.Filter && resized) return whole("a resize filter scales the stage");
        // A scale before any placement is accepted only as a no-op of the same size, and leaves
        // the walk at Raster.
        if (at == TAt::Raster) {
          if (resized) return whole("the SVG renders at another size than its placement");
          break;
        }
        if (step.W == 0 || step.H == 0) return whole("the view fits the screen in no pixel");
        if (resized && !BoxScaleMatchesLibrary())
          return whole("the imaging library scales otherwise than the windows would");
        if (resized && (!TBoxScaleAxis(w, step.W, false).Complete() || !TBoxScaleAxis(h, step.H, true).Complete()))
          return whole("the imaging library's scaling leaves pixels unwritten");
        // The first scale after the placement is the fit to the stage, even when it keeps the
        // size; a scale after the settle or the crop is the fit to the screen. A scale after
        // Fitted or Screen has no window counterpart.
        if (at == TAt::Placed) {
          plan.FitW = step.W;
          plan.FitH = step.H;
          at = TAt::Fitted;
        } else if (at == TAt::Settled || at == TAt::Cropped) {
          plan.ScreenW = step.W;
          plan.ScreenH = step.H;
          at = TAt::Screen;
        } else {
          return whole("the stage is scaled once more than windows do");
        }
        break;
      case TStageStepKind::Extent: {
        // An extent changes the picture when it resizes it or shifts it; an extent of the same
        // size at 0, 0 is a plain copy.
        const bool moves = resized || step.X != 0 || step.Y != 0;
        // The first extent, on the raster, is the placement in the view; a second one right after
        // it is rejected; one after the settle is the crop.
        if (at == TAt::Raster) {
          if (step.W == 0 || step.H == 0) return whole("the view is empty");
          if (!FitsInt32(step.X) || !FitsInt32(step.Y)) return whole("the view lies too far from the segments");
          plan.ViewW = step.W;
          plan.ViewH = step.H;
          plan.OffsetX = static_cast<int32_t>(step.X);
          plan.OffsetY = static_cast<int32_t>(step.Y);
          plan.PlaceAlways = moves;
          at = TAt::Placed;
        } else if (at == TAt::Placed) {
          return whole("the segments are placed left of or above the view's picture");
        } else if (at == TAt::Settled) {
          if (step.W == 0 || step.H == 0) return whole("the crop leaves no picture");
          if (!FitsInt32(step.X) || !FitsInt32(step.Y)) return whole("the crop lies too far from the stage");
          plan.CropW = step.W;
          plan.CropH = step.H;
          plan.CropX = static_cast<int32_t>(step.X);
          plan.CropY = static_cast<int32_t>(step.Y);
          plan.CropAlways = moves;
          at = TAt::Cropped;
        } else {
          return whole("the picture is extended once more than windows do");
        }
        // Checked for the placement and the crop alike, and only when they change the picture,
        // since the composition is read only then.
        if (moves && !TClearComposition::Measured())
          return whole("the imaging library's composition could not be measured");
        break;
      }
      case TStageStepKind::Turn:
        // A turn is accepted once, directly after the fit to the stage.
        if (at != TAt::Fitted || plan.Turn) return whole("the picture is turned where windows cannot turn it");
        plan.Turn = true;
        break;
      case TStageStepKind::Settle:
        if (at != TAt::Fitted) return whole("the picture is settled before it reaches the stage");
        // CropW and CropH start as the whole stage, so a chain without a crop step scales the full
        // stage to the screen with CropX, CropY at 0 and CropAlways false.
        plan.StageW = plan.CropW = step.W;
        plan.StageH = plan.CropH = step.H;
        at = TAt::Settled;
        break;
    }
    w = step.W;
    h = step.H;
  }
  // For example a chain that settles but has no final scale ends at Settled and is rejected.
  if (at != TAt::Screen) return whole("the chain does not reach the screen");
  plan.Usable = true;
  return plan;
}

namespace {

// A half-open window [X0, X1) × [Y0, Y1); W and H assume it is not empty.
struct TWindow {
  uint32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Empty() const { return X1 <= X0 || Y1 <= Y0; }
  uint32_t W() const { return X1 - X0; }
  uint32_t H() const { return Y1 - Y0; }
};

// Clamps each edge in int64_t into 0 … W or 0 … H, so negative or far boxes shrink or become empty
// instead of wrapping; a box from X0 = -5 to X1 = 3 with W = 10 gives 0 … 3.
TWindow ClipBox(const TPixelBox& Box, uint32_t W, uint32_t H) {
  TWindow w;
  w.X0 = static_cast<uint32_t>(std::clamp<int64_t>(Box.X0, 0, W));
  w.Y0 = static_cast<uint32_t>(std::clamp<int64_t>(Box.Y0, 0, H));
  w.X1 = static_cast<uint32_t>(std::clamp<int64_t>(Box.X1, 0, W));
  w.Y1 = static_cast<uint32_t>(std::clamp<int64_t>(Box.Y1, 0, H));
  return w;
}

// The source window that the results Out of a scaling read.
TWindow SourceOf(const TBoxScaleAxis& Columns, const TBoxScaleAxis& Rows, const TWindow& Out) {
  TWindow in;
  Columns.SourceSpan(Out.X0, Out.X1, in.X0, in.X1);
  Rows.SourceSpan(Out.Y0, Out.Y1, in.Y0, in.Y1);
  return in;
}

// The view window View: the raster placed in the view, as the library's
// extent composes it over a clear canvas.
TQuantumWindow PlacedWindow(const TLayerWindowPlan& Plan, const TSvgRaster& Raster, const TWindow& View) {
  // The window is addressed in view coordinates; view pixel (x, y) reads raster pixel (x +
  // OffsetX, y + OffsetY).
  TQuantumWindow window(View.X0, View.Y0, View.W(), View.H());
  const TClearComposition* composition = Plan.PlaceAlways ? TClearComposition::Measured() : nullptr;
  for (uint32_t y = View.Y0; y < View.Y1; ++y) {
    const int64_t ry = int64_t{y} + Plan.OffsetY;
    for (uint32_t x = View.X0; x < View.X1; ++x) {
      const int64_t rx = int64_t{x} + Plan.OffsetX;
      TQuantumPixel& out = window.At(x, y);
      if (rx < 0 || ry < 0 || rx >= Plan.RasterW || ry >= Plan.RasterH) {
        out = composition->Canvas();  // only a placement reaches beyond the raster
        continue;
      }
      // The raster is RGBA with RasterW × 4 bytes a row; the index is computed in size_t.
      const uint8_t* rgba = &Raster.Rgba[(static_cast<size_t>(ry) * Plan.RasterW + rx) * 4];
      // Without a placement that changes the picture, the raster pixel is converted as it is.
      out = composition ? composition->Compose(rgba) : PixelFromRgba(rgba);
    }
  }
  return window;
}

// Pixel (X, Y) of the settled stage after the crop: the library's extent
// composes the stage over a clear canvas unless it leaves the stage as it is.
TQuantumPixel CroppedPixel(const TLayerWindowPlan& Plan, const std::vector<uint8_t>& Stage, uint32_t X, uint32_t Y) {
  // When the crop leaves the stage unchanged, CropX and CropY are 0 and the pixel is read
  // directly.
  if (!Plan.CropAlways) return PixelFromRgba(&Stage[(static_cast<size_t>(Y) * Plan.StageW + X) * 4]);
  const TClearComposition* composition = TClearComposition::Measured();
  const int64_t sx = int64_t{X} + Plan.CropX, sy = int64_t{Y} + Plan.CropY;
  // Pixels the crop takes from beyond the stage are the measured canvas.
  if (sx < 0 || sy < 0 || sx >= Plan.StageW || sy >= Plan.StageH) return composition->Canvas();
  return composition->Compose(&Stage[(static_cast<size_t>(sy) * Plan.StageW + sx) * 4]);
}

}  // namespace

std::vector<uint8_t> SettleStageWindows(const TLayerWindowPlan& Plan, const TSvgRaster& Raster,
                                        const std::vector<TPixelBox>& Boxes) {
  // Zero-filled, so stage pixels that no box reaches stay zero.
  std::vector<uint8_t> stage(static_cast<size_t>(Plan.StageW) * Plan.StageH * 4, 0);
  // The axes are built once and shared by every box.
  const TBoxScaleAxis screenColumns(Plan.CropW, Plan.ScreenW, false), screenRows(Plan.CropH, Plan.ScreenH, true);
  const TBoxScaleAxis fitColumns(Plan.ViewW, Plan.FitW, false), fitRows(Plan.ViewH, Plan.FitH, true);
  for (const TPixelBox& box : Boxes) {
    const TWindow screen = ClipBox(box, Plan.ScreenW, Plan.ScreenH);
    if (screen.Empty()) continue;
    const TWindow cropped = SourceOf(screenColumns, screenRows, screen);
    // The same pixels on the stage before the crop; beyond it they are the canvas.
    const TWindow onStage = ClipBox({int64_t{cropped.X0} + Plan.CropX, int64_t{cropped.Y0} + Plan.CropY,
                                     int64_t{cropped.X1} + Plan.CropX, int64_t{cropped.Y1} + Plan.CropY},
                                    Plan.StageW, Plan.StageH);
    if (onStage.Empty()) continue;
    // The same pixels before the stage was turned: stage (X, Y) was fitted (Y, FitH - 1 - X).
    TWindow fitted = onStage;
    // Inverts the turn: stage columns X0 … X1 become fitted rows FitH - X1 … FitH - X0, so with
    // FitH = 100, columns 10 … 20 become rows 80 … 90.
    if (Plan.Turn) fitted = {onStage.Y0, Plan.FitH - onStage.X1, onStage.Y1, Plan.FitH - onStage.X0};
    const TWindow view = SourceOf(fitColumns, fitRows, fitted);
    if (view.Empty()) continue;
    // Only the view window is composed, and it is then scaled to exactly the fitted window.
    const TQuantumWindow placed = PlacedWindow(Plan, Raster, view);
    const TQuantumWindow scaled = BoxScaleWindow(fitColumns, fitRows, placed, fitted.X0, fitted.Y0, fitted.W(),
                                                 fitted.H());
    for (uint32_t y = fitted.Y0; y < fitted.Y1; ++y)
      for (uint32_t x = fitted.X0; x < fitted.X1; ++x) {
        // Writes each fitted pixel to its turned place on the stage.
        const uint32_t sx = Plan.Turn ? Plan.FitH - 1 - y : x;
        const uint32_t sy = Plan.Turn ? x : y;
        PixelToRgba(scaled.At(x, y), &stage[(static_cast<size_t>(sy) * Plan.StageW + sx) * 4]);
      }
  }
  return stage;
}

// The screen picture is ScreenW × ScreenH with 8-bit colour and alpha; the crop and the screen
// axes are applied per box as in SettleStageWindows.
std::unique_ptr<TPngImage> ScreenPictureFromStage(const TLayerWindowPlan& Plan, const std::vector<uint8_t>& Stage,
                                                  const std::vector<TPixelBox>& Boxes) {
  auto picture = std::make_unique<TPngImage>(COLOR_RGBALPHA, 8, static_cast<int>(Plan.ScreenW),
                                             static_cast<int>(Plan.ScreenH));
  const TBoxScaleAxis columns(Plan.CropW, Plan.ScreenW, false), rows(Plan.CropH, Plan.ScreenH, true);
  for (const TPixelBox& box : Boxes) {
    const TWindow screen = ClipBox(box, Plan.ScreenW, Plan.ScreenH);
    if (screen.Empty()) continue;
    const TWindow cropped = SourceOf(columns, rows, screen);
    // The source window holds cropped-stage coordinates; CroppedPixel applies the crop offset and
    // canvas.
    TQuantumWindow source(cropped.X0, cropped.Y0, cropped.W(), cropped.H());
    for (uint32_t y = cropped.Y0; y < cropped.Y1; ++y)
      for (uint32_t x = cropped.X0; x < cropped.X1; ++x) source.At(x, y) = CroppedPixel(Plan, Stage, x, y);
    const TQuantumWindow scaled = BoxScaleWindow(columns, rows, source, screen.X0, screen.Y0, screen.W(), screen.H());
    for (uint32_t y = screen.Y0; y < screen.Y1; ++y) {
      // Colour and alpha come from separate scanlines, with three colour bytes a pixel.
      uint8_t* colour = picture->Scanline(static_cast<int>(y));
      uint8_t* alpha = picture->AlphaScanline(static_cast<int>(y));
      for (uint32_t x = screen.X0; x < screen.X1; ++x) {
        uint8_t rgba[4];
        PixelToRgba(scaled.At(x, y), rgba);
        colour[x * 3] = rgba[2];  // blue, green, red
        colour[x * 3 + 1] = rgba[1];
        colour[x * 3 + 2] = rgba[0];
        alpha[x] = rgba[3];
      }
    }
  }
  return picture;
}

}  // namespace brisolt
