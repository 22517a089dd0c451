#include "conversion/SegmentLayers.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>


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

TBoxTrace TraceInkBox(const TStageSteps& Steps, uint32_t RasterW, uint32_t RasterH, const TSvgInkBox& Ink) {
  TBoxTrace trace;
  TStage stage{RasterW, RasterH, {}};
  if (!Ink.Empty)
    stage.Box = Clip({static_cast<int64_t>(std::floor(Ink.X0)) - kRenderFringe,
                      static_cast<int64_t>(std::floor(Ink.Y0)) - kRenderFringe,
                      static_cast<int64_t>(std::ceil(Ink.X1)) + kRenderFringe,
                      static_cast<int64_t>(std::ceil(Ink.Y1)) + kRenderFringe},
                     RasterW, RasterH);
  trace.push_back(stage.Box);
  for (const TStageStep& step : Steps) {
    switch (step.Kind) {
      case TStageStepKind::Scale:
        Resample(stage, step.W, step.H, step.Filter ? kFilterReach : kScaleReach);
        break;
      case TStageStepKind::Extent:
        Extent(stage, step.W, step.H, step.X, step.Y);
        break;
      case TStageStepKind::Turn:
        Rotate90(stage);
        break;
      case TStageStepKind::Settle:
        continue;  // moves no pixel
    }
    trace.push_back(stage.Box);
  }
  return trace;
}

std::vector<std::vector<size_t>> GroupIntoLayers(const std::vector<TBoxTrace>& Traces) {
  const size_t n = Traces.size();
  // The pairs that meet: at each step, a sweep over the boxes in the order of
  // their left edges compares only boxes whose columns overlap.
  std::vector<std::pair<uint32_t, uint32_t>> meeting;
  size_t steps = 0;
  for (const TBoxTrace& trace : Traces) steps = std::max(steps, trace.size());
  std::vector<uint32_t> order;
  for (size_t step = 0; step < steps; ++step) {
    order.clear();
    for (size_t i = 0; i < n; ++i)
      if (step < Traces[i].size() && !Traces[i][step].Empty()) order.push_back(static_cast<uint32_t>(i));
    std::sort(order.begin(), order.end(),
              [&](uint32_t A, uint32_t B) { return Traces[A][step].X0 < Traces[B][step].X0; });
    for (size_t k = 0; k < order.size(); ++k) {
      const TPixelBox& a = Traces[order[k]][step];
      for (size_t m = k + 1; m < order.size() && Traces[order[m]][step].X0 < a.X1; ++m)
        if (a.Overlaps(Traces[order[m]][step]))
          meeting.emplace_back(std::min(order[k], order[m]), std::max(order[k], order[m]));
    }
  }
  std::sort(meeting.begin(), meeting.end());
  meeting.erase(std::unique(meeting.begin(), meeting.end()), meeting.end());
  std::vector<std::vector<uint32_t>> neighbours(n);
  for (const auto& [a, b] : meeting) {
    neighbours[a].push_back(b);
    neighbours[b].push_back(a);
  }

  // Colouring by saturation: the next segment is the one whose neighbours
  // already fill the most layers (ties: most neighbours, then list order); it
  // goes into the first layer none of its neighbours is in. Fewer layers than
  // taking the segments in list order, since crowded segments choose first.
  constexpr int kNone = -1;
  std::vector<int> layerOf(n, kNone);
  std::vector<std::vector<char>> blocked(n);  // blocked[i][k]: a neighbour of i is in layer k
  std::vector<int> saturation(n, 0);
  std::vector<std::vector<size_t>> layers;
  // The segments still to place, the next one first.
  auto key = [&](size_t i) { return std::make_tuple(-saturation[i], -static_cast<int64_t>(neighbours[i].size()), i); };
  std::set<std::tuple<int, int64_t, size_t>> waiting;
  for (size_t i = 0; i < n; ++i) waiting.insert(key(i));
  while (!waiting.empty()) {
    const size_t next = std::get<2>(*waiting.begin());
    waiting.erase(waiting.begin());
    size_t layer = 0;
    while (layer < blocked[next].size() && blocked[next][layer]) ++layer;
    if (layer == layers.size()) layers.emplace_back();
    layers[layer].push_back(next);
    layerOf[next] = static_cast<int>(layer);
    for (uint32_t other : neighbours[next]) {
      std::vector<char>& b = blocked[other];
      if (b.size() <= layer) b.resize(layer + 1, 0);
      if (!b[layer]) {
        b[layer] = 1;
        if (layerOf[other] == kNone) {
          waiting.erase(key(other));
          ++saturation[other];
          waiting.insert(key(other));
        } else {
          ++saturation[other];
        }
      }
    }
  }
  for (auto& layer : layers) std::sort(layer.begin(), layer.end());
  std::sort(layers.begin(), layers.end(), [](const auto& A, const auto& B) { return A.front() < B.front(); });
  return layers;
}

}  // namespace brisolt
