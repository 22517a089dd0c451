// The "games.ini" reader: list order and display names, the key layout of a
// game, defaults, integer parsing, names without regard to case.
#include "catalogue/Catalogue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "TestSupport.h"
#include "common/Error.h"

namespace brisolt {
namespace {

using test::TempDir;
using test::WriteFile;

// "%.3d" zero-pads to three digits, the width of every catalogue key: 7 gives "007", 118 gives
// "118".
std::string Key(int n) {
  char key[16];
  std::snprintf(key, sizeof key, "%.3d", n);
  return key;
}

// A catalogue section in which every key from First to Last holds a value of
// its own, so that a key read into the wrong field shows: strings "s<key>" at
// string offsets, the key number itself at integer offsets (negated for crops,
// which must leave a picture).
bool IsStringOffset(int offset) {
  // Offsets 0 to 3, 22 to 25 and 46 to 49 of a screen block are written as strings; the other
  // offsets are written as integers.
  return offset <= 3 || offset == 22 || offset == 23 || offset == 24 || offset == 25 || offset >= 46;
}
// Offsets 18 to 21 and 42 to 45 are the two crop rectangles, ViewCrop1 and ViewCrop2 in the field
// table below.
bool IsCropOffset(int offset) { return (offset >= 18 && offset <= 21) || (offset >= 42 && offset <= 45); }
std::string StringValue(int key) { return "s" + Key(key); }
// Blocks start at multiples of 100, so key % 100 is the offset. Key 118 has offset 18, a crop, and
// gets -118; key 106 stays 106.
int32_t IntegerValue(int key) { return IsCropOffset(key % 100) ? -key : key; }
// Writes fifty LF lines, keys Base to Base+49. For Base 100 they run from "100=s100" through
// "104=104" and "118=-118" to "149=s149".
std::string DistinctBlock(int base) {
  std::string text;
  for (int offset = 0; offset < 50; ++offset) {
    const int key = base + offset;
    text += Key(key) + "=" + (IsStringOffset(offset) ? StringValue(key) : std::to_string(IntegerValue(key))) + "\n";
  }
  return text;
}

// Every field of a screen with the offset of the key it is read from.
struct TStringField {
  // Offset of the key within a screen block, added to the block's base to find the value this
  // field must hold.
  int Offset;
  std::function<const std::string&(const TMameScreen&)> Get;
};
struct TIntegerField {
  int Offset;
  std::function<int32_t(const TMameScreen&)> Get;
};
const std::vector<TStringField> kStringFields = {
    {0, [](const TMameScreen& s) -> const std::string& { return s.FileImage1.Name; }},
    {1, [](const TMameScreen& s) -> const std::string& { return s.FileImage1.Hash; }},
    {2, [](const TMameScreen& s) -> const std::string& { return s.FileSegments.Name; }},
    {3, [](const TMameScreen& s) -> const std::string& { return s.FileSegments.Hash; }},
    {22, [](const TMameScreen& s) -> const std::string& { return s.OpaquePaintParams; }},
    {24, [](const TMameScreen& s) -> const std::string& { return s.FileImageUnit.Name; }},
    {25, [](const TMameScreen& s) -> const std::string& { return s.FileImageUnit.Hash; }},
    {46, [](const TMameScreen& s) -> const std::string& { return s.FileImage2.Name; }},
    {47, [](const TMameScreen& s) -> const std::string& { return s.FileImage2.Hash; }},
    {48, [](const TMameScreen& s) -> const std::string& { return s.FileImage3.Name; }},
    {49, [](const TMameScreen& s) -> const std::string& { return s.FileImage3.Hash; }},
};
// Per image, the rectangles come as View, Screen, Background, four offsets each in X, Y, W, H
// order; the second image adds Unit2 before its crop.
const std::vector<TIntegerField> kIntegerFields = {
    {4, [](const TMameScreen& s) { return s.SegmentsW; }},
    {5, [](const TMameScreen& s) { return s.SegmentsH; }},
    {6, [](const TMameScreen& s) { return s.View1.X; }},
    {7, [](const TMameScreen& s) { return s.View1.Y; }},
    {8, [](const TMameScreen& s) { return s.View1.W; }},
    {9, [](const TMameScreen& s) { return s.View1.H; }},
    {10, [](const TMameScreen& s) { return s.Screen1.X; }},
    {11, [](const TMameScreen& s) { return s.Screen1.Y; }},
    {12, [](const TMameScreen& s) { return s.Screen1.W; }},
    {13, [](const TMameScreen& s) { return s.Screen1.H; }},
    {14, [](const TMameScreen& s) { return s.Background1.X; }},
    {15, [](const TMameScreen& s) { return s.Background1.Y; }},
    {16, [](const TMameScreen& s) { return s.Background1.W; }},
    {17, [](const TMameScreen& s) { return s.Background1.H; }},
    {18, [](const TMameScreen& s) { return s.ViewCrop1.L; }},
    {19, [](const TMameScreen& s) { return s.ViewCrop1.R; }},
    {20, [](const TMameScreen& s) { return s.ViewCrop1.T; }},
    {21, [](const TMameScreen& s) { return s.ViewCrop1.B; }},
    {26, [](const TMameScreen& s) { return s.View2.X; }},
    {27, [](const TMameScreen& s) { return s.View2.Y; }},
    {28, [](const TMameScreen& s) { return s.View2.W; }},
    {29, [](const TMameScreen& s) { return s.View2.H; }},
    {30, [](const TMameScreen& s) { return s.Screen2.X; }},
    {31, [](const TMameScreen& s) { return s.Screen2.Y; }},
    {32, [](const TMameScreen& s) { return s.Screen2.W; }},
    {33, [](const TMameScreen& s) { return s.Screen2.H; }},
    {34, [](const TMameScreen& s) { return s.Background2.X; }},
    {35, [](const TMameScreen& s) { return s.Background2.Y; }},
    {36, [](const TMameScreen& s) { return s.Background2.W; }},
    {37, [](const TMameScreen& s) { return s.Background2.H; }},
    {38, [](const TMameScreen& s) { return s.Unit2.X; }},
    {39, [](const TMameScreen& s) { return s.Unit2.Y; }},
    {40, [](const TMameScreen& s) { return s.Unit2.W; }},
    {41, [](const TMameScreen& s) { return s.Unit2.H; }},
    {42, [](const TMameScreen& s) { return s.ViewCrop2.L; }},
    {43, [](const TMameScreen& s) { return s.ViewCrop2.R; }},
    {44, [](const TMameScreen& s) { return s.ViewCrop2.T; }},
    {45, [](const TMameScreen& s) { return s.ViewCrop2.B; }},
};

// Expects Screen to hold the distinct values of the block at Base.
void ExpectDistinctBlock(const TMameScreen& Screen, int Base) {
  for (const auto& field : kStringFields) {
    // The offset in each failure message shows which field was read from the wrong key.
    EXPECT_EQ(field.Get(Screen), StringValue(Base + field.Offset)) << "offset +" << field.Offset;
  }
  for (const auto& field : kIntegerFields) {
    EXPECT_EQ(field.Get(Screen), IntegerValue(Base + field.Offset)) << "offset +" << field.Offset;
  }
}

// A screen whose every field holds a sentinel, to show what a read leaves alone.
TMameScreen SentinelScreen() {
  TMameScreen s;
  s.FileImage1 = {"old1", "h1"};
  s.FileSegments = {"old.svg", "hs"};
  s.OpaquePaintParams = "old-params";
  s.View1 = {-1, -2, -3, -4};
  s.ViewCrop2 = {-5, -6, -7, -8};
  s.FileImage3 = {"old3", "h3"};
  return s;
}

// Checks a sample of the sentinels, at least one from each group SentinelScreen sets.
void ExpectSentinelScreen(const TMameScreen& s) {
  EXPECT_EQ(s.FileImage1.Name, "old1");
  EXPECT_EQ(s.FileSegments.Name, "old.svg");
  EXPECT_EQ(s.OpaquePaintParams, "old-params");
  EXPECT_EQ(s.View1.X, -1);
  EXPECT_EQ(s.View1.H, -4);
  EXPECT_EQ(s.ViewCrop2.B, -8);
  EXPECT_EQ(s.FileImage3.Hash, "h3");
}

class CatalogueTest : public ::testing::Test {
 protected:
  // Every call overwrites the same games.ini and returns its path, so a test can change the
  // catalogue between loads.
  std::string Write(const std::string& Text) {
    WriteFile(FPath, Text);
    return FPath;
  }
  // FDir is declared before FPath, so it is already constructed when FPath's initialiser asks it
  // for a file name.
  TempDir FDir;
  std::string FPath = FDir.file("games.ini");
};

TEST_F(CatalogueTest, ListsSectionsInFileOrderWithDisplayNames) {
  const std::string file = Write(
      "; a comment\n"
      "stray=ignored before any section\n"
      "[gnw_zeta]\n000=Zeta Game\n006=1\n"
      "[gnw_alpha]\n006=1\n"
      "[GNW_Mid]\n000=\n001=x\n"
      "[gnw_beta]\n000=  Beta  Game  \n"
      "[gnw_zeta]\n000=Zeta Again\n");
  // The comment and the key before the first section are ignored, and the repeated gnw_zeta adds
  // no entry, which gives four.
  const std::vector<TGameListEntry> list = LoadGameList(file);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].DriverName, "gnw_zeta");
  EXPECT_EQ(list[0].DisplayName, "Zeta Game");  // repeated section: first value wins
  EXPECT_EQ(list[1].DriverName, "gnw_alpha");
  EXPECT_EQ(list[1].DisplayName, "gnw_alpha");  // no "000": the section name
  EXPECT_EQ(list[2].DriverName, "GNW_Mid");
  EXPECT_EQ(list[2].DisplayName, "GNW_Mid");  // empty "000": the section name
  EXPECT_EQ(list[3].DriverName, "gnw_beta");
  EXPECT_EQ(list[3].DisplayName, "Beta  Game");  // value trimmed at its ends only
}

