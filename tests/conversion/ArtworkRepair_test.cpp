// Pixel operations and the artwork repairs of "gnw_cgrab" and "gnw_ssparky".
//
// The repairs check their inputs against the CRC-32 values of the real MAME
// artwork. The fixtures here are tiny PNG files whose CRC-32 is forged to
// those values by four bytes appended after the IEND chunk (PNG readers stop
// at IEND), so the repairs run unchanged against them. Artwork read from a zip
// archive is repaired into a separate folder, never into the archive.
#include "conversion/ArtworkRepair.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <map>

#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "catalogue/Catalogue.h"
#include "common/Error.h"
#include "common/PreviewCanvas.h"
#include "conversion/Conversion.h"

namespace brisolt {
namespace {

using test::TempDir;

// ---------------------------------------------------------------------------
// Fixture helpers

struct TColour {
  // Fields run blue, green, red because Uniform and ColourAt store and read a pixel's three bytes
  // in that order, so every expected array in these tests is written blue first.
  int B, G, R;
};

// An image of one colour; Grey uses B as the grey level.
TPngImage Uniform(int ColorType, int Width, int Height, TColour C, int Alpha = 255) {
  // Builds an 8-bit image of the given colour type and fills every row. Grey images take one byte
  // per pixel, and colour images take three, stored in B, G, R order.
  TPngImage image(ColorType, 8, Width, Height);
  for (int y = 0; y < Height; ++y) {
    uint8_t* row = image.Scanline(y);
    for (int x = 0; x < Width; ++x) {
      if (image.IsGrey()) {
        row[x] = static_cast<uint8_t>(C.B);
      } else {
        row[3 * x] = static_cast<uint8_t>(C.B);
        row[3 * x + 1] = static_cast<uint8_t>(C.G);
        row[3 * x + 2] = static_cast<uint8_t>(C.R);
      }
    }
    // AlphaScanline is tested for null, so images without an alpha channel skip the fill and
    // ignore the Alpha argument.
    if (uint8_t* alpha = image.AlphaScanline(y)) std::fill(alpha, alpha + Width, static_cast<uint8_t>(Alpha));
  }
  return image;
}

// A single-pixel image, used where a test checks one formula result per case.
TPngImage Pixel1(int ColorType, TColour C, int Alpha = 255) { return Uniform(ColorType, 1, 1, C, Alpha); }

// Returns pixel (x, y)'s three colour bytes in stored order. A grey pixel is repeated into all
// three, so grey and colour images compare against the same array form.
std::array<int, 3> ColourAt(const TPngImage& Image, int x, int y) {
  const uint8_t* row = Image.Scanline(y);
  if (Image.IsGrey()) return {row[x], row[x], row[x]};
  return {row[3 * x], row[3 * x + 1], row[3 * x + 2]};
}

// Dereferences the alpha row directly, so it must only be called on an image that has an alpha
// channel.
int AlphaAt(const TPngImage& Image, int x, int y) { return Image.AlphaScanline(y)[x]; }

uint32_t Crc32(const std::string& Bytes) {
  // zlib's crc32 seeded with 0 gives the standard CRC-32 of the bytes, the value compared against
  // the hashes in kHashes.
  return static_cast<uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(Bytes.data()), static_cast<uInt>(Bytes.size())));
}

// Appends four bytes to Bytes so that its CRC-32 becomes Target. Four bytes
// fed into the reflected CRC register act as one 32-bit value XORed into it
// followed by four zero-byte steps; those steps are undone one by one from
// the register the target needs.
std::string ForgeCrc(std::string Bytes, uint32_t Target) {
  // Builds the table of the reflected CRC-32 polynomial 0xEDB88320, one entry per byte value, as
  // zlib's crc32 uses. The top bytes of the 256 entries are all different, so the search below can
  // find an entry from a register's top byte alone.
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  // The final CRC is the complement of the register, so the register wanted after the four
  // appended bytes is ~Target.
  uint32_t reg = ~Target;
  // A forward step with byte 0 is reg' = (reg >> 8) ^ table[reg & 0xFF]. Its top byte comes from
  // the table entry alone, so matching that byte names the index, and shifting back with the index
  // as the low byte restores reg. Feeding four bytes w into register r equals feeding four zeros
  // into r ^ w, so four undone steps give the needed r ^ w.
  for (int step = 0; step < 4; ++step) {
    int index = 0;
    while ((table[index] >> 24) != (reg >> 24)) ++index;
    reg = ((reg ^ table[index]) << 8) | static_cast<uint32_t>(index);
  }
  // The register after Bytes is ~Crc32(Bytes). XORing it with the register found above gives the
  // word that, fed in as four bytes, lands on ~Target.
  const uint32_t word = reg ^ ~Crc32(Bytes);
  // The word is appended low byte first because the reflected register consumes its least
  // significant byte first.
  for (int i = 0; i < 4; ++i) Bytes.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
  return Bytes;
}

std::string PngBytes(const TPngImage& Image) {
  // Encodes the image as PNG in memory and copies the bytes into a string for Crc32 and ForgeCrc.
  const auto bytes = Image.SaveToMemory();
  return std::string(bytes.begin(), bytes.end());
}

void WriteForged(const std::string& Path, const std::string& Bytes, const std::string& HashText) {
  // HashText is hexadecimal text such as "9aa88542". stoul with base 16 reads it, and the cast
  // keeps 32 bits.
  const uint32_t target = static_cast<uint32_t>(std::stoul(HashText, nullptr, 16));
  const std::string forged = ForgeCrc(Bytes, target);
  // An ASSERT in a void function returns only from WriteForged, so a failed forge leaves the file
  // unwritten and records a fatal failure.
  ASSERT_EQ(Crc32(forged), target) << Path;
  test::WriteFile(Path, forged);
}

TPngImage LoadPng(const std::string& Path) {
  TPngImage image;
  image.LoadFromFile(Path);
  return image;
}

std::string ReadText(const std::string& Path) {
  // Reads the raw bytes as text, so tests can compare a placeholder file such as "kept" directly.
  const auto bytes = test::ReadFile(Path);
  return std::string(bytes.begin(), bytes.end());
}

std::string Upper(std::string Text) {
  // Upper-cases byte by byte. The cast to unsigned char keeps toupper defined for bytes above 127.
  // Used to match hashes that mismatch messages print in capitals.
  for (char& c : Text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return Text;
}

void ExpectThrowsWith(const std::function<void()>& Action, const std::string& Text) {
  // Passes only when Action throws an Exception whose message contains Text. No exception records
  // a failure, and other exception types are not caught here, so they escape to the test
  // framework.
  try {
    Action();
    ADD_FAILURE() << "no exception, expected one containing: " << Text;
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(Text), std::string::npos) << e.what();
  }
}

// ---------------------------------------------------------------------------
// ClampToByte and the exact formulas

TEST(ClampToByte, ClampsAboveAndBelow) {
  // Covers both bounds and one step past each: 256 and 510 clamp to 255, -1 clamps to 0, and 0, 1,
  // 254 and 255 pass through unchanged.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {254, 254}, {255, 255}, {256, 255}, {510, 255}, {-1, 0}};
  for (const auto& [value, expected] : cases) EXPECT_EQ(ClampToByte(value), expected) << value;
}

