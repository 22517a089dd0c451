// SVG rendering through librsvg.
//
// The wand wrapper renders SVG documents here rather than with the imaging
// library's own renderer, which ignores the requested width. The result is
// straight (not premultiplied) 8-bit RGBA on a transparent background.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace brisolt {

struct TSvgRaster {
  uint32_t Width = 0;
  uint32_t Height = 0;
  std::vector<uint8_t> Rgba;  // Width × Height × 4 bytes, rows from the top
};

// Version of the installed librsvg, e.g. "librsvg 2.54.7".
std::string SvgRendererVersion();

// Why a rendering failed, in the imaging library's terms.
struct TSvgError {
  int Severity = 0;  // an ImageMagick severity code, e.g. 425 CorruptImageError
  std::string Description;
};

// True when Data holds an SVG document: after an optional byte-order mark,
// blanks, an XML declaration, comments, processing instructions and a
// DOCTYPE (its internal subset parsed, not searched), the first element is
// <svg> (with or without a namespace prefix).
bool LooksLikeSvg(const void* Data, size_t Size);

// Renders the document at Width × Height pixels. Width 0 and Height 0 take the
// document's own size; one of them 0 follows the drawing's aspect ratio; both
// given stretch the drawing to exactly that size. BaseFile (may be empty)
// resolves relative references. Internal entities are expanded first
// (svg/XmlEntities.h); a document whose entities cannot be expanded fails
// with the reason. Returns false and fills Error on failure.
bool RenderSvg(const void* Data, size_t Size, uint32_t Width, uint32_t Height, const std::string& BaseFile,
               TSvgRaster& Raster, TSvgError& Error);

}  // namespace brisolt

namespace brisolt {

// A rectangle of drawn pixels, in pixels of the raster RenderSvg makes for
// the same request; X1 and Y1 exclusive. Empty when nothing is drawn.
struct TSvgInkBox {
  double X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  bool Empty = true;
};

// The ink rectangles (fill, stroke, markers and effects; without the
// antialiasing fringe) of the elements named by Ids in the document rendered
// at Width × Height as RenderSvg renders it; an empty id measures the whole
// document. Also gives the raster's size. Returns false and fills Error on
// failure, including an id the document does not hold.
bool MeasureSvgInk(const void* Data, size_t Size, uint32_t Width, uint32_t Height, const std::vector<std::string>& Ids,
                   uint32_t& RasterWidth, uint32_t& RasterHeight, std::vector<TSvgInkBox>& Boxes, TSvgError& Error);

}  // namespace brisolt