TEST_F(CatalogueTest, KeysBeforeTheFirstSectionBelongToNoGame) {
  const std::string file = Write("001=stray.bin\n006=1\n100=stray.png\n[gnw_a]\n001=a.bin\n");
  TMameGame game;
  // Loading the empty name must not pick up the keys that stand before any section.
  LoadGame(file, "", game);
  EXPECT_EQ(game.FileRomProgram.Name, "");
  EXPECT_EQ(game.ScreenCount, 0);
  LoadGame(file, "gnw_a", game);
  EXPECT_EQ(game.FileRomProgram.Name, "a.bin");
  ASSERT_EQ(LoadGameList(file).size(), 1u);
}

TEST_F(CatalogueTest, MissingOrUnreadableCatalogueIsEmpty) {
  // A missing file, a folder and an empty path each read as an empty list, not as an error.
  EXPECT_TRUE(LoadGameList(FDir.file("none.ini")).empty());
  EXPECT_TRUE(LoadGameList(FDir.folder()).empty());
  EXPECT_TRUE(LoadGameList("").empty());
  TMameGame game;
  game.Name = "kept";
  // On a missing catalogue, LoadGame still records the requested driver name and clears the screen
  // count, while Name, which is not read from the file, stays.
  LoadGame(FDir.file("none.ini"), "gnw_x", game);
  EXPECT_EQ(game.DriverName, "gnw_x");
  EXPECT_EQ(game.Name, "kept");
  EXPECT_EQ(game.ScreenCount, 0);
}

