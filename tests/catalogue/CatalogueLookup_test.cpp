// Which files of a folder are catalogues, and the input folder a catalogue
// takes when none is given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "catalogue/CatalogueLookup.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;

// Every case rewrites the same c.ini, so the file left by the last case, with empty text, is still
// in the folder when it is listed at the end.
TEST(CatalogueLookup, OnlyCataloguesCount) {
  struct TCase {
    const char* Name;
    std::string Text;
    bool Catalogue;
  };
  // A section holding key 0001 is refused while one holding 000 counts, so a key only matches as a
  // whole. A file holding just the ";brisolt-input=" line counts even with no section.
  const TCase cases[] = {
      {"a game", "[gnw_a]\r\n000=A\r\n", true},
      {"blanks around the key", "[gnw_a]\n  000 = A\n", true},
      {"a remembered collection, no game yet", ";brisolt-input=../mame\n", true},
      {"settings", "[Settings]\nGame=gnw_a\nPathInput=/x/\n", false},
      {"MAME's own", "rompath roms\nartpath artwork\n", false},
      {"a key that only starts alike", "[x]\n0001=A\n", false},
      {"not UTF-8", "[gnw_a]\n000=\xff\xfe\n", false},
      {"empty", "", false},
  };
  test::TempDir dir;
  for (const TCase& c : cases) {
    test::WriteFile(dir.file("c.ini"), c.Text);
    EXPECT_EQ(ReadsAsCatalogue(dir.file("c.ini")), c.Catalogue) << c.Name;
  }
  // A missing file and a folder both give false rather than an exception.
  EXPECT_FALSE(ReadsAsCatalogue(dir.file("missing.ini")));
  EXPECT_FALSE(ReadsAsCatalogue(dir.path().string())) << "a folder";

  // The listing takes .INI in any case but leaves out notes.txt despite its catalogue text, so the
  // extension decides which files are read, and a.ini comes before b.INI.
  test::WriteFile(dir.file("b.INI"), "[gnw_b]\n000=B\n");
  test::WriteFile(dir.file("a.ini"), "[gnw_a]\n000=A\n");
  test::WriteFile(dir.file("notes.txt"), "[gnw_n]\n000=N\n");
  fs::create_directories(dir.file("sub"));
  test::WriteFile(dir.file("sub/deeper.ini"), "[gnw_d]\n000=D\n");
  EXPECT_EQ(CataloguesInFolder(dir.path().string()),
            (std::vector<std::string>{dir.file("a.ini"), dir.file("b.INI")}))
      << "c.ini holds an empty text by now; subfolders are not searched";
}

// The value "." in ";brisolt-input=" is taken relative to the catalogue's own folder, giving
// mame/. Without that line, or for a file not yet written, the result is input/ beside the
// catalogue.
TEST(CatalogueLookup, InputFolderIsTheCollectionElseInputBesideTheCatalogue) {
  test::TempDir dir;
  fs::create_directories(dir.file("mame"));
  test::WriteFile(dir.file("mame/gnw.ini"), ";brisolt-input=.\n[gnw_a]\n000=A\n");
  test::WriteFile(dir.file("plain.ini"), "[gnw_a]\n000=A\n");
  EXPECT_EQ(CatalogueInputFolder(dir.file("mame/gnw.ini")), dir.folder() + "mame/");
  EXPECT_EQ(CatalogueInputFolder(dir.file("plain.ini")), dir.folder() + "input/");
  EXPECT_EQ(CatalogueInputFolder(dir.file("new.ini")), dir.folder() + "input/") << "not written yet";
  // A bare file name counts as lying in "./", so its input folder is "./input/".
  EXPECT_EQ(CatalogueInputFolder("games.ini"), "./input/") << "in the current folder";
}

}  // namespace
}  // namespace brisolt
