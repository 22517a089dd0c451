// Escaping of control characters for log lines and terminal output.
#include "common/DisplayText.h"

#include <gtest/gtest.h>

#include <string>

namespace brisolt {
namespace {

TEST(EscapeControlCharacters, Cases) {
  struct TCase {
    std::string Text, Shown;
  };
  const TCase cases[] = {
      {"", ""},
      {"Plain Game (1981) \\ 100%", "Plain Game (1981) \\ 100%"},
      {"\x1b[2J\x07", "\\x1b[2J\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\tcr\rlf\n", "tab\\x09cr\\x0dlf\\x0a"},
      {"del\x7f", "del\\x7f"},
      {"csi\xc2\x9b"
       "2J c1\xc2\x80",
       "csi\\u009b2J c1\\u0080"},
      {"caf\xc3\xa9 \xc2\xa0nbsp \xe2\x80\x94", "caf\xc3\xa9 \xc2\xa0nbsp \xe2\x80\x94"},  // printable UTF-8 stays
      {"lone \x9b and \xff", "lone \\x9b and \xff"},  // not UTF-8: only C1 bytes escaped
      {"cut \xc2", "cut \xc2"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(EscapeControlCharacters(c.Text), c.Shown) << c.Shown;
    EXPECT_EQ(EscapeControlCharacters(c.Shown), c.Shown) << "escaping again changes " << c.Shown;
  }
}

}  // namespace
}  // namespace brisolt