TEST_F(CatalogueTest, ReadsAWindowsCatalogueWithBomAndCrLf) {
  const std::string file = Write(
      "\xEF\xBB\xBF[gnw_sample]\r\n000=Sample Game\r\n001=gnw_sample\\program.bin\r\n002=0a1b2c3d\r\n"
      "005=2\r\n006=1\r\n007=1\r\n100=gnw_sample\\background.png\r\n108=600\r\n");
  const auto list = LoadGameList(file);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].DriverName, "gnw_sample");
  EXPECT_EQ(list[0].DisplayName, "Sample Game");
  TMameGame game;
  LoadGame(file, "gnw_sample", game);
  EXPECT_EQ(game.FileRomProgram.Name, "gnw_sample\\program.bin");
  EXPECT_EQ(game.FileRomProgram.Hash, "0a1b2c3d");
  // 005 is the screen type and 007 the rotation; 108 is offset 8 of the first block, View1.W.
  EXPECT_EQ(game.ScreenType, 2);
  EXPECT_EQ(game.ScreenRotate, 1);
  EXPECT_EQ(game.Screen[0].FileImage1.Name, "gnw_sample\\background.png");
  EXPECT_EQ(game.Screen[0].View1.W, 600);
}

TEST_F(CatalogueTest, TwoScreenGameReadsBothBlocksInReadingOrder) {
  // 006=2 asks for two screens, so blocks 100 and 200 are read and block 300 is not; keys 001 to
  // 004 hold the program and melody names and hashes.
  const std::string file = Write("[gnw_two]\n001=s001\n002=s002\n003=s003\n004=s004\n005=2\n006=2\n007=1\n" +
                                 DistinctBlock(100) + DistinctBlock(200) + DistinctBlock(300));
  TMameGame game;
  game.Name = "display slot";
  LoadGame(file, "gnw_two", game);
  // Name is never read from the catalogue, so the caller's value survives the load.
  EXPECT_EQ(game.Name, "display slot");
  EXPECT_EQ(game.DriverName, "gnw_two");
  EXPECT_EQ(game.FileRomProgram.Name, "s001");
  EXPECT_EQ(game.FileRomProgram.Hash, "s002");
  EXPECT_EQ(game.FileRomMelody.Name, "s003");
  EXPECT_EQ(game.FileRomMelody.Hash, "s004");
  EXPECT_EQ(game.ScreenType, 2);
  EXPECT_EQ(game.ScreenCount, 2);
  EXPECT_EQ(game.ScreenRotate, 1);
  {
    SCOPED_TRACE("first screen");
    ExpectDistinctBlock(game.Screen[0], 100);
  }
  {
    SCOPED_TRACE("second screen");
    ExpectDistinctBlock(game.Screen[1], 200);
  }
}

