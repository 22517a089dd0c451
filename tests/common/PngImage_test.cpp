/*
 * Tests the PNG image class from two sides. It builds blank images in the four colour types and
 * reads pixels back as BGRA. It loads files that libpng writes directly in other layouts (palette,
 * low bit depths, 16 bits, interlacing, tRNS) and expects them widened to one of those four types.
 * It also feeds the loader truncated, damaged and oversized input and expects errors or sane
 * sizes. The RgbaPng tests then check a separate encoder and decoder that store only the inked box
 * of an RGBA picture, using the same raw writer and loader.
 */
#include "common/PngImage.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <random>

#include "TestSupport.h"
#include "common/Error.h"

namespace brisolt {
namespace {

using test::TempDir;

// A PNG written by libpng itself in any layout the file format allows, so that
// the loader sees the files other programs write.
struct TRawPng {
  // ColorType and BitDepth take libpng's own constants, so layouts the class itself never writes
  // can be described here.
  int Width = 0, Height = 0, ColorType = 0, BitDepth = 8;
  bool Interlaced = false;
  // For a 4-bit grey image two pixels wide, one row is a single byte holding both samples.
  std::vector<uint8_t> Samples;  // packed rows exactly as libpng takes them
  std::vector<png_color> Palette;
  std::vector<uint8_t> TransAlpha;  // palette tRNS
  int TransGrey = -1;               // grey tRNS
};

// libpng reports write errors by longjmp to the point set here, which makes setjmp return nonzero;
// the writer then returns false instead of the error escaping.
bool WriteRaw(png_structp png, png_infop info, const TRawPng& raw, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, raw.Width, raw.Height, raw.BitDepth, raw.ColorType,
               raw.Interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // A palette is set only when one is given, so non-palette layouts get no PLTE chunk.
  if (!raw.Palette.empty()) png_set_PLTE(png, info, raw.Palette.data(), static_cast<int>(raw.Palette.size()));
  if (!raw.TransAlpha.empty())
    png_set_tRNS(png, info, raw.TransAlpha.data(), static_cast<int>(raw.TransAlpha.size()), nullptr);
  png_color_16 grey{};
  // A value of -1 means no grey tRNS; any value from 0 up is written as the transparent grey
  // level.
  if (raw.TransGrey >= 0) {
    grey.gray = static_cast<png_uint_16>(raw.TransGrey);
    png_set_tRNS(png, info, nullptr, 0, &grey);
  }
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// Write callback that collects libpng's output into the vector registered as the io pointer in
// EncodeRaw.
void AppendBytes(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Encodes raw into PNG bytes in memory, with row pointers cut from the packed Samples.
std::vector<uint8_t> EncodeRaw(const TRawPng& raw) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  // Every row has the same byte length, so it is the sample count divided by the height; for
  // example, 36 bytes over 3 rows gives 12 bytes per row.
  const size_t rowBytes = raw.Samples.size() / raw.Height;
  std::vector<png_bytep> rows(raw.Height);
  // libpng takes non-const row pointers even when writing, hence the const_cast; the samples are
  // only read.
  for (int y = 0; y < raw.Height; ++y) rows[y] = const_cast<uint8_t*>(raw.Samples.data()) + y * rowBytes;
  const bool ok = WriteRaw(png, info, raw, rows.data());
  png_destroy_write_struct(&png, &info);
  // The result is checked only after the structs are freed, so a failed write does not leak them.
  EXPECT_TRUE(ok);
  return out;
}

// Loads bytes through the class under test, so libpng-written files reach the same loader as real
// files.
TPngImage Decode(const std::vector<uint8_t>& bytes) {
  TPngImage image;
  image.LoadFromMemory(bytes.data(), bytes.size());
  return image;
}

void ExpectPixel(const TPngImage& image, int x, int y, int r, int g, int b, int a) {
  const TBgra p = image.Pixel(x, y);
  EXPECT_EQ(p.R, r) << "at " << x << "," << y;
  EXPECT_EQ(p.G, g) << "at " << x << "," << y;
  EXPECT_EQ(p.B, b) << "at " << x << "," << y;
  EXPECT_EQ(p.A, a) << "at " << x << "," << y;
}

// Types 0, 2, 4 and 6 are PNG's grey, RGB, grey+alpha and RGBA; colorBytes counts colour samples
// only, because alpha lives in its own plane.
TEST(PngImage, CreateBlankLaysOutRowsForEveryColourType) {
  struct Case {
    int type;
    int colorBytes;
    bool alpha;
  };
  for (const Case c : {Case{0, 1, false}, Case{2, 3, false}, Case{4, 1, true}, Case{6, 3, true}}) {
    TPngImage image(c.type, 8, 5, 3);
    EXPECT_EQ(image.Width(), 5);
    EXPECT_EQ(image.Height(), 3);
    EXPECT_EQ(image.ColorType(), c.type);
    EXPECT_EQ(image.ColorBytes(), c.colorBytes);
    EXPECT_EQ(image.HasAlpha(), c.alpha);
    EXPECT_EQ(image.AlphaScanline(0) != nullptr, c.alpha);
    // Rows follow one another without padding.
    EXPECT_EQ(image.Scanline(1) - image.Scanline(0), 5 * c.colorBytes);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) ExpectPixel(image, x, y, 0, 0, 0, c.alpha ? 0 : 255);
  }
}

TEST(PngImage, CreateBlankRefusesWhatItCannotHold) {
  TPngImage image;
  EXPECT_THROW(image.CreateBlank(3, 8, 1, 1), Exception);  // palette
  // 16 bits per sample is refused when creating, although 16-bit files load, scaled down.
  EXPECT_THROW(image.CreateBlank(2, 16, 1, 1), Exception);
  EXPECT_THROW(image.CreateBlank(2, 8, -1, 1), Exception);
  EXPECT_THROW(image.CreateBlank(2, 8, TPngImage::kMaxSide + 1, 1), Exception);
  // Each side here is within kMaxSide, since kMaxSide + 1 is the case refused on its own, so this
  // refusal comes from a limit on the area.
  EXPECT_THROW(image.CreateBlank(2, 8, TPngImage::kMaxSide, TPngImage::kMaxSide), Exception);
  // A zero-by-zero image is accepted; only negative sides are refused.
  EXPECT_NO_THROW(image.CreateBlank(2, 8, 0, 0));
}

TEST(PngImage, PixelTreatsGreyAsEqualComponentsAndMissingAlphaAsOpaque) {
  TPngImage grey(COLOR_GRAYSCALE, 8, 2, 1);
  grey.SetPixel(0, 0, TBgra{30, 60, 90, 7});  // B, G, R → mean 60, alpha ignored
  ExpectPixel(grey, 0, 0, 60, 60, 60, 255);
  // The stored grey byte is that same mean, not any one of the channels.
  EXPECT_EQ(grey.Scanline(0)[0], 60);

  TPngImage greyAlpha(COLOR_GRAYSCALEALPHA, 8, 2, 1);
  greyAlpha.SetPixel(1, 0, TBgra{200, 200, 200, 128});
  ExpectPixel(greyAlpha, 1, 0, 200, 200, 200, 128);
  EXPECT_EQ(greyAlpha.AlphaScanline(0)[1], 128);

  TPngImage rgba(COLOR_RGBALPHA, 8, 2, 1);
  rgba.SetPixel(1, 0, TBgra{1, 2, 3, 4});
  // With alpha in its own plane, pixel 1 starts at byte 1·3 = 3, so bytes 3 to 5 hold its B, G and
  // R.
  EXPECT_EQ(rgba.Scanline(0)[3], 1);  // blue first
  EXPECT_EQ(rgba.Scanline(0)[5], 3);  // red last
  ExpectPixel(rgba, 1, 0, 3, 2, 1, 4);
}

TEST(PngImage, RemoveAlphaKeepsColoursAndDropsThePlane) {
  TPngImage rgba(COLOR_RGBALPHA, 8, 1, 1);
  // Alpha 0 is set before the plane goes: the colours must survive even where the pixel was fully
  // transparent.
  rgba.SetPixel(0, 0, TBgra{10, 20, 30, 0});
  rgba.RemoveAlpha();
  EXPECT_EQ(rgba.ColorType(), COLOR_RGB);
  EXPECT_EQ(rgba.AlphaScanline(0), nullptr);
  // Without an alpha plane the pixel reads as opaque (255).
  ExpectPixel(rgba, 0, 0, 30, 20, 10, 255);

  TPngImage ga(COLOR_GRAYSCALEALPHA, 8, 1, 1);
  ga.RemoveAlpha();
  EXPECT_EQ(ga.ColorType(), COLOR_GRAYSCALE);
}

TEST(PngImage, SavesAndLoadsEveryColourTypeExactly) {
  // A fixed seed keeps the random pixels the same from run to run.
  std::mt19937 rng(7);
  TempDir dir;
  for (int type : {0, 2, 4, 6}) {
    TPngImage image(type, 8, 13, 9);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x)
        image.SetPixel(x, y, TBgra{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())});
    const std::string file = dir.file("t" + std::to_string(type) + ".png");
    image.SaveToFile(file);
    // Saving leaves no ".tmp" file next to the target.
    EXPECT_FALSE(std::filesystem::exists(file + ".tmp"));
    TPngImage back;
    back.LoadFromFile(file);
    // ASSERT rather than EXPECT, so the pixel loops below never index an image of the wrong shape.
    ASSERT_EQ(back.ColorType(), type);
    ASSERT_EQ(back.Width(), 13);
    ASSERT_EQ(back.Height(), 9);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 13; ++x) {
        const TBgra a = image.Pixel(x, y), b = back.Pixel(x, y);
        // For types 0 and 2 the random alpha is dropped by SetPixel, so both images read 255 there
        // and still compare equal.
        ASSERT_TRUE(a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A) << type << " " << x << "," << y;
      }
  }
}

