// Layers of segments that can be rendered together: segments whose pixels
// cannot meet anywhere on the way from the SVG to the screen.
//
// Every step of the segment chain is local: rendering, scaling or resizing,
// placing, cutting, turning. A segment's ink box (as the SVG renderer measures
// it, grown by the antialiasing fringe) is carried through every step and
// grown at each resampling by the farthest reach of its filter. Where two
// segments' boxes do not overlap at any step, no pixel of the chain is reached
// by both, so each pixel reached by one of them gets exactly the value it gets
// when that segment is processed alone; the segment is then cut out of the
// common picture by its own box.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/StageChain.h"
#include "imaging/SvgRender.h"

namespace brisolt {

// A box of pixels; X1 and Y1 exclusive.
struct TPixelBox {
  int64_t X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Empty() const { return X1 <= X0 || Y1 <= Y0; }
  bool Overlaps(const TPixelBox& Other) const {
    return !Empty() && !Other.Empty() && X0 < Other.X1 && Other.X0 < X1 && Y0 < Other.Y1 && Other.Y0 < Y1;
  }
};

// A segment's box at every step of the chain, the last one on the fitted
// screen picture.
using TBoxTrace = std::vector<TPixelBox>;

// Carries an ink box, in pixels of the SVG raster of RasterW × RasterH,
// through Steps (the build's segment steps).
TBoxTrace TraceInkBox(const TStageSteps& Steps, uint32_t RasterW, uint32_t RasterH, const TSvgInkBox& Ink);

// Groups the traces into layers so that no two traces of a layer meet at any
// step: greedily, the trace whose meeting traces already lie in the most
// layers first, each into the first layer where it meets none. Returns the
// indices of each layer's traces, in increasing order, the layers ordered by
// their first index; the grouping depends only on the traces.
std::vector<std::vector<size_t>> GroupIntoLayers(const std::vector<TBoxTrace>& Traces);

}  // namespace brisolt
