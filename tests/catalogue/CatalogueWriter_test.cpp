// Catalogue writer: sections written as the reader reads them back, the rest of
// the file left byte for byte.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueWriter.h"
#include "common/Error.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes into a string, so line endings and a byte-order mark stay exactly as
// on disk for byte-exact comparisons.
std::string ReadText(const std::string& Path) {
  const std::vector<uint8_t> b = test::ReadFile(Path);
  return std::string(b.begin(), b.end());
}

// A game with a different value in every field a section holds.
TMameGame FullGame() {
  TMameGame g;
  g.DriverName = "gnw_full";
  g.FileRomProgram = {"roms\\gnw_full\\f-1", "0a1b2c3d"};
  g.FileRomMelody = {"roms\\gnw_full\\f.melody", "9e8d7c6b"};
  g.ScreenType = 2;
  g.ScreenCount = 2;
  g.ScreenRotate = 1;
  // v is one counter that all three lambdas share and advance, so every value drawn is new. For
  // the first screen, FileImage1 gets name "art\a1" and hash "1", and so on up to FileImageUnit
  // with 5. Then SegmentsW is 6, SegmentsH is 7 and Background1 is {8, -8, 9, 10}. The second
  // screen continues from where the first stopped, so no field matches the same field of the other
  // screen.
  int v = 1;
  for (TMameScreen& s : g.Screen) {
    auto f = [&](const char* n) {
      // A braced list is evaluated left to right, so the name and the hash both use v before it is
      // incremented.
      return TMameFile{std::string("art\\") + n + std::to_string(v), std::to_string(v++)};
    };
    auto r = [&] {
      TMameRect x{v, -v, v + 1, v + 2};
      v += 3;
      return x;
    };
    auto c = [&] {
      // The third value is negated, so a sign lost or two sides swapped on the way through the
      // file would show.
      TCropRect x{v, v + 1, -v, v + 2};
      v += 3;
      return x;
    };
    s.FileImage1 = f("a");
    s.FileImage2 = f("b");
    s.FileImage3 = f("c");
    s.FileSegments = f("d");
    s.FileImageUnit = f("e");
    s.SegmentsW = v++;
    s.SegmentsH = v++;
    s.Background1 = r();
    s.Screen1 = r();
    s.View1 = r();
    s.ViewCrop1 = c();
    s.Background2 = r();
    s.Screen2 = r();
    s.Unit2 = r();
    s.View2 = r();
    s.ViewCrop2 = c();
    s.OpaquePaintParams = "#112233;#445566;" + std::to_string(v++);
  }
  return g;
}

// Compares every field a section holds except DriverName, which LoadGame takes from the name it is
// asked for, and the display name, which is checked through LoadGameList.
void ExpectSameGame(const TMameGame& a, const TMameGame& b) {
  EXPECT_EQ(a.FileRomProgram, b.FileRomProgram);
  EXPECT_EQ(a.FileRomMelody, b.FileRomMelody);
  EXPECT_EQ(a.ScreenType, b.ScreenType);
  EXPECT_EQ(a.ScreenCount, b.ScreenCount);
  EXPECT_EQ(a.ScreenRotate, b.ScreenRotate);
  for (int s = 0; s < 2; ++s) {
    const TMameScreen &x = a.Screen[s], &y = b.Screen[s];
    EXPECT_EQ(x.FileImage1, y.FileImage1);
    EXPECT_EQ(x.FileImage2, y.FileImage2);
    EXPECT_EQ(x.FileImage3, y.FileImage3);
    EXPECT_EQ(x.FileSegments, y.FileSegments);
    EXPECT_EQ(x.FileImageUnit, y.FileImageUnit);
    EXPECT_EQ(x.SegmentsW, y.SegmentsW);
    EXPECT_EQ(x.SegmentsH, y.SegmentsH);
    EXPECT_EQ(x.Background1, y.Background1);
    EXPECT_EQ(x.Screen1, y.Screen1);
    EXPECT_EQ(x.View1, y.View1);
    EXPECT_EQ(x.ViewCrop1, y.ViewCrop1);
    EXPECT_EQ(x.Background2, y.Background2);
    EXPECT_EQ(x.Screen2, y.Screen2);
    EXPECT_EQ(x.Unit2, y.Unit2);
    EXPECT_EQ(x.View2, y.View2);
    EXPECT_EQ(x.ViewCrop2, y.ViewCrop2);
    EXPECT_EQ(x.OpaquePaintParams, y.OpaquePaintParams);
  }
}