// a, b, αB → the expected colour byte.
struct TFormulaCase {
  // One row of a formula table: the first image's byte a, the second image's byte b, the second
  // image's alpha, and the byte the first image should hold afterwards.
  int a, b, alpha, expected;
};

TEST(PngMultiply, ExactIntegerResults) {
  // Multiply keeps the integer quotient a × b div 255, so 100 × 100 = 10000 and 10000 div 255 =
  // 39. The last case repeats the first with alpha 0 and still expects 39.
  const TFormulaCase cases[] = {
      {100, 100, 255, 39}, {77, 255, 255, 77}, {255, 255, 255, 255},
      {200, 0, 255, 0},    {100, 100, 0, 39},  // B's alpha is not used
  };
  // Each case multiplies a grey-level RGB pixel by a grey-level RGBA pixel and expects the same
  // byte in all three channels.
  for (const auto& c : cases) {
    TPngImage a = Pixel1(COLOR_RGB, {c.a, c.a, c.a});
    PngMultiply(a, Pixel1(COLOR_RGBALPHA, {c.b, c.b, c.b}, c.alpha));
    EXPECT_EQ(ColourAt(a, 0, 0), (std::array<int, 3>{c.expected, c.expected, c.expected})) << c.a << " x " << c.b;
  }
}

TEST(PngAddWeighted, AddsWeightedAndClamps) {
  // Add weighted is a + b × αB div 255, then clamped. So 200 + 100 = 300 gives 255, and 100 + 100
  // × 128 div 255 = 100 + 50 = 150.
  const TFormulaCase cases[] = {
      {200, 100, 255, 255},                   // 300 clamped
      {200, 100, 0, 200},                     // transparent second image leaves a
      {100, 100, 128, 150},                   // 100 + 12800 div 255
      {0, 255, 255, 255},   {10, 3, 84, 10},  // 3 × 84 div 255 = 0
  };
  for (const auto& c : cases) {
    TPngImage a = Pixel1(COLOR_RGB, {c.a, c.a, c.a});
    PngAddWeighted(a, Pixel1(COLOR_RGBALPHA, {c.b, c.b, c.b}, c.alpha));
    EXPECT_EQ(ColourAt(a, 0, 0)[0], c.expected) << c.a << " + " << c.b << " @ " << c.alpha;
  }
}

TEST(PngBlendOver, BlendsByTheSecondImagesAlpha) {
  // Blend over is (b × αB + a × (255 − αB)) div 255. For 1 under 2 at alpha 1 that is (2 + 254)
  // div 255 = 1, and for 0 under 255 at 128 it is 32640 div 255 = 128.
  const TFormulaCase cases[] = {
      {90, 200, 0, 90},                         // transparent: a stays
      {90, 200, 255, 200},                      // opaque: b
      {0, 255, 128, 128},  {255, 0, 128, 127},  // 255 × 127 div 255
      {1, 2, 1, 1},                             // (2 + 254) div 255
  };
  for (const auto& c : cases) {
    // The first image gets alpha 33 so the second check can show its own alpha is left alone.
    TPngImage a = Pixel1(COLOR_RGBALPHA, {c.a, c.a, c.a}, 33);
    PngBlendOver(a, Pixel1(COLOR_RGBALPHA, {c.b, c.b, c.b}, c.alpha));
    EXPECT_EQ(ColourAt(a, 0, 0)[0], c.expected) << c.a << " under " << c.b << " @ " << c.alpha;
    EXPECT_EQ(AlphaAt(a, 0, 0), 33) << "the first image's alpha stays";
  }
}

// The exact integer formulas equal truncating the real-valued expressions.
TEST(PixelOperations, MatchTruncatedRealArithmeticOverAllBytes) {
  // The first images are grey, so each result stays grey and Scanline(y)[x] is its single channel.
  // Column x supplies the first image's byte and row y the second image's alpha, which covers
  // every pair in 0..255.
  TPngImage multiply(COLOR_GRAYSCALE, 8, 256, 256), add(COLOR_GRAYSCALE, 8, 256, 256),
      blend(COLOR_GRAYSCALE, 8, 256, 256);
  TPngImage second(COLOR_GRAYSCALEALPHA, 8, 256, 256);
  // Only one second-image byte is used. 201 is simply a value other than 0 and 255, so b itself is
  // not covered exhaustively.
  const int b = 201;
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      // Each first image starts with the same gradient, so the three operations can be checked
      // against their formulas independently.
      multiply.Scanline(y)[x] = add.Scanline(y)[x] = blend.Scanline(y)[x] = static_cast<uint8_t>(x);
      second.Scanline(y)[x] = static_cast<uint8_t>(b);
      second.AlphaScanline(y)[x] = static_cast<uint8_t>(y);
    }
  PngMultiply(multiply, second);
  PngAddWeighted(add, second);
  PngBlendOver(blend, second);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const double a = x, alpha = y;
      // ASSERT stops at the first mismatch instead of printing up to 65536 failures.
      // static_cast<int> truncates the doubles, and that truncation is the rule the integer
      // formulas must equal.
      ASSERT_EQ(multiply.Scanline(y)[x], static_cast<int>(a * b / 255.0));
      ASSERT_EQ(add.Scanline(y)[x], std::min(255, static_cast<int>(a + b * alpha / 255.0))) << x << "," << y;
      ASSERT_EQ(blend.Scanline(y)[x], static_cast<int>((b * alpha + a * (255 - alpha)) / 255.0)) << x << "," << y;
    }
}

TEST(PngClearRgb, ZeroesColourKeepsAlpha) {
  // The channels differ, so any one channel that survived clearing would be noticed.
  TPngImage image = Uniform(COLOR_RGBALPHA, 3, 2, {9, 99, 199}, 77);
  PngClearRgb(image);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(ColourAt(image, x, y), (std::array<int, 3>{0, 0, 0}));
      EXPECT_EQ(AlphaAt(image, x, y), 77);
    }
}

TEST(PngFlatten, OntoWhite) {
  const TBgra white{255, 255, 255, 255};
  struct {
    int a, alpha, expected;
  } cases[] = {{10, 0, 255}, {10, 255, 10}, {100, 128, 177} /* (12800 + 32385) div 255 */};
  for (const auto& c : cases) {
    TPngImage image = Pixel1(COLOR_RGBALPHA, {c.a, c.a, c.a}, c.alpha);
    PngFlatten(image, white);
    // Each case must end as plain RGB with no alpha channel.
    EXPECT_EQ(image.ColorType(), COLOR_RGB);
    EXPECT_FALSE(image.HasAlpha());
    EXPECT_EQ(ColourAt(image, 0, 0)[0], c.expected) << c.a << " @ " << c.alpha;
  }
}

TEST(PngFlatten, UsesEachChannelOfTheColour) {
  TPngImage image = Pixel1(COLOR_RGBALPHA, {0, 0, 0}, 0);
  // A fully transparent pixel becomes exactly the flatten colour, with each channel in its own
  // place: 10, 20 and 30 in stored order.
  PngFlatten(image, TBgra{10, 20, 30, 255});
  EXPECT_EQ(ColourAt(image, 0, 0), (std::array<int, 3>{10, 20, 30}));
}

