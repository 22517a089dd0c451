// The stored form of a cache picture: every picture comes back byte for
// byte, only its inked box takes room, and anything else (damaged, cut short,
// of another layout such as the PNG form of earlier builds) is refused.
#include "imagecache/CachePicture.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/Error.h"
#include "common/PngImage.h"

namespace brisolt {
namespace {

// Random bytes in a box at (X, Y) of W × H, each pixel not all zero; zero
// around it. Alpha is random too: a transparent pixel may carry colour.
std::vector<uint8_t> Pattern(int Width, int Height, int X, int Y, int W, int H, bool Opaque = false) {
  std::vector<uint8_t> rgba(static_cast<size_t>(Width) * Height * 4, 0);
  std::mt19937 random(11);
  for (int y = Y; y < Y + H; ++y)
    for (int x = X; x < X + W; ++x) {
      uint8_t* p = rgba.data() + (static_cast<size_t>(y) * Width + x) * 4;
      for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(random());
      p[0] |= 1;
      if (Opaque) p[3] = 255;
    }
  return rgba;
}

struct TPictureCase {
  const char* What;
  int Width, Height, X, Y, W, H;
  bool Opaque;
};

TEST(CachePicture, EveryPictureComesBackByteForByte) {
  const TPictureCase cases[] = {
      {"nothing inked", 640, 480, 0, 0, 0, 0, false},
      {"one pixel picture", 1, 1, 0, 0, 1, 1, false},
      {"box in the top left corner", 640, 480, 0, 0, 20, 20, false},
      {"box in the bottom right corner", 640, 480, 600, 470, 40, 10, false},
      {"the last pixel", 640, 480, 639, 479, 1, 1, false},
      {"full rows in the middle", 320, 240, 0, 100, 320, 7, false},
      {"full frame, opaque", 640, 480, 0, 0, 640, 480, true},
      {"full frame, any alpha", 37, 5, 0, 0, 37, 5, false},
  };
  const auto roundTrip = [](const std::vector<uint8_t>& Rgba, int Width, int Height) {
    const std::vector<uint8_t> stored = EncodeCachePicture(Rgba.data(), Width, Height);
    int width = 0, height = 0;
    std::vector<uint8_t> back;
    ASSERT_TRUE(DecodeCachePicture(stored.data(), stored.size(), width, height, back));
    EXPECT_EQ(width, Width);
    EXPECT_EQ(height, Height);
    EXPECT_TRUE(back == Rgba) << "pixels differ";
  };
  for (const TPictureCase& c : cases) {
    SCOPED_TRACE(c.What);
    roundTrip(Pattern(c.Width, c.Height, c.X, c.Y, c.W, c.H, c.Opaque), c.Width, c.Height);
  }
  // Ink that widens the box row after row: single pixels down a diagonal,
  // then one far to the left and one far to the right below them.
  std::vector<uint8_t> scattered(200 * 100 * 4, 0);
  for (int i = 0; i < 50; ++i) scattered[((10 + i) * 200 + 100 + i) * 4 + 3] = 1;  // transparent black, alpha 1
  scattered[(70 * 200 + 3) * 4] = 9;                                               // red only, alpha 0
  scattered[(80 * 200 + 199) * 4 + 2] = 200;
  SCOPED_TRACE("scattered ink");
  roundTrip(scattered, 200, 100);
}

TEST(CachePicture, OnlyTheInkedBoxTakesRoom) {
  // Incompressible pixels in a 20 × 20 box: the rest of the 640 × 480 frame
  // (1.2 MB of zeros) must cost next to nothing.
  const std::vector<uint8_t> box = Pattern(640, 480, 300, 200, 20, 20);
  EXPECT_LT(EncodeCachePicture(box.data(), 640, 480).size(), 20u * 20 * 4 + 200);
  const std::vector<uint8_t> blank(640 * 480 * 4, 0);
  EXPECT_LT(EncodeCachePicture(blank.data(), 640, 480).size(), 100u);
}

TEST(CachePicture, RefusesWhatItDidNotStore) {
  const std::vector<uint8_t> rgba = Pattern(64, 48, 5, 6, 30, 20);
  const std::vector<uint8_t> stored = EncodeCachePicture(rgba.data(), 64, 48);
  const auto field = [](std::vector<uint8_t>& b, int Index, uint32_t Value) {
    for (int i = 0; i < 4; ++i) b[8 + 4 * Index + i] = static_cast<uint8_t>(Value >> (8 * i));
  };
  const std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> damages = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"header only", [](std::vector<uint8_t>& b) { b.resize(32); }},
      {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 5); }},
      {"last byte lost", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"bytes appended",
       [](std::vector<uint8_t>& b) {
         b.insert(b.end(), {0x10, 0x20, 0x30});
       }},
      {"another magic", [](std::vector<uint8_t>& b) { b[7] ^= 0x01; }},
      {"box beyond the picture", [&](std::vector<uint8_t>& b) { field(b, 2, 40); }},
      {"box larger than stored", [&](std::vector<uint8_t>& b) { field(b, 5, 21); }},
      {"box smaller than stored", [&](std::vector<uint8_t>& b) { field(b, 4, 29); }},
      {"picture too wide", [&](std::vector<uint8_t>& b) { field(b, 0, TPngImage::kMaxSide + 1); }},
      {"picture too large",
       [&](std::vector<uint8_t>& b) {
         field(b, 0, TPngImage::kMaxSide);
         field(b, 1, TPngImage::kMaxSide);
       }},
      {"no pixels", [&](std::vector<uint8_t>& b) { field(b, 1, 0); }},
      // The PNG form of earlier builds, the same pixels.
      {"earlier PNG form", [&](std::vector<uint8_t>& b) { b = EncodeRgbaPng(rgba.data(), 64, 48); }},
  };
  for (const auto& [what, damage] : damages) {
    SCOPED_TRACE(what);
    std::vector<uint8_t> bytes = stored;
    damage(bytes);
    int width = -1, height = -1;
    std::vector<uint8_t> back{1, 2, 3};
    EXPECT_FALSE(DecodeCachePicture(bytes.data(), bytes.size(), width, height, back));
    EXPECT_EQ(width, -1);
    EXPECT_EQ(back, (std::vector<uint8_t>{1, 2, 3}));
  }
}

TEST(CachePicture, RefusesToStoreAnEmptyOrOversizedPicture) {
  const uint8_t pixel[4] = {1, 2, 3, 4};
  EXPECT_THROW(EncodeCachePicture(pixel, 0, 1), Exception);
  EXPECT_THROW(EncodeCachePicture(pixel, 1, 0), Exception);
  EXPECT_THROW(EncodeCachePicture(pixel, TPngImage::kMaxSide + 1, 1), Exception);
}

}  // namespace
}  // namespace brisolt
