/*
 * Covers segment bitmaps, which reduce each pixel's alpha to a 1- to 8-bit level and pack those
 * levels behind an 8-byte header. GetAlphaBounds finds the box of non-zero alpha, with the right
 * and bottom edges exclusive. CropPngImage cuts that box out, and WriteSegmentBitmap encodes the
 * result. ReduceSegmentAlpha and LevelToAlpha give the opacity a preview would show, and
 * DrawSegment and DrawSegmentOverlay paint segments onto a 320×240 preview canvas.
 */
#include "gamefile/SegmentBitmap.h"

#include "TestSupport.h"
#include "common/Error.h"

namespace brisolt {
namespace {

// An RGBA picture, transparent except where set.
TPngImage Segment(int w, int h) { return TPngImage(COLOR_RGBALPHA, 8, w, h); }

// Writes straight into the alpha scanline, leaving colour untouched.
void SetAlpha(TPngImage& image, int x, int y, uint8_t a) { image.AlphaScanline(y)[x] = a; }

void ExpectBounds(const TAlphaBounds& b, int l, int t, int r, int bo) {
  EXPECT_EQ(b.Left, l);
  EXPECT_EQ(b.Top, t);
  EXPECT_EQ(b.Right, r);
  EXPECT_EQ(b.Bottom, bo);
}

TEST(SegmentBitmap, ColorsToBitsAcceptsPowersOfTwoUpTo256) {
  // Each pair is a colour count and its bit count, the base-2 logarithm.
  const std::pair<int, int> table[] = {{2, 1}, {4, 2}, {8, 3}, {16, 4}, {32, 5}, {64, 6}, {128, 7}, {256, 8}};
  for (auto [colors, bits] : table) EXPECT_EQ(ColorsToBits(colors), bits);
  // 1 and 512 are powers of two but still out of range, and the exact error text is checked.
  for (int bad : {0, 1, 3, 17, 512, -2}) {
    try {
      ColorsToBits(bad);
      FAIL() << bad;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "ColorsToBits " + std::to_string(bad) + " not supported");
    }
  }
}

TEST(SegmentBitmap, AlphaBoundsCountAnyNonZeroAlpha) {
  TPngImage image = Segment(20, 10);
  SetAlpha(image, 5, 3, 255);
  SetAlpha(image, 7, 4, 255);
  // Pixels at (5,3) and (7,4) give right 8 and bottom 5, one past the last set column and row.
  ExpectBounds(GetAlphaBounds(image), 5, 3, 8, 5);
  SetAlpha(image, 15, 9, 5);  // level 0 at 4 bits, still widens the box
  ExpectBounds(GetAlphaBounds(image), 5, 3, 16, 10);

  ExpectBounds(GetAlphaBounds(Segment(20, 10)), 0, 0, 0, 0);  // nothing visible
  EXPECT_TRUE(GetAlphaBounds(Segment(20, 10)).Empty());

  TPngImage opaque(COLOR_RGB, 8, 4, 3);  // no alpha: all of it
  ExpectBounds(GetAlphaBounds(opaque), 0, 0, 4, 3);

  TPngImage greyAlpha(COLOR_GRAYSCALEALPHA, 8, 4, 3);
  greyAlpha.AlphaScanline(2)[1] = 1;
  ExpectBounds(GetAlphaBounds(greyAlpha), 1, 2, 2, 3);
}

TEST(SegmentBitmap, CropCopiesColourAndAlphaOfEveryColourType) {
  // The PNG colour types are grey, RGB, grey with alpha and RGBA.
  for (int type : {0, 2, 4, 6}) {
    TPngImage image(type, 8, 6, 5);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 6; ++x)
        image.SetPixel(x, y, TBgra{uint8_t(x * 10), uint8_t(y * 10), uint8_t(x + y), uint8_t(x * y + 1)});
    // The box {2,1,5,4} yields a 3×3 crop whose origin is source pixel (2,1).
    const auto crop = CropPngImage(image, TAlphaBounds{2, 1, 5, 4});
    ASSERT_EQ(crop->ColorType(), type);
    ASSERT_EQ(crop->Width(), 3);
    ASSERT_EQ(crop->Height(), 3);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) {
        const TBgra a = crop->Pixel(x, y), b = image.Pixel(x + 2, y + 1);
        EXPECT_TRUE(a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A) << type << " " << x << "," << y;
      }
  }
  TPngImage image = Segment(6, 5);
  // A right edge past the width of 6 and a negative left edge are both refused.
  EXPECT_THROW(CropPngImage(image, TAlphaBounds{2, 1, 7, 4}), Exception);
  EXPECT_THROW(CropPngImage(image, TAlphaBounds{-1, 0, 2, 2}), Exception);
  // A fully transparent image gives an empty box, which crops to 0×0 without error.
  const auto empty = CropPngImage(image, GetAlphaBounds(image));
  EXPECT_EQ(empty->Width(), 0);
  EXPECT_EQ(empty->Height(), 0);
}