TEST(PngFlatten, ImageWithoutAlphaOnlyBecomesRgb) {
  // Without alpha there is nothing to composite, so the colours are kept and only the type
  // changes. The grey image is widened to three equal channels.
  TPngImage rgb = Uniform(COLOR_RGB, 2, 2, {1, 2, 3});
  PngFlatten(rgb, TBgra{255, 255, 255, 255});
  EXPECT_EQ(rgb.ColorType(), COLOR_RGB);
  EXPECT_EQ(ColourAt(rgb, 1, 1), (std::array<int, 3>{1, 2, 3}));

  TPngImage grey = Uniform(COLOR_GRAYSCALE, 2, 2, {42, 0, 0});
  PngFlatten(grey, TBgra{255, 255, 255, 255});
  EXPECT_EQ(grey.ColorType(), COLOR_RGB);
  EXPECT_EQ(ColourAt(grey, 1, 0), (std::array<int, 3>{42, 42, 42}));
}

TEST(PngFlatten, GreyWithAlphaBecomesRgbOfTheColour) {
  // The grey level 100 is dropped because alpha 0 makes the result the flatten colour in full.
  TPngImage grey = Pixel1(COLOR_GRAYSCALEALPHA, {100, 0, 0}, 0);
  PngFlatten(grey, TBgra{10, 20, 30, 255});
  EXPECT_EQ(grey.ColorType(), COLOR_RGB);
  EXPECT_EQ(ColourAt(grey, 0, 0), (std::array<int, 3>{10, 20, 30}));
}

// ---------------------------------------------------------------------------
// Colour types

TEST(PixelOperations, GreyFirstImageBecomesRgbUnderAColourImage) {
  // Grey first image with alpha 50 and an RGB second image: the result is widened to RGBA, and the
  // grey level 200 is multiplied per channel, so 200 × 128 div 255 = 100. Alpha 50 is kept.
  TPngImage a = Uniform(COLOR_GRAYSCALEALPHA, 2, 1, {200, 0, 0}, 50);
  PngMultiply(a, Uniform(COLOR_RGB, 2, 1, {255, 128, 0}));
  ASSERT_EQ(a.ColorType(), COLOR_RGBALPHA);
  EXPECT_EQ(ColourAt(a, 1, 0), (std::array<int, 3>{200, 100, 0}));
  EXPECT_EQ(AlphaAt(a, 1, 0), 50);
}

TEST(PixelOperations, GreyWithGreyStaysGrey) {
  // Grey with grey stays one channel: 100 + 100 × 128 div 255 = 150.
  TPngImage a = Uniform(COLOR_GRAYSCALE, 2, 1, {100, 0, 0});
  PngAddWeighted(a, Uniform(COLOR_GRAYSCALEALPHA, 2, 1, {100, 0, 0}, 128));
  EXPECT_EQ(a.ColorType(), COLOR_GRAYSCALE);
  EXPECT_EQ(ColourAt(a, 0, 0)[0], 150);
}

TEST(PixelOperations, GreySecondImageActsOnEveryChannel) {
  // A grey second pixel of 255 at full alpha replaces each of the three different channels with
  // 255.
  TPngImage a = Uniform(COLOR_RGB, 1, 1, {0, 100, 255});
  PngBlendOver(a, Uniform(COLOR_GRAYSCALEALPHA, 1, 1, {255, 0, 0}, 255));
  EXPECT_EQ(a.ColorType(), COLOR_RGB);
  EXPECT_EQ(ColourAt(a, 0, 0), (std::array<int, 3>{255, 255, 255}));
}

TEST(PixelOperations, ChannelsStayApart) {
  // Multiplied channel by channel: 200 × 255 div 255 = 200, 100 × 0 = 0, and 50 × 128 div 255 =
  // 25.
  TPngImage a = Uniform(COLOR_RGB, 1, 1, {200, 100, 50});
  PngMultiply(a, Uniform(COLOR_RGB, 1, 1, {255, 0, 128}));
  EXPECT_EQ(ColourAt(a, 0, 0), (std::array<int, 3>{200, 0, 25}));
}

// A larger second image is read at the same (x, y), with its own row length.
TEST(PixelOperations, LargerSecondImageIsReadPixelForPixel) {
  TPngImage a = Uniform(COLOR_RGB, 2, 2, {255, 255, 255});
  // b is 5 pixels wide, so its rows are longer than a's. A read that used a's row length would
  // land pixel (1, 1) on the wrong byte.
  TPngImage b = Uniform(COLOR_RGBALPHA, 5, 3, {0, 0, 0}, 0);
  // Byte 3 × 1 of row 1 is the blue byte of pixel (1, 1).
  b.Scanline(1)[3 * 1] = 7;  // pixel (1, 1), blue
  b.AlphaScanline(1)[1] = 255;
  // Pixel (4, 0) is opaque but beyond a's width. It has no matching pixel in a, so it must have no
  // effect.
  b.AlphaScanline(0)[4] = 255;  // outside a: must not matter
  PngBlendOver(a, b);
  EXPECT_EQ(ColourAt(a, 1, 1), (std::array<int, 3>{7, 0, 0}));
  EXPECT_EQ(ColourAt(a, 0, 1), (std::array<int, 3>{255, 255, 255}));
  EXPECT_EQ(ColourAt(a, 1, 0), (std::array<int, 3>{255, 255, 255}));
}

// ---------------------------------------------------------------------------
// Mismatched second images

TEST(PixelOperations, SecondImageSmallerThanFirstIsRefused) {
  using TOp = void (*)(TPngImage&, const TPngImage&);
  // All three pixel operations are held to the same size rule, including Multiply, which needs no
  // alpha.
  const std::pair<const char*, TOp> ops[] = {
      {"PngMultiply", PngMultiply}, {"PngAddWeighted", PngAddWeighted}, {"PngBlendOver", PngBlendOver}};
  // Narrower, shorter and empty second images. Each must throw, and the unchanged first pixel
  // shows a was left as it was.
  const std::pair<int, int> smaller[] = {{3, 4}, {4, 3}, {0, 0}};
  for (const auto& [name, op] : ops)
    for (const auto& [w, h] : smaller) {
      TPngImage a = Uniform(COLOR_RGB, 4, 4, {1, 2, 3});
      const TPngImage b = Uniform(COLOR_RGBALPHA, w, h, {1, 2, 3});
      ExpectThrowsWith([&] { op(a, b); }, "smaller than the first");
      EXPECT_EQ(ColourAt(a, 0, 0), (std::array<int, 3>{1, 2, 3})) << name << ": image changed";
    }
}

TEST(PixelOperations, SecondImageWithoutAlphaIsRefusedWhereAlphaIsNeeded) {
  // RGB and grey second images have no alpha. AddWeighted and BlendOver need alpha and must throw,
  // while Multiply must accept both.
  for (int type : {COLOR_RGB, COLOR_GRAYSCALE}) {
    TPngImage a = Uniform(COLOR_RGB, 2, 2, {1, 2, 3});
    const TPngImage b = Uniform(type, 2, 2, {9, 9, 9});
    ExpectThrowsWith([&] { PngAddWeighted(a, b); }, "no alpha channel");
    ExpectThrowsWith([&] { PngBlendOver(a, b); }, "no alpha channel");
    EXPECT_NO_THROW(PngMultiply(a, b));
  }
}

// ---------------------------------------------------------------------------
// PngAddBorder

