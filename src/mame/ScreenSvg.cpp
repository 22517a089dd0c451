/*
 * Fills a TScreenSvg in stages: the driver's screen size, then the SVG's own size, then a
 * renderer-measured ink box; it stops at the first step that fails.
 */
#include "mame/ScreenSvg.h"

#include "imaging/SvgRender.h"
#include "mame/PictureSize.h"

namespace brisolt {

TScreenSvg MeasureScreenSvg(const std::vector<uint8_t>& Bytes, int ScreenWidth, int ScreenHeight) {
  TScreenSvg svg;
  svg.ScreenWidth = ScreenWidth;
  svg.ScreenHeight = ScreenHeight;
  const auto size = SvgSize(Bytes);
  if (!size) return svg;
  svg.Width = size->first;
  svg.Height = size->second;
  uint32_t rasterWidth = 0, rasterHeight = 0;
  std::vector<TSvgInkBox> boxes;
  TSvgError error;
  if (!MeasureSvgInk(Bytes.data(), Bytes.size(), 0, 0, {""}, rasterWidth, rasterHeight, boxes, error)) return svg;
  if (boxes.size() != 1 || boxes[0].Empty || rasterWidth == 0 || rasterHeight == 0) return svg;
  const TSvgInkBox& ink = boxes[0];
  // Each coordinate and extent is divided by the raster width or height, making the box relative
  // to the rendered raster.
  svg.Ink = TLayRect{ink.X0 / rasterWidth, ink.Y0 / rasterHeight, (ink.X1 - ink.X0) / rasterWidth,
                     (ink.Y1 - ink.Y0) / rasterHeight};
  return svg;
}

}  // namespace brisolt