TEST(CatalogueWriter, NewFileReadsBackFieldForFieldWithCrLfLines) {
  test::TempDir dir;
  const std::string file = dir.file("new.ini");
  const TMameGame game = FullGame();
  // The result holds one outcome per section passed, in the same order; a section not yet in the
  // file is Added.
  EXPECT_EQ(WriteCatalogueSections(file, {GameSection(game, "Full Game")}, false),
            std::vector<TSectionWrite>{TSectionWrite::Added});
  TMameGame back;
  LoadGame(file, "gnw_full", back);
  ExpectSameGame(back, game);
  EXPECT_EQ(LoadGameList(file).at(0).DisplayName, "Full Game");
  const std::string text = ReadText(file);
  // rfind from position 0 can only match at the start. So this checks that the file opens with the
  // header, then the display name as key 000, then the program ROM as 001, each ended by CR LF,
  // the line ending a new file gets.
  EXPECT_EQ(text.rfind("[gnw_full]\r\n000=Full Game\r\n001=roms\\gnw_full\\f-1\r\n", 0), 0u);
  // The section is followed by an empty line, so the file ends in two line breaks.
  EXPECT_EQ(text.substr(text.size() - 4), "\r\n\r\n");
  // nothing else is left in the folder (no temporary file)
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(CatalogueWriter, AppendsInTheFilesOwnLineEndingAndLeavesTheRestAlone) {
  struct TCase {
    const char* Name;
    std::string Before, Expected;
  } cases[] = {
      {"LF file", "[a]\n000=A\n", "[a]\n000=A\n\n[gnw_x]\n000=X\n"},
      {"no final line break", "[a]\r\n000=A", "[a]\r\n000=A\r\n\r\n[gnw_x]\r\n000=X\r\n"},
      {"ends with an empty line", "; c\r\n[a]\r\n\r\n", "; c\r\n[a]\r\n\r\n[gnw_x]\r\n000=X\r\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TempDir dir;
    const std::string file = dir.file("games.ini");
    test::WriteFile(file, c.Before);
    TCatalogueSection section{"gnw_x", {{"000", "X"}}};
    WriteCatalogueSections(file, {section}, false);
    std::string expected = c.Expected;
    // The line ending comes from the file: any CR LF in Before means CR LF, otherwise LF. The
    // second case shows a missing final line break is supplied before the separating empty line;
    // the third shows an existing trailing empty line is used, not doubled.
    const std::string eol = c.Before.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    expected += eol;  // the empty line after the new section
    EXPECT_EQ(ReadText(file), expected);
  }
}

TEST(CatalogueWriter, KeptSectionsLeaveTheFileUntouchedReplacedOnesKeepTunedKeys) {
  test::TempDir dir;
  const std::string file = dir.file("games.ini");
  const std::string before = "[Gnw_Full]\r\n000=Mine\r\n118=5\r\n101=stale\r\nzzz=keep\r\n";
  test::WriteFile(file, before);
  const auto time = fs::last_write_time(file);
  const TCatalogueSection section = GameSection(FullGame(), "Full Game");

  // With the replace flag false, the existing section is found despite its different case and
  // reported Kept, and the file is not rewritten at all, as the unchanged modification time shows.
  EXPECT_EQ(WriteCatalogueSections(file, {section}, false), std::vector<TSectionWrite>{TSectionWrite::Kept});
  EXPECT_EQ(ReadText(file), before);
  EXPECT_EQ(fs::last_write_time(file), time);

  // With the flag true the section is rewritten under its existing header. Derived keys such as
  // 000 and 101 take the new values, so "stale" disappears, while 118, a tuned key, and zzz, a key
  // the writer does not know, keep theirs.
  EXPECT_EQ(WriteCatalogueSections(file, {section}, true), std::vector<TSectionWrite>{TSectionWrite::Replaced});
  TMameGame back;
  LoadGame(file, "gnw_full", back);
  TMameGame expected = FullGame();
  // Key 118 is offset 18 of the first screen block, ViewCrop1.L, so the kept 5 shows up there.
  expected.Screen[0].ViewCrop1.L = 5;  // tuned by hand: kept
  ExpectSameGame(back, expected);
  EXPECT_EQ(LoadGameList(file).at(0).DisplayName, "Full Game");
  const std::string text = ReadText(file);
  EXPECT_EQ(text.rfind("[Gnw_Full]\r\n000=Full Game\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\nzzz=keep\r\n"), std::string::npos);
  EXPECT_EQ(text.find("stale"), std::string::npos);
}

// A key starting with ";" is a comment line of the section: readers skip it,
// and a replaced section gets it anew instead of twice; other comments stay.
TEST(CatalogueWriter, CommentKeysAreCommentLinesReplacedWithTheirSection) {
  test::TempDir dir;
  const std::string file = dir.file("games.ini");
  TCatalogueSection section = GameSection(FullGame(), "Full Game");
  // Putting the comment key first places its line above 000; the reader must skip it and still see
  // the game exactly as FullGame built it.
  section.Keys.insert(section.Keys.begin(), {";brisolt-view", "Background Only"});
  ASSERT_EQ(WriteCatalogueSections(file, {section}, false), std::vector<TSectionWrite>{TSectionWrite::Added});
  EXPECT_EQ(ReadText(file).rfind("[gnw_full]\r\n;brisolt-view=Background Only\r\n000=Full Game\r\n", 0), 0u);
  TMameGame back;
  LoadGame(file, "gnw_full", back);
  ExpectSameGame(back, FullGame());
  EXPECT_EQ(LoadGameList(file).at(0).DisplayName, "Full Game");

  // A comment of the user's own stays; the section's comment key is replaced.
  std::string text = ReadText(file);
  // Inserting before the first "000=" puts the user's own comment line between the section's
  // comment line and its keys.
  text.insert(text.find("000="), "; mine=1\r\n");
  test::WriteFile(file, text);
  section.Keys.front().second = "Unit Only";
  ASSERT_EQ(WriteCatalogueSections(file, {section}, true), std::vector<TSectionWrite>{TSectionWrite::Replaced});
  text = ReadText(file);
  EXPECT_EQ(text.rfind("[gnw_full]\r\n;brisolt-view=Unit Only\r\n000=Full Game\r\n", 0), 0u) << text;
  // The old value of the comment key is gone, so its line was replaced and not written a second
  // time.
  EXPECT_EQ(text.find("Background Only"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n; mine=1\r\n"), std::string::npos) << text;
}

TEST(CatalogueWriter, AFileThatCannotBeWrittenIsAnErrorAndNothingChanges) {
  test::TempDir dir;
  test::WriteFile(dir.file("plain"), "x");
  // dir.file("plain") is a regular file, so any path beneath it fails with ENOTDIR.
  const std::string file = dir.file("plain") + "/games.ini";  // its folder is a file
  try {
    WriteCatalogueSections(file, {TCatalogueSection{"a", {{"000", "A"}}}}, false);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // The system's reason comes last: the folder is a file.
    EXPECT_EQ(std::string(e.what()), "Cannot write the catalogue.\r\n\r\n" + file + "\r\n\r\n" + std::strerror(ENOTDIR));
  }
  // The blocking file keeps its content and no temporary is left beside it.
  EXPECT_EQ(ReadText(dir.file("plain")), "x");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Every way a catalogue may be stored, written to by the same import: one
// section replaced, one added, names that are no valid driver names refused.
// The rest of the file must come out byte for byte, in the file's own line
// endings, through the same path, with the same mode and owner, and nothing
// left beside it.
TEST(CatalogueWriter, TheCatalogueIsNeverCorruptedHoweverItIsStored) {
  // Each setup changes how the catalogue is stored before the same write: reached through a link
  // in another folder, readable by its owner only, owned by another user, or sitting beside stale
  // temporaries.
  enum class TSetup { Plain, Symlink, Mode0600, OtherOwner, Leftovers };
  struct TCase {
    const char* Name;
    std::string Eol;
    bool Bom;
    TSetup Setup;
  } cases[] = {
      {"CR LF", "\r\n", false, TSetup::Plain},
      {"LF", "\n", false, TSetup::Plain},
      {"CR only", "\r", false, TSetup::Plain},
      {"byte-order mark", "\r\n", true, TSetup::Plain},
      {"byte-order mark, LF", "\n", true, TSetup::Plain},
      {"symbolic link", "\r\n", false, TSetup::Symlink},
      {"mode 0600", "\n", false, TSetup::Mode0600},
      {"another user's, mode 0640 (as root)", "\r\n", false, TSetup::OtherOwner},
      {"leftovers of a killed import", "\r\n", false, TSetup::Leftovers},
  };
  // The first five names hold a line break, a bracket, a leading space, a leading dot or a slash,
  // and must be refused. gnw_x already exists in the file and is replaced. gnw_new is added.
  const std::vector<TCatalogueSection> sections = {
      {"evil\n[injected]\n000=x", {{"000", "Evil"}}},
      {"a]b", {{"000", "Bracket"}}},
      {" padded", {{"000", "Padded"}}},
      {".hidden", {{"000", "Hidden"}}},
      {"a/b", {{"000", "Slash"}}},
      {"gnw_x", {{"000", "New"}, {"001", "roms\\gnw_x\\x-1"}}},
      {"gnw_new", {{"000", "Added"}}},
  };
  // One outcome per entry of sections, in the same order.
  const std::vector<TSectionWrite> outcome = {TSectionWrite::Refused, TSectionWrite::Refused, TSectionWrite::Refused,
                                              TSectionWrite::Refused, TSectionWrite::Refused, TSectionWrite::Replaced,
                                              TSectionWrite::Added};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Setup == TSetup::OtherOwner && ::geteuid() != 0) continue;  // only root may give a file away
    const std::string& e = c.Eol;
    const std::string bom = c.Bom ? "\xEF\xBB\xBF" : "";
    // first ends with a comment line and an empty line, and both must survive; the existing gnw_x
    // holds the derived 000 and the tuned 118.
    const std::string first = "[first]" + e + "000=First" + e + "; a comment" + e + e;
    const std::string last = "[last]" + e + "000=Last" + e;
    const std::string before = bom + first + "[gnw_x]" + e + "000=Old" + e + "118=5" + e + e + last;
    // In expected, the replaced gnw_x carries 000 and 001 from the import followed by the kept
    // 118=5. gnw_new comes after last with one empty line before it and one after. All of it uses
    // the case's own line ending, behind the same byte-order mark.
    const std::string expected = bom + first + "[gnw_x]" + e + "000=New" + e + "001=roms\\gnw_x\\x-1" + e + "118=5" +
                                 e + e + last + e + "[gnw_new]" + e + "000=Added" + e + e;

    test::TempDir dir;
    const std::string real = dir.file("games.ini");
    std::string file = real;
    test::WriteFile(real, before);
    std::vector<std::string> leftovers;
    if (c.Setup == TSetup::Symlink) {
      fs::create_directory(dir.path() / "elsewhere");
      file = dir.file("elsewhere/link.ini");
      // The link's target is relative to elsewhere, so the writer must follow it to games.ini in
      // the parent folder; real is the path checked afterwards.
      fs::create_symlink("../games.ini", file);
    } else if (c.Setup == TSetup::Mode0600) {
      fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
    } else if (c.Setup == TSetup::OtherOwner) {
      // Owner and group differ from the caller's, which only root can set, hence the skip above.
      ASSERT_EQ(::chown(real.c_str(), 4242, 4343), 0);
      ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    } else if (c.Setup == TSetup::Leftovers) {
      leftovers = {dir.file(".games.ini.tmp-3051961437"), dir.file(".games.ini~4242-0123456789abcdef.partial")};
      for (const std::string& l : leftovers) {
        test::WriteFile(l, std::string(1000, 'x'));
        // Backdated by an hour so they count as left by an earlier import; the names check below
        // expects both to be gone.
        fs::last_write_time(l, fs::file_time_type::clock::now() - std::chrono::hours(1));
      }
    }
    struct stat old {};
    // Mode and owner of the real file before the write, which must be the same afterwards.
    ASSERT_EQ(::stat(real.c_str(), &old), 0);

    EXPECT_EQ(WriteCatalogueSections(file, sections, true), outcome);
    EXPECT_EQ(ReadText(real), expected);
    struct stat now {};
    ASSERT_EQ(::stat(real.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode, old.st_mode);
    EXPECT_EQ(now.st_uid, old.st_uid);
    EXPECT_EQ(now.st_gid, old.st_gid);
    if (c.Setup == TSetup::Symlink) {
      EXPECT_TRUE(fs::is_symlink(file));
    }
    // nothing beside the catalogue but what was there before
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
    // Sorted so the comparison does not depend on the order the directory is listed in.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expectedNames = c.Setup == TSetup::Symlink
                                                       ? std::vector<std::string>{"elsewhere", "games.ini"}
                                                       : std::vector<std::string>{"games.ini"};
    EXPECT_EQ(names, expectedNames);

    // The reader sees the same sections, the byte-order mark understood.
    const auto list = LoadGameList(file);
    std::vector<std::string> listed;
    for (const auto& g : list) listed.push_back(g.DriverName + "=" + g.DisplayName);
    // Refused names never reach the file, so only the four valid sections are listed, in file
    // order.
    EXPECT_EQ(listed, (std::vector<std::string>{"first=First", "gnw_x=New", "last=Last", "gnw_new=Added"}));
  }
}

// A new catalogue gets the mode the user's file-creation mask gives, as any
// new file does.
TEST(CatalogueWriter, ANewCatalogueTakesTheFileCreationMask) {
  // The new file must get 0666 with the mask's bits cleared: 0644 for 022, 0640 for 027, 0600 for
  // 077.
  for (const mode_t mask : {mode_t{022}, mode_t{027}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    test::TempDir dir;
    const std::string file = dir.file("games.ini");
    const mode_t old = ::umask(mask);
    WriteCatalogueSections(file, {TCatalogueSection{"a", {{"000", "A"}}}}, false);
    ::umask(old);
    struct stat now {};
    ASSERT_EQ(::stat(file.c_str(), &now), 0);
    EXPECT_EQ(now.st_mode & 07777, 0666 & ~mask);
    EXPECT_EQ(ReadText(file), "[a]\r\n000=A\r\n\r\n");
  }
}

TEST(CatalogueWriter, ARecentTemporaryOfAnotherWriterAndUtf16TextAreLeftAlone) {
  test::TempDir dir;
  const std::string file = dir.file("games.ini");
  test::WriteFile(file, "[a]\n000=A\n");
  // An unlocked temporary written a moment ago may belong to a writer still going.
  const std::string recent = dir.file(".games.ini.tmp-17");
  test::WriteFile(recent, "partial");
  WriteCatalogueSections(file, {TCatalogueSection{"b", {{"000", "B"}}}}, false);
  // Unlike the hour-old temporaries above, this recent one survives, and the write still succeeds
  // in the file's LF endings.
  EXPECT_TRUE(fs::exists(recent));
  EXPECT_EQ(ReadText(file), "[a]\n000=A\n\n[b]\n000=B\n\n");

  // The length 10 is given because the text holds NUL bytes that would otherwise end the string;
  // the writer must throw and leave this file byte for byte.
  const std::string utf16 = std::string("\xFF\xFE[\0a\0]\0\n\0", 10);
  test::WriteFile(file, utf16);
  EXPECT_THROW(WriteCatalogueSections(file, {TCatalogueSection{"b", {{"000", "B"}}}}, false), Exception);
  EXPECT_EQ(ReadText(file), utf16);
}

TEST(CatalogueWriter, DerivedKeysAreTheFilesAndGeometryNotTheTunedOnes) {
  // Using the reader's field table, the true keys are the game keys 000 to 007 and, in either
  // screen block, the files (offsets 0, 3, 24, 46, 49) and the rectangles (offsets 6, 17, 41).
  for (const char* k : {"000", "001", "007", "100", "103", "106", "117", "124", "141", "146", "149", "200", "249"}) {
    EXPECT_TRUE(IsDerivedKey(k)) << k;
  }
  // The false keys are the segment size (offsets 4, 5), the crops (18, 21, 42, 45), offsets 22 and
  // 23, keys just past 007 or past a block's 49, a key not three digits long, and a non-number.
  for (const char* k :
       {"104", "105", "118", "121", "122", "123", "142", "145", "204", "222", "008", "150", "1", "zzz"}) {
    EXPECT_FALSE(IsDerivedKey(k)) << k;
  }
}

}  // namespace
}  // namespace brisolt