TEST(PngAddBorder, FramesTheRowsWithBlackAndDropsAlpha) {
  // Alpha is 0 everywhere, yet the inner pixels must keep (10, 20, 30). That shows alpha is
  // dropped, not composited.
  auto image = std::make_unique<TPngImage>(Uniform(COLOR_RGBALPHA, 3, 2, {10, 20, 30}, 0));
  // The arguments are left, top, right and bottom, as the size checks show: width 2 + 3 + 4 = 9
  // and height 1 + 2 + 3 = 6. The image is handed over by unique_ptr, and a new one is returned.
  auto result = PngAddBorder(std::move(image), 2, 1, 4, 3);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->ColorType(), COLOR_RGB);
  ASSERT_EQ(result->Width(), 2 + 3 + 4);
  ASSERT_EQ(result->Height(), 1 + 2 + 3);
  for (int y = 0; y < result->Height(); ++y)
    for (int x = 0; x < result->Width(); ++x) {
      // The original sits at columns 2 to 4 and rows 1 to 2. Every other pixel must be black.
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(ColourAt(*result, x, y), inside ? (std::array<int, 3>{10, 20, 30}) : (std::array<int, 3>{0, 0, 0}))
          << x << "," << y;
    }
}

TEST(PngAddBorder, GreyImageBecomesRgb) {
  // Borders of 36 columns on each side of one pixel give width 73. The grey level is copied to
  // three channels at column 36, with black on both neighbours.
  auto result = PngAddBorder(std::make_unique<TPngImage>(Uniform(COLOR_GRAYSCALE, 1, 1, {90, 0, 0})), 36, 0, 36, 0);
  EXPECT_EQ(result->ColorType(), COLOR_RGB);
  EXPECT_EQ(result->Width(), 73);
  EXPECT_EQ(ColourAt(*result, 36, 0), (std::array<int, 3>{90, 90, 90}));
  EXPECT_EQ(ColourAt(*result, 35, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(ColourAt(*result, 37, 0), (std::array<int, 3>{0, 0, 0}));
}

TEST(PngAddBorder, RefusesNegativeBordersAndNoImage) {
  // A negative border and a null image each throw Exception rather than returning.
  EXPECT_THROW(PngAddBorder(std::make_unique<TPngImage>(Uniform(COLOR_RGB, 1, 1, {0, 0, 0})), -1, 0, 0, 0), Exception);
  EXPECT_THROW(PngAddBorder(nullptr, 0, 0, 0, 0), Exception);
}

// ---------------------------------------------------------------------------
// RepairArtwork end to end

const std::map<std::string, std::map<std::string, std::string>> kHashes = {
    {"gnw_cgrab",
     {{"Background2.png", "9aa88542"},
      {"Subtract.png", "8cac39fe"},
      {"gnw_cgrab.svg", "d61478aa"},
      {"Overlay.png", "f7e71e7d"},
      {"Frame2.png", "ad6dbfef"},
      {"FrameNS.png", "aaab7a9f"}}},
    {"gnw_ssparky",
     {{"Background2.png", "ed7ec3a1"},
      {"Subtract.png", "a8c24de1"},
      {"gnw_ssparky.svg", "66e5d586"},
      {"Overlay.png", "21496eb7"},
      {"Frame2.png", "23f09893"},
      {"Frame.png", "eda7b1cc"}}},
};

// The size of the test layers. Frame2 is made larger than this, so the repairs also run with a
// second image bigger than the first.
constexpr int kW = 8, kH = 6;

// Uniform layers, so every output pixel is known:
//   Background2 (200, 100, 50) α 200; Subtract grey 128; Overlay (100, 40, 255) α 128;
//   Frame2 (10, 20, 30) α 64; the image3 frame (0, 250, 120) α 100.
std::map<std::string, TPngImage> Layers(const std::string& Game) {
  // Layers that pixel operations join must be at least kW × kH. Subtract is grey without alpha,
  // which the tests above allow only for Multiply.
  std::map<std::string, TPngImage> layers;
  layers["Background2.png"] = Uniform(COLOR_RGBALPHA, kW, kH, {200, 100, 50}, 200);
  layers["Subtract.png"] = Uniform(COLOR_GRAYSCALE, kW, kH, {128, 0, 0});
  layers["Overlay.png"] = Uniform(COLOR_RGBALPHA, kW, kH, {100, 40, 255}, 128);
  layers["Frame2.png"] = Uniform(COLOR_RGBALPHA, kW + 1, kH + 2, {10, 20, 30}, 64);
  // gnw_cgrab uses FrameNS.png at a size other than the picture's, so its repair has to scale it.
  // gnw_ssparky uses Frame.png at kW × kH.
  if (Game == "gnw_cgrab")
    layers["FrameNS.png"] = Uniform(COLOR_RGBALPHA, 20, 10, {0, 250, 120}, 100);  // scaled to 80 × 6
  else
    layers["Frame.png"] = Uniform(COLOR_RGBALPHA, kW, kH, {0, 250, 120}, 100);
  return layers;
}

// One game's artwork folder inside its own temporary directory, holding every repair input forged
// to that game's CRC-32. The folder name defaults to the game but may differ, so a valid set can
// sit under another driver's name.
class RepairFolder {
 public:
  explicit RepairFolder(const std::string& Game, const std::string& FolderName = "")
      : FGame(Game), FFolderName(FolderName.empty() ? Game : FolderName) {
    // The six inputs are written once here. Tests then replace, alter or remove single files to
    // set up each case.
    for (const auto& [name, image] : Layers(Game)) Write(name, PngBytes(image));
    // A bare SVG is enough for the repair, whose tests here only check its hash. The conversion
    // test replaces it with a drawable one.
    Write(Game + ".svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  }

  // Writes an input with its content forged to the game's CRC-32.
  void Write(const std::string& Name, const std::string& Bytes) {
    // Looks up the expected lowercase-hex CRC-32 for this game and input in kHashes. at() throws
    // for a name not listed, so only the six known inputs can be written forged. Other files go
    // through test::WriteFile unforged.
    WriteForged(File(Name), Bytes, kHashes.at(FGame).at(Name));
  }

  // Every path lies under FFolderName in the temporary directory, the layout RepairArtwork reads
  // below its input folder.
  std::string File(const std::string& Name) const { return FDir.file(FFolderName + "/" + Name); }
  bool Has(const std::string& Name) const { return std::filesystem::exists(File(Name)); }
  // The input folder is the temporary root, the parent of the game folder.
  const std::string& Input() const { return FInput; }

  // Sorted, so two listings compare equal regardless of the order the directory returns them in.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FDir.path() / FFolderName))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  TempDir FDir;
  std::string FGame, FFolderName;
  // Initialised from FDir, which is declared first and so is constructed before this member.
  std::string FInput = FDir.folder();
};

// The three pictures every repair writes.
const char* const kOutputs[] = {"image1.png", "image2.png", "image3.png"};

TRepairedPictures Repair(const std::string& Driver, const RepairFolder& Folder) {
  // Passes an empty logging callback and leaves the remaining arguments at their defaults.
  return RepairArtwork(Driver, Folder.Input(), {});
}

// Checks columns FromX up to, but not including, ToX across all rows, so a picture can be checked
// band by band.
void ExpectUniform(const TPngImage& Image, std::array<int, 3> Colour, int FromX, int ToX) {
  for (int y = 0; y < Image.Height(); ++y)
    for (int x = FromX; x < ToX; ++x) ASSERT_EQ(ColourAt(Image, x, y), Colour) << x << "," << y;
}

// Each TEST_P below runs once per game named in INSTANTIATE_TEST_SUITE_P.
class RepairArtworkGame : public ::testing::TestWithParam<std::string> {};

TEST_P(RepairArtworkGame, BuildsTheThreePictures) {
  const std::string game = GetParam();
  RepairFolder folder(game);
  Repair(game, folder);

  // Background2 × Subtract + Overlay = (150, 70, 153) α 200 in every recipe.
  const TPngImage image1 = LoadPng(folder.File("image1.png"));  // … over Frame2, onto white
  EXPECT_EQ(image1.ColorType(), COLOR_RGB);
  ASSERT_EQ(image1.Width(), kW);
  ASSERT_EQ(image1.Height(), kH);
  // Frame2 (10, 20, 30) at α 64 over (150, 70, 153) gives blue (640 + 150 × 191) div 255 = 114.
  // Flattening onto white with alpha 200 then gives (22800 + 14025) div 255 = 144. Green goes the
  // same way to 57, then 99.
  ExpectUniform(image1, {144, 99, 150}, 0, kW);

  const TPngImage image2 = LoadPng(folder.File("image2.png"));  // cleared + Overlay, alpha kept
  ASSERT_EQ(image2.ColorType(), COLOR_RGBALPHA);
  ASSERT_EQ(image2.Width(), kW);
  // Clearing leaves black with alpha 200, so adding Overlay at α 128 gives 100 × 128 div 255 = 50,
  // then 20 and 128.
  ExpectUniform(image2, {50, 20, 128}, 0, kW);
  EXPECT_EQ(AlphaAt(image2, kW - 1, kH - 1), 200);

  const TPngImage image3 = LoadPng(folder.File("image3.png"));
  EXPECT_EQ(image3.ColorType(), COLOR_RGB);
  ASSERT_EQ(image3.Height(), kH);
  if (game == "gnw_cgrab") {
    // Widened by 36 black columns each side, then the scaled frame over it all; no alpha left.
    ASSERT_EQ(image3.Width(), kW + 72);
    // For the border, the frame (0, 250, 120) at α 100 over black gives 250 × 100 div 255 = 98 and
    // 120 × 100 div 255 = 47. Inside, blue is 150 × 155 div 255 = 91, while green and red are 140.
    // There is no flattening, because the border step dropped alpha.
    ExpectUniform(image3, {0, 98, 47}, 0, 36);
    ExpectUniform(image3, {91, 140, 140}, 36, 36 + kW);
    ExpectUniform(image3, {0, 98, 47}, 36 + kW, kW + 72);
  } else {
    // Frame at its own size, then flattened with Background2's alpha onto white.
    ASSERT_EQ(image3.Width(), kW);
    // The same frame blend gives 91 and 140. Flattening onto white with alpha 200 then gives
    // (18200 + 14025) div 255 = 126 and (28000 + 14025) div 255 = 164.
    ExpectUniform(image3, {126, 164, 164}, 0, kW);
  }

  // Nothing but inputs and outputs: no temporary file stays behind.
  EXPECT_EQ(folder.Listing().size(), 6u + 3u);
}

TEST_P(RepairArtworkGame, BuildsOnlyMissingOutputs) {
  const std::string game = GetParam();
  RepairFolder folder(game);
  // The placeholder outputs are not PNG. If the repair read or rewrote them, the text checks below
  // would fail.
  for (const char* name : {"image1.png", "image3.png"}) test::WriteFile(folder.File(name), "kept");
  Repair(game, folder);
  EXPECT_EQ(ReadText(folder.File("image1.png")), "kept");
  EXPECT_EQ(ReadText(folder.File("image3.png")), "kept");
  // Only image2 was missing, so only image2 is built.
  EXPECT_EQ(LoadPng(folder.File("image2.png")).Width(), kW);

  std::filesystem::remove(folder.File("image3.png"));
  // The second run rebuilds just image3, so each output is checked on its own.
  Repair(game, folder);
  EXPECT_EQ(ReadText(folder.File("image1.png")), "kept");
  EXPECT_EQ(LoadPng(folder.File("image3.png")).Height(), kH);
}

TEST_P(RepairArtworkGame, ChecksInputsEvenWhenAllOutputsExist) {
  const std::string game = GetParam();
  RepairFolder folder(game);
  // All three outputs exist, yet the inputs must still be hash-checked.
  for (const char* name : kOutputs) test::WriteFile(folder.File(name), "kept");
  EXPECT_NO_THROW(Repair(game, folder));

  // Written without forging, so Overlay's CRC-32 no longer matches.
  test::WriteFile(folder.File("Overlay.png"), PngBytes(Uniform(COLOR_RGBALPHA, kW, kH, {1, 1, 1}, 1)));
  const TRepairedPictures skipped = RepairArtwork(game, folder.Input(), {});
  const std::string expected = "artwork repair for " + game + " not applied: " +
                               OneLineMessage(std::string("File hash mismatch.") + kMessageBreak +
                                              folder.File("Overlay.png") + kMessageBreak +
                                              "artwork repair input, expected " +
                                              Upper(kHashes.at(game).at("Overlay.png")) + ", found ");
  // A starts-with match, because the message ends with the found hash, which the test does not
  // predict. The expected hash appears in capitals.
  EXPECT_EQ(skipped.Skipped.rfind(expected, 0), 0u) << skipped.Skipped;
  for (const char* name : kOutputs) EXPECT_EQ(ReadText(folder.File(name)), "kept");

  // With a mismatch handler the repair is told instead, and goes on.
  std::vector<std::string> told;
  // The fourth argument is empty and the fifth is a mismatch handler. The mismatch goes to the
  // handler once, and no exception stops the call.
  EXPECT_NO_THROW(RepairArtwork(game, folder.Input(), {}, "", [&](const std::string& m) { told.push_back(m); }));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].rfind(std::string("File hash mismatch.") + kMessageBreak + folder.File("Overlay.png"), 0), 0u);
}

// A repair applies only to the artwork it was written for: a changed or
// missing input leaves the artwork as it is and says why, never stopping.
TEST_P(RepairArtworkGame, ChangedOrMissingInputSkipsTheRepairAndSaysWhy) {
  const std::string game = GetParam();
  const std::string head = "artwork repair for " + game + " not applied: ";
  // Each input is broken two ways in fresh folders. One extra byte breaks its forged CRC-32, and
  // deletion makes it missing. Either way, no output may be written.
  for (const auto& [input, hash] : kHashes.at(game)) {
    {
      RepairFolder folder(game);
      test::WriteFile(folder.File(input), ReadText(folder.File(input)) + "x");
      TRepairedPictures result;
      ASSERT_NO_THROW(result = Repair(game, folder)) << input;
      EXPECT_EQ(result.Skipped.rfind(head + OneLineMessage(std::string("File hash mismatch.") + kMessageBreak + folder.File(input)), 0), 0u) << result.Skipped;
      for (const char* name : kOutputs) EXPECT_FALSE(folder.Has(name)) << input;
    }
    {
      RepairFolder folder(game);
      std::filesystem::remove(folder.File(input));
      TRepairedPictures result;
      ASSERT_NO_THROW(result = Repair(game, folder)) << input;
      // A missing input is reported exactly, with its name and the full path where it was looked
      // for.
      EXPECT_EQ(result.Skipped, head + input + " is not in the artwork (" + folder.File(input) + ")");
      for (const char* name : kOutputs) EXPECT_FALSE(folder.Has(name)) << input;
    }
  }
  // No artwork folder at all.
  TempDir empty;
  // With no game folder, the message starts with Background2.png as the input that is not in the
  // artwork.
  EXPECT_EQ(RepairArtwork(game, empty.folder(), {}).Skipped.rfind(head + "Background2.png is not in the artwork", 0),
            0u);
  // A complete set is repaired and says nothing.
  RepairFolder complete(game);
  // An empty Skipped string means the repair ran.
  EXPECT_EQ(Repair(game, complete).Skipped, "");
  for (const char* name : kOutputs) EXPECT_TRUE(complete.Has(name)) << name;
}

// The inputs are checked in a fixed order: the first broken one is named.
TEST_P(RepairArtworkGame, ReportsTheFirstBrokenInputInCheckingOrder) {
  const std::string game = GetParam();
  // Each pair removes a later input and changes an earlier one, and the earlier mismatch must be
  // reported. So inputs are checked one at a time, with Subtract and the SVG before Overlay and
  // Overlay before Frame2, not by first testing that all files exist.
  const std::pair<const char*, const char*> broken[] = {
      {"Overlay.png", "Subtract.png"}, {"Overlay.png", "svg"}, {"Frame2.png", "Overlay.png"}};
  for (const auto& [later, earlier] : broken) {
    RepairFolder folder(game);
    // "svg" stands for the game's own SVG file name.
    const std::string first = std::string(earlier) == "svg" ? game + ".svg" : earlier;
    std::filesystem::remove(folder.File(later));
    test::WriteFile(folder.File(first), "changed");
    EXPECT_EQ(Repair(game, folder).Skipped.rfind(
                  "artwork repair for " + game + " not applied: " +
                      OneLineMessage(std::string("File hash mismatch.") + kMessageBreak + folder.File(first)), 0),
              0u);
  }
}

TEST_P(RepairArtworkGame, LayerTooSmallOrWithoutAlphaNamesTheFile) {
  const std::string game = GetParam();
  {
    RepairFolder folder(game);
    // Forged, so the hash check passes and the size check fails, since the image is one column too
    // narrow.
    folder.Write("Overlay.png", PngBytes(Uniform(COLOR_RGBALPHA, kW - 1, kH, {1, 1, 1}, 1)));
    // The message must carry the layer's path after a message break.
    ExpectThrowsWith([&] { Repair(game, folder); }, kMessageBreak + folder.File("Overlay.png"));
    for (const char* name : kOutputs) EXPECT_FALSE(folder.Has(name));
  }
  {
    RepairFolder folder(game);
    // An RGB Frame2 passes the hash check but lacks the alpha channel that image1's blend needs.
    folder.Write("Frame2.png", PngBytes(Uniform(COLOR_RGB, kW, kH, {1, 1, 1})));
    ExpectThrowsWith([&] { Repair(game, folder); },
                     "no alpha channel." + std::string(kMessageBreak) + folder.File("Frame2.png"));
    // image1, the output built from Frame2, must not be left behind.
    EXPECT_FALSE(folder.Has("image1.png"));
  }
}

INSTANTIATE_TEST_SUITE_P(Games, RepairArtworkGame, ::testing::Values("gnw_cgrab", "gnw_ssparky"));

TEST(RepairArtwork, OtherDriverNamesTouchNothing) {
  // Near misses of the two driver names must all be ignored: longer, suffixed, upper-case, with a
  // trailing space, another game and empty. So only the exact name matches.
  for (const std::string driver : {"gnw_cgrab2", "gnw_cgrab_x", "GNW_CGRAB", "gnw_ssparky ", "gnw_dkjr", ""}) {
    // A folder of that name holding a complete, valid set of inputs.
    RepairFolder folder("gnw_cgrab", driver.empty() ? "empty" : driver);
    const auto before = folder.Listing();
    EXPECT_NO_THROW(Repair(driver, folder)) << driver;
    // Equal sorted listings show that no output or temporary file appeared.
    EXPECT_EQ(folder.Listing(), before) << driver;
  }
  TempDir empty;
  // An unrelated driver with no artwork at all must not throw either.
  EXPECT_NO_THROW(RepairArtwork("gnw_dkjr", empty.folder(), {}));
}

// The cgrab frame is stretched over the whole widened picture, not laid at its
// own size: its opaque left half covers exactly the left half of image3.
TEST(RepairArtwork, CgrabFrameIsStretchedOverTheWidenedPicture) {
  RepairFolder folder("gnw_cgrab");
  // A 20 × 10 frame with its left ten columns opaque red and the rest transparent.
  TPngImage frame = Uniform(COLOR_RGBALPHA, 20, 10, {0, 0, 0}, 0);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      frame.Scanline(y)[3 * x + 2] = 255;  // red
      frame.AlphaScanline(y)[x] = 255;
    }
  folder.Write("FrameNS.png", PngBytes(frame));
  Repair("gnw_cgrab", folder);

  const TPngImage image3 = LoadPng(folder.File("image3.png"));
  ASSERT_EQ(image3.Width(), kW + 72);
  // Stretched to 80 columns, the opaque half covers columns 0 to 39. Columns 40 to 43 show the
  // repaired picture unflattened, and from column 44 the black border.
  const int half = (kW + 72) / 2;
  ExpectUniform(image3, {0, 0, 255}, 0, half);
  ExpectUniform(image3, {150, 70, 153}, half, 36 + kW);  // the picture itself
  ExpectUniform(image3, {0, 0, 0}, 36 + kW, kW + 72);    // black border, transparent frame
}

TEST(RepairArtwork, FrameScalingLogsThroughOnLog) {
  RepairFolder folder("gnw_cgrab");
  std::vector<std::string> lines;
  // The second argument is the log callback. The cgrab recipe scales its frame and is expected to
  // log at least one line.
  RepairArtwork("gnw_cgrab", folder.Input(), [&](const void*, const std::string& Text) { lines.push_back(Text); });
  EXPECT_FALSE(lines.empty());
  RepairFolder other("gnw_ssparky");
  lines.clear();
  // The ssparky recipe uses its frame at its own size and must log nothing.
  RepairArtwork("gnw_ssparky", other.Input(), [&](const void*, const std::string& Text) { lines.push_back(Text); });
  EXPECT_TRUE(lines.empty()) << "no wand is used for this game";
}

// ---------------------------------------------------------------------------
// Artwork read from a zip archive standing in for the artwork folder

// Every file below Folder with its bytes.
std::map<std::string, std::vector<uint8_t>> Snapshot(const std::filesystem::path& Folder) {
  // Keys are paths relative to Folder with forward slashes, so snapshots taken before and after
  // compare equal when no file changed.
  std::map<std::string, std::vector<uint8_t>> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(Folder))
    if (e.is_regular_file())
      files[std::filesystem::relative(e.path(), Folder).generic_string()] = test::ReadFile(e.path().string());
  return files;
}

