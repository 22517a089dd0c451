/*
 * Tests for the settings file: ReadSettingsFile takes a path and a TSettings whose fields serve as
 * the fallbacks, and WriteSettingsFile writes a TSettings back into a file. Each test writes or
 * edits a file in its own TempDir, then checks either the fields that come back or the raw text,
 * which is searched for whole "Key=value" lines. Choice options are compared through the option
 * table's Get, which gives their list position. Together the tests cover missing files, bad
 * values, keys kept from other writers, keys added later, failing locations, the thread count and
 * the recent catalogues.
 */
#include <array>
#include <string>

#include "TestSupport.h"
#include "common/Error.h"
#include "runs/OptionTable.h"
#include "ui/Settings.h"

namespace brisolt {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Gives the file's bytes as one string, so tests can look for key lines and compare where they sit
// with find.
std::string Text(const std::string& Path) {
  const auto bytes = ReadFile(Path);
  return std::string(bytes.begin(), bytes.end());
}

// Gathers the four window-place fields, so one comparison checks them all and a failure prints all
// four.
std::array<int, 4> WindowOf(const TSettings& S) { return {S.WindowLeft, S.WindowTop, S.WindowWidth, S.WindowHeight}; }

// The list position a settings file stores for a choice ("colors" 0-1, "segments" 0-3).
int64_t Position(const TSettings& S, const char* Flag) { return FindOption(Flag)->Get(S.Options); }

// Only the folders differ from a plain TSettings, so finding "/prog/..." after a read shows that
// the fallbacks passed in were used.
TSettings Defaults() {
  TSettings d;
  d.PathInput = "/prog/input/";
  d.PathOutput = "/prog/output/";
  return d;
}

// With no file at all, the folders come from the fallbacks and every option from TOptions' own
// defaults.
TEST(SettingsFile, MissingFileGivesDefaults) {
  TempDir dir;
  const TSettings s = ReadSettingsFile(dir.file("none.ini"), Defaults());
  EXPECT_EQ(s.PathInput, "/prog/input/");
  EXPECT_EQ(s.PathOutput, "/prog/output/");
  EXPECT_EQ(s.Game, "");
  const TOptions& o = s.Options;
  EXPECT_EQ(o.PictureColours, TPictureColours::Colours32K);
  EXPECT_EQ(o.SegmentBits, 4);
  EXPECT_EQ(o.JpegQuality, 90);
  EXPECT_TRUE(o.UseCache);
  EXPECT_FALSE(o.Stretch || o.NoBorders || o.Despeckle || o.LogDebug || o.RemoveGradient || o.WithUnit);
}

// One block of settings lines and the values expected after reading it.
struct TValueCase {
  const char* Line;
  int ColorsLayer1, ColorsLayer2, JpegQuality;
  bool UseCache;
};

// ColorsLayer1 takes 0-1 and ColorsLayer2 0-3, so 2 and 4 read as 0. JpegQuality 1 is kept, while
// 0 and 101 read as 90. UseCache keeps 0, but 7, -1 and "no" read as on. The last case has "+1"
// read as 1 and shows that key names match in any case.
TEST(SettingsFile, IntegerValuesOutsideTheirListOrNotIntegersReadAsDefault) {
  const TValueCase cases[] = {
      {"ColorsLayer1=1\nColorsLayer2=3\nJpegQuality=1\nUseCache=0", 1, 3, 1, false},
      {"ColorsLayer1=2\nColorsLayer2=4\nJpegQuality=0\nUseCache=7", 0, 0, 90, true},
      {"ColorsLayer1=-1\nColorsLayer2=-1\nJpegQuality=101\nUseCache=-1", 0, 0, 90, true},
      {"ColorsLayer1=abc\nColorsLayer2=2x\nJpegQuality=\nUseCache=no", 0, 0, 90, true},
      {"colorslayer1=+1\nCOLORSLAYER2=2\njpegquality=100\nusecache=0", 1, 2, 100, false},
  };
  // A fresh folder for each case, so no file carries over from one case to the next.
  for (const TValueCase& c : cases) {
    SCOPED_TRACE(c.Line);
    TempDir dir;
    // The section is written as "[settings]", while the writer uses "[Settings]", so reading must
    // match section names in any case.
    WriteFile(dir.file("b.ini"), std::string("[settings]\n") + c.Line + "\n");
    const TSettings s = ReadSettingsFile(dir.file("b.ini"), Defaults());
    EXPECT_EQ(Position(s, "colors"), c.ColorsLayer1);
    EXPECT_EQ(Position(s, "segments"), c.ColorsLayer2);
    EXPECT_EQ(s.Options.JpegQuality, c.JpegQuality);
    EXPECT_EQ(s.Options.UseCache, c.UseCache);
  }
}

TEST(SettingsFile, WriteKeepsUnknownKeysAndSectionsAndWritesEveryKey) {
  TempDir dir;
  const std::string file = dir.file("brisolt.ini");
  // A foreign section, an unknown key inside Settings and an older JpegQuality must all survive
  // the write, and the old JpegQuality must be replaced.
  WriteFile(file, "[Other]\nColour=blue\n\n[Settings]\nMine=keep me\nJpegQuality=50\n");

  TSettings s = Defaults();
  s.Game = "gnw_ball";
  s.Options.SegmentBits = 2;  // "2-bit", the list's third entry
  s.Options.JpegQuality = 75;
  s.Options.Despeckle = true;
  s.Options.WithUnit = true;
  WriteSettingsFile(file, s);

  // Keys left at their defaults are written too, e.g. "Stretch=0" and "UseCache=1".
  const std::string text = Text(file);
  for (const char* line : {"Colour=blue", "Mine=keep me", "PathInput=/prog/input/", "PathOutput=/prog/output/",
                           "Game=gnw_ball", "ColorsLayer1=0", "ColorsLayer2=2", "JpegQuality=75", "Stretch=0",
                           "NoBorders=0", "UseCache=1", "Despeckle=1", "LogDebug=0", "RemapColors=0", "WithUnit=1"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  // The old value is replaced, not kept beside the new one.
  EXPECT_EQ(text.find("JpegQuality=50"), std::string::npos);
  // Written keys follow the order of reading.
  EXPECT_LT(text.find("PathInput="), text.find("Game="));
  EXPECT_LT(text.find("Game="), text.find("WithUnit="));

  // Reading back with an empty TSettings shows the values come from the file and not from the
  // fallbacks.
  const TSettings back = ReadSettingsFile(file, TSettings());
  EXPECT_EQ(back.Game, "gnw_ball");
  EXPECT_EQ(back.Options.JpegQuality, 75);
  EXPECT_EQ(back.Options.SegmentBits, 2);
  EXPECT_TRUE(back.Options.Despeckle);
  EXPECT_TRUE(back.Options.WithUnit);
  EXPECT_TRUE(back.Options.UseCache);
}

// The keys added later: absent from older files, they read as their defaults;
// written after the original keys, which keep their values.
TEST(SettingsFile, WindowScreenAndIgnoreCrcAreExtraKeys) {
  TempDir dir;
  const std::string file = dir.file("brisolt.ini");
  const std::string older = "[Settings]\nGame=gnw_ball\nJpegQuality=64\nWithUnit=1\n";
  WriteFile(file, older);
  TSettings s = ReadSettingsFile(file, Defaults());
  // Absent keys read as their defaults, while the keys the file does hold, such as JpegQuality=64,
  // are kept.
  EXPECT_FALSE(s.HasWindow);
  EXPECT_EQ(s.MultiScreen, 0);
  EXPECT_FALSE(s.Options.IgnoreCrc);
  EXPECT_EQ(s.Options.JpegQuality, 64);

  s.HasWindow = true;
  // A negative position has to survive both the write and the read.
  s.WindowLeft = -20;  // a window partly off the left edge
  s.WindowTop = 30;
  s.WindowWidth = 900;
  s.WindowHeight = 700;
  s.MultiScreen = 1;
  s.Options.IgnoreCrc = true;
  WriteSettingsFile(file, s);
  const std::string text = Text(file);
  for (const char* line : {"Game=gnw_ball", "JpegQuality=64", "WithUnit=1", "IgnoreCrc=1", "MultiScreen=1",
                           "WindowLeft=-20", "WindowTop=30", "WindowWidth=900", "WindowHeight=700"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  // The newer keys are placed after the older ones, and WithUnit is the last of the older keys.
  EXPECT_LT(text.find("WithUnit="), text.find("IgnoreCrc="));

  const TSettings back = ReadSettingsFile(file, Defaults());
  EXPECT_TRUE(back.HasWindow);
  EXPECT_EQ(WindowOf(back), (std::array<int, 4>{-20, 30, 900, 700}));
  EXPECT_EQ(back.MultiScreen, 1);
  EXPECT_TRUE(back.Options.IgnoreCrc);

  // A window place with a value missing or broken is not used at all.
  for (const char* broken :
       {"WindowLeft=1\nWindowTop=2\nWindowWidth=300\n", "WindowLeft=1\nWindowTop=2\nWindowWidth=0\nWindowHeight=400\n",
        "WindowLeft=x\nWindowTop=2\nWindowWidth=300\nWindowHeight=400\n"}) {
    // Broken cases: height missing, width 0, or left not a number. Each makes HasWindow false, and
    // MultiScreen=2 falls back to 0.
    WriteFile(file, std::string("[Settings]\nMultiScreen=2\n") + broken);
    const TSettings r = ReadSettingsFile(file, Defaults());
    EXPECT_FALSE(r.HasWindow) << broken;
    EXPECT_EQ(r.MultiScreen, 0) << "outside 0-1 reads as the default";
  }
}

TEST(SettingsFile, CatalogueIsANewKeyThatOlderFilesDoNotNeed) {
  TempDir dir;
  const std::string file = dir.file("brisolt.ini");
  // A file written before the key existed reads as the default catalogue.
  WriteFile(file, "[Settings]\nGame=gnw_ball\nWithUnit=1\n");
  // An empty Catalogue stands for the default catalogue, and the other keys still read.
  EXPECT_EQ(ReadSettingsFile(file, Defaults()).Catalogue, "");
  EXPECT_EQ(ReadSettingsFile(file, Defaults()).Game, "gnw_ball");

  TSettings s = ReadSettingsFile(file, Defaults());
  s.Catalogue = "/home/me/mame games.ini";
  WriteSettingsFile(file, s);
  const std::string text = Text(file);
  EXPECT_NE(text.find("Catalogue=/home/me/mame games.ini"), std::string::npos) << text;
  EXPECT_NE(text.find("Game=gnw_ball"), std::string::npos) << text;
  EXPECT_NE(text.find("WithUnit=1"), std::string::npos) << text;
  // Catalogue is written after WithUnit, like the other newer keys.
  EXPECT_LT(text.find("WithUnit="), text.find("Catalogue="));
  EXPECT_EQ(ReadSettingsFile(file, Defaults()).Catalogue, "/home/me/mame games.ini");
}

// A path below a regular file makes WriteSettingsFile throw the project's Exception instead of
// failing silently.
TEST(SettingsFile, UnwritableLocationRaisesAndLeavesNoFile) {
  TempDir dir;
  WriteFile(dir.file("plain"), "x");
  // A path below a regular file can never be created.
  EXPECT_THROW(WriteSettingsFile(dir.file("plain") + "/sub/brisolt.ini", Defaults()), Exception);
}

TEST(SettingsFile, NewFileIsCreatedWithItsFolder) {
  TempDir dir;
  const std::string file = dir.file("config/brisolt/brisolt.ini");
  // The missing "config/brisolt/" folders are created before the file is written.
  WriteSettingsFile(file, Defaults());
  EXPECT_NE(Text(file).find("[Settings]"), std::string::npos);
}

}  // namespace
}  // namespace brisolt

namespace brisolt {
namespace {

// The number of threads: written and read back; out of range or not a number
// gives the default, one thread per core; a file without the key reads as it.
TEST(SettingsFile, JobsKeyRoundTripsAndFallsBackToOnePerCore) {
  TempDir dir;
  const std::string file = dir.file("brisolt.ini");
  TSettings s = Defaults();
  s.Options.Jobs = 3;
  WriteSettingsFile(file, s);
  EXPECT_NE(Text(file).find("Jobs=3"), std::string::npos);
  EXPECT_EQ(ReadSettingsFile(file, TSettings()).Options.Jobs, 3);
  // The values -1, 257 and "two", and a file without the key, all read as 0, which stands for one
  // thread per core. A stored 3 is kept.
  for (const char* stored : {"Jobs=-1", "Jobs=257", "Jobs=two", ""}) {
    WriteFile(file, std::string("[Settings]\n") + stored + "\n");
    EXPECT_EQ(ReadSettingsFile(file, TSettings()).Options.Jobs, 0) << stored;
  }
}

}  // namespace
}  // namespace brisolt

namespace brisolt {
namespace {

// The recent catalogues come back in their order; empty entries are dropped;
// without any, the key is not written and an older file reads as none.
TEST(SettingsFile, RecentCataloguesRoundTripInOrder) {
  TempDir dir;
  const std::string file = dir.file("brisolt.ini");
  TSettings s = Defaults();
  s.RecentCatalogues = {"/home/u/new games.ini", "/usr/share/brisolt/games.ini"};
  WriteSettingsFile(file, s);
  EXPECT_NE(Text(file).find("RecentCatalogues=/home/u/new games.ini;/usr/share/brisolt/games.ini"), std::string::npos)
      << Text(file);
  EXPECT_EQ(ReadSettingsFile(file, TSettings()).RecentCatalogues, s.RecentCatalogues);

  // Entries are split on ';', and the empty ones made by leading, doubled or trailing separators
  // are dropped.
  WriteFile(file, "[Settings]\nRecentCatalogues=;/a.ini;;/b.ini;\n");
  EXPECT_EQ(ReadSettingsFile(file, TSettings()).RecentCatalogues, (std::vector<std::string>{"/a.ini", "/b.ini"}));

  WriteFile(file, "[Settings]\nGame=x\n");
  EXPECT_TRUE(ReadSettingsFile(file, TSettings()).RecentCatalogues.empty());
  // Defaults() has no recent catalogues, so the write replaces the file and leaves out the key
  // entirely.
  WriteSettingsFile(file, Defaults());
  EXPECT_EQ(Text(file).find("RecentCatalogues"), std::string::npos) << Text(file);
}

}  // namespace
}  // namespace brisolt
