#include "conversion/SegmentLayers.h"

#include <algorithm>
#include <cmath>

#include "conversion/FitSize.h"
#include "conversion/ScreenGeometry.h"

namespace brisolt {
namespace {

// Farthest reach of a resampling, in source pixels at scale 1: ScaleImage's
// box averaging reaches one pixel, the widest filter of ResizeImage less than 8.
constexpr double kScaleReach = 1;
constexpr double kFilterReach = 8;
// Antialiasing fringe of the SVG renderer around an ink rectangle.
constexpr int64_t kRenderFringe = 2;

TPixelBox Clip(TPixelBox Box, int64_t W, int64_t H) {
  Box.X0 = std::max<int64_t>(Box.X0, 0);
  Box.Y0 = std::max<int64_t>(Box.Y0, 0);
  Box.X1 = std::min<int64_t>(Box.X1, W);
  Box.Y1 = std::min<int64_t>(Box.Y1, H);
  if (Box.Empty()) return {};
  return Box;
}

// One axis of a resampling from A to B pixels.
void ScaleAxis(int64_t& Lo, int64_t& Hi, int64_t A, int64_t B, double Reach) {
  const double ratio = static_cast<double>(B) / static_cast<double>(A);
  const int64_t margin = static_cast<int64_t>(std::ceil(Reach * std::max(1.0, ratio))) + 2;
  Lo = static_cast<int64_t>(std::floor(Lo * ratio)) - margin;
  Hi = static_cast<int64_t>(std::ceil(Hi * ratio)) + margin;
}

struct TStage {
  int64_t W = 0, H = 0;
  TPixelBox Box;
};

void Resample(TStage& S, int64_t W, int64_t H, double Reach) {
  if (!S.Box.Empty() && S.W > 0 && S.H > 0) {
    ScaleAxis(S.Box.X0, S.Box.X1, S.W, W, Reach);
    ScaleAxis(S.Box.Y0, S.Box.Y1, S.H, H, Reach);
  }
  S.W = W;
  S.H = H;
  S.Box = Clip(S.Box, W, H);
}

// ExtentImage(W, H, X, Y): the canvas pixel (x, y) shows the source pixel (x + X, y + Y).
void Extent(TStage& S, int64_t W, int64_t H, int64_t X, int64_t Y) {
  if (!S.Box.Empty()) S.Box = {S.Box.X0 - X, S.Box.Y0 - Y, S.Box.X1 - X, S.Box.Y1 - Y};
  S.W = W;
  S.H = H;
  S.Box = Clip(S.Box, W, H);
}

// RotateImage by 90 degrees: the pixel (x, y) goes to (H - 1 - y, x).
void Rotate90(TStage& S) {
  if (!S.Box.Empty()) S.Box = {S.H - S.Box.Y1, S.Box.X0, S.H - S.Box.Y0, S.Box.X1};
  std::swap(S.W, S.H);
}

}  // namespace

TBoxTrace TraceInkBox(const TConversionEnv& Env, const TScreenBuild& Build, uint32_t RasterW, uint32_t RasterH,
                      const TSvgInkBox& Ink) {
  const TMameRect& s = Build.Layout.SegmentRect;
  const TMameRect& v = Build.Layout.ViewRect;
  const TCropRect& crop = Build.Layout.Crop;
  const double reach = Env.Options.UseResizeFilter ? kFilterReach : kScaleReach;
  TBoxTrace trace;
  TStage stage{RasterW, RasterH, {}};
  if (!Ink.Empty)
    stage.Box = Clip({static_cast<int64_t>(std::floor(Ink.X0)) - kRenderFringe,
                      static_cast<int64_t>(std::floor(Ink.Y0)) - kRenderFringe,
                      static_cast<int64_t>(std::ceil(Ink.X1)) + kRenderFringe,
                      static_cast<int64_t>(std::ceil(Ink.Y1)) + kRenderFringe},
                     RasterW, RasterH);
  trace.push_back(stage.Box);
  Resample(stage, s.W, s.H, reach);
  trace.push_back(stage.Box);
  Extent(stage, int64_t{s.X} + s.W, int64_t{s.Y} + s.H, -int64_t{s.X}, -int64_t{s.Y});
  trace.push_back(stage.Box);
  Extent(stage, v.W, v.H, v.X, v.Y);
  trace.push_back(stage.Box);
  const bool portrait = Env.Game.ScreenRotate != 0;
  const TFitSize fit = GetFitSize(static_cast<uint32_t>(v.W), static_cast<uint32_t>(v.H), StageWidth(portrait),
                                  StageHeight(portrait), false);
  Resample(stage, fit.W, fit.H, reach);
  trace.push_back(stage.Box);
  if (Env.Game.ScreenRotate == 1) {
    Rotate90(stage);
    trace.push_back(stage.Box);
  }
  const int64_t cw = stage.W - crop.L - crop.R, ch = stage.H - crop.T - crop.B;
  Extent(stage, std::max<int64_t>(cw, 0), std::max<int64_t>(ch, 0), crop.L, crop.T);
  trace.push_back(stage.Box);
  const TFitSize screen = GetFitSize(static_cast<uint32_t>(stage.W), static_cast<uint32_t>(stage.H), kScreenWidth, kScreenHeight,
                                     Env.Options.Stretch);
  Resample(stage, screen.W, screen.H, kScaleReach);
  trace.push_back(stage.Box);
  return trace;
}

std::vector<std::vector<size_t>> GroupIntoLayers(const std::vector<TBoxTrace>& Traces) {
  std::vector<std::vector<size_t>> layers;
  auto meets = [&](size_t A, size_t B) {
    const TBoxTrace &a = Traces[A], &b = Traces[B];
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
      if (a[i].Overlaps(b[i])) return true;
    return false;
  };
  for (size_t i = 0; i < Traces.size(); ++i) {
    bool placed = false;
    for (auto& layer : layers) {
      if (std::none_of(layer.begin(), layer.end(), [&](size_t j) { return meets(i, j); })) {
        layer.push_back(i);
        placed = true;
        break;
      }
    }
    if (!placed) layers.push_back({i});
  }
  return layers;
}

}  // namespace brisolt