std::string FolderOf(const RepairFolder& Folder) {
  // The game folder, found as the parent of any file in it.
  return std::filesystem::path(Folder.File("x")).parent_path().string();
}

TEST_P(RepairArtworkGame, ArchivedArtworkIsRepairedIntoTheDerivedFolderNotTheArchive) {
  const std::string game = GetParam();
  RepairFolder reference(game);
  TempDir input, derived;
  // The reference folder is zipped into the input folder as <game>.zip before it is repaired, so
  // the archive holds inputs only.
  test::ZipFolder(FolderOf(reference), input.file(game + ".zip"));
  const auto inputBefore = Snapshot(input.path());
  // Repairing the plain folder gives the pictures that the archive repair must reproduce byte for
  // byte.
  Repair(game, reference);  // the same inputs repaired in a plain folder

  // The fourth argument is the folder to write into when the artwork is an archive. It is given
  // without a trailing slash and reported with one.
  const TRepairedPictures result = RepairArtwork(game, input.folder(), {}, derived.folder() + "sub");
  EXPECT_EQ(result.Archive, input.file(game + ".zip"));
  EXPECT_EQ(result.Folder, derived.folder() + "sub/");
  for (const char* name : kOutputs) {
    EXPECT_EQ(test::ReadFile(derived.file(std::string("sub/") + name)), test::ReadFile(reference.File(name))) << name;
  }
  // The whole input tree, archive included, must be byte-identical afterwards.
  EXPECT_EQ(Snapshot(input.path()), inputBefore) << "the input folder changed";

  // Existing outputs in the derived folder are kept; the inputs are still checked.
  test::WriteFile(derived.file("sub/image2.png"), "kept");
  // image2 becomes a placeholder and image3 is removed. The next run must keep the placeholder and
  // rebuild only image3.
  std::filesystem::remove(derived.file("sub/image3.png"));
  RepairArtwork(game, input.folder(), {}, derived.folder() + "sub");
  EXPECT_EQ(ReadText(derived.file("sub/image2.png")), "kept");
  EXPECT_TRUE(std::filesystem::exists(derived.file("sub/image3.png")));

  // A plain folder needs no derived folder and reports none.
  const TRepairedPictures plain = RepairArtwork(game, reference.Input(), {}, derived.folder() + "unused");
  EXPECT_TRUE(plain.Archive.empty());
  EXPECT_FALSE(std::filesystem::exists(derived.file("unused")));
}

