#include "conversion/LayerWindows.h"

#include <algorithm>

#include "conversion/FitSize.h"
#include "conversion/ScreenGeometry.h"
#include "imaging/BoxScale.h"
#include "imaging/ClearComposition.h"

namespace brisolt {

TLayerWindowPlan PlanLayerWindows(const TConversionEnv& Env, const TScreenBuild& Build, uint32_t RasterW,
                                  uint32_t RasterH) {
  TLayerWindowPlan plan;
  const auto whole = [&](const char* Reason) {
    plan.WholePictureReason = Reason;
    return plan;
  };
  const TMameRect& p = Build.Layout.SegmentRect;
  const TMameRect& v = Build.Layout.ViewRect;
  const TCropRect& crop = Build.Layout.Crop;
  if (Env.Options.UseResizeFilter) return whole("a resize filter scales the stage");
  if (p.X < 0 || p.Y < 0) return whole("the segments are placed left of or above the view's picture");
  if (v.W <= 0 || v.H <= 0) return whole("the view is empty");
  if (static_cast<int64_t>(RasterW) != p.W || static_cast<int64_t>(RasterH) != p.H)
    return whole("the SVG renders at another size than its placement");
  if (crop.L != 0 || crop.T != 0 || crop.R != 0 || crop.B != 0) return whole("the screen is cropped");
  if (!BoxScaleMatchesLibrary()) return whole("the imaging library scales otherwise than the windows would");
  plan.RasterW = RasterW;
  plan.RasterH = RasterH;
  plan.ViewW = static_cast<uint32_t>(v.W);
  plan.ViewH = static_cast<uint32_t>(v.H);
  const int64_t offsetX = int64_t{v.X} - p.X, offsetY = int64_t{v.Y} - p.Y;
  if (offsetX < INT32_MIN || offsetX > INT32_MAX || offsetY < INT32_MIN || offsetY > INT32_MAX)
    return whole("the view lies too far from the segments");
  plan.OffsetX = static_cast<int32_t>(offsetX);
  plan.OffsetY = static_cast<int32_t>(offsetY);
  plan.PlaceAlways = !(plan.ViewW == RasterW && plan.ViewH == RasterH && offsetX == 0 && offsetY == 0);
  if (plan.PlaceAlways && !TClearComposition::Measured())
    return whole("the imaging library's composition could not be measured");
  const bool portrait = Env.Game.ScreenRotate != 0;
  const TFitSize fit = GetFitSize(plan.ViewW, plan.ViewH, StageWidth(portrait), StageHeight(portrait), false);
  plan.FitW = fit.W;
  plan.FitH = fit.H;
  plan.Turn = Env.Game.ScreenRotate == 1;
  plan.StageW = plan.Turn ? fit.H : fit.W;
  plan.StageH = plan.Turn ? fit.W : fit.H;
  const TFitSize screen = GetFitSize(plan.StageW, plan.StageH, kScreenWidth, kScreenHeight, Env.Options.Stretch);
  plan.ScreenW = screen.W;
  plan.ScreenH = screen.H;
  if (plan.FitW == 0 || plan.FitH == 0 || plan.ScreenW == 0 || plan.ScreenH == 0)
    return whole("the view fits the screen in no pixel");
  plan.Usable = true;
  return plan;
}

namespace {

struct TWindow {
  uint32_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Empty() const { return X1 <= X0 || Y1 <= Y0; }
  uint32_t W() const { return X1 - X0; }
  uint32_t H() const { return Y1 - Y0; }
};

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
      const uint8_t* rgba = &Raster.Rgba[(static_cast<size_t>(ry) * Plan.RasterW + rx) * 4];
      out = composition ? composition->Compose(rgba) : PixelFromRgba(rgba);
    }
  }
  return window;
}

}  // namespace

std::vector<uint8_t> SettleStageWindows(const TLayerWindowPlan& Plan, const TSvgRaster& Raster,
                                        const std::vector<TPixelBox>& Boxes) {
  std::vector<uint8_t> stage(static_cast<size_t>(Plan.StageW) * Plan.StageH * 4, 0);
  const TBoxScaleAxis screenColumns(Plan.StageW, Plan.ScreenW, false), screenRows(Plan.StageH, Plan.ScreenH, true);
  const TBoxScaleAxis fitColumns(Plan.ViewW, Plan.FitW, false), fitRows(Plan.ViewH, Plan.FitH, true);
  for (const TPixelBox& box : Boxes) {
    const TWindow screen = ClipBox(box, Plan.ScreenW, Plan.ScreenH);
    if (screen.Empty()) continue;
    const TWindow onStage = SourceOf(screenColumns, screenRows, screen);
    if (onStage.Empty()) continue;
    // The same pixels before the stage was turned: stage (X, Y) was fitted (Y, FitH - 1 - X).
    TWindow fitted = onStage;
    if (Plan.Turn) fitted = {onStage.Y0, Plan.FitH - onStage.X1, onStage.Y1, Plan.FitH - onStage.X0};
    const TWindow view = SourceOf(fitColumns, fitRows, fitted);
    if (view.Empty()) continue;
    const TQuantumWindow placed = PlacedWindow(Plan, Raster, view);
    const TQuantumWindow scaled = BoxScaleWindow(fitColumns, fitRows, placed, fitted.X0, fitted.Y0, fitted.W(),
                                                 fitted.H());
    for (uint32_t y = fitted.Y0; y < fitted.Y1; ++y)
      for (uint32_t x = fitted.X0; x < fitted.X1; ++x) {
        const uint32_t sx = Plan.Turn ? Plan.FitH - 1 - y : x;
        const uint32_t sy = Plan.Turn ? x : y;
        PixelToRgba(scaled.At(x, y), &stage[(static_cast<size_t>(sy) * Plan.StageW + sx) * 4]);
      }
  }
  return stage;
}

std::unique_ptr<TPngImage> ScreenPictureFromStage(const TLayerWindowPlan& Plan, const std::vector<uint8_t>& Stage,
                                                  const std::vector<TPixelBox>& Boxes) {
  auto picture = std::make_unique<TPngImage>(COLOR_RGBALPHA, 8, static_cast<int>(Plan.ScreenW),
                                             static_cast<int>(Plan.ScreenH));
  const TBoxScaleAxis columns(Plan.StageW, Plan.ScreenW, false), rows(Plan.StageH, Plan.ScreenH, true);
  for (const TPixelBox& box : Boxes) {
    const TWindow screen = ClipBox(box, Plan.ScreenW, Plan.ScreenH);
    if (screen.Empty()) continue;
    const TWindow onStage = SourceOf(columns, rows, screen);
    TQuantumWindow source(onStage.X0, onStage.Y0, onStage.W(), onStage.H());
    for (uint32_t y = onStage.Y0; y < onStage.Y1; ++y)
      for (uint32_t x = onStage.X0; x < onStage.X1; ++x)
        source.At(x, y) = PixelFromRgba(&Stage[(static_cast<size_t>(y) * Plan.StageW + x) * 4]);
    const TQuantumWindow scaled = BoxScaleWindow(columns, rows, source, screen.X0, screen.Y0, screen.W(), screen.H());
    for (uint32_t y = screen.Y0; y < screen.Y1; ++y) {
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
