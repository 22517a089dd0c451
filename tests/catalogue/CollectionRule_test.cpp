// Where a catalogue's collection line may send the reading: inside the
// catalogue's own folder, or to a folder the user confirmed (chosen, given
// with --input, or imported on this machine); anywhere else is refused with
// the way to confirm it.
#include "catalogue/CollectionRule.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "common/Error.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

std::string MessageOf(const std::function<void()>& Call) {
  try {
    Call();
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

void WriteCatalogue(const std::string& Path, const std::string& Line) {
  WriteFile(Path, ";brisolt-input=" + Line + "\n[gnw_a]\n000=A\n");
}

TEST(CollectionRule, LinesInsideTheCatalogueFolderAreFollowedAndOthersRefused) {
  TempDir dir;
  fs::create_directories(dir.file("tree/cat/mame/sub"));
  fs::create_directories(dir.file("tree/outside"));
  fs::create_directory_symlink("/", dir.file("tree/cat/root-link"));
  fs::create_directory_symlink(dir.file("tree/cat/mame/sub"), dir.file("tree/cat/inner-link"));
  const std::string catalogue = dir.file("tree/cat/games.ini");
  const std::string record = dir.file("config/confirmed.txt");
  struct {
    std::string Line;
    std::string Folder;  // the input folder it gives; empty: refused
  } cases[] = {
      {".", dir.file("tree/cat") + "/"},
      {"mame", dir.file("tree/cat/mame") + "/"},
      {"mame\\sub", dir.file("tree/cat/mame/sub") + "/"},
      {"inner-link", dir.file("tree/cat/inner-link") + "/"},  // a link that stays inside
      {"mame/../mame", dir.file("tree/cat/mame") + "/"},
      {"not-yet", dir.file("tree/cat/not-yet") + "/"},  // missing: the folder check reports it
      {"/", ""},
      {"../../..", ""},
      {"/etc", ""},
      {"..", ""},
      {"../outside", ""},
      {"mame/../../outside", ""},
      {"root-link", ""},  // inside by name, outside in fact
      {"root-link/etc", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line);
    WriteCatalogue(catalogue, c.Line);
    if (!c.Folder.empty()) {
      EXPECT_EQ(AllowedCollectionFolder(catalogue, record), c.Folder);
      continue;
    }
    const std::string message = MessageOf([&] { AllowedCollectionFolder(catalogue, record); });
    EXPECT_EQ(message.rfind("Collection folder is not confirmed.\r\n\r\n" + catalogue + "\r\n\r\n", 0), 0u) << message;
    EXPECT_NE(message.find("\";brisolt-input=" + c.Line + "\""), std::string::npos) << message;
    EXPECT_NE(message.find("give it with --input '"), std::string::npos) << message;
  }
  EXPECT_FALSE(fs::exists(record)) << "refusing records nothing";
}

TEST(CollectionRule, CatalogueWithoutALineGivesNoFolder) {
  TempDir dir;
  WriteFile(dir.file("games.ini"), "[gnw_a]\n000=A\n");
  EXPECT_EQ(AllowedCollectionFolder(dir.file("games.ini"), ""), "");
  EXPECT_EQ(AllowedCollectionFolder(dir.file("missing.ini"), ""), "");
  WriteCatalogue(dir.file("empty.ini"), "");
  EXPECT_EQ(AllowedCollectionFolder(dir.file("empty.ini"), ""), "");
}

// Ways the user confirms a collection outside the catalogue's folder: an
// input folder already chosen for it (nothing recorded), and a confirmation
// recorded once, which later runs find.
TEST(CollectionRule, ConfirmedCollectionsAreFollowedOnlyForTheirCatalogue) {
  TempDir dir;
  fs::create_directories(dir.file("mame"));
  fs::create_directories(dir.file("other"));
  const std::string catalogue = dir.file("cat/games.ini");
  const std::string record = dir.file("config/brisolt/confirmed.txt");
  WriteCatalogue(catalogue, "../mame");
  const std::string folder = dir.file("mame/");

  EXPECT_EQ(AllowedCollectionFolder(catalogue, record, dir.file("mame")), folder) << "chosen by the user";
  EXPECT_NE(MessageOf([&] { AllowedCollectionFolder(catalogue, record, dir.file("other")); }), "");
  EXPECT_NE(MessageOf([&] { AllowedCollectionFolder(catalogue, record); }), "") << "choosing recorded nothing";

  // Confirming another folder than the line names, or with no record, keeps nothing.
  EXPECT_EQ(ConfirmCollectionFolder(catalogue, dir.file("other"), record), "");
  EXPECT_EQ(ConfirmCollectionFolder(catalogue, dir.file("mame"), ""), "");
  EXPECT_FALSE(fs::exists(record));

  EXPECT_EQ(ConfirmCollectionFolder(catalogue, dir.file("mame/"), record), "");
  EXPECT_EQ(AllowedCollectionFolder(catalogue, record), folder);
  EXPECT_EQ(ConfirmCollectionFolder(catalogue, dir.file("mame"), record), "") << "a second confirmation";

  // Another catalogue with the same line, beside it or a copy of it, is not confirmed.
  WriteCatalogue(dir.file("cat/shared.ini"), "../mame");
  fs::copy_file(catalogue, dir.file("cat/copy.ini"));
  for (const char* other : {"cat/shared.ini", "cat/copy.ini"}) {
    SCOPED_TRACE(other);
    EXPECT_NE(MessageOf([&] { AllowedCollectionFolder(dir.file(other), record); }), "");
  }
  // The same catalogue pointed elsewhere is not confirmed either.
  WriteCatalogue(catalogue, "../other");
  EXPECT_NE(MessageOf([&] { AllowedCollectionFolder(catalogue, record); }), "");
  WriteCatalogue(catalogue, "../mame");
  EXPECT_EQ(AllowedCollectionFolder(catalogue, record), folder) << "rewritten in place, same line";
}

// A catalogue and its collection that move together keep their confirmation.
TEST(CollectionRule, ConfirmationFollowsACatalogueMovedWithItsCollection) {
  TempDir dir;
  fs::create_directories(dir.file("tree/mame"));
  WriteCatalogue(dir.file("tree/cat/games.ini"), "../mame");
  const std::string record = dir.file("confirmed.txt");
  ASSERT_EQ(ConfirmCollectionFolder(dir.file("tree/cat/games.ini"), dir.file("tree/mame"), record), "");
  fs::rename(dir.file("tree"), dir.file("moved"));
  EXPECT_EQ(AllowedCollectionFolder(dir.file("moved/cat/games.ini"), record), dir.file("moved/mame/"));
}

// The record keeps one line per catalogue, in any path a file system allows,
// and never grows without bound.
TEST(CollectionRule, RecordKeepsOneLinePerCatalogueWhateverItsName) {
  TempDir dir;
  const std::string record = dir.file("confirmed.txt");
  for (const std::string name : {"tab\there", "line\nbreak", "back\\slash"}) {
    SCOPED_TRACE(name);
    fs::create_directories(dir.file(name + "/mame"));
    const std::string catalogue = dir.file(name + "/cat/games.ini");
    WriteCatalogue(catalogue, "../mame");
    ASSERT_EQ(ConfirmCollectionFolder(catalogue, dir.file(name + "/mame"), record), "");
  }
  for (const std::string name : {"tab\there", "line\nbreak", "back\\slash"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(AllowedCollectionFolder(dir.file(name + "/cat/games.ini"), record),
              dir.file(name + "/mame/"));
  }
  const std::vector<uint8_t> bytes = test::ReadFile(record);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;  // a header and three records
}

TEST(CollectionRule, RecordThatCannotBeWrittenSaysWhy) {
  TempDir dir;
  fs::create_directories(dir.file("mame"));
  WriteCatalogue(dir.file("cat/games.ini"), "../mame");
  WriteFile(dir.file("file"), "");
  const std::string reason = ConfirmCollectionFolder(dir.file("cat/games.ini"), dir.file("mame"),
                                                     dir.file("file/confirmed.txt"));
  EXPECT_EQ(reason.rfind("Cannot write file.", 0), 0u) << reason;
  EXPECT_NE(MessageOf([&] { AllowedCollectionFolder(dir.file("cat/games.ini"), dir.file("file/confirmed.txt")); }),
            "");
}

TEST(CollectionRule, RecordFileLivesInTheUsersConfigFolder) {
  test::TScopedEnv config("XDG_CONFIG_HOME", "/config/of/user");
  EXPECT_EQ(ConfirmedCollectionsFile(), "/config/of/user/brisolt/confirmed-collections.txt");
  test::TScopedEnv noConfig("XDG_CONFIG_HOME", nullptr);
  test::TScopedEnv noHome("HOME", nullptr);
  EXPECT_EQ(ConfirmedCollectionsFile(), "");
}

}  // namespace
}  // namespace brisolt
