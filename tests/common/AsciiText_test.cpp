// Names compared without regard to ASCII case, and relative names split
// without leaving their folder.
#include "common/AsciiText.h"

#include <gtest/gtest.h>

#include <set>

namespace brisolt {
namespace {

TEST(AsciiText, OnlyAsciiLettersFoldWhateverTheBytes) {
  EXPECT_EQ(LowerAscii("GNW_Ball.PNG"), "gnw_ball.png");
  // UTF-8 bytes of "Ä" and a Latin-1 byte stay as they are.
  EXPECT_EQ(LowerAscii("\xC3\x84Z\xC4"), "\xC3\x84z\xC4");
  EXPECT_TRUE(SameTextIgnoringCase("Demo_Juggler", "demo_JUGGLER"));
  EXPECT_FALSE(SameTextIgnoringCase("demo", "demos"));
  EXPECT_FALSE(SameTextIgnoringCase("\xC3\xA4", "\xC3\x84")) << "no folding beyond ASCII";
  EXPECT_TRUE(StartsWithIgnoringCase("Screen0", "screen"));
  EXPECT_FALSE(StartsWithIgnoringCase("Scr", "screen"));
  const std::set<std::string, TLessIgnoringCase> names = {"Beta", "alpha", "ALPHA"};
  EXPECT_EQ(names.size(), 2u);
  EXPECT_EQ(*names.begin(), "alpha");
}

struct TSplitCase {
  const char* Name;
  std::vector<std::string> Parts;
  bool Leaves;
};

TEST(AsciiText, RelativeNamesSplitAndTheOnesThatLeaveAreTold) {
  const TSplitCase cases[] = {
      {"gnw_ball\\ball.png", {"gnw_ball", "ball.png"}, false},
      {"a//./b/", {"a", "b"}, false},
      {"", {}, false},
      {"a/../../b", {"a", "..", "..", "b"}, true},
      {"..", {".."}, true},
      {"/etc/passwd", {"etc", "passwd"}, true},
      {"\\server\\share", {"server", "share"}, true},
      {"C:file.png", {"C:file.png"}, true},
      {"c:\\x", {"c:", "x"}, true},
      {"...", {"..."}, false},  // a name, not the parent folder
  };
  for (const TSplitCase& c : cases) {
    bool leaves = !c.Leaves;
    EXPECT_EQ(SplitRelativeName(c.Name, leaves), c.Parts) << c.Name;
    EXPECT_EQ(leaves, c.Leaves) << c.Name;
  }
}

}  // namespace
}  // namespace brisolt
