/*
 * Checks the picture encoders of the game file byte for byte. It covers 16-bit colour words,
 * direct 16-bit bitmaps and palette bitmaps whose indices take 1 to 8 bits, and the 565 colour
 * reduction. The Filled and Rgb helpers build small TPngImage pictures, each encoder writes into a
 * TMemoryStream, and Bytes copies the result out for comparison. The 8-byte header is read back in
 * the same order in every test: width word, height word, format byte, depth byte, palette count
 * word.
 */
#include "gamefile/BitmapEncoding.h"

#include "TestSupport.h"
#include "common/Error.h"

namespace brisolt {
namespace {

TPngImage Filled(int w, int h, TBgra c, int type = COLOR_RGB) {
  TPngImage image(type, 8, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.SetPixel(x, y, c);
  return image;
}

// TBgra holds its components in B, G, R, A order, so this helper lets the tests give colours in
// the usual r, g, b order.
TBgra Rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) { return TBgra{b, g, r, a}; }

std::vector<uint8_t> Bytes(const TMemoryStream& s) { return s.Bytes(); }

TEST(BitmapEncoding, ColourWordsAndStreamHelpers) {
  // A word keeps 5 bits of red at the top, 6 of green in the middle and 5 of blue at the bottom,
  // so full red alone gives 0xF800.
  EXPECT_EQ(ColorWord(255, 0, 0), 0xF800);
  EXPECT_EQ(ColorWord(0, 255, 0), 0x07E0);
  EXPECT_EQ(ColorWord(0, 0, 255), 0x001F);
  EXPECT_EQ(ColorWord(255, 255, 255), 0xFFFF);
  TMemoryStream s;
  WriteByte(s, 0xAB);
  // Words go out little-endian: 0x1234 becomes 0x34, then 0x12.
  WriteWord(s, 0x1234);
  TMemoryStream t;
  t.Write("xy", 2);
  AppendStream(s, t);
  EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{0xAB, 0x34, 0x12, 'x', 'y'}));
}

TEST(BitmapEncoding, Direct16WritesHeaderAndLittleEndianWords) {
  TPngImage image = Filled(2, 1, Rgb(255, 0, 0));
  image.SetPixel(1, 0, Rgb(255, 255, 255));
  TMemoryStream s;
  WriteBitmap16(image, s);
  // Header: width 2, height 1, format 0, depth 16, palette count 0. Then red 0xF800 as 00 F8 and
  // white 0xFFFF as FF FF.
  EXPECT_EQ(Bytes(s), (std::vector<uint8_t>{2, 0, 1, 0, 0, 16, 0, 0, 0x00, 0xF8, 0xFF, 0xFF}));

  TMemoryStream full;
  WriteBitmap16(Filled(320, 240, Rgb(1, 2, 3)), full);
  // 8 + 320 × 240 × 2 = 153608, the same figure TGameData takes as the raw size limit of a
  // picture.
  EXPECT_EQ(full.Size(), 153608u);
  TMemoryStream wide;
  WriteBitmap16(Filled(320, 200, Rgb(1, 2, 3)), wide);
  EXPECT_EQ(wide.Size(), 8u + 320 * 200 * 2);
  // Bytes 2 and 3 hold the height, here 200.
  EXPECT_EQ(wide.Bytes()[2] | wide.Bytes()[3] << 8, 200);
}

TEST(BitmapEncoding, EncodersIgnoreAlphaAndReadGreyAsEqualComponents) {
  TPngImage rgba = Filled(1, 1, Rgb(255, 0, 0, 0), COLOR_RGBALPHA);
  TMemoryStream a;
  WriteBitmap16(rgba, a);
  // Alpha 0 changes nothing: the red word 0xF800 still follows the 8-byte header.
  EXPECT_EQ(a.Bytes()[8], 0x00);
  EXPECT_EQ(a.Bytes()[9], 0xF8);

  TPngImage grey(COLOR_GRAYSCALEALPHA, 8, 1, 1);
  // A grey picture has one grey byte per pixel in its scanline, and the encoder uses it for R, G
  // and B alike.
  grey.Scanline(0)[0] = 0x80;
  TMemoryStream g;
  WriteBitmap16(grey, g);
  const uint16_t word = ColorWord(0x80, 0x80, 0x80);
  EXPECT_EQ(g.Bytes()[8], word & 0xFF);
  EXPECT_EQ(g.Bytes()[9], word >> 8);
}