TEST_F(CatalogueTest, OneScreenGameIgnoresTheSecondBlock) {
  // With 006=1 only block 100 is read, and Screen[1] keeps its sentinel values.
  const std::string file = Write("[gnw_one]\n006=1\n" + DistinctBlock(100) + DistinctBlock(200));
  TMameGame game;
  game.Screen[1] = SentinelScreen();
  LoadGame(file, "gnw_one", game);
  ExpectDistinctBlock(game.Screen[0], 100);
  ExpectSentinelScreen(game.Screen[1]);
}

// A game without a number of screens is listed and has no screen; any number
// written other than 1 or 2 is out of range (see the table of values below).
TEST_F(CatalogueTest, NoScreenBlockIsReadWithoutAScreenCount) {
  for (const std::string line : {"", "006=\n", "006=  \n"}) {
    const std::string file = Write("[gnw_none]\n" + line + DistinctBlock(100));
    TMameGame game;
    game.Screen[0] = SentinelScreen();
    SCOPED_TRACE("\"" + line + "\"");
    // No 006 line, an empty value and a blank value all mean zero screens without an exception, so
    // block 100 is skipped.
    ASSERT_NO_THROW(LoadGame(file, "gnw_none", game));
    EXPECT_EQ(game.ScreenCount, 0);
    ExpectSentinelScreen(game.Screen[0]);
  }
}

TEST_F(CatalogueTest, MissingKeysReadAsEmptyAndZero) {
  const std::string file = Write("[gnw_sparse]\n006=1\n100=bg.png\n113=330\n");
  TMameGame game;
  game.FileRomProgram = {"old.bin", "1234"};
  game.FileRomMelody = {"old.mel", "5678"};
  game.ScreenType = 2;
  game.ScreenRotate = 1;
  game.Screen[0] = SentinelScreen();
  // Keys missing from a section clear their fields, unlike a screen beyond the count, which keeps
  // its values. 113 is offset 13 of block 100, Screen1.H.
  LoadGame(file, "gnw_sparse", game);
  EXPECT_EQ(game.FileRomProgram.Name, "");
  EXPECT_EQ(game.FileRomProgram.Hash, "");
  EXPECT_EQ(game.FileRomMelody.Name, "");
  EXPECT_EQ(game.ScreenType, 0);
  EXPECT_EQ(game.ScreenRotate, 0);
  const TMameScreen& s = game.Screen[0];
  EXPECT_EQ(s.FileImage1.Name, "bg.png");
  EXPECT_EQ(s.FileImage1.Hash, "");
  EXPECT_EQ(s.FileSegments.Name, "");
  EXPECT_EQ(s.OpaquePaintParams, "");
  EXPECT_EQ(s.FileImage3.Name, "");
  EXPECT_EQ(s.View1.X, 0);
  EXPECT_EQ(s.View1.H, 0);
  EXPECT_EQ(s.Screen1.H, 330);
  EXPECT_EQ(s.ViewCrop2.B, 0);
}

