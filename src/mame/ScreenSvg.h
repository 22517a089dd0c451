// What the import learns of a screen's SVG for placing it: its own size and
// the box of everything it draws.
#pragma once

#include <cstdint>
#include <vector>

#include "mame/LayoutGeometry.h"

namespace brisolt {

// The SVG's size (as SvgSize reads it) and the ink box of the whole document
// (every shape, segments included, as the renderer measures it). ScreenWidth
// and ScreenHeight are the driver's screen size (0: unknown). Bytes that are
// no SVG, or that the renderer cannot read, give what could be told (sizes
// of 0, no ink); this never fails.
TScreenSvg MeasureScreenSvg(const std::vector<uint8_t>& Bytes, int ScreenWidth, int ScreenHeight);

}  // namespace brisolt
