// A catalogue that is not UTF-8 text fails its reading with the line of the
// first bad byte, instead of losing the games after it.
#include "catalogue/CatalogueText.h"

#include <gtest/gtest.h>

#include <functional>

#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "common/Error.h"

namespace brisolt {
namespace {

using test::TempDir;
using test::WriteFile;

// UTF-16 of ASCII Text, little or big endian, with or without a byte-order mark.
std::string Utf16(const std::string& Text, bool BigEndian, bool Bom) {
  // "FE FF" marks big endian and "FF FE" little endian. Each ASCII character becomes two bytes
  // with a zero high byte, so "A" gives "\0A" big endian and "A\0" little endian.
  std::string bytes = Bom ? (BigEndian ? "\xFE\xFF" : "\xFF\xFE") : "";
  for (char c : Text) {
    bytes += BigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return bytes;
}

const std::string kGames = "[gnw_a]\r\n000=A\r\n006=1\r\n[gnw_b]\r\n006=1\r\n";

struct TTextCase {
  const char* Name;
  std::string Bytes;
  // Compared as a prefix, so the message may carry more text after this detail.
  const char* Expected;  // the detail after the file name
};

// Returns the message of an Exception thrown by Read, or "" when Read returns normally. Exceptions
// of other types are not caught and fail the test.
std::string ErrorOf(const std::function<void()>& Read) {
  try {
    Read();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(CatalogueText, TextThatIsNotUtf8FailsWithItsLine) {
  const TTextCase cases[] = {
      {"NulByte", "[gnw_a]\n006=1\n" + std::string("000=A\0B\n", 8) + "[gnw_b]\n", "line 3: NUL byte"},
      {"NulInSectionName", std::string("[gnw\0a]\n", 8), "line 1: NUL byte"},
      {"Latin1",
       "[gnw_a]\r\n000=P\xEA"
       "che\r\n",
       "line 2: byte 0xEA is not valid UTF-8"},
      {"LoneContinuation", "[gnw_a]\n\n\n000=\x80\n", "line 4: byte 0x80 is not valid UTF-8"},
      {"Overlong", "[gnw_a]\n000=\xC0\xAF\n", "line 2: byte 0xC0 is not valid UTF-8"},
      {"Surrogate", "[gnw_a]\n000=\xED\xA0\x80\n", "line 2: byte 0xED is not valid UTF-8"},
      {"AboveUnicode", "[gnw_a]\n000=\xF4\x90\x80\x80\n", "line 2: byte 0xF4 is not valid UTF-8"},
      {"CutSequenceAtTheEnd", "[gnw_a]\n000=\xE2\x82", "line 2: byte 0xE2 is not valid UTF-8"},
      {"OldMacLineEnds", "[gnw_a]\r000=A\r001=\xFF\r", "line 3: byte 0xFF is not valid UTF-8"},
      {"Utf16LittleEndianWithBom", Utf16(kGames, false, true), "line 1: UTF-16 text"},
      {"Utf16BigEndianWithBom", Utf16(kGames, true, true), "line 1: UTF-16 text"},
      {"Utf16LittleEndianWithoutBom", Utf16(kGames, false, false), "line 1: UTF-16 text"},
      {"Utf16BigEndianWithoutBom", Utf16(kGames, true, false), "line 1: UTF-16 text"},
  };
  TempDir dir;
  for (const TTextCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.file(std::string(c.Name) + ".ini");
    WriteFile(file, c.Bytes);
    // A file read puts the file name and ", " between this headline and the detail. Text read from
    // memory puts the detail right after the headline.
    const std::string headline = std::string(kCatalogueNotUtf8) + kMessageBreak;
    const std::string fromFile = ErrorOf([&] { TCatalogue::ReadFile(file); });
    EXPECT_EQ(fromFile.rfind(headline + file + ", " + c.Expected, 0), 0u) << fromFile;
    // LoadGameList, and LoadGame for a game before the bad line, must fail with exactly the
    // ReadFile message. No entry point may skip the check or word it differently.
    EXPECT_EQ(ErrorOf([&] { LoadGameList(file); }), fromFile);
    TMameGame game;
    EXPECT_EQ(ErrorOf([&] { LoadGame(file, "gnw_a", game); }), fromFile);
    const std::string fromText = ErrorOf([&] { TCatalogue::FromText(c.Bytes); });
    EXPECT_EQ(fromText.rfind(headline + c.Expected, 0), 0u) << fromText;
  }
}

// The mark EF BB BF is accepted and dropped, since the first section still reads as gnw_a.
// Characters of two, three and four bytes come through unchanged in DisplayName.
TEST(CatalogueText, Utf8WithOrWithoutByteOrderMarkIsRead) {
  for (const std::string bom : {"", "\xEF\xBB\xBF"}) {
    const TCatalogue catalogue =
        TCatalogue::FromText(bom +
                             "[gnw_a]\r\n000=P\xC3\xAA"
                             "che \xE2\x9C\x93 \xF0\x9F\x8E\xAE\r\n006=1\r\n[gnw_b]\r\n006=1\r\n");
    const std::vector<TGameListEntry> list = catalogue.GameList();
    ASSERT_EQ(list.size(), 2u) << bom.size();
    EXPECT_EQ(list[0].DriverName, "gnw_a");
    EXPECT_EQ(list[0].DisplayName,
              "P\xC3\xAA"
              "che \xE2\x9C\x93 \xF0\x9F\x8E\xAE");
    EXPECT_EQ(list[1].DriverName, "gnw_b");
  }
}

}  // namespace
}  // namespace brisolt