TEST(BitmapEncoding, PaletteOfOneColourFullScreen) {
  TMemoryStream s;
  WriteBitmapPalette(Filled(320, 240, Rgb(10, 20, 30)), 8, s);
  ASSERT_EQ(s.Size(), 8u + 2 + 320 * 240);
  const auto& b = s.Bytes();
  // Header: width 320 as 0x40, 1, height 240, format 1, 8 bits per index, 1 palette entry. It is
  // followed by one 2-byte entry and 76800 index bytes, all 0.
  EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 8), (std::vector<uint8_t>{0x40, 1, 240, 0, 1, 8, 1, 0}));
  const uint16_t word = ColorWord(10, 20, 30);
  EXPECT_EQ(b[8] | b[9] << 8, word);
  EXPECT_TRUE(std::all_of(b.begin() + 10, b.end(), [](uint8_t v) { return v == 0; }));
}

TEST(BitmapEncoding, PaletteSharesEntriesOfEqualWordsInFirstOccurrenceOrder) {
  TPngImage image(COLOR_RGB, 8, 4, 1);
  image.SetPixel(0, 0, Rgb(0, 0, 255));
  image.SetPixel(1, 0, Rgb(255, 255, 255));
  image.SetPixel(2, 0, Rgb(250, 254, 251));  // the same word as white
  image.SetPixel(3, 0, Rgb(0, 0, 255));
  TMemoryStream s;
  WriteBitmapPalette(image, 8, s);
  // Blue 0x001F is met first and gets index 0, and white 0xFFFF gets index 1. (250, 254, 251)
  // keeps 31, 63, 31, which is also 0xFFFF, so it reuses index 1. The result is 2 entries, then
  // indices 0, 1, 1, 0.
  EXPECT_EQ(s.Bytes(), (std::vector<uint8_t>{4, 0, 1, 0, 1, 8, 2, 0, 0x1F, 0x00, 0xFF, 0xFF, 0, 1, 1, 0}));
}

TEST(BitmapEncoding, PaletteAcceptsAsManyColoursAsTheIndexAddresses) {
  TPngImage image(COLOR_RGB, 8, 257, 1);
  // 256 distinct words: red in 32 steps × 8 greens.
  for (int x = 0; x < 256; ++x)
    image.SetPixel(x, 0, Rgb(static_cast<uint8_t>((x % 32) << 3), static_cast<uint8_t>((x / 32) << 2), 0));
  // The first 256 pixels alone fill an 8-bit index exactly: count 256, then 512 bytes of palette
  // and 256 index bytes.
  TPngImage first256(COLOR_RGB, 8, 256, 1);
  for (int x = 0; x < 256; ++x) first256.SetPixel(x, 0, image.Pixel(x, 0));
  TMemoryStream ok;
  WriteBitmapPalette(first256, 8, ok);
  EXPECT_EQ(ok.Bytes()[6] | ok.Bytes()[7] << 8, 256);
  EXPECT_EQ(ok.Size(), 8u + 512 + 256);

  image.SetPixel(256, 0, Rgb(0, 0, 255));  // the 257th word
  TMemoryStream refused;
  // The stream holds "keep" beforehand, so a refusal must leave it at exactly those 4 bytes.
  refused.Write("keep", 4);
  try {
    WriteBitmapPalette(image, 8, refused);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "too many colors");
  }
  EXPECT_EQ(refused.Size(), 4u);

  TPngImage three = Filled(3, 1, Rgb(0, 0, 0));
  three.SetPixel(1, 0, Rgb(255, 0, 0));
  three.SetPixel(2, 0, Rgb(0, 255, 0));
  TMemoryStream oneBit;
  // Three colours need 2 bits, because 1 bit addresses only 2 entries. Depths 0 and 9 fall outside
  // 1 to 8 and are refused.
  EXPECT_THROW(WriteBitmapPalette(three, 1, oneBit), Exception);
  EXPECT_NO_THROW(WriteBitmapPalette(three, 2, oneBit));
  EXPECT_THROW(WriteBitmapPalette(three, 0, oneBit), Exception);
  EXPECT_THROW(WriteBitmapPalette(three, 9, oneBit), Exception);
}

