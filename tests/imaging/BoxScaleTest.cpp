// Our box scaling against the library's ScaleImage: every value of the whole
// result and of windows of it, bit for bit, on pictures with soft alpha.
#include "imaging/BoxScale.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

#include "ImagingTestSupport.h"

namespace brisolt {
namespace {

class BoxScaleTest : public test::ImagingTest {};

// Soft-edged shapes on a clear ground, and some noise: the kind of picture a
// layer of segments is, with every alpha value somewhere.
std::vector<uint8_t> SoftPicture(uint32_t W, uint32_t H, uint32_t Seed) {
  std::mt19937 random(Seed);
  std::vector<uint8_t> rgba(static_cast<size_t>(W) * H * 4, 0);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * W + x) * 4];
      const uint32_t roll = random() % 4;
      if (roll == 0) continue;  // clear
      p[0] = static_cast<uint8_t>(random());
      p[1] = static_cast<uint8_t>(random());
      p[2] = static_cast<uint8_t>(random());
      p[3] = roll == 1 ? 255 : static_cast<uint8_t>(random());
    }
  return rgba;
}

TQuantumWindow WindowOf(const std::vector<uint8_t>& Rgba, uint32_t W, uint32_t H) {
  TQuantumWindow window(0, 0, W, H);
  for (size_t i = 0; i < window.Pixels.size(); ++i) window.Pixels[i] = PixelFromRgba(&Rgba[i * 4]);
  return window;
}

struct TScaleCase {
  uint32_t FromW, FromH, ToW, ToH;
};

// The library's ScaleImage of Rgba, in its own values (RGBO) and in 8 bits.
struct TLibraryScaled {
  std::vector<float> Quantum;
  std::vector<uint8_t> Char;
};
TLibraryScaled LibraryScale(const std::vector<uint8_t>& Rgba, const TScaleCase& C) {
  TMagickWand wand;
  wand.ReadRgbaPixels(C.FromW, C.FromH, Rgba.data());
  wand.ScaleImage(C.ToW, C.ToH);
  TLibraryScaled out{std::vector<float>(static_cast<size_t>(C.ToW) * C.ToH * 4),
                     std::vector<uint8_t>(static_cast<size_t>(C.ToW) * C.ToH * 4)};
  wand.ExportImagePixels(0, 0, C.ToW, C.ToH, "RGBO", StorageType::QuantumPixel, out.Quantum.data());
  wand.ExportImagePixels(0, 0, C.ToW, C.ToH, "RGBA", StorageType::CharPixel, out.Char.data());
  return out;
}

// How many pixels of the result window (X, Y, W, H) our scaling gives
// otherwise than the library, computed from only the source pixels the
// window reads.
int WindowDifferences(const TBoxScaleAxis& Columns, const TBoxScaleAxis& Rows, const TQuantumWindow& Source,
                      const TLibraryScaled& Library, uint32_t ToW, uint32_t X, uint32_t Y, uint32_t W, uint32_t H) {
  uint32_t x0, x1, y0, y1;
  Columns.SourceSpan(X, X + W, x0, x1);
  Rows.SourceSpan(Y, Y + H, y0, y1);
  TQuantumWindow part(x0, y0, x1 - x0, y1 - y0);
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) part.At(x, y) = Source.At(x, y);
  const TQuantumWindow ours = BoxScaleWindow(Columns, Rows, part, X, Y, W, H);
  int differences = 0;
  for (uint32_t y = Y; y < Y + H; ++y)
    for (uint32_t x = X; x < X + W; ++x) {
      const size_t i = (static_cast<size_t>(y) * ToW + x) * 4;
      const TQuantumPixel& p = ours.At(x, y);
      uint8_t rgba8[4];
      PixelToRgba(p, rgba8);
      if (p.Red != Library.Quantum[i] || p.Green != Library.Quantum[i + 1] || p.Blue != Library.Quantum[i + 2] ||
          p.Opacity != Library.Quantum[i + 3] || std::memcmp(rgba8, &Library.Char[i], 4) != 0)
        ++differences;
    }
  return differences;
}

TEST_F(BoxScaleTest, WindowsEqualTheLibrarysWholePicture) {
  // The stage and screen steps of the demo games, odd ratios both ways, and
  // one axis left as it is.
  const TScaleCase cases[] = {{680, 510, 640, 480}, {576, 432, 640, 480}, {630, 472, 640, 479}, {640, 480, 320, 240},
                              {640, 479, 320, 240}, {427, 640, 240, 320}, {97, 61, 23, 17}, {31, 29, 94, 71},
                              {64, 50, 64, 37},     {50, 64, 37, 64}};
  uint32_t seed = 1;
  for (const TScaleCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.FromW) + "x" + std::to_string(c.FromH) + " to " + std::to_string(c.ToW) + "x" +
                 std::to_string(c.ToH));
    const std::vector<uint8_t> rgba = SoftPicture(c.FromW, c.FromH, seed++);
    const TLibraryScaled library = LibraryScale(rgba, c);
    const TBoxScaleAxis columns(c.FromW, c.ToW, false), rows(c.FromH, c.ToH, true);
    ASSERT_TRUE(columns.Complete());
    ASSERT_TRUE(rows.Complete());
    const TQuantumWindow source = WindowOf(rgba, c.FromW, c.FromH);
    // The whole result, then windows away from every edge and at the far corner.
    const uint32_t qw = c.ToW / 4, qh = c.ToH / 4;
    const struct {
      uint32_t X, Y, W, H;
    } windows[] = {{0, 0, c.ToW, c.ToH}, {qw, qh, qw + 1, qh + 3}, {c.ToW - qw, c.ToH - qh, qw, qh}};
    for (const auto& w : windows)
      EXPECT_EQ(WindowDifferences(columns, rows, source, library, c.ToW, w.X, w.Y, w.W, w.H), 0)
          << "window at " << w.X << "," << w.Y;
  }
}