TEST(PngImage, LoadsPaletteWithTransparencyAsRgba) {
  TRawPng raw;
  raw.Width = 3;
  raw.Height = 1;
  raw.ColorType = PNG_COLOR_TYPE_PALETTE;
  raw.Palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  raw.TransAlpha = {255, 0};  // entry 2 has no tRNS entry → opaque
  raw.Samples = {0, 1, 2};
  // A palette with tRNS cannot stay indexed here, so it loads as RGBA.
  const TPngImage image = Decode(EncodeRaw(raw));
  EXPECT_EQ(image.ColorType(), COLOR_RGBALPHA);
  ExpectPixel(image, 0, 0, 255, 0, 0, 255);
  // Entry 1 has tRNS alpha 0, so green comes back fully transparent.
  ExpectPixel(image, 1, 0, 0, 255, 0, 0);
  ExpectPixel(image, 2, 0, 0, 0, 255, 255);
}

TEST(PngImage, LoadsPaletteWithoutTransparencyAsRgb) {
  TRawPng raw;
  raw.Width = 4;
  raw.Height = 1;
  raw.ColorType = PNG_COLOR_TYPE_PALETTE;
  // At 2 bits per index, one byte holds all four pixels of the row.
  raw.BitDepth = 2;
  raw.Palette = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  raw.Samples = {0b00011011};  // indices 0, 1, 2, 3 from the high bits down
  const TPngImage image = Decode(EncodeRaw(raw));
  EXPECT_EQ(image.ColorType(), COLOR_RGB);
  ExpectPixel(image, 0, 0, 1, 2, 3, 255);
  ExpectPixel(image, 3, 0, 10, 11, 12, 255);
}