TEST(BitmapEncoding, NarrowIndicesPackLsbFirstAcrossRows) {
  // 4 bits: two pixels per byte, the first in bits 0–3.
  TPngImage image(COLOR_RGB, 8, 3, 1);
  image.SetPixel(0, 0, Rgb(0, 0, 0));
  image.SetPixel(1, 0, Rgb(255, 0, 0));
  image.SetPixel(2, 0, Rgb(0, 255, 0));
  TMemoryStream s4;
  WriteBitmapPalette(image, 4, s4);
  // 8 header bytes, 3 entries of 2 bytes, and 3 × 4 = 12 index bits rounded up to 2 bytes.
  ASSERT_EQ(s4.Size(), 8u + 6 + 2);
  EXPECT_EQ(s4.Bytes()[14], 0x10);  // indices 0, 1
  EXPECT_EQ(s4.Bytes()[15], 0x02);  // index 2, zero fill

  // 3 bits over two rows: indices 0,1,2 / 3,4,5 → bits 000 001 010 011 100 101.
  TPngImage six(COLOR_RGB, 8, 3, 2);
  // Each pixel gets its own red (i × 40), so indices in first-occurrence order run 0 to 5 in row
  // order.
  for (int i = 0; i < 6; ++i) six.SetPixel(i % 3, i / 3, Rgb(static_cast<uint8_t>(i * 40), 0, 0));
  TMemoryStream s3;
  WriteBitmapPalette(six, 3, s3);
  // 6 entries take 12 bytes and 18 index bits take 3 bytes. The index data therefore starts at 8 +
  // 12 = 20.
  ASSERT_EQ(s3.Size(), 8u + 12 + 3);
  // 18 bits: 0b101'100'011'010'001'000 = 0x2C688
  EXPECT_EQ(s3.Bytes()[20], 0x88);
  EXPECT_EQ(s3.Bytes()[21], 0xC6);
  EXPECT_EQ(s3.Bytes()[22], 0x02);
}

TEST(BitmapEncoding, ReduceColors565WidensTheKeptBits) {
  EXPECT_EQ(Expand5To8(0), 0);
  EXPECT_EQ(Expand5To8(31), 255);
  EXPECT_EQ(Expand6To8(63), 255);
  TPngImage image(COLOR_RGBALPHA, 8, 3, 1);
  image.SetPixel(0, 0, Rgb(128, 128, 128, 77));
  image.SetPixel(1, 0, Rgb(0, 255, 0, 1));
  image.SetPixel(2, 0, Rgb(250, 254, 251, 255));
  ReduceColors565(image);
  const TBgra a = image.Pixel(0, 0), b = image.Pixel(1, 0), c = image.Pixel(2, 0);
  // 128 keeps the 5-bit value 16, and copying the kept bits into the low ones gives 16 << 3 | 16
  // >> 2 = 132. Green keeps the 6-bit value 32, which gives 32 << 2 | 32 >> 4 = 130. Alpha is
  // untouched.
  EXPECT_EQ(a.R, 132);
  EXPECT_EQ(a.G, 130);
  EXPECT_EQ(a.B, 132);
  EXPECT_EQ(a.A, 77);
  EXPECT_EQ(b.R, 0);
  EXPECT_EQ(b.G, 255);
  // (250, 254, 251) keeps the white word 0xFFFF, so every component widens to 255.
  EXPECT_EQ(c.R, 255);
  EXPECT_EQ(c.G, 255);
  EXPECT_EQ(c.B, 255);
  // Reduction is idempotent and keeps the colour word.
  TPngImage again = image;
  ReduceColors565(again);
  EXPECT_EQ(again.Pixel(0, 0).R, 132);
}

TEST(BitmapEncoding, ReduceColors565TurnsGreyIntoRgb) {
  TPngImage grey(COLOR_GRAYSCALEALPHA, 8, 1, 1);
  // The alpha of a grey-alpha picture sits in its own scanline. The reduction turns the picture
  // into RGBA, gives grey 128 the same 132 and 130 as a colour 128, and keeps the alpha.
  grey.Scanline(0)[0] = 128;
  grey.AlphaScanline(0)[0] = 9;
  ReduceColors565(grey);
  EXPECT_EQ(grey.ColorType(), COLOR_RGBALPHA);
  const TBgra p = grey.Pixel(0, 0);
  EXPECT_EQ(p.R, 132);
  EXPECT_EQ(p.G, 130);
  EXPECT_EQ(p.A, 9);
}

}  // namespace
}  // namespace brisolt