TEST_F(CatalogueTest, MissingSectionReadsAsEmptyAndZero) {
  const std::string file = Write("[gnw_other]\n001=x\n005=2\n006=1\n100=y\n");
  TMameGame game;
  game.FileRomProgram = {"old.bin", "1234"};
  game.ScreenCount = 1;
  game.Screen[0] = SentinelScreen();
  // An absent section acts like an empty one: the game keys clear and the screen count is zero, so
  // the screen keeps its sentinel.
  LoadGame(file, "gnw_absent", game);
  EXPECT_EQ(game.DriverName, "gnw_absent");
  EXPECT_EQ(game.FileRomProgram.Name, "");
  EXPECT_EQ(game.ScreenType, 0);
  EXPECT_EQ(game.ScreenCount, 0);
  ExpectSentinelScreen(game.Screen[0]);
}

TEST_F(CatalogueTest, IntegersAreWholeDecimalNumbersElseZero) {
  struct {
    const char* Text;
    int32_t Value;
  } cases[] = {
      {"600", 600},
      {"-75", -75},
      {"+12", 12},
      {"0", 0},
      {"007", 7},
      {" 42 ", 42},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483648LL},
      {"2147483648", 0},
      {"99999999999", 0},
      {"", 0},
      {"abc", 0},
      {"12abc", 0},
      {"1.5", 0},
      {"1e3", 0},
      {"0x10", 0},
      {"$10", 0},
      {"--1", 0},
      {"+-1", 0},
      {"-", 0},
      {"+", 0},
      {"1 2", 0},
  };
  for (const auto& c : cases) {
    // The segment SVG's size is read but not used, so it takes any number.
    const std::string file = Write(std::string("[g]\n104=") + c.Text + "\n006=1\n105=" + c.Text + "\n");
    TMameGame game;
    LoadGame(file, "g", game);
    EXPECT_EQ(game.Screen[0].SegmentsW, c.Value) << "\"" << c.Text << "\"";
    EXPECT_EQ(game.Screen[0].SegmentsH, c.Value) << "\"" << c.Text << "\"";
  }
}

TEST_F(CatalogueTest, SectionNamesMatchWithoutRegardToCase) {
  const std::string file = Write("[GNW_Case]\n001=prog.bin\n006=1\n100=bg.png\n");
  for (const std::string name : {"GNW_Case", "gnw_case", "GNW_CASE"}) {
    TMameGame game;
    LoadGame(file, name, game);
    EXPECT_EQ(game.FileRomProgram.Name, "prog.bin") << name;
    EXPECT_EQ(game.Screen[0].FileImage1.Name, "bg.png") << name;
    // DriverName keeps the name as passed in, not as spelled in the file.
    EXPECT_EQ(game.DriverName, name);
  }
}

TEST_F(CatalogueTest, RepeatedSectionsMergeAndTheFirstKeyWins) {
  const std::string file = Write(
      "[gnw_dup]\n001=first.bin\n006=1\n"
      "[gnw_other]\n001=other.bin\n"
      "[GNW_DUP]\n001=second.bin\n003=melody.bin\n001=third.bin\n");
  TMameGame game;
  LoadGame(file, "gnw_dup", game);
  // [gnw_dup] and [GNW_DUP] act as one section. 001 keeps the first value seen, even over a later
  // one in the same section. 003 from the second occurrence fills a field the first left empty.
  // The list holds two entries.
  EXPECT_EQ(game.FileRomProgram.Name, "first.bin");
  EXPECT_EQ(game.FileRomMelody.Name, "melody.bin");
  EXPECT_EQ(game.ScreenCount, 1);
  ASSERT_EQ(LoadGameList(file).size(), 2u);
}

TEST_F(CatalogueTest, EveryLoadReadsTheFileAfresh) {
  const std::string file = Write("[gnw_a]\n001=old.bin\n");
  TMameGame game;
  LoadGame(file, "gnw_a", game);
  EXPECT_EQ(game.FileRomProgram.Name, "old.bin");
  Write("[gnw_a]\n001=new.bin\n[gnw_b]\n");
  LoadGame(file, "gnw_a", game);
  // The rewrite shows at once, so nothing is cached between calls.
  EXPECT_EQ(game.FileRomProgram.Name, "new.bin");
  EXPECT_EQ(LoadGameList(file).size(), 2u);
}

