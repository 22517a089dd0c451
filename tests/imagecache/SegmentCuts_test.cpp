// A screen's cuts as the image cache stores them: what goes in comes back,
// byte for byte, and other forms are refused (damage inside the block is the
// cache file trailer's to find).
#include "imagecache/SegmentCuts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brisolt {
namespace {

// Fills each colour byte with Seed + 3x + 7y and, where the colour type has alpha, each alpha byte
// with Seed·x + y, so every cut carries its own position-dependent bytes; with W or H of zero the
// loops write nothing and the picture stays empty.
std::unique_ptr<TPngImage> Picture(int ColorType, int W, int H, uint8_t Seed) {
  auto p = std::make_unique<TPngImage>(ColorType, 8, W, H);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W * p->ColorBytes(); ++x) p->Scanline(y)[x] = static_cast<uint8_t>(Seed + 3 * x + 7 * y);
    if (p->HasAlpha())
      for (int x = 0; x < W; ++x) p->AlphaScanline(y)[x] = static_cast<uint8_t>(Seed * x + y);
  }
  return p;
}

// Four cuts that differ in what the stored form must carry: an RGBA picture, an empty 0×0 picture
// with default bounds, a grey-alpha picture whose title holds a percent sign and whose two
// trailing numbers include a negative one, and an RGB picture with no alpha.
TSegmentCuts SomeCuts() {
  TSegmentCuts cuts;
  cuts["0.1.0"] = {{10, 12, 30, 20}, Picture(COLOR_RGBALPHA, 20, 8, 1), 0, 0};
  cuts["0.1.1"] = {{}, Picture(COLOR_RGBALPHA, 0, 0, 2), 0, 0};  // nothing drawn
  cuts["1.0.2.%d"] = {{300, 200, 301, 239}, Picture(COLOR_GRAYSCALEALPHA, 1, 39, 3), 8, -4};
  cuts["2.2.2"] = {{0, 0, 5, 5}, Picture(COLOR_RGB, 5, 5, 4), 16, 0};
  return cuts;
}

// Equal sizes plus every title of A found in B means both maps hold the same titles. The ASSERTs
// on colour type and size stop the pixel loop before it could read past a smaller picture, and
// comparing through Pixel's BGRA makes colour and alpha both count.
void ExpectSame(const TSegmentCuts& A, const TSegmentCuts& B) {
  ASSERT_EQ(A.size(), B.size());
  for (const auto& [title, a] : A) {
    SCOPED_TRACE(title);
    ASSERT_TRUE(B.count(title));
    const TSegmentCut& b = B.at(title);
    EXPECT_EQ(a.PlaceX, b.PlaceX);
    EXPECT_EQ(a.PlaceY, b.PlaceY);
    EXPECT_EQ(a.Bounds.Left, b.Bounds.Left);
    EXPECT_EQ(a.Bounds.Top, b.Bounds.Top);
    EXPECT_EQ(a.Bounds.Right, b.Bounds.Right);
    EXPECT_EQ(a.Bounds.Bottom, b.Bounds.Bottom);
    ASSERT_EQ(a.Picture->ColorType(), b.Picture->ColorType());
    ASSERT_EQ(a.Picture->Width(), b.Picture->Width());
    ASSERT_EQ(a.Picture->Height(), b.Picture->Height());
    for (int y = 0; y < a.Picture->Height(); ++y)
      for (int x = 0; x < a.Picture->Width(); ++x) {
        const TBgra p = a.Picture->Pixel(x, y), q = b.Picture->Pixel(x, y);
        EXPECT_TRUE(p.B == q.B && p.G == q.G && p.R == q.R && p.A == q.A) << x << "," << y;
      }
  }
}

TEST(SegmentCutsTest, WhatIsStoredComesBack) {
  const TSegmentCuts cuts = SomeCuts();
  const std::vector<uint8_t> stored = EncodeSegmentCuts(cuts);
  TSegmentCuts back;
  ASSERT_TRUE(DecodeSegmentCuts(stored.data(), stored.size(), back));
  ExpectSame(cuts, back);

  // back still holds the four decoded cuts here, so an empty result also shows that decoding
  // replaces the map's contents instead of adding to them.
  TSegmentCuts none;
  const std::vector<uint8_t> empty = EncodeSegmentCuts(none);
  ASSERT_TRUE(DecodeSegmentCuts(empty.data(), empty.size(), back));
  EXPECT_TRUE(back.empty());
}

TEST(SegmentCutsTest, AnythingElseIsRefused) {
  const std::vector<uint8_t> stored = EncodeSegmentCuts(SomeCuts());
  // Each case copies the good encoding and makes one edit, so a refusal can only come from that
  // edit.
  auto changed = [&](auto Change) {
    std::vector<uint8_t> bytes = stored;
    Change(bytes);
    return bytes;
  };
  const struct {
    const char* Name;
    std::vector<uint8_t> Bytes;
  } cases[] = {
      {"nothing", {}},
      {"cut short", changed([](auto& b) { b.resize(b.size() - 3); })},
      {"a byte added", changed([](auto& b) { b.push_back(0); })},
      {"another magic", changed([](auto& b) { b[7] = '2'; })},
      {"a raw length one too long", changed([](auto& b) { ++b[8]; })},
      {"a raw length of zero", changed([](auto& b) { b[8] = b[9] = b[10] = b[11] = 0; })},
  };
  // Every case decodes into a fresh map; only the false result is checked.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TSegmentCuts back;
    EXPECT_FALSE(DecodeSegmentCuts(c.Bytes.data(), c.Bytes.size(), back));
  }
}

}  // namespace
}  // namespace brisolt