TEST_P(RepairArtworkGame, ArchivedInputsAreCheckedByArchiveAndMember) {
  const std::string game = GetParam();
  RepairFolder folder(game);
  TempDir input, derived;
  const std::string archive = input.file(game + ".zip");
  const std::string head = "artwork repair for " + game + " not applied: ";
  // One extra byte breaks Overlay's CRC-32 before zipping, so the archive holds a changed member.
  test::WriteFile(folder.File("Overlay.png"), ReadText(folder.File("Overlay.png")) + "x");
  test::ZipFolder(FolderOf(folder), archive);
  // Inside an archive, the location is the archive path followed by ", member" and the member
  // name.
  EXPECT_EQ(RepairArtwork(game, input.folder(), {}, derived.folder())
                .Skipped.rfind(head + OneLineMessage(std::string("File hash mismatch.") + kMessageBreak + archive + ", member Overlay.png"), 0),
            0u);

  std::filesystem::remove(folder.File("Overlay.png"));
  test::ZipFolder(FolderOf(folder), archive);
  const TRepairedPictures missing = RepairArtwork(game, input.folder(), {}, derived.folder());
  EXPECT_EQ(missing.Skipped, head + "Overlay.png is not in the artwork (" + archive + ", member Overlay.png)");
  // A skipped repair writes nothing into the derived folder.
  EXPECT_EQ(Snapshot(derived.path()).size(), 0u);

  // Without a folder to write to, an archive of the right inputs is refused rather than written into.
  RepairFolder complete(game);
  test::ZipFolder(FolderOf(complete), archive);
  // The derived folder argument is left out, so there is nowhere to write, and the call must throw
  // naming the archive.
  ExpectThrowsWith([&] { RepairArtwork(game, input.folder(), {}); }, archive);
  EXPECT_EQ(Snapshot(derived.path()).size(), 0u);
}