TEST(PngImage, LoadsSixteenBitRgbaScaledToEightBits) {
  TRawPng raw;
  raw.Width = 1;
  raw.Height = 1;
  raw.ColorType = PNG_COLOR_TYPE_RGB_ALPHA;
  raw.BitDepth = 16;
  // Samples are big-endian 16-bit: R 0xFFFF, G 0x8080, B 0, A 0x1234; the expected values are each
  // sample's high byte.
  raw.Samples = {0xFF, 0xFF, 0x80, 0x80, 0x00, 0x00, 0x12, 0x34};
  const TPngImage image = Decode(EncodeRaw(raw));
  EXPECT_EQ(image.ColorType(), COLOR_RGBALPHA);
  ExpectPixel(image, 0, 0, 255, 128, 0, 0x12);
}

TEST(PngImage, LoadsLowBitGreyWithTransparencyAsGreyAlpha) {
  TRawPng raw;
  raw.Width = 2;
  raw.Height = 1;
  raw.ColorType = PNG_COLOR_TYPE_GRAY;
  raw.BitDepth = 4;
  raw.TransGrey = 0;
  raw.Samples = {0x0F};  // grey 0 (transparent), then 15 (white)
  const TPngImage image = Decode(EncodeRaw(raw));
  EXPECT_EQ(image.ColorType(), COLOR_GRAYSCALEALPHA);
  ExpectPixel(image, 0, 0, 0, 0, 0, 0);
  // The largest 4-bit grey, 15, is expected as 255, and it is opaque because only grey 0 is marked
  // transparent.
  ExpectPixel(image, 1, 0, 255, 255, 255, 255);
}

TEST(PngImage, LoadsInterlacedImages) {
  TRawPng raw;
  // An odd width and height leave the Adam7 passes partly filled, which exercises the edges of the
  // de-interlacing.
  raw.Width = 11;
  raw.Height = 7;
  raw.ColorType = PNG_COLOR_TYPE_RGB;
  raw.Interlaced = true;
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) raw.Samples.insert(raw.Samples.end(), {uint8_t(x * 20), uint8_t(y * 30), 5});
  const TPngImage image = Decode(EncodeRaw(raw));
  EXPECT_EQ(image.ColorType(), COLOR_RGB);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 11; ++x) ExpectPixel(image, x, y, x * 20, y * 30, 5, 255);
}

