/*
 * Tests a fixed 320×240 canvas holding three bytes per pixel in B, G, R order. Images are drawn
 * onto it opaque when they have no alpha plane, blended by alpha when they do, and clipped at
 * every edge, including offsets far out of range. The canvas is then exported as PNG and as a
 * bottom-up 24-bit BMP, whose header fields and row order are checked byte by byte.
 */
#include "common/PreviewCanvas.h"

#include "TestSupport.h"

namespace brisolt {
namespace {

void ExpectCanvas(const TPreviewCanvas& c, int x, int y, int r, int g, int b) {
  const TBgra p = c.Pixel(x, y);
  EXPECT_EQ(p.R, r) << "at " << x << "," << y;
  EXPECT_EQ(p.G, g) << "at " << x << "," << y;
  EXPECT_EQ(p.B, b) << "at " << x << "," << y;
}

TEST(PreviewCanvas, StartsBlackAndClearsToBlack) {
  TPreviewCanvas canvas;
  ExpectCanvas(canvas, 0, 0, 0, 0, 0);
  ExpectCanvas(canvas, 319, 239, 0, 0, 0);
  canvas.SetPixel(5, 6, 1, 2, 3);
  // Pixel 5 starts at byte 5·3 = 15, so blue is at 15 and red at 17.
  EXPECT_EQ(canvas.Scanline(6)[15], 3);  // blue first
  EXPECT_EQ(canvas.Scanline(6)[17], 1);
  canvas.Clear();
  ExpectCanvas(canvas, 5, 6, 0, 0, 0);
}

TEST(PreviewCanvas, DrawsOpaqueWithoutAlphaAndBlendsWithAlpha) {
  TPreviewCanvas canvas;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) canvas.SetPixel(x, y, 100, 100, 100);

  TPngImage rgb(COLOR_RGB, 8, 2, 1);
  rgb.SetPixel(0, 0, TBgra{30, 20, 10, 0});  // alpha ignored: no alpha plane
  canvas.Draw(rgb, 10, 10);
  ExpectCanvas(canvas, 10, 10, 10, 20, 30);
  // The second pixel of rgb is blank black, and with no alpha plane it replaces the grey
  // background outright.
  ExpectCanvas(canvas, 11, 10, 0, 0, 0);
  // The image is only two pixels wide, so x = 12 keeps the background.
  ExpectCanvas(canvas, 12, 10, 100, 100, 100);

  TPngImage rgba(COLOR_RGBALPHA, 8, 3, 1);
  rgba.SetPixel(0, 0, TBgra{255, 255, 255, 0});
  rgba.SetPixel(1, 0, TBgra{255, 255, 255, 128});
  rgba.SetPixel(2, 0, TBgra{0, 0, 255, 255});
  canvas.Draw(rgba, 20, 20);
  // Alpha 0 leaves the background untouched.
  ExpectCanvas(canvas, 20, 20, 100, 100, 100);
  // The sum is 45340, and 45340 / 255 ≈ 177.8, so the expected 178 means the result is rounded to
  // nearest.
  ExpectCanvas(canvas, 21, 20, 178, 178, 178);  // (255·128 + 100·127) / 255
  // TBgra lists blue first, so {0, 0, 255} is pure red.
  ExpectCanvas(canvas, 22, 20, 255, 0, 0);

  TPngImage greyAlpha(COLOR_GRAYSCALEALPHA, 8, 1, 1);
  greyAlpha.SetPixel(0, 0, TBgra{0, 0, 0, 255});
  canvas.Draw(greyAlpha, 30, 30);
  ExpectCanvas(canvas, 30, 30, 0, 0, 0);

  TPngImage grey(COLOR_GRAYSCALE, 8, 1, 1);
  // The grey byte is written straight into the scanline, without SetPixel.
  grey.Scanline(0)[0] = 77;
  canvas.Draw(grey, 31, 30);
  ExpectCanvas(canvas, 31, 30, 77, 77, 77);
}

TEST(PreviewCanvas, ClipsToTheCanvas) {
  TPreviewCanvas canvas;
  TPngImage white(COLOR_RGB, 8, 10, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) white.SetPixel(x, y, TBgra{255, 255, 255, 255});
  // Placed at -5, only image pixels 5 to 9 land on the canvas, covering canvas pixels 0 to 4.
  canvas.Draw(white, -5, -5);
  ExpectCanvas(canvas, 4, 4, 255, 255, 255);
  ExpectCanvas(canvas, 5, 5, 0, 0, 0);
  canvas.Draw(white, 315, 235);
  ExpectCanvas(canvas, 319, 239, 255, 255, 255);
  ExpectCanvas(canvas, 314, 239, 0, 0, 0);
  canvas.Draw(white, 2000000000, -2000000000);  // far away: nothing, no overflow
  canvas.Draw(white, -2000000000, 2000000000);
  // Neither far-off draw touched the middle of the canvas.
  ExpectCanvas(canvas, 100, 100, 0, 0, 0);
}

TEST(PreviewCanvas, ExportsAsPngAndBottomUpBmp) {
  TPreviewCanvas canvas;
  canvas.SetPixel(0, 0, 255, 0, 0);    // top-left red
  canvas.SetPixel(0, 239, 0, 0, 255);  // bottom-left blue
  test::TempDir dir;
  canvas.SaveToPngFile(dir.file("p.png"));
  TPngImage back;
  back.LoadFromFile(dir.file("p.png"));
  ASSERT_EQ(back.Width(), 320);
  ASSERT_EQ(back.Height(), 240);
  EXPECT_EQ(back.Pixel(0, 0).R, 255);
  EXPECT_EQ(back.Pixel(0, 239).B, 255);

  const std::vector<uint8_t> bmp = canvas.SaveToBmp();
  // A 54-byte header plus 320·240·3 bytes: each row is 960 bytes, a multiple of 4, so BMP row
  // padding adds nothing.
  ASSERT_EQ(bmp.size(), 54u + 320 * 240 * 3);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(bmp[10], 54);  // pixel data offset
  // BMP header fields are little-endian, so the low byte comes first.
  EXPECT_EQ(bmp[18] | bmp[19] << 8, 320);
  EXPECT_EQ(bmp[22] | bmp[23] << 8, 240);
  // 24 bits per pixel, with no alpha.
  EXPECT_EQ(bmp[28], 24);
  // The first stored row is the bottom one: blue there, stored B, G, R.
  EXPECT_EQ(bmp[54], 255);
  // Red, the third byte of that B, G, R pixel, is zero.
  EXPECT_EQ(bmp[56], 0);
  // The last stored row is the top one.
  const size_t top = 54 + 239 * 960;
  // Offset +2 is red in the stored B, G, R order, and the top-left pixel is red.
  EXPECT_EQ(bmp[top + 2], 255);
}

}  // namespace
}  // namespace brisolt