TEST(ClearGameSelection, EmptiesTheSelectionAndKeepsTheScreens) {
  TMameGame game;
  game.Name = "Display";
  game.DriverName = "gnw_x";
  game.FileRomProgram = {"p.bin", "11"};
  game.FileRomMelody = {"m.bin", "22"};
  game.ScreenType = 2;
  game.ScreenCount = 2;
  game.ScreenRotate = 1;
  game.Screen[0] = SentinelScreen();
  game.Screen[1] = SentinelScreen();
  // Clears the driver name, both ROM files, the screen type and the count; ScreenRotate and both
  // screens keep their values.
  ClearGameSelection(game);
  EXPECT_EQ(game.DriverName, "");
  EXPECT_EQ(game.FileRomProgram.Name, "");
  EXPECT_EQ(game.FileRomProgram.Hash, "");
  EXPECT_EQ(game.FileRomMelody.Name, "");
  EXPECT_EQ(game.FileRomMelody.Hash, "");
  EXPECT_EQ(game.ScreenType, 0);
  EXPECT_EQ(game.ScreenCount, 0);
  EXPECT_EQ(game.ScreenRotate, 1);
  ExpectSentinelScreen(game.Screen[0]);
  ExpectSentinelScreen(game.Screen[1]);
}

TEST(FindCatalogue, TakesTheFirstFolderThatHoldsTheFile) {
  TempDir first, second, third;
  std::filesystem::create_directory(first.file("games.ini"));  // a folder is not the catalogue
  WriteFile(second.file("games.ini"), "[a]\n");
  WriteFile(third.file("games.ini"), "[b]\n");
  // first holds a folder named games.ini, so the result is second's file, the first in list order
  // that is a regular file.
  EXPECT_EQ(FindCatalogue({first.path().string(), second.path().string(), third.path().string()}),
            second.file("games.ini"));
  // Here third comes first in the list, so its file wins: the list's order decides.
  EXPECT_EQ(FindCatalogue({third.folder(), second.folder()}), (third.path() / "games.ini").string());
  TempDir empty;
  // When no folder holds the file, the result is the candidate in the first folder, even though
  // that path is a folder. Reading a folder gives an empty list, as 762 shows for an empty folder.
  EXPECT_EQ(FindCatalogue({first.path().string(), empty.path().string()}), first.file("games.ini"));
  EXPECT_TRUE(LoadGameList(FindCatalogue({empty.path().string()})).empty());
  EXPECT_EQ(FindCatalogue({}), "");
}

TEST(FindCatalogue, AnInstalledCopyFindsItsDataFolderWhereverItWasInstalled) {
  TempDir prefix;
  std::filesystem::create_directories(prefix.path() / "bin");
  WriteFile((prefix.path() / "share" / "brisolt" / "games.ini").string(), "[installed]\n");
  // Only the program's bin folder and a data folder that does not exist are given, yet the
  // catalogue under share/brisolt beside bin is found.
  const std::string found = FindCatalogue(CatalogueFolders((prefix.path() / "bin").string(), "/nonexistent/data"));
  ASSERT_EQ(LoadGameList(found).size(), 1u);
  EXPECT_EQ(LoadGameList(found)[0].DriverName, "installed");

  // A catalogue beside the program wins over the installed one.
  WriteFile((prefix.path() / "bin" / "games.ini").string(), "[beside]\n");
  EXPECT_EQ(LoadGameList(FindCatalogue(CatalogueFolders((prefix.path() / "bin").string(), "")))[0].DriverName,
            "beside");
}

}  // namespace
}  // namespace brisolt

