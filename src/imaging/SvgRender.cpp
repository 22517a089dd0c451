// SVG rendering through librsvg and cairo.
#include "imaging/SvgRender.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>

#include "common/Error.h"
#include "svg/XmlEntities.h"

namespace brisolt {

std::string SvgRendererVersion() {
  return "librsvg " + std::to_string(rsvg_major_version) + "." + std::to_string(rsvg_minor_version) + "." +
         std::to_string(rsvg_micro_version);
}

namespace {

// Codes placed in TSvgError: 425 for a document that cannot be read, sized or rendered, 400 for a
// size or allocation limit.
constexpr int kCorruptImageError = 425;
constexpr int kResourceLimitError = 400;
// cairo's largest image surface side.
constexpr double kMaxSide = 32767;

// Lets unique_ptr release each GLib and cairo object on every return path, including the early
// error returns.
struct TGObjectDeleter {
  void operator()(void* Object) const { g_object_unref(Object); }
};
struct TErrorDeleter {
  void operator()(GError* Error) const { g_error_free(Error); }
};
struct TSurfaceDeleter {
  void operator()(cairo_surface_t* Surface) const { cairo_surface_destroy(Surface); }
};
struct TCairoDeleter {
  void operator()(cairo_t* Cairo) const { cairo_destroy(Cairo); }
};

// Takes ownership of the GError, which may be null, and frees it. Returns its message, or Fallback
// when there is no error or no message.
std::string TakeMessage(GError* Error, const char* Fallback) {
  std::unique_ptr<GError, TErrorDeleter> owned(Error);
  return owned && owned->message ? owned->message : Fallback;
}

// The document's size in pixels: its width and height where they are
// absolute, else its viewBox.
bool DocumentSize(RsvgHandle* Handle, double& Width, double& Height) {
  // Absolute sizes win. When they cannot be given in pixels or are not positive, a positive
  // viewBox supplies the size instead.
  if (rsvg_handle_get_intrinsic_size_in_pixels(Handle, &Width, &Height) && Width > 0 && Height > 0) return true;
  gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
  RsvgLength width{}, height{};
  RsvgRectangle viewBox{};
  rsvg_handle_get_intrinsic_dimensions(Handle, &hasWidth, &width, &hasHeight, &height, &hasViewBox, &viewBox);
  if (hasViewBox && viewBox.width > 0 && viewBox.height > 0) {
    Width = viewBox.width;
    Height = viewBox.height;
    return true;
  }
  return false;
}

// Rounds to the nearest pixel, but never below 1, so even a tiny side yields a surface; 0.4 gives
// 1 and 99.5 gives 100.
uint32_t RoundSide(double Value) { return static_cast<uint32_t>(std::max(1.0, std::round(Value))); }

// An SVG document opened by librsvg at 96 dpi, with its own size and the
// pixel size it renders at.
struct TOpenedSvg {
  // Members are destroyed in reverse order, so the handle is released before the base file and the
  // stream it was built from.
  std::unique_ptr<GInputStream, TGObjectDeleter> Stream;
  std::unique_ptr<GFile, TGObjectDeleter> Base;
  std::unique_ptr<RsvgHandle, TGObjectDeleter> Handle;
  double DocumentWidth = 0, DocumentHeight = 0;
  uint32_t Width = 0, Height = 0;
};

// Opens the document; a requested side of 0 follows the document's aspect
// ratio (both 0: the document's own size). False with Error set on failure.
bool OpenSvg(const char* Data, size_t Size, const std::string& BaseFile, uint32_t Width, uint32_t Height,
             TOpenedSvg& Svg, TSvgError& Error) {
  // No destroy function is passed, so the stream reads Data in place; Data must outlive Svg.
  Svg.Stream.reset(g_memory_input_stream_new_from_data(Data, static_cast<gssize>(Size), nullptr));
  // With a base file, relative references in the document resolve against it; with none, no base
  // is given.
  if (!BaseFile.empty()) Svg.Base.reset(g_file_new_for_path(BaseFile.c_str()));
  GError* gerror = nullptr;
  Svg.Handle.reset(
      rsvg_handle_new_from_stream_sync(Svg.Stream.get(), Svg.Base.get(), RSVG_HANDLE_FLAGS_NONE, nullptr, &gerror));
  if (!Svg.Handle) {
    Error = {kCorruptImageError, TakeMessage(gerror, "unable to read SVG document")};
    return false;
  }
  // Set before the size is queried, so lengths in physical units convert at 96 dpi; 25.4mm becomes
  // 96 pixels.
  rsvg_handle_set_dpi(Svg.Handle.get(), 96.0);
  if (!DocumentSize(Svg.Handle.get(), Svg.DocumentWidth, Svg.DocumentHeight)) {
    Error = {kCorruptImageError, "the SVG document gives neither a size nor a viewBox"};
    return false;
  }
  // A side of 0 is derived from the other side and the aspect ratio. For a 200 × 100 document with
  // Width 50 and Height 0, height = 50 × 100 / 200 = 25.
  double width = Width, height = Height;
  if (Width == 0 && Height == 0) {
    width = Svg.DocumentWidth;
    height = Svg.DocumentHeight;
  } else if (Height == 0) {
    height = Width * Svg.DocumentHeight / Svg.DocumentWidth;
  } else if (Width == 0) {
    width = Height * Svg.DocumentWidth / Svg.DocumentHeight;
  }
  // Checked before rounding, against cairo's largest surface side. Sides beyond it fail as a
  // resource limit rather than as a broken document.
  if (width > kMaxSide || height > kMaxSide) {
    Error = {kResourceLimitError, "SVG rendering size exceeds the limit"};
    return false;
  }
  Svg.Width = RoundSide(width);
  Svg.Height = RoundSide(height);
  return true;
}

}  // namespace

// Compares the root element's name after removing any namespace prefix, so both "svg:svg" and
// "svg" count. Data whose prolog cannot be scanned is not SVG.
bool LooksLikeSvg(const void* Data, size_t Size) {
  TXmlProlog prolog;
  if (!ScanXmlProlog(std::string_view(static_cast<const char*>(Data), Size), prolog)) return false;
  std::string_view name = prolog.RootName;
  const size_t colon = name.find(':');
  if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name == "svg";
}

bool RenderSvg(const void* Data, size_t Size, uint32_t Width, uint32_t Height, const std::string& BaseFile,
               TSvgRaster& Raster, TSvgError& Error) {
  // librsvg is handed the document with its internal entities expanded by
  // the system's own bounded expansion, and without an internal subset.
  std::string text;
  // An expansion that fails throws Exception, which becomes a corrupt-image error instead of
  // leaving this function.
  try {
    text = ExpandXmlEntities(std::string_view(static_cast<const char*>(Data), Size));
  } catch (const Exception& e) {
    Error = {kCorruptImageError, e.what()};
    return false;
  }
  // Declared after text, so it is destroyed first; its memory stream reads text's buffer.
  TOpenedSvg svg;
  if (!OpenSvg(text.data(), text.size(), BaseFile, Width, Height, svg, Error)) return false;
  RsvgHandle* const handle = svg.Handle.get();
  const double documentWidth = svg.DocumentWidth, documentHeight = svg.DocumentHeight;
  GError* gerror = nullptr;
  Raster.Width = svg.Width;
  Raster.Height = svg.Height;

  std::unique_ptr<cairo_surface_t, TSurfaceDeleter> surface(
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(Raster.Width), static_cast<int>(Raster.Height)));
  // cairo reports failure through an error surface rather than null, so its status is checked.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    Error = {kResourceLimitError, "unable to allocate the SVG rendering surface"};
    return false;
  }
  std::unique_ptr<cairo_t, TCairoDeleter> cairo(cairo_create(surface.get()));
  // Maps document units onto the raster. A 200 × 100 document drawn at 50 × 25 scales by 0.25 on
  // both axes.
  cairo_scale(cairo.get(), Raster.Width / documentWidth, Raster.Height / documentHeight);
  // The viewport is the document at its own size; the scale above stretches it to the raster.
  const RsvgRectangle viewport{0, 0, documentWidth, documentHeight};
  if (!rsvg_handle_render_document(handle, cairo.get(), &viewport, &gerror)) {
    Error = {kCorruptImageError, TakeMessage(gerror, "unable to render SVG document")};
    return false;
  }
  cairo_surface_flush(surface.get());

  // cairo holds premultiplied native-endian ARGB words; the wand takes straight RGBA.
  const unsigned char* pixels = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  // Zero-filled, so fully transparent pixels, which the loop skips, stay 0,0,0,0.
  Raster.Rgba.assign(static_cast<size_t>(Raster.Width) * Raster.Height * 4, 0);
  uint8_t* out = Raster.Rgba.data();
  for (uint32_t y = 0; y < Raster.Height; ++y) {
    const unsigned char* row = pixels + static_cast<size_t>(y) * stride;
    for (uint32_t x = 0; x < Raster.Width; ++x, out += 4) {
      uint32_t word;
      std::memcpy(&word, row + x * 4, 4);
      // Read as a native-endian word, so alpha is the top byte and blue the lowest on any byte
      // order.
      const uint32_t alpha = word >> 24;
      if (alpha == 0) continue;
      const uint32_t channels[3] = {(word >> 16) & 0xFF, (word >> 8) & 0xFF, word & 0xFF};
      for (int c = 0; c < 3; ++c)
        out[c] = static_cast<uint8_t>(std::min<uint32_t>(255, (channels[c] * 255 + alpha / 2) / alpha));
      out[3] = static_cast<uint8_t>(alpha);
    }
  }
  return true;
}

}  // namespace brisolt