// Forges four bytes between Prefix and Suffix so that the CRC-32 of the whole
// becomes Target: the register needed before Suffix is found by running the
// CRC backwards over Suffix, then the four bytes as ForgeCrc finds them.
std::string ForgeCrcBetween(const std::string& Prefix, const std::string& Suffix, uint32_t Target) {
  // The same reflected CRC-32 table as in ForgeCrc.
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  // Undoes one forward step that fed Byte. The table entry is found from the register's top byte.
  // The restored low byte is the index XORed with Byte, because the forward step indexed the table
  // with the old low byte XORed with Byte.
  auto back = [&](uint32_t Reg, uint8_t Byte) {
    int index = 0;
    while ((table[index] >> 24) != (Reg >> 24)) ++index;
    return ((Reg ^ table[index]) << 8) | (static_cast<uint32_t>(index) ^ Byte);
  };
  // Starts from the register the target needs after all the bytes.
  uint32_t reg = ~Target;
  // Runs back over Suffix from its last byte, which gives the register needed just before Suffix.
  for (size_t i = Suffix.size(); i-- > 0;) reg = back(reg, static_cast<uint8_t>(Suffix[i]));
  // Four zero steps back, as in ForgeCrc. XORing the result with the register after Prefix gives
  // the middle word.
  for (int step = 0; step < 4; ++step) reg = back(reg, 0);
  const uint32_t word = reg ^ ~Crc32(Prefix);
  std::string middle;
  // Low byte first, as the reflected register consumes it.
  for (int i = 0; i < 4; ++i) middle.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
  return middle;
}

// A small segment SVG whose CRC-32 is Hash: four forged bytes inside a
// comment, retried with a counter until they are printable and no "-".
std::string ForgedSvg(const std::string& HashText) {
  const uint32_t target = static_cast<uint32_t>(std::stoul(HashText, nullptr, 16));
  // Two filled rectangle paths, each with a title, in an 8 × 6 view box like the test layers. The
  // text opens by closing the comment that holds the forged bytes.
  const std::string suffix =
      " -->\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"6\" viewBox=\"0 0 8 6\">\n"
      "<path style=\"fill:#ffffff\" d=\"M 1,1 H 4 V 4 H 1 Z\"><title>0.0.0</title></path>\n"
      "<path style=\"fill:#ffffff\" d=\"M 5,2 H 7 V 5 H 5 Z\"><title>0.1.0</title></path>\n</svg>\n";
  // Each counter value changes the prefix and therefore the four forged bytes. The loop has no
  // bound and ends at the first acceptable result.
  for (int counter = 0;; ++counter) {
    const std::string prefix = "<!-- " + std::to_string(counter) + " ";
    const std::string middle = ForgeCrcBetween(prefix, suffix, target);
    // Printable ASCII keeps the file valid text. Excluding "-" keeps "--", which XML does not
    // allow inside a comment, out of the forged bytes.
    if (std::all_of(middle.begin(), middle.end(), [](char c) { return c >= 0x20 && c <= 0x7E && c != '-'; })) {
      const std::string svg = prefix + middle + suffix;
      // Checks that the whole file, prefix and suffix included, hits the target.
      EXPECT_EQ(Crc32(svg), target);
      return svg;
    }
  }
}