namespace brisolt {
namespace {

// Every field of a game record, for comparing two readings.
std::string Describe(const TMameGame& G) {
  // Joins every field with "|" in a fixed order, so two readings compare as one string and a
  // mismatch prints every value.
  std::string out = G.DriverName + "|" + G.FileRomProgram.Name + "|" + G.FileRomProgram.Hash + "|" +
                    G.FileRomMelody.Name + "|" + G.FileRomMelody.Hash + "|" + std::to_string(G.ScreenType) + "|" +
                    std::to_string(G.ScreenCount) + "|" + std::to_string(G.ScreenRotate);
  auto rect = [&](const TMameRect& R) {
    out +=
        "|" + std::to_string(R.X) + "," + std::to_string(R.Y) + "," + std::to_string(R.W) + "," + std::to_string(R.H);
  };
  auto crop = [&](const TCropRect& C) {
    out +=
        "|" + std::to_string(C.L) + "," + std::to_string(C.R) + "," + std::to_string(C.T) + "," + std::to_string(C.B);
  };
  for (const TMameScreen& s : G.Screen) {
    for (const TMameFile* f : {&s.FileImage1, &s.FileSegments, &s.FileImageUnit, &s.FileImage2, &s.FileImage3})
      out += "|" + f->Name + ":" + f->Hash;
    out += "|" + std::to_string(s.SegmentsW) + "x" + std::to_string(s.SegmentsH) + "|" + s.OpaquePaintParams;
    for (const TMameRect* r : {&s.View1, &s.Screen1, &s.Background1, &s.View2, &s.Screen2, &s.Background2, &s.Unit2})
      rect(*r);
    crop(s.ViewCrop1);
    crop(s.ViewCrop2);
  }
  return out;
}

// A catalogue that exercises the reading rules: keys before the first
// section, case of names, repeated sections and keys, bad integers, two
// screens, a byte-order mark and CR LF line ends.
const std::string kRulesCatalogue =
    "\xEF\xBB\xBF; comment\r\n001=orphan.bin\r\n"
    "[GNW_One]\r\n000=One\r\n001=one.bin\r\n002=AbCd0123\r\n005=1\r\n006=1\r\n007=1\r\n100=bg.png\r\n106=12\r\n"
    "107=x12\r\n122=  params  \r\n200=ignored.png\r\n"
    "[gnw_two]\r\n006=2\r\n005=+2\r\n100=top.png\r\n200=bottom.png\r\n245=-7\r\n"
    "[gnw_one]\r\n001=second.bin\r\n003=melody.bin\r\n108=640\r\n"
    "[gnw_empty]\r\n";

TEST(TCatalogue, OneReadingFollowsTheRulesOfEveryLoad) {
  TempDir dir;
  // The same comparison between one reading and per-call loads runs on this text and on the
  // bundled demo catalogue.
  for (const std::string& file : {dir.file("rules.ini"), std::string(BRISOLT_DEMO_DIR) + "/games.ini"}) {
    if (file == dir.file("rules.ini")) WriteFile(file, kRulesCatalogue);
    const TCatalogue catalogue = TCatalogue::ReadFile(file);
    const std::vector<TGameListEntry> list = catalogue.GameList();
    ASSERT_FALSE(list.empty()) << file;
    const std::vector<TGameListEntry> perCall = LoadGameList(file);
    ASSERT_EQ(list.size(), perCall.size());
    for (size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i].DriverName, perCall[i].DriverName);
      EXPECT_EQ(list[i].DisplayName, perCall[i].DisplayName);
      // Besides each listed name, a differently cased GNW_One and an absent name must give the
      // same record from both ways of reading.
      for (const std::string& name : {list[i].DriverName, std::string("GNW_ONE"), std::string("missing")}) {
        TMameGame once, again;
        catalogue.LoadGame(name, once);
        LoadGame(file, name, again);
        EXPECT_EQ(Describe(once), Describe(again)) << name;
      }
    }
  }
  // The rules themselves, read once.
  const TCatalogue rules = TCatalogue::FromText(kRulesCatalogue);
  const std::vector<TGameListEntry> list = rules.GameList();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].DisplayName, "One");
  // gnw_two has no 000, so its section name is what is shown.
  EXPECT_EQ(list[1].DisplayName, "gnw_two");
  TMameGame one;
  rules.LoadGame("gnw_ONE", one);
  EXPECT_EQ(one.FileRomProgram.Name, "one.bin");
  EXPECT_EQ(one.FileRomMelody.Name, "melody.bin");
  // 106 is View1.X; 107 held x12, so View1.Y is zero; View1.W is 640 from the repeated section's
  // 108.
  EXPECT_EQ(one.Screen[0].View1.X, 12);
  EXPECT_EQ(one.Screen[0].View1.Y, 0);
  EXPECT_EQ(one.Screen[0].View1.W, 640);
  EXPECT_EQ(one.Screen[0].OpaquePaintParams, "params");
  TMameGame two;
  rules.LoadGame("gnw_two", two);
  EXPECT_EQ(two.ScreenType, 2);
  EXPECT_EQ(two.Screen[1].FileImage1.Name, "bottom.png");
  // 245 is offset 45 of the second block, ViewCrop2.B.
  EXPECT_EQ(two.Screen[1].ViewCrop2.B, -7);
}