namespace brisolt {

// Opens Data as given, with no base file, at the same raster size OpenSvg works out for RenderSvg.
// It measures each id's ink box in that raster's pixels.
bool MeasureSvgInk(const void* Data, size_t Size, uint32_t Width, uint32_t Height, const std::vector<std::string>& Ids,
                   uint32_t& RasterWidth, uint32_t& RasterHeight, std::vector<TSvgInkBox>& Boxes, TSvgError& Error) {
  TOpenedSvg svg;
  if (!OpenSvg(static_cast<const char*>(Data), Size, "", Width, Height, svg, Error)) return false;
  RsvgHandle* const handle = svg.Handle.get();
  GError* gerror = nullptr;
  const double documentWidth = svg.DocumentWidth, documentHeight = svg.DocumentHeight;
  RasterWidth = svg.Width;
  RasterHeight = svg.Height;
  const double scaleX = RasterWidth / documentWidth, scaleY = RasterHeight / documentHeight;
  const RsvgRectangle viewport{0, 0, documentWidth, documentHeight};
  Boxes.clear();
  Boxes.reserve(Ids.size());
  for (const std::string& id : Ids) {
    RsvgRectangle ink{}, logical{};
    // An empty id passes a null layer, which measures the whole document; any other id is
    // addressed as "#id".
    const std::string ref = id.empty() ? std::string() : "#" + id;
    if (!rsvg_handle_get_geometry_for_layer(handle, id.empty() ? nullptr : ref.c_str(), &viewport, &ink, &logical,
                                            &gerror)) {
      Error = {kCorruptImageError, TakeMessage(gerror, "unable to measure SVG element")};
      return false;
    }
    TSvgInkBox box;
    // Ink with no area, such as an element that draws nothing, is marked Empty and keeps the box's
    // default coordinates.
    box.Empty = !(ink.width > 0 && ink.height > 0);
    if (!box.Empty) {
      // The ink box is in document units and is scaled to raster pixels. At scale 0.25, ink at x
      // 10 with width 20 gives X0 2.5 and X1 7.5.
      box.X0 = ink.x * scaleX;
      box.Y0 = ink.y * scaleY;
      box.X1 = (ink.x + ink.width) * scaleX;
      box.Y1 = (ink.y + ink.height) * scaleY;
    }
    Boxes.push_back(box);
  }
  return true;
}

}  // namespace brisolt
