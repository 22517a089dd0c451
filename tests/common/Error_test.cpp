// The error value: headline, detail and kind of a message, and its one-line
// form for the log.
#include "common/Error.h"

#include <gtest/gtest.h>

namespace brisolt {
namespace {

struct TMessageCase {
  std::string Message;
  std::string Headline, Detail, OneLine;
};

TEST(Error, HeadlineDetailAndOneLineForm) {
  const TMessageCase cases[] = {
      {"File does not exist.\r\n\r\n/in/a.png", "File does not exist.", "/in/a.png", "File does not exist.  /in/a.png"},
      {"ABORT", "ABORT", "", "ABORT"},
      // Only CR LF pairs are breaks; a lone line feed stays for the log to escape.
      {"CRC mismatch.\r\n\r\nline\none", "CRC mismatch.", "line\none", "CRC mismatch.  line\none"},
      {"two\r\n\r\nbreaks\r\n\r\nhere", "two", "breaks\r\n\r\nhere", "two  breaks  here"},
  };
  for (const TMessageCase& c : cases) {
    const Exception e(c.Message);
    EXPECT_EQ(e.Headline(), c.Headline) << c.Message;
    EXPECT_EQ(e.Detail(), c.Detail) << c.Message;
    EXPECT_EQ(OneLineMessage(e.what()), c.OneLine) << c.Message;
  }
  EXPECT_STREQ(Exception("Cannot write file.", "/out/x.bin").what(), "Cannot write file.\r\n\r\n/out/x.bin");
  EXPECT_STREQ(Exception("Headline only", "").what(), "Headline only");
}

TEST(Error, AbortIsItsOwnKind) {
  EXPECT_EQ(EAbort().Kind(), TErrorKind::Aborted);
  EXPECT_STREQ(EAbort().what(), "ABORT");
  EXPECT_EQ(Exception("x").Kind(), TErrorKind::Failure);
}

}  // namespace
}  // namespace brisolt