TEST(TCatalogue, OneReadingServesTheWholeRunWhateverHappensToTheFile) {
  TempDir dir;
  const std::string file = dir.file("games.ini");
  WriteFile(file, "[gnw_a]\n001=old.bin\n[gnw_b]\n000=B\n");
  const TCatalogue catalogue = TCatalogue::ReadFile(file);
  const TFileStamp stamp = GetFileStamp(file);
  EXPECT_TRUE(stamp.Exists);

  WriteFile(file, "[gnw_a]\n001=new file.bin\n");
  // GetFileStamp tells that the file changed, while the reading taken earlier keeps serving the
  // old content, even after removal.
  EXPECT_FALSE(GetFileStamp(file) == stamp);
  TMameGame game;
  catalogue.LoadGame("gnw_a", game);
  EXPECT_EQ(game.FileRomProgram.Name, "old.bin");
  std::filesystem::remove(file);
  EXPECT_FALSE(GetFileStamp(file).Exists);
  EXPECT_EQ(catalogue.GameList().size(), 2u);
  EXPECT_EQ(catalogue.GameList()[1].DisplayName, "B");
}

// The bundled demo catalogue, and the worked example in the documentation
// taken from it, keep loading under the value checks.
TEST(TCatalogue, EveryDemoGameLoads) {
  const TCatalogue demo = TCatalogue::ReadFile(std::string(BRISOLT_DEMO_DIR) + "/games.ini");
  const std::vector<TGameListEntry> list = demo.GameList();
  // Each of the six demo games must load without an exception, with one or two screens and a first
  // background image.
  ASSERT_EQ(list.size(), 6u);
  for (const TGameListEntry& entry : list) {
    TMameGame game;
    ASSERT_NO_THROW(demo.LoadGame(entry.DriverName, game)) << entry.DriverName;
    EXPECT_TRUE(game.ScreenCount == 1 || game.ScreenCount == 2) << entry.DriverName;
    EXPECT_FALSE(game.Screen[0].FileImage1.Name.empty()) << entry.DriverName;
  }
  TMameGame fishing;
  demo.LoadGame("demo_fishing", fishing);
  EXPECT_EQ(fishing.Screen[0].View1, (TMameRect{60, 45, 680, 510}));
  EXPECT_EQ(fishing.Screen[0].ViewCrop2, (TCropRect{10, 10, 6, 6}));
}

// One reading shared by several threads, each loading every game many times,
// gives each thread the same games (and the same errors) as one thread gets.
TEST(TCatalogue, SeveralThreadsLoadGamesFromOneReadingAtOnce) {
  std::string text;
  {
    std::ifstream demo(std::string(BRISOLT_DEMO_DIR) + "/games.ini", std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(demo), std::istreambuf_iterator<char>());
  }
  // The leading line break keeps [gnw_two] on a line of its own should the demo not end with one.
  // gnw_bad sets View1.W to -1, which LoadGame rejects with an Exception.
  text += "\n[gnw_two]\n006=2\n" + DistinctBlock(100) + DistinctBlock(200) + "[gnw_bad]\n006=1\n108=-1\n";
  const TCatalogue catalogue = TCatalogue::FromText(text);
  const std::vector<TGameListEntry> list = catalogue.GameList();
  ASSERT_EQ(list.size(), 8u);
  // What one thread gets.
  std::vector<std::string> expected;
  for (const TGameListEntry& entry : list) {
    TMameGame game;
    try {
      catalogue.LoadGame(entry.DriverName, game);
      expected.push_back(Describe(game));
    } catch (const Exception& e) {
      expected.push_back(e.what());
    }
  }
  // The error text for gnw_bad quotes the rejected line, so it can be told apart from any record.
  ASSERT_NE(expected.back().find("108=-1"), std::string::npos);

  constexpr int kThreads = 8;
  constexpr int kRounds = 200;
  std::atomic<int> mismatches{0};
  std::atomic<int> loads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        for (size_t k = 0; k < list.size(); ++k) {
          // Thread t starts at game t, so at any moment the threads are loading different games.
          const size_t i = (k + static_cast<size_t>(t)) % list.size();  // threads start on different games
          TMameGame game;
          std::string got;
          try {
            catalogue.LoadGame(list[i].DriverName, game);
            got = Describe(game);
          } catch (const Exception& e) {
            got = e.what();
          }
          if (got != expected[i]) ++mismatches;
          // GameList is called concurrently with the loads and must always give the same count.
          if (catalogue.GameList().size() != list.size()) ++mismatches;
          ++loads;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches.load(), 0);
  // 8 threads, 200 rounds and 8 games give 12800 loads, which shows every iteration of every
  // thread ran.
  EXPECT_EQ(loads.load(), kThreads * kRounds * static_cast<int>(list.size()));
}

}  // namespace
}  // namespace brisolt