TEST(SegmentBitmap, TenBySevenAtFourBitsPutsTheNextBitmapFortyFourBytesOn) {
  TPngImage a = Segment(10, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) SetAlpha(a, x, y, 255);
  TMemoryStream s;
  // Aligning an empty stream adds nothing.
  AlignStream(s, 4, 0);
  EXPECT_EQ(s.Position(), 0u);
  WriteSegmentBitmap(a, 4, s);
  // 70 pixels at two 4-bit levels per byte take 35 bytes, after the 8-byte header.
  EXPECT_EQ(s.Size(), 8u + 35);
  // The header is the width and height as little-endian 16-bit values, then 2, the bit count, and
  // two zero bytes.
  EXPECT_EQ(std::vector<uint8_t>(s.Bytes().begin(), s.Bytes().begin() + 8),
            (std::vector<uint8_t>{10, 0, 7, 0, 2, 4, 0, 0}));
  // The last data byte holds two fully opaque levels, 15 and 15.
  EXPECT_EQ(s.Bytes()[42], 0xFF);
  AlignStream(s, 4, 0);
  // Padding 43 bytes up to a multiple of 4 adds one zero byte.
  EXPECT_EQ(s.Position(), 44u);
  EXPECT_EQ(s.Bytes()[43], 0);
}

TEST(SegmentBitmap, ThreeByThreeAtOneBit) {
  TPngImage a = Segment(3, 3);
  SetAlpha(a, 0, 0, 128);  // level 1
  SetAlpha(a, 1, 0, 127);  // level 0
  SetAlpha(a, 2, 2, 255);  // ninth level
  TMemoryStream s;
  WriteSegmentBitmap(a, 1, s);
  // Nine 1-bit levels fill two bytes with no padding between rows. Alpha 128 becomes level 1 and
  // 127 becomes level 0, and each level fills a byte from its lowest bit, so pixel 0 and pixel 8
  // each set bit 0.
  EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{3, 0, 3, 0, 2, 1, 0, 0, 0x01, 0x01}));
}

TEST(SegmentBitmap, LevelsAtFourBitsAndFullScreenSize) {
  TPngImage a = Segment(4, 1);
  SetAlpha(a, 0, 0, 15);
  SetAlpha(a, 1, 0, 16);
  SetAlpha(a, 2, 0, 239);
  SetAlpha(a, 3, 0, 240);
  TMemoryStream s;
  WriteSegmentBitmap(a, 4, s);
  // The levels 15→0, 16→1, 239→14 and 240→15 keep the alpha's top four bits, and the first pixel
  // takes the low nibble.
  EXPECT_EQ(s.Bytes()[8], 0x10);  // 0, 1
  EXPECT_EQ(s.Bytes()[9], 0xFE);  // 14, 15

  TMemoryStream full;
  WriteSegmentBitmap(Segment(320, 240), 4, full);
  // 76800 pixels at 4 bits is 38400 bytes.
  EXPECT_EQ(full.Size(), 8u + 38400);
}

TEST(SegmentBitmap, EmptyBoxIsStoredAsAZeroSizeBitmap) {
  TMemoryStream s;
  WriteSegmentBitmap(*CropPngImage(Segment(5, 5), TAlphaBounds{}), 4, s);
  // A default box crops to nothing, yet a header with zero size is still written.
  EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{0, 0, 0, 0, 2, 4, 0, 0}));
}

TEST(SegmentBitmap, NoAlphaIsRefusedBeforeAnythingIsWritten) {
  TPngImage rgb(COLOR_RGB, 8, 2, 2);
  TMemoryStream s;
  try {
    WriteSegmentBitmap(rgb, 4, s);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "PngImage no alpha");
  }
  // The stream is still empty, so the check runs before the header is written.
  EXPECT_EQ(s.Size(), 0u);
  EXPECT_THROW(ReduceSegmentAlpha(rgb, 4), Exception);
  // Bit counts 0 and 9 fall outside the supported 1 to 8.
  EXPECT_THROW(WriteSegmentBitmap(Segment(1, 1), 0, s), Exception);
  EXPECT_THROW(WriteSegmentBitmap(Segment(1, 1), 9, s), Exception);
}

TEST(SegmentBitmap, GreyAlphaSegmentsEncodeTheirAlpha) {
  TPngImage grey(COLOR_GRAYSCALEALPHA, 8, 2, 1);
  grey.AlphaScanline(0)[0] = 255;
  TMemoryStream s;
  WriteSegmentBitmap(grey, 2, s);
  // The grey-with-alpha source uses its alpha: 255 becomes level 3 in the low two bits, and the
  // second pixel adds 0.
  EXPECT_EQ(s.Bytes()[8], 0x03);
}