// The same over thousands of sizes drawn from a fixed seed: up and down,
// odd sizes, one axis left as it is, sizes of one pixel; each whole result
// and one window of it, in the library's values and in 8 bits.
TEST_F(BoxScaleTest, RandomSizesBothWaysMatchTheLibrary) {
  std::mt19937 random(20261217);
  const auto side = [&](uint32_t Most) { return 1 + static_cast<uint32_t>(random() % Most); };
  int compared = 0, incomplete = 0;
  for (int i = 0; i < 3000; ++i) {
    const uint32_t most = i % 50 == 0 ? 700 : 64;  // now and then a stage-sized picture
    TScaleCase c{side(most), side(most), side(most), side(most)};
    if (i % 4 == 1) c.ToW = c.FromW;  // one axis unchanged
    if (i % 4 == 2) c.ToH = c.FromH;
    const std::string name = std::to_string(c.FromW) + "x" + std::to_string(c.FromH) + " to " +
                             std::to_string(c.ToW) + "x" + std::to_string(c.ToH);
    const TBoxScaleAxis columns(c.FromW, c.ToW, false), rows(c.FromH, c.ToH, true);
    if (!columns.Complete() || !rows.Complete()) {  // such scalings never take windows
      ++incomplete;
      continue;
    }
    const std::vector<uint8_t> rgba = SoftPicture(c.FromW, c.FromH, static_cast<uint32_t>(i));
    const TLibraryScaled library = LibraryScale(rgba, c);
    const TQuantumWindow source = WindowOf(rgba, c.FromW, c.FromH);
    // The whole result and a window drawn at random.
    const uint32_t wx = static_cast<uint32_t>(random() % c.ToW), wy = static_cast<uint32_t>(random() % c.ToH);
    const uint32_t ww = side(c.ToW - wx), wh = side(c.ToH - wy);
    for (const auto& w : {std::array<uint32_t, 4>{0, 0, c.ToW, c.ToH}, std::array<uint32_t, 4>{wx, wy, ww, wh}})
      ASSERT_EQ(WindowDifferences(columns, rows, source, library, c.ToW, w[0], w[1], w[2], w[3]), 0)
          << name << ", window at " << w[0] << "," << w[1] << " of " << w[2] << "x" << w[3];
    ++compared;
  }
  // Nearly every drawn scaling is one the windows serve.
  EXPECT_GT(compared, 2900) << incomplete << " scalings the library leaves incomplete";
}

TEST_F(BoxScaleTest, TheInstalledLibraryPassesTheCheckTheLayerChainReliesOn) { EXPECT_TRUE(BoxScaleMatchesLibrary()); }

TEST(BoxScaleAxisTest, EveryResultReadsItsOwnStretchOfTheSource) {
  // Down by 2: result k reads source 2k and 2k + 1, half each.
  const TBoxScaleAxis half(8, 4, false);
  for (uint32_t k = 0; k < 4; ++k) {
    uint32_t lo, hi;
    half.SourceSpan(k, k + 1, lo, hi);
    EXPECT_EQ(lo, 2 * k);
    EXPECT_EQ(hi, 2 * k + 2);
  }
  const TBoxScaleAxis same(5, 5, true);
  EXPECT_TRUE(same.Identity());
  uint32_t lo, hi;
  same.SourceSpan(1, 3, lo, hi);
  EXPECT_EQ(lo, 1u);
  EXPECT_EQ(hi, 3u);
}

// A row of opaque RGB takes the values each of its pixels takes alone, for
// every 8-bit value in every channel.
TEST(PixelsFromRgbTest, RowValuesAreThoseOfEachPixel) {
  std::vector<uint8_t> rgb;
  for (int c = 0; c < 256; ++c) {
    rgb.push_back(static_cast<uint8_t>(c));
    rgb.push_back(static_cast<uint8_t>(255 - c));
    rgb.push_back(static_cast<uint8_t>(c * 7));
  }
  std::vector<TQuantumPixel> row(256);
  PixelsFromRgb(rgb.data(), row.size(), row.data());
  for (size_t i = 0; i < row.size(); ++i) {
    const uint8_t rgba[4] = {rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2], 255};
    const TQuantumPixel alone = PixelFromRgba(rgba);
    EXPECT_EQ(row[i].Red, alone.Red) << i;
    EXPECT_EQ(row[i].Green, alone.Green) << i;
    EXPECT_EQ(row[i].Blue, alone.Blue) << i;
    EXPECT_EQ(row[i].Opacity, alone.Opacity) << i;
  }
}

}  // namespace
}  // namespace brisolt
