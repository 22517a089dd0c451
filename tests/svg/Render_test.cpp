// An isolated document, saved to memory, rendered by the SVG renderer: the
// kept segment comes out black and opaque, the others not at all.
#include "svg/SvgDocument.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace brisolt {
namespace {

// There are three 10×10 squares side by side, so x = 5, 15 and 25 sample one each: a translucent
// white square titled 0.0.1, a near-white one titled 0.0.2, and a white one titled 0.0.1 but
// labelled "white".
const std::string kScreen =
    "<?xml version=\"1.0\"?>\n"
    "<svg xmlns=\"http://www.w3.org/2000/svg\" "
    "xmlns:inkscape=\"http://www.inkscape.org/namespaces/inkscape\" "
    "width=\"30\" height=\"10\" viewBox=\"0 0 30 10\">\n"
    "  <path style=\"fill:#ffffff;fill-opacity:0.2\" d=\"M0,0H10V10H0Z\"><title>0.0.1</title></path>\n"
    "  <path style=\"fill:#fffffe\" d=\"M10,0H20V10H10Z\"><title>0.0.2</title></path>\n"
    "  <path inkscape:label=\"white\" style=\"fill:#ffffff\" d=\"M20,0H30V10H20Z\"><title>0.0.1</title></path>\n"
    "</svg>\n";

// Renders the SVG text and returns the premultiplied ARGB pixel at (X, 5).
class TRendering {
 public:
  // If librsvg cannot parse the text, a test failure is recorded and no surface is made.
  explicit TRendering(const std::string& Svg) {
    GError* Error = nullptr;
    RsvgHandle* Handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(Svg.data()), Svg.size(), &Error);
    if (!Handle) {
      ADD_FAILURE() << (Error ? Error->message : "no handle");
      if (Error) g_error_free(Error);
      return;
    }
    // The handle is released on every path out of the constructor, including a failed render.
    std::unique_ptr<RsvgHandle, decltype(&g_object_unref)> Owner(Handle, &g_object_unref);
    FSurface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 30, 10);
    cairo_t* Cairo = cairo_create(FSurface);
    const RsvgRectangle Viewport{0, 0, 30, 10};
    EXPECT_TRUE(rsvg_handle_render_document(Handle, Cairo, &Viewport, nullptr));
    cairo_destroy(Cairo);
    // The surface must be flushed before its pixel memory is read directly through get_data.
    cairo_surface_flush(FSurface);
  }
  ~TRendering() {
    if (FSurface) cairo_surface_destroy(FSurface);
  }
  TRendering(const TRendering&) = delete;
  TRendering& operator=(const TRendering&) = delete;

  uint32_t Pixel(int X) const {
    // Row 5 is the middle row. Rows start stride bytes apart, and the stride can be more than 30 ×
    // 4.
    const unsigned char* Row = cairo_image_surface_get_data(FSurface) + 5 * cairo_image_surface_get_stride(FSurface);
    // CAIRO_FORMAT_ARGB32 stores each pixel as a native-endian 32-bit word, so the value reads as
    // 0xAARRGGBB: 0xFF000000 is opaque black and 0 is transparent.
    return reinterpret_cast<const uint32_t*>(Row)[X];
  }

 private:
  cairo_surface_t* FSurface = nullptr;
};

TEST(Rendering, IsolatedSegmentIsBlackAndOpaque) {
  auto Document = ParseSvg(kScreen);
  IsolateSegment(*Document, "gnw_x", "0.0.1");
  const TRendering Picture(SaveSvgToString(*Document));
  // Isolation turns the white fill black and its 0.2 opacity into 1, so the kept square is fully
  // opaque black.
  EXPECT_EQ(Picture.Pixel(5), 0xFF000000u);   // the kept segment
  EXPECT_EQ(Picture.Pixel(15), 0x00000000u);  // another title
  // The square labelled "white" is removed even though its title is the one kept.
  EXPECT_EQ(Picture.Pixel(25), 0x00000000u);  // labelled white
}

TEST(Rendering, EmptyTitleDrawsEverySegment) {
  auto Document = ParseSvg(kScreen);
  // An empty title keeps both titled squares and still recolours them, but the "white"-labelled
  // square is still removed.
  IsolateSegment(*Document, "gnw_x", "");
  const TRendering Picture(SaveSvgToString(*Document));
  EXPECT_EQ(Picture.Pixel(5), 0xFF000000u);
  EXPECT_EQ(Picture.Pixel(15), 0xFF000000u);
  EXPECT_EQ(Picture.Pixel(25), 0x00000000u);
}

}  // namespace
}  // namespace brisolt
