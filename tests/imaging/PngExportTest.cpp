/*
 * Tests turning library images into TPngImage through CreatePngImage, CreateBitmap and Draw. Each
 * test fills a wand, from a saved PNG or with FillRgb/FillRgba, and may quantize it or set its
 * type or colour space. It then checks the resulting colour type, the scanline bytes in
 * blue-green-red order, the separate alpha rows, and the messages for refused types and colour
 * spaces. A LogRecorder hooked in through OnLog records the library calls, so the tests can count
 * pixel exports and confirm that a refusal comes before any pixel work.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "ImagingTestSupport.h"
#include "TestSupport.h"
#include "common/Error.h"
#include "common/PngImage.h"
#include "common/PreviewCanvas.h"

namespace brisolt {
namespace {

using test::FillRgb;
using test::FillRgba;
using test::LogRecorder;

class PngExportTest : public test::ImagingTest {};

// Returns the conversion's error message, or an empty string if it succeeds; the converted image
// is discarded.
std::string ErrorOf(TMagickWand& Wand) {
  try {
    Wand.CreatePngImage();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

// Round trip through a PNG file of each kind the artwork comes as.
TEST_F(PngExportTest, ColourTypeFollowsTheImageType) {
  struct Case {
    int ColorType;
    const char* Type;
  };
  for (const Case c : {Case{COLOR_GRAYSCALE, "Grayscale"}, Case{COLOR_GRAYSCALEALPHA, "GrayscaleAlpha"},
                       Case{COLOR_RGB, "TrueColor"}, Case{COLOR_RGBALPHA, "TrueColorAlpha"}}) {
    SCOPED_TRACE(c.Type);
    test::TempDir dir;
    TPngImage source(c.ColorType, 8, 3, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        // Grey levels run from 5 to 205 in steps of 40 and alpha is 255 - 30x - y, so every pixel
        // differs in both.
        const uint8_t v = static_cast<uint8_t>(40 * (y * 3 + x) + 5);
        source.SetPixel(x, y, TBgra{v, v, v, static_cast<uint8_t>(255 - 30 * x - y)});
        // For colour types this overwrites byte x*3, the blue byte in the blue-green-red scanline,
        // so the channels differ and a channel swap would show up.
        if (!source.IsGrey()) source.Scanline(y)[x * 3] = static_cast<uint8_t>(255 - v);  // blue differs
      }
    source.SaveToFile(dir.file("in.png"));
    LogRecorder log;
    TMagickWand wand;
    wand.ReadImage(dir.file("in.png"));
    // Hooked in after ReadImage, so only the conversion's calls are logged.
    wand.OnLog = log.Event();
    const std::unique_ptr<TPngImage> image = wand.CreatePngImage();
    EXPECT_EQ(image->ColorType(), c.ColorType);
    ASSERT_EQ(image->Width(), 3);
    ASSERT_EQ(image->Height(), 2);
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(0, std::memcmp(image->Scanline(y), source.Scanline(y), 3 * source.ColorBytes()));
      if (source.HasAlpha()) {
        EXPECT_EQ(0, std::memcmp(image->AlphaScanline(y), source.AlphaScanline(y), 3));
      }
    }
    // One export per pass: colour first, then alpha.
    std::vector<std::string> exports;
    for (const std::string& line : log.Lines)
      if (line.rfind("MagickExportImagePixels", 0) == 0) exports.push_back(line);
    // Grey images are exported through the I (intensity) map and colour images through BGR; alpha
    // always comes in its own A pass.
    std::vector<std::string> expected{source.IsGrey() ? "MagickExportImagePixels 0 0 3 2 I"
                                                      : "MagickExportImagePixels 0 0 3 2 BGR"};
    if (source.HasAlpha()) expected.push_back("MagickExportImagePixels 0 0 3 2 A");
    EXPECT_EQ(exports, expected);
  }
}

TEST_F(PngExportTest, GreyWithAlphaFromTheWand) {
  TMagickWand wand;
  // FillRgba takes R, G, B, A per pixel: grey 100 fully opaque, then grey 200 at alpha 64.
  FillRgba(wand, 2, 1, {100, 100, 100, 255, 200, 200, 200, 64});
  wand.SetImageType(TImageType::GrayscaleAlphaType);
  ASSERT_EQ(wand.GetImageType(), TImageType::GrayscaleAlphaType);
  ASSERT_EQ(wand.GetImageColorspace(), TColorspaceType::GRAYColorspace);
  const std::unique_ptr<TPngImage> image = wand.CreatePngImage();
  EXPECT_EQ(image->ColorType(), COLOR_GRAYSCALEALPHA);
  EXPECT_EQ(image->Scanline(0)[0], 100);
  EXPECT_EQ(image->Scanline(0)[1], 200);
  EXPECT_EQ(image->AlphaScanline(0)[0], 255);
  EXPECT_EQ(image->AlphaScanline(0)[1], 64);
}

TEST_F(PngExportTest, PaletteExpandsToBlueGreenRed) {
  TMagickWand wand;
  // The pixels are red, blue, red; after quantizing, each row stores blue-green-red bytes, giving
  // 0,0,255 / 255,0,0 / 0,0,255.
  FillRgb(wand, 3, 1, {255, 0, 0, 0, 0, 255, 255, 0, 0});
  wand.QuantizeImage(4, TColorspaceType::sRGBColorspace, 0, TDitherMethod::NoDitherMethod, 0);
  ASSERT_EQ(wand.GetImageType(), TImageType::PaletteType);
  const std::unique_ptr<TPngImage> image = wand.CreatePngImage();
  EXPECT_EQ(image->ColorType(), COLOR_RGB);
  const uint8_t expected[] = {0, 0, 255, 255, 0, 0, 0, 0, 255};
  EXPECT_EQ(0, std::memcmp(image->Scanline(0), expected, sizeof expected));
}

TEST_F(PngExportTest, PaletteWithAlphaKeepsItsAlpha) {
  TMagickWand wand;
  // Opaque red and fully transparent blue; a palette with alpha comes out as RGBA rather than RGB.
  FillRgba(wand, 2, 1, {255, 0, 0, 255, 0, 0, 255, 0});
  wand.QuantizeImage(4, TColorspaceType::sRGBColorspace, 0, TDitherMethod::NoDitherMethod, 0);
  ASSERT_EQ(wand.GetImageType(), TImageType::PaletteAlphaType);
  const std::unique_ptr<TPngImage> image = wand.CreatePngImage();
  EXPECT_EQ(image->ColorType(), COLOR_RGBALPHA);
  EXPECT_EQ(image->Pixel(0, 0).R, 255);
  EXPECT_EQ(image->AlphaScanline(0)[0], 255);
  EXPECT_EQ(image->AlphaScanline(0)[1], 0);
}

TEST_F(PngExportTest, TrueColorWithAlphaAndOnePixel) {
  TMagickWand wand;
  FillRgba(wand, 1, 1, {12, 34, 56, 78});
  ASSERT_EQ(wand.GetImageType(), TImageType::TrueColorAlphaType);
  const std::unique_ptr<TPngImage> image = wand.CreatePngImage();
  EXPECT_EQ(image->ColorType(), COLOR_RGBALPHA);
  EXPECT_EQ(image->Width(), 1);
  const TBgra p = image->Pixel(0, 0);
  EXPECT_EQ((std::vector<int>{p.R, p.G, p.B, p.A}), (std::vector<int>{12, 34, 56, 78}));
}

TEST_F(PngExportTest, RefusedColourSpacesAndTypes) {
  LogRecorder log;
  TMagickWand linear;
  FillRgb(linear, 2, 1, {255, 255, 255, 0, 0, 0});
  // A two-colour grey picture: Bilevel, a refused type; the colour space decides first.
  linear.QuantizeImage(2, TColorspaceType::GRAYColorspace, 0, TDitherMethod::NoDitherMethod, 0);
  ASSERT_EQ(linear.GetImageType(), TImageType::BilevelType);
  // The Bilevel image is given the RGB colour space, so both refusals apply; the expected message
  // shows that the colour space is checked first.
  linear.SetImageColorspace(TColorspaceType::RGBColorspace);
  linear.OnLog = log.Event();
  EXPECT_EQ(ErrorOf(linear), "Colorspace RGB not supported");
  EXPECT_TRUE(log.Lines.empty());  // refused before any pixel work

  TMagickWand bilevel;
  FillRgb(bilevel, 2, 1, {255, 255, 255, 0, 0, 0});
  bilevel.QuantizeImage(2, TColorspaceType::GRAYColorspace, 0, TDitherMethod::NoDitherMethod, 0);
  EXPECT_EQ(ErrorOf(bilevel), "ImageType Bilevel not supported");
}

TEST_F(PngExportTest, CreateBitmapTakesTrueColorWithAlphaOnly) {
  TMagickWand wand;
  // Alpha is dropped rather than applied: the first pixel, at alpha 0, still keeps its colour,
  // stored as 3,2,1.
  FillRgba(wand, 2, 1, {1, 2, 3, 0, 4, 5, 6, 255});
  const std::unique_ptr<TPngImage> bitmap = wand.CreateBitmap();
  EXPECT_EQ(bitmap->ColorType(), COLOR_RGB);
  const uint8_t expected[] = {3, 2, 1, 6, 5, 4};
  EXPECT_EQ(0, std::memcmp(bitmap->Scanline(0), expected, sizeof expected));

  TMagickWand opaque;
  TPixelWand red;
  red.SetColor("red");
  // An image made by NewImage in opaque red has type TrueColor, which CreateBitmap refuses.
  opaque.NewImage(1, 1, red);
  try {
    opaque.CreateBitmap();
    FAIL() << "expected an error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "ImageType TrueColor not supported");
  }
}

TEST_F(PngExportTest, DrawBlendsOntoTheCanvas) {
  TMagickWand wand;
  FillRgba(wand, 2, 1, {255, 0, 0, 255, 0, 0, 255, 0});
  TPreviewCanvas canvas;
  // Drawn at offset (10, 20): the opaque red pixel lands at x = 10, the transparent one at x = 11,
  // and x = 9 lies outside the picture.
  wand.Draw(canvas, 10, 20);
  EXPECT_EQ(canvas.Pixel(10, 20).R, 255);
  EXPECT_EQ(canvas.Pixel(11, 20).B, 0);  // transparent pixel leaves the black canvas
  EXPECT_EQ(canvas.Pixel(9, 20).R, 0);
}

}  // namespace
}  // namespace brisolt
