// The measured composition against the library's own extent of a picture:
// every pixel the same, under and beside the picture.
#include "imaging/ClearComposition.h"

#include <gtest/gtest.h>

#include <random>

#include "ImagingTestSupport.h"

namespace brisolt {
namespace {

class ClearCompositionTest : public test::ImagingTest {};

// Random bytes with some alpha bytes forced to 0 and some to 255 give clear, opaque and partial
// pixels. The library extends the 71 × 53 picture to 80 × 57 on a transparent background, and
// every result pixel must match ours in the library's RGBO quantum values.
TEST_F(ClearCompositionTest, ComposesAsTheLibrarysExtent) {
  const TClearComposition* table = TClearComposition::Measured();
  ASSERT_NE(table, nullptr);
  const uint32_t w = 71, h = 53;
  std::mt19937 random(3);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (uint8_t& v : rgba) v = static_cast<uint8_t>(random());
  // Starting at 3 with a step of 28 (seven pixels) lands only on alpha bytes; the next loop does
  // the same from 7 with a step of 36 (nine pixels).
  for (size_t i = 3; i < rgba.size(); i += 28) rgba[i] = 0;
  for (size_t i = 7; i < rgba.size(); i += 36) rgba[i] = 255;

  TMagickWand wand;
  TPixelWand transparent;
  transparent.SetColor("transparent");
  wand.SetBackgroundColor(transparent);
  wand.ReadRgbaPixels(w, h, rgba.data());
  const uint32_t cw = w + 9, ch = h + 4;
  wand.ExtentImage(cw, ch, -5, -3);  // the picture at 5, 3 on a larger clear canvas
  std::vector<TQuantumPixel> library(static_cast<size_t>(cw) * ch);
  wand.ExportImagePixels(0, 0, cw, ch, "RGBO", StorageType::QuantumPixel, library.data());
  int differences = 0;
  for (uint32_t y = 0; y < ch; ++y)
    for (uint32_t x = 0; x < cw; ++x) {
      // Pixels under the picture come from Compose of the source pixel, found by shifting back by
      // (5, 3); every pixel beside it must equal the table's Canvas value.
      const bool under = x >= 5 && x < 5 + w && y >= 3 && y < 3 + h;
      const TQuantumPixel ours =
          under ? table->Compose(&rgba[((static_cast<size_t>(y) - 3) * w + (x - 5)) * 4]) : table->Canvas();
      const TQuantumPixel& theirs = library[static_cast<size_t>(y) * cw + x];
      if (ours.Red != theirs.Red || ours.Green != theirs.Green || ours.Blue != theirs.Blue ||
          ours.Opacity != theirs.Opacity)
        ++differences;
    }
  EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace brisolt
