// Picture sizes: the size an SVG document gives itself.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mame/PictureSize.h"

namespace brisolt {
namespace {

// Each case feeds raw SVG text to SvgSize: units turn into pixels at 96 per inch (72pt and 1in
// both give 96), fractions round (480.4 to 480, 300.6 to 301), and percentages fall back to the
// viewBox's width and height.
TEST(PictureSize, TheSizeAnSvgGivesItself) {
  struct TCase {
    const char* Svg;
    // nullopt where no size is expected: a root other than svg, a zero width, no size at all.
    std::optional<std::pair<int, int>> Size;
  } cases[] = {
      {"<svg width=\"1280\" height=\"855\"/>", std::pair{1280, 855}},
      {"<?xml version=\"1.0\"?>\n<!-- <svg width=\"1\" height=\"1\"> -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"\n"
       " width=\"640px\" height=\"480.4px\"><g/></svg>",
       std::pair{640, 480}},
      {"<svg width=\"72pt\" height=\"1in\"/>", std::pair{96, 96}},
      {"<svg width=\"100%\" height=\"100%\" viewBox=\"0,0 1214 776\"/>", std::pair{1214, 776}},
      {"<svg viewBox=\"-5 -5 300.6 200\"/>", std::pair{301, 200}},
      {"<svgx width=\"1\" height=\"1\"/>", std::nullopt},
      {"<!DOCTYPE svg [ <!ENTITY w \"1\"> ]>\n<svg height=\"20\" width=\"30\"/>", std::pair{30, 20}},
      {"<svg/>", std::nullopt},
      {"<html><svg width=\"1\" height=\"1\"/></html>", std::nullopt},
      {"<svg width=\"0\" height=\"10\"/>", std::nullopt},
      {"not svg", std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Svg);
    const std::string text = c.Svg;
    // SvgSize reads bytes, so the text is copied into a byte vector.
    EXPECT_EQ(SvgSize(std::vector<uint8_t>(text.begin(), text.end())), c.Size);
  }
}

}  // namespace
}  // namespace brisolt
