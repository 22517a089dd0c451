/*
 * Tests the gradient removal step in two parts: how its parameter text is split into items, and
 * how RemoveGradient applies the items as groups of three through the wand's opaque paint. A log
 * recorder attached to the wand shows which library commands ran. The exported RGBA shows their
 * effect on a four-pixel picture, including what stays applied when a later group fails.
 */
#include <gtest/gtest.h>

#include "ImagingTestSupport.h"
#include "common/Error.h"
#include "imaging/GradientRemoval.h"

namespace brisolt {
namespace {

using test::ExportRgba;
using test::FillRgba;
using test::LogRecorder;
using Items = std::vector<std::string>;

// Items split on semicolons and on whitespace and are trimmed. Quotes keep inner spaces, a doubled
// quote gives one quote, and an unclosed quote runs to the end. A trailing semicolon yields an
// empty last item, but not when a space follows it.
TEST(SplitGradientParams, Cases) {
  const std::pair<const char*, Items> cases[] = {
      {"", {}},
      {"   ", {}},
      {"red;blue;10", {"red", "blue", "10"}},
      {"red; blue; 10", {"red", "blue", "10"}},
      {" \t\r\nred ;blue;\t10  ", {"red", "blue", "10"}},
      {"red;blue;10;", {"red", "blue", "10", ""}},
      {"red;blue;10; ", {"red", "blue", "10"}},
      {"a;;b", {"a", "", "b"}},
      {";", {"", ""}},
      {"rgb(1, 2, 3);x;1", {"rgb(1,", "2,", "3)", "x", "1"}},
      {"\"rgb(1, 2, 3)\";x;1", {"rgb(1, 2, 3)", "x", "1"}},
      {"\"say \"\"hi\"\"\";b", {"say \"hi\"", "b"}},
      {"\"open", {"open"}},
      {"red blue", {"red", "blue"}},
      {"\"ab\"cd;e", {"ab", "cd", "e"}},
  };
  for (const auto& [params, items] : cases) EXPECT_EQ(SplitGradientParams(params), items) << params;
}

class RemoveGradientTest : public test::ImagingTest {
 protected:
  // Four pixels: near-red, pure green, near-blue, white.
  void SetUp() override {
    test::ImagingTest::SetUp();
    FillRgba(Wand, 4, 1, {250, 5, 0, 255, 0, 255, 0, 255, 0, 0, 250, 255, 255, 255, 255, 255});
    Wand.OnLog = Log.Event();
  }
  // Keeps only lines starting with "Magick", the command lines, and drops the timing, summary and
  // separator lines.
  std::vector<std::string> Commands() const {
    std::vector<std::string> commands;
    for (const std::string& line : Log.Lines)
      if (line.rfind("Magick", 0) == 0) commands.push_back(line);
    return commands;
  }
  LogRecorder Log;
  TMagickWand Wand;
};

TEST_F(RemoveGradientTest, AppliesEachCompleteGroupInOrder) {
  // Red within the fuzz becomes black; then black becomes blue (the second
  // group works on the first one's result); the leftover two items are ignored.
  RemoveGradient(Wand, "red; black; 2570; black;#0000FF;0; white; black");
  EXPECT_EQ(Commands(), (std::vector<std::string>{"MagickOpaquePaintImage PW PW 2570.00 0",
                                                  "MagickOpaquePaintImage PW PW 0.00 0"}));
  EXPECT_EQ(ExportRgba(Wand),
            (std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 255, 0, 0, 250, 255, 255, 255, 255, 255}));
}

// Two items make no complete group, so no opaque paint is issued and the pixels stay as they were.
TEST_F(RemoveGradientTest, TwoItemsChangeNothing) {
  const std::vector<uint8_t> before = ExportRgba(Wand);
  Log.Lines.clear();
  RemoveGradient(Wand, "red;black");
  EXPECT_EQ(ExportRgba(Wand), before);
  for (const std::string& command : Commands()) EXPECT_NE(command.rfind("MagickOpaquePaintImage", 0), 0u) << command;
}

// "12.5" is not an integer, so the second group throws, but only after the first group has painted
// white black. Byte 12 is the red of the white pixel. An unknown colour fails in PixelSetColor,
// and an empty fuzz item also throws.
TEST_F(RemoveGradientTest, BadItemsStopWithTheirErrorAfterEarlierGroups) {
  try {
    RemoveGradient(Wand, "white;black;0;red;black;12.5");
    FAIL() << "expected an error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "'12.5' is not a valid integer value");
  }
  // The first group stayed applied.
  EXPECT_EQ(ExportRgba(Wand)[12], 0);
  try {
    RemoveGradient(Wand, "notacolour;black;0");
    FAIL() << "expected an error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "PixelSetColor failed");
  }
  EXPECT_THROW(RemoveGradient(Wand, "red;black;"), Exception);  // empty fuzz item
}

}  // namespace
}  // namespace brisolt