TEST(SegmentBitmap, PreviewOpacityRepeatsTheLevelBits) {
  const int three[] = {0, 36, 73, 109, 146, 182, 219, 255};
  // Repeating the level bits fills 8 bits: at 3 bits, level 1 is 001 001 00, which is 36.
  for (int v = 0; v < 8; ++v) EXPECT_EQ(LevelToAlpha(v, 3), three[v]);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(LevelToAlpha(v, 2), v * 85);
  for (int v = 0; v < 16; ++v) EXPECT_EQ(LevelToAlpha(v, 4), v * 17);
  EXPECT_EQ(LevelToAlpha(1, 1), 255);
  EXPECT_EQ(LevelToAlpha(0b10101, 5), (0b10101 << 3) | (0b10101 >> 2));
  EXPECT_EQ(LevelToAlpha(0b101010, 6), (0b101010 << 2) | (0b101010 >> 4));
  EXPECT_EQ(LevelToAlpha(0b1010101, 7), (0b1010101 << 1) | (0b1010101 >> 6));
  EXPECT_EQ(LevelToAlpha(200, 8), 200);

  TPngImage a(COLOR_GRAYSCALEALPHA, 8, 3, 1);
  a.Scanline(0)[0] = 50;
  a.AlphaScanline(0)[0] = 127;
  a.AlphaScanline(0)[1] = 128;
  a.AlphaScanline(0)[2] = 100;
  // At 1 bit, 127 and 100 drop to 0 and 128 rises to 255, and the grey value is kept.
  ReduceSegmentAlpha(a, 1);
  EXPECT_EQ(a.AlphaScanline(0)[0], 0);
  EXPECT_EQ(a.AlphaScanline(0)[1], 255);
  EXPECT_EQ(a.Scanline(0)[0], 50);
  ReduceSegmentAlpha(a, 4);  // 255 stays 255
  EXPECT_EQ(a.AlphaScanline(0)[1], 255);
}

TEST(SegmentBitmap, DrawSegmentBlendsBlackByOpacity) {
  TPreviewCanvas canvas;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) canvas.SetPixel(x, y, 200, 200, 200);
  TPngImage seg = Segment(2, 1);
  SetAlpha(seg, 0, 0, 255);
  SetAlpha(seg, 1, 0, 85);
  // The segment darkens the canvas towards black by its opacity, so full alpha gives 0.
  DrawSegment(canvas, 10, 5, seg);
  EXPECT_EQ(canvas.Pixel(10, 5).R, 0);
  EXPECT_EQ(canvas.Pixel(11, 5).R, 133);  // 200 × 170 / 255
  // The pixel just past the segment keeps the canvas colour.
  EXPECT_EQ(canvas.Pixel(12, 5).R, 200);
}

TEST(SegmentBitmap, OverlayColoursComeFromTheSamePositionAndNeverFromOutside) {
  TPreviewCanvas canvas;
  // Overlay 4×4 at (100, 50), each pixel's red = 10·x + y, green 200.
  TPngImage overlay(COLOR_RGB, 8, 4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) overlay.SetPixel(x, y, TBgra{0, 200, uint8_t(10 * x + y), 255});
  // A 3×3 opaque segment at (102, 51): its last column lies outside the overlay.
  TPngImage seg = Segment(3, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) SetAlpha(seg, x, y, 255);
  SetAlpha(seg, 0, 2, 0);
  // Segment pixel (0,0) sits at overlay position (2,1), so it takes red 10·2+1 = 21, and (103,52)
  // takes 32.
  DrawSegmentOverlay(canvas, 100, 50, overlay, 102, 51, seg);
  EXPECT_EQ(canvas.Pixel(102, 51).R, 21);
  EXPECT_EQ(canvas.Pixel(103, 52).R, 32);
  EXPECT_EQ(canvas.Pixel(103, 52).G, 200);
  EXPECT_EQ(canvas.Pixel(102, 53).G, 0);  // transparent segment pixel
  EXPECT_EQ(canvas.Pixel(104, 51).G, 0);  // beyond the overlay: not drawn

  // Grey overlay and segments far outside: no read outside, nothing drawn.
  TPngImage grey(COLOR_GRAYSCALE, 8, 2, 2);
  grey.Scanline(0)[0] = 90;
  DrawSegmentOverlay(canvas, 0, 0, grey, 0, 0, seg);
  // A grey overlay's value fills the colour channels, so green comes out as 90.
  EXPECT_EQ(canvas.Pixel(0, 0).G, 90);
  // This segment pixel lies outside the 2×2 grey overlay, so the canvas stays black.
  EXPECT_EQ(canvas.Pixel(2, 0).G, 0);
  DrawSegmentOverlay(canvas, 0, 0, grey, -5, -5, seg);
  // Positions near the int limit check that no coordinate sum leads to a read or a draw.
  DrawSegmentOverlay(canvas, 0, 0, grey, 2000000000, 2000000000, seg);
  DrawSegmentOverlay(canvas, -2000000000, 0, grey, -2000000000, 0, seg);
}

}  // namespace
}  // namespace brisolt