TEST(PngImage, NamesTheFileThatIsNotAPng) {
  TempDir dir;
  const std::string file = dir.file("fake.png");
  // The bytes begin like another image format, so the PNG signature check fails.
  test::WriteFile(file, "GIF89a this is no PNG at all");
  TPngImage image;
  try {
    image.LoadFromFile(file);
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
  }
  try {
    // For a file that does not exist, the message must still name it.
    image.LoadFromFile(dir.file("missing.png"));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("missing.png"), std::string::npos) << e.what();
  }
}

// A valid 1×1 PNG whose IHDR claims another size (with a correct CRC), so that
// only the size limits stand between the loader and a huge allocation.
std::vector<uint8_t> WithClaimedSize(std::vector<uint8_t> png, uint32_t w, uint32_t h) {
  // Signature (8), IHDR length (4), "IHDR" (4), width at 16, height at 20, CRC at 29.
  auto put = [&](size_t at, uint32_t v) {
    // PNG stores integers big-endian, so the most significant byte goes first.
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  put(16, w);
  put(20, h);
  // The CRC covers the 4-byte chunk type at offset 12 plus the 13 IHDR data bytes, 17 bytes in
  // all, which ends exactly where the CRC is written.
  put(29, static_cast<uint32_t>(crc32(0, png.data() + 12, 17)));
  return png;
}

TEST(PngImage, RefusesHugeDimensionsBeforeAllocating) {
  const std::vector<uint8_t> small = TPngImage(COLOR_RGB, 8, 1, 1).SaveToMemory();
  for (auto [w, h] :
       {std::pair<uint32_t, uint32_t>{100000, 1}, {1, 0x7FFFFFFF}, {TPngImage::kMaxSide, TPngImage::kMaxSide}}) {
    const auto bytes = WithClaimedSize(small, w, h);
    TPngImage image;
    EXPECT_THROW(image.LoadFromMemory(bytes.data(), bytes.size()), Exception) << w << "x" << h;
  }
}

TEST(PngImage, TruncatedAndDamagedFilesRaiseErrors) {
  std::mt19937 rng(11);
  TPngImage source(COLOR_RGBALPHA, 8, 24, 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 24; ++x) source.SetPixel(x, y, TBgra{uint8_t(rng()), uint8_t(x), uint8_t(y), 200});
  const std::vector<uint8_t> good = source.SaveToMemory();
  // Every proper prefix, from zero bytes up to one short of the whole file, must raise an error.
  for (size_t n = 0; n < good.size(); ++n) {
    TPngImage image;
    EXPECT_THROW(image.LoadFromMemory(good.data(), n), Exception) << "length " << n;
    // A failed load leaves the image empty, with no partial picture.
    EXPECT_EQ(image.Width(), 0);
  }
  // Random flips: each either loads a picture of sane size or raises.
  for (int i = 0; i < 2000; ++i) {
    std::vector<uint8_t> bad = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    // XOR with a value from 1 to 255 changes the byte each time; a zero mask would leave it as it
    // was.
    for (int f = 0; f < flips; ++f) bad[rng() % bad.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    TPngImage image;
    try {
      image.LoadFromMemory(bad.data(), bad.size());
      // The product is taken in 64 bits so that a damaged size cannot overflow int before the
      // comparison.
      EXPECT_LE(static_cast<int64_t>(image.Width()) * image.Height(), TPngImage::kMaxPixels);
    } catch (const Exception&) {
    }
  }
}

TEST(PngImage, SavingAnEmptyImageIsAnError) {
  TPngImage image;
  // A default image has no pixels, so there is nothing to encode.
  EXPECT_THROW(image.SaveToMemory(), Exception);
}

}  // namespace
}  // namespace brisolt

