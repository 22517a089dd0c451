// The collection line of a catalogue: read from the text before the first
// section, resolved against the catalogue's folder, written by the catalogue
// writer without touching anything else, and skipped by the game list.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueWriter.h"
#include "catalogue/CollectionLine.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const std::string& Path) {
  const std::vector<uint8_t> b = test::ReadFile(Path);
  return std::string(b.begin(), b.end());
}

TEST(CollectionLine, FoundOnlyBeforeTheFirstSectionInAnyLineEnding) {
  struct TCase {
    std::string Text;
    std::optional<std::string> Folder;
  };
  const TCase cases[] = {
      {";brisolt-input=../mame\n[gnw_a]\n001=x\n", "../mame"},
      {"\xEF\xBB\xBF; Brisolt-Input = sets\\mame \r\n[gnw_a]\r\n", "sets\\mame"},
      {"; a comment\r;brisolt-input=/abs/mame\r[gnw_a]\r", "/abs/mame"},
      {"[gnw_a]\n;brisolt-input=../mame\n", std::nullopt},  // inside a section: not the catalogue's
      {"brisolt-input=../mame\n[gnw_a]\n", std::nullopt},   // a key, not a comment
      {"; brisolt-inputs=../mame\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(FindCollectionLine(c.Text), c.Folder);
  }
}

// Written relative to the catalogue's folder, so that both can move together;
// the game list never shows the line, and the other lines stay byte for byte.
TEST(CollectionLine, WrittenRelativeFirstInTheFileAndResolvedAfterAMove) {
  test::TempDir dir;
  const std::string catalogue = dir.file("cat/games.ini");
  fs::create_directories(dir.file("cat"));
  fs::create_directories(dir.file("sets/mame"));
  const std::string old = "\xEF\xBB\xBF; my games\r[gnw_old]\r000=Old\r";
  test::WriteFile(catalogue, old);

  TCatalogueSection section{"gnw_new", {{"000", "New"}}};
  const std::string line = CollectionLine(catalogue, dir.file("sets/mame"));
  EXPECT_EQ(line, ";brisolt-input=../sets/mame");
  WriteCatalogueSections(catalogue, {section}, false, line);
  EXPECT_EQ(ReadText(catalogue),
            "\xEF\xBB\xBF;brisolt-input=../sets/mame\r; my games\r[gnw_old]\r000=Old\r\r"
            "[gnw_new]\r000=New\r\r");
  const auto list = LoadGameList(catalogue);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].DriverName, "gnw_old");
  EXPECT_EQ(list[1].DriverName, "gnw_new");
  EXPECT_EQ(CollectionFolder(catalogue), (fs::path(dir.path()) / "sets/mame/").lexically_normal().string());

  // A second write with another folder replaces the line in place; with the
  // same folder and nothing new the file is not touched.
  const std::string moved = CollectionLine(catalogue, dir.file("cat/here"));
  EXPECT_EQ(moved, ";brisolt-input=here");
  WriteCatalogueSections(catalogue, {section}, false, moved);
  EXPECT_EQ(ReadText(catalogue),
            "\xEF\xBB\xBF;brisolt-input=here\r; my games\r[gnw_old]\r000=Old\r\r"
            "[gnw_new]\r000=New\r\r");
  const std::string before = ReadText(catalogue);
  WriteCatalogueSections(catalogue, {section}, false, moved);
  EXPECT_EQ(ReadText(catalogue), before);
  EXPECT_EQ(CollectionLine(catalogue, dir.file("cat")), ";brisolt-input=.");

  // The whole tree moved: the catalogue still finds its collection.
  fs::rename(dir.file("cat"), dir.file("elsewhere"));
  EXPECT_EQ(CollectionFolder(dir.file("elsewhere/games.ini")),
            (fs::path(dir.path()) / "elsewhere/here/").lexically_normal().string());
  EXPECT_EQ(CollectionFolder(dir.file("missing.ini")), "");
}

}  // namespace
}  // namespace brisolt