// A whole conversion of a repaired game from an archive gives the same game
// file and thumbnail as from its folder; its repaired pictures are read from
// the cache folder, where they were written, and the input stays untouched.
TEST(RepairArtwork, ConversionFromAnArchiveUsesThePicturesRepairedIntoTheCache) {
  const std::string game = "gnw_cgrab";
  // A one-game catalogue. Two of its file names, GNW_CGRAB.svg and Image2.png, differ in letter
  // case from the files written, and the conversions are still expected to succeed.
  const std::string catalogueText =
      "[gnw_cgrab]\n000=Crab Grab\n005=2\n006=1\n007=0\n"
      "100=gnw_cgrab\\image1.png\n102=gnw_cgrab\\GNW_CGRAB.svg\n103=D61478AA\n104=8\n105=6\n"
      "106=0\n107=0\n108=8\n109=6\n110=0\n111=0\n112=8\n113=6\n114=0\n115=0\n116=8\n117=6\n"
      "146=gnw_cgrab\\Image2.png\n";
  TempDir root;
  test::WriteFile(root.file("games.ini"), catalogueText);

  RepairFolder folder(game);
  // Replaces the bare SVG with one that both matches the repair's hash and has shapes for the
  // conversion to read.
  folder.Write(game + ".svg", ForgedSvg(kHashes.at(game).at(game + ".svg")));
  const std::string folderInput = root.folder() + "folder-input/";
  const std::string zipInput = root.folder() + "zip-input/";
  // The same inputs become an archive in zip-input and a plain copy in folder-input, so both
  // conversions start from identical artwork.
  test::ZipFolder(FolderOf(folder), zipInput + "gnw_cgrab.zip");
  std::filesystem::create_directories(folderInput);
  std::filesystem::copy(FolderOf(folder), folderInput + "gnw_cgrab", std::filesystem::copy_options::recursive);
  const auto zipBefore = Snapshot(zipInput);

  // Runs one full conversion from Input into Output. UseCache is false, yet PathCache is still
  // set, because an archive repair writes its pictures there.
  auto convert = [&](const std::string& Input, const std::string& Output) {
    TPreviewCanvas canvas;
    TConversionRequest env;
    LoadGame(root.file("games.ini"), game, env.Game);
    env.Options.PathInput = Input;
    env.Options.PathOutput = Output;
    env.Options.PathCache = Output + "cache/";
    env.Options.UseCache = false;
    TLineCollector log;
    ConvertGame(env, canvas, log);
  };
  const std::string folderOutput = root.folder() + "folder-output/";
  const std::string zipOutput = root.folder() + "zip-output/";
  ASSERT_NO_THROW(convert(folderInput, folderOutput));
  ASSERT_NO_THROW(convert(zipInput, zipOutput));

  // Folder input: repaired beside its inputs, as always. Archive input: into the cache folder.
  for (const char* name : kOutputs) {
    EXPECT_TRUE(std::filesystem::exists(folderInput + "gnw_cgrab/" + name)) << name;
    // The cache copies from the archive run must equal the pictures the folder run wrote beside
    // its inputs.
    EXPECT_EQ(test::ReadFile(zipOutput + "cache/gnw_cgrab/" + name), test::ReadFile(folderInput + "gnw_cgrab/" + name))
        << name;
  }
  EXPECT_EQ(Snapshot(zipInput), zipBefore) << "the archive's folder changed";
  const auto bin = test::ReadFile(zipOutput + "gnw_cgrab.bin");
  // The size check only shows that a real file was written. The two conversions must then match
  // byte for byte, thumbnail included.
  EXPECT_GT(bin.size(), 80u);
  EXPECT_TRUE(bin == test::ReadFile(folderOutput + "gnw_cgrab.bin"));
  EXPECT_TRUE(test::ReadFile(zipOutput + "gnw_cgrab.jpg") == test::ReadFile(folderOutput + "gnw_cgrab.jpg"));
}


// Artwork of another collection, without the layers a repair was written
// for, converts from the pictures its catalogue names; the log says the repair
// was left out. The same holds when the game's artwork comes as an archive.
TEST(RepairArtwork, ConversionWithoutTheRepairsInputsGoesOnWithANote) {
  // Each game's artwork here has only a Background.png and an SVG, none of the repair's six
  // inputs.
  for (const std::string game : {"gnw_cgrab", "gnw_ssparky"}) {
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"6\" viewBox=\"0 0 8 6\">\n"
        "<path style=\"fill:#ffffff\" d=\"M 1,1 H 4 V 4 H 1 Z\"><title>0.0.0</title></path>\n</svg>\n";
    char crc[9];
    // The catalogue carries this SVG's actual CRC-32 as eight upper-case hex digits, computed
    // rather than forged.
    std::snprintf(crc, sizeof crc, "%08X", static_cast<unsigned>(Crc32(svg)));
    TempDir root;
    test::WriteFile(root.file("games.ini"), "[" + game + "]\n000=Game\n005=0\n006=1\n007=0\n100=" + game +
                                                "\\Background.png\n102=" + game + "\\" + game + ".svg\n103=" +
                                                crc + "\n104=8\n105=6\n106=0\n107=0\n108=8\n109=6\n110=0\n111=0\n112=8\n"
                                                "113=6\n114=0\n115=0\n116=8\n117=6\n");
    TempDir artwork;
    test::WriteFile(artwork.file(game + "/Background.png"), PngBytes(Uniform(COLOR_RGB, 8, 6, {90, 120, 60})));
    test::WriteFile(artwork.file(game + "/" + game + ".svg"), svg);
    const std::string zipInput = root.folder() + "zip-input/";
    std::filesystem::create_directories(zipInput);
    // The same two files are zipped as <game>.zip for the archive run.
    test::ZipFolder(artwork.folder() + game, zipInput + game + ".zip");

    // One folder run and one archive run, sharing the out and cache folders.
    for (const std::string& input : {artwork.folder(), zipInput}) {
      TPreviewCanvas canvas;
      TConversionRequest env;
      LoadGame(root.file("games.ini"), game, env.Game);
      env.Options.PathInput = input;
      env.Options.PathOutput = root.folder() + "out/";
      env.Options.PathCache = root.folder() + "cache/";
      env.Options.UseCache = false;
      TLineCollector log;
      ASSERT_NO_THROW(ConvertGame(env, canvas, log)) << game << " from " << input;
      EXPECT_GT(test::ReadFile(root.folder() + "out/" + game + ".bin").size(), 80u);
      // The note is matched only up to "(", because the location that follows differs between
      // folder and archive input.
      const std::string note = "Note: artwork repair for " + game + " not applied: Background2.png is not in the artwork (";
      // Exactly one such line per conversion.
      EXPECT_EQ(std::count_if(log.Lines.begin(), log.Lines.end(),
                              [&](const std::string& Line) { return Line.rfind(note, 0) == 0; }),
                1)
          << game << " from " << input;
      // A skipped repair writes no picture beside the artwork or into the cache.
      for (const char* name : kOutputs) {
        EXPECT_FALSE(std::filesystem::exists(artwork.file(game + "/" + name))) << name;
        EXPECT_FALSE(std::filesystem::exists(root.file("cache/" + game + "/" + name))) << name;
      }
    }
  }
}

}  // namespace
}  // namespace brisolt