namespace brisolt {
namespace {

// Random bytes in a box at (X, Y) of W × H, zero around it.
std::vector<uint8_t> RgbaPattern(int Width, int Height, int X = 0, int Y = 0, int W = -1, int H = -1) {
  // The buffer starts as Width·Height·4 zero bytes; only the box is then filled in.
  std::vector<uint8_t> rgba(static_cast<size_t>(Width) * Height * 4, 0);
  std::mt19937 random(7);
  // A negative W or H means the whole width or height; a zero box inks nothing.
  for (int y = Y; y < Y + (H < 0 ? Height : H); ++y)
    for (int x = X * 4; x < (X + (W < 0 ? Width : W)) * 4; ++x)
      rgba[(static_cast<size_t>(y) * Width) * 4 + x] = static_cast<uint8_t>(random() | 1);
  return rgba;
}

TEST(RgbaPng, RoundTripsEveryPixelAndStoresOnlyTheInkedBox) {
  const struct {
    int Width, Height, X, Y, W, H;
  } cases[] = {
      {1, 1, 0, 0, 1, 1},          // one pixel
      {37, 5, 0, 0, 37, 5},        // everything inked
      {640, 480, 100, 200, 7, 3},  // a small box in a large picture
      {640, 480, 639, 479, 1, 1},  // the last pixel
      {16, 8, 0, 0, 0, 0},         // nothing inked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.Width << "x" << c.Height << " box " << c.X << "," << c.Y << " " << c.W << "x"
                                      << c.H);
    const std::vector<uint8_t> rgba = RgbaPattern(c.Width, c.Height, c.X, c.Y, c.W, c.H);
    // The encoder stores only the inked box, but the decoder must rebuild the full picture with
    // its zeros.
    const std::vector<uint8_t> png = EncodeRgbaPng(rgba.data(), c.Width, c.Height);
    int width = 0, height = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(DecodeRgbaPng(png.data(), png.size(), width, height, back));
    EXPECT_EQ(width, c.Width);
    EXPECT_EQ(height, c.Height);
    EXPECT_EQ(back, rgba);
    // Any PNG reader sees the stored box.
    const TPngImage box = Decode(png);
    // Even with nothing inked, the stored image is at least 1×1.
    EXPECT_EQ(box.Width(), std::max(c.W, 1));
    EXPECT_EQ(box.Height(), std::max(c.H, 1));
    if (c.W > 0) {
      const size_t first = (static_cast<size_t>(c.Y) * c.Width + c.X) * 4;
      // The stored image's top-left pixel is the first pixel of the box in the full picture.
      ExpectPixel(box, 0, 0, rgba[first], rgba[first + 1], rgba[first + 2], rgba[first + 3]);
    }
  }
}

TEST(RgbaPng, DecodesOnlyEightBitRgbaAsStored) {
  const std::vector<uint8_t> rgba = RgbaPattern(4, 3);
  // Fields in declaration order: width, height, colour type, bit depth, interlaced, samples,
  // palette, tRNS alpha, tRNS grey (-1 for none); RGB rows hold 4·3 bytes each.
  TRawPng rgb{4, 3, PNG_COLOR_TYPE_RGB, 8, false, std::vector<uint8_t>(4 * 3 * 3, 9), {}, {}, -1};
  TRawPng interlaced{4, 3, PNG_COLOR_TYPE_RGBA, 8, true, rgba, {}, {}, -1};
  // Four 16-bit channels take 8 bytes per pixel, hence 4·3·8 samples.
  TRawPng deep{4, 3, PNG_COLOR_TYPE_RGBA, 16, false, std::vector<uint8_t>(4 * 3 * 8, 9), {}, {}, -1};
  TRawPng plain{4, 3, PNG_COLOR_TYPE_RGBA, 8, false, rgba, {}, {}, -1};
  std::vector<uint8_t> truncated = EncodeRgbaPng(rgba.data(), 4, 3);
  // Cutting off the last 20 bytes leaves a file with a valid start but no proper end.
  truncated.resize(truncated.size() - 20);
  std::vector<uint8_t> garbage(100, 0x42);
  const struct {
    const char* What;
    std::vector<uint8_t> Png;
    bool Decoded;
  } cases[] = {
      {"RGBA written by another encoder", EncodeRaw(plain), true},
      {"RGB", EncodeRaw(rgb), false},
      {"interlaced", EncodeRaw(interlaced), false},
      {"16 bits", EncodeRaw(deep), false},
      {"truncated", truncated, false},
      {"not a PNG", garbage, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    int width = -1, height = -1;
    std::vector<uint8_t> back;
    EXPECT_EQ(DecodeRgbaPng(c.Png.data(), c.Png.size(), width, height, back), c.Decoded);
    if (c.Decoded) {
      // The output is compared only when decoding succeeded; on failure it is left unchecked.
      EXPECT_EQ(back, rgba);
    }
  }
}

TEST(RgbaPng, RefusesAnEmptyOrOversizedPicture) {
  const uint8_t pixel[4] = {1, 2, 3, 4};
  // A zero width is refused rather than encoded as an empty picture.
  EXPECT_THROW(EncodeRgbaPng(pixel, 0, 1), Exception);
  EXPECT_THROW(EncodeRgbaPng(pixel, TPngImage::kMaxSide + 1, 1), Exception);
}

}  // namespace
}  // namespace brisolt
