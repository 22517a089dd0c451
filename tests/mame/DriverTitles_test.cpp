// Driver titles: DAT files read as a stream, the built-in handheld table.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "mame/DriverTitles.h"

namespace brisolt {
namespace {

// A description that straddles the boundary of a read block anywhere in its
// tag or text is still read whole, and other machines around it too.
TEST(DriverTitles, DescriptionsAcrossReadBlocksAreReadWhole) {
  test::TempDir dir;
  const std::string file = dir.file("big.xml");
  for (size_t shift : {0u, 5u, 17u, 30u, 41u}) {
    SCOPED_TRACE(shift);
    std::string text = "<?xml version=\"1.0\"?>\n<mame>\n";
    int count = 0;
    const std::string target =
        "<machine name=\"Gnw_Ball\"><description>Game &amp; Watch: Ball</description></machine>\n";
    while (text.size() + 100 < 65536 - shift) {
      text += "<machine name=\"pad" + std::to_string(count++) + "\"><description>Pad</description></machine>\n";
    }
    text += std::string(65536 - shift - 30 - text.size(), ' ');
    text += target + "<machine name=\"after\"><description>After</description></machine>\n</mame>\n";
    test::WriteFile(file, text);
    const auto titles = ReadDatDescriptions(file);
    EXPECT_EQ(titles.size(), static_cast<size_t>(count) + 2);
    EXPECT_EQ(titles.at("gnw_ball"), "Game & Watch: Ball");
    EXPECT_EQ(titles.at("after"), "After");
    EXPECT_EQ(TDriverTitles(file).Title("GNW_BALL"), "Game & Watch: Ball");
  }
}

// The built-in table is MAME 0.251's: its Game & Watch drivers, titled
// without the series name, and it says so.
TEST(DriverTitles, TheHandheldTableThenTheDriverName) {
  const TDriverTitles titles;
  EXPECT_EQ(titles.Title("gnw_ball"), "Ball");
  EXPECT_EQ(titles.Title("gnw_octopus"), "Octopus");
  EXPECT_EQ(titles.Title("GNW_Fire"), "Fire (Wide Screen)");
  EXPECT_EQ(titles.Title("gnw_fires"), "Fire (Silver)");
  EXPECT_EQ(titles.Title("gnw_lboat"), "Life Boat");
  EXPECT_EQ(titles.Title("gnw_mariocmta"), "Mario's Cement Factory (Table Top, version CM-72A)");
  EXPECT_EQ(titles.Title("gnw_dkong3"), "Donkey Kong 3");  // a Micro Vs. System game
  EXPECT_EQ(titles.Title("gnw_unknown"), "gnw_unknown");
  EXPECT_EQ(HandheldTitlesSource(), "MAME 0.251");
  EXPECT_EQ(HandheldTitles().size(), 59u);
  for (const auto& [driver, title] : HandheldTitles()) {
    EXPECT_EQ(driver.rfind("gnw_", 0), 0u) << driver;
    EXPECT_FALSE(title.empty()) << driver;
  }
}

}  // namespace
}  // namespace brisolt
