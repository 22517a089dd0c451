// The window's state on its own, without Qt: the game list of a catalogue,
// the chosen game and screen, the folders and options of a request, the
// settings file's values and what the command buttons allow.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "runs/OptionTable.h"
#include "ui/Settings.h"
#include "ui/WindowModel.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

constexpr const char* kSmallCatalogue =
    "[gnw_alpha]\n000=Alpha\n006=1\n"
    "[gnw_beta]\n000=Beta\n006=1\n"
    "[gnw_gamma]\n006=1\n";

std::string DemoCatalogue() { return std::string(BRISOLT_DEMO_DIR) + "/games.ini"; }

class WindowModelTest : public ::testing::Test {
 protected:
  std::string SmallCatalogue() {
    WriteFile(Dir.file("games.ini"), kSmallCatalogue);
    return Dir.file("games.ini");
  }

  // The entry of the first demo game for which Wanted holds; -1 when none.
  static int FindDemoGame(TWindowModel& Model, const std::function<bool(const TMameGame&)>& Wanted) {
    for (int i = 0; i < static_cast<int>(Model.Games().size()); ++i) {
      EXPECT_EQ(Model.Choose(i), "");
      if (Wanted(Model.Game())) return i;
    }
    return -1;
  }

  TempDir Dir;
};

// A catalogue to fill (missing, or without games) and one that cannot be
// read list no game; the log line and the greyed-out "Convert" say which.
struct TListCase {
  const char* Name;
  std::string Content;  // empty: no file
  TGameListState State;
  const char* LogStart;
  const char* Why;
};

TEST_F(WindowModelTest, GameListStatesSayWhatToDo) {
  const TListCase cases[] = {
      {"missing", "", TGameListState::Empty, "Import a MAME folder to fill this catalogue",
       "The catalogue holds no game yet: import a MAME folder to fill it."},
      {"empty", "; nothing yet\n", TGameListState::Empty, "Import a MAME folder to fill this catalogue",
       "The catalogue holds no game yet: import a MAME folder to fill it."},
      {"utf16", std::string("\xFF\xFE[\0g\0]\0", 8), TGameListState::Unreadable,
       "ERROR => Catalogue is not UTF-8 text.", "The catalogue cannot be read: the log says why."},
      {"listed", kSmallCatalogue, TGameListState::Listed, "", "Choose a game to convert."},
  };
  for (const TListCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = Dir.file(std::string(c.Name) + ".ini");
    if (!c.Content.empty()) WriteFile(file, c.Content);
    TWindowModel model(Dir.folder() + "cache/");
    const std::string line = model.LoadGameList(file);
    EXPECT_EQ(model.ListState(), c.State);
    EXPECT_EQ(line.rfind(c.LogStart, 0), 0u) << line;
    EXPECT_EQ(line.empty(), std::string(c.LogStart).empty()) << line;
    EXPECT_EQ(model.Games().empty(), c.State != TGameListState::Listed);
    EXPECT_EQ(model.Selected(), -1);
    const TCommandState state = model.Commands(false);
    EXPECT_FALSE(state.Convert);
    EXPECT_EQ(state.ConvertAll, c.State == TGameListState::Listed);
    EXPECT_EQ(state.Why, c.Why);
  }
}

TEST_F(WindowModelTest, ListShowsDisplayNamesAndFindsDriversIgnoringCase) {
  TWindowModel model("");
  ASSERT_EQ(model.LoadGameList(SmallCatalogue()), "");
  ASSERT_EQ(model.Games().size(), 3u);
  EXPECT_EQ(model.DisplayName(0), "Alpha");
  EXPECT_EQ(model.DisplayName(2), "gnw_gamma");  // no display name: the section name
  EXPECT_EQ(model.DisplayName(3, "fallback"), "fallback");
  EXPECT_EQ(model.IndexOfDriver("GNW_BETA"), 1);
  EXPECT_EQ(model.IndexOfDriver("gnw_gone"), -1);
  EXPECT_EQ(model.IndexOfDriver(""), -1);
  EXPECT_EQ(model.SelectDriverOrFirst("gnw_gone"), 0);
  EXPECT_EQ(model.SelectDriverOrFirst("Gnw_Gamma"), 2);
}

// Edits to the catalogue take effect at the next selection; the file is read
// again only when its size or time changed.
TEST_F(WindowModelTest, ASelectionReadsTheCatalogueAgainOnlyWhenItsStampChanged) {
  const std::string file = SmallCatalogue();
  TWindowModel model("");
  model.LoadGameList(file);
  ASSERT_EQ(model.Choose(0), "");
  EXPECT_EQ(model.Game().DriverName, "gnw_alpha");
  EXPECT_EQ(model.Game().ScreenType, 0);

  // The same size and time: the reading kept is used.
  const auto time = fs::last_write_time(file);
  const std::string alpha = "[gnw_alpha]\n000=Alpha\n006=1\n";
  const std::string edited = "[gnw_alpha]\n005=2\n006=1\n;ab\n";  // as long: another drawing mode
  ASSERT_EQ(alpha.size(), edited.size());
  WriteFile(file, std::string(kSmallCatalogue).replace(0, alpha.size(), edited));
  ASSERT_EQ(fs::file_size(file), std::string(kSmallCatalogue).size());
  fs::last_write_time(file, time);
  ASSERT_EQ(model.Choose(0), "");
  EXPECT_EQ(model.Game().ScreenType, 0);

  // Another time: read again.
  fs::last_write_time(file, time + std::chrono::seconds(5));
  ASSERT_EQ(model.Choose(0), "");
  EXPECT_EQ(model.Game().ScreenType, 2);
  EXPECT_EQ(model.Games().size(), 3u) << "the list itself is read again only with the list";
}

// A game the catalogue cannot give is no game, and the line says why.
TEST_F(WindowModelTest, AGameTheCatalogueCannotGiveIsNoGame) {
  WriteFile(Dir.file("bad.ini"), "[gnw_good]\n000=Good\n006=1\n[gnw_bad]\n000=Bad\n005=7\n006=1\n");
  TWindowModel model("");
  model.LoadGameList(Dir.file("bad.ini"));
  ASSERT_EQ(model.Choose(0), "");
  EXPECT_EQ(model.Game().DriverName, "gnw_good");
  const std::string line = model.Choose(1);
  EXPECT_EQ(line.rfind("ERROR => Catalogue value out of range.", 0), 0u) << line;
  EXPECT_EQ(line.find('\n'), std::string::npos) << "one line";
  EXPECT_EQ(model.Game().DriverName, "");
  EXPECT_EQ(model.Selected(), 1);
  EXPECT_EQ(model.Request().Game.DriverName, "");
}

TEST_F(WindowModelTest, SettingsAreAppliedAndStoredBack) {
  TSettings s;
  s.PathInput = "/art/in/";
  s.PathOutput = "/art/out/";
  s.Game = "GNW_BETA";
  s.MultiScreen = 1;
  s.Options.WithUnit = true;
  s.Options.JpegQuality = 75;
  s.Options.SegmentBits = 1;
  s.Options.LogDebug = true;
  s.Options.PathCache = "/not/taken/";
  TWindowModel model(Dir.folder() + "cache/");
  model.LoadGameList(SmallCatalogue());
  model.ApplySettings(s);
  EXPECT_EQ(model.Selected(), 1);
  EXPECT_EQ(model.Game().DriverName, "") << "selected, not yet loaded";
  EXPECT_EQ(model.Screen(), 1);
  const TOptions& o = model.Options();
  EXPECT_EQ(o.PathInput, "/art/in/");
  EXPECT_EQ(o.PathOutput, "/art/out/");
  EXPECT_EQ(o.PathCache, Dir.folder() + "cache/");
  EXPECT_TRUE(o.WithUnit);
  EXPECT_EQ(o.JpegQuality, 75);
  EXPECT_EQ(o.SegmentBits, 1);
  EXPECT_TRUE(o.LogDebug);
  EXPECT_FALSE(o.UseResizeFilter);
  EXPECT_EQ(o.Filter, 0);
  EXPECT_EQ(o.ColorSpace, 0);

  // "Convert" waits for the first preview of the stored game.
  TCommandState state = model.Commands(false);
  EXPECT_FALSE(state.Convert);
  EXPECT_TRUE(state.ConvertAll);
  EXPECT_EQ(state.Why, "Preparing the preview\u2026");
  ASSERT_EQ(model.LoadSelected(), "");
  model.PreviewEnded();
  state = model.Commands(false);
  EXPECT_TRUE(state.Convert);
  EXPECT_EQ(state.Why, "");

  TSettings back;
  model.StoreSettings(back);
  EXPECT_EQ(back.PathInput, "/art/in/");
  EXPECT_EQ(back.PathOutput, "/art/out/");
  EXPECT_EQ(back.Game, "gnw_beta");
  EXPECT_EQ(back.MultiScreen, 1);
  for (const TOptionRow& row : OptionTable())
    if (row.SettingsKey) {
      EXPECT_EQ(row.Get(back.Options), row.Get(s.Options)) << row.Flag;
    }
}

// A stored game the list does not hold selects the first; an empty list none,
// and then nothing waits for a preview.
TEST_F(WindowModelTest, AStoredGameNotListedSelectsTheFirst) {
  TSettings s;
  s.Game = "gnw_gone";
  TWindowModel model("");
  model.LoadGameList(SmallCatalogue());
  model.ApplySettings(s);
  EXPECT_EQ(model.Selected(), 0);

  TWindowModel empty("");
  empty.LoadGameList(Dir.file("missing.ini"));
  empty.ApplySettings(s);
  EXPECT_EQ(empty.Selected(), -1);
  EXPECT_EQ(empty.Commands(false).Why, "The catalogue holds no game yet: import a MAME folder to fill it.");
}

// The window's option panel sets the rows it shows; the folders, the cache
// folder and the options it does not show stay, and values are clipped.
TEST_F(WindowModelTest, ShownOptionsLeaveTheOthersAlone) {
  TSettings s;
  s.PathInput = "/in/";
  s.Options.LogDebug = true;
  TWindowModel model("/cache/");
  model.ApplySettings(s);
  TOptions shown;
  shown.Stretch = true;
  shown.JpegQuality = 500;
  shown.PathInput = "/elsewhere/";
  shown.LogDebug = false;
  shown.CacheLimit = 1;
  shown.UseResizeFilter = true;
  model.SetShownOptions(shown);
  model.SetOutputFolder("/out/");
  const TOptions& o = model.Options();
  EXPECT_TRUE(o.Stretch);
  EXPECT_EQ(o.JpegQuality, 100);
  EXPECT_EQ(o.PathInput, "/in/");
  EXPECT_EQ(o.PathOutput, "/out/");
  EXPECT_EQ(o.PathCache, "/cache/");
  EXPECT_TRUE(o.LogDebug);
  EXPECT_EQ(o.CacheLimit, TOptions().CacheLimit);
  EXPECT_FALSE(o.UseResizeFilter);
  const TConversionRequest request = model.Request();
  EXPECT_TRUE(request.Options.Stretch);
  EXPECT_EQ(request.Options.PathOutput, "/out/");
  EXPECT_EQ(request.Screen, 0);
}

TEST_F(WindowModelTest, DuringARunOnlyAbortIsOffered) {
  TWindowModel model("");
  model.LoadGameList(SmallCatalogue());
  model.Choose(0);
  EXPECT_TRUE(model.Commands(false).Convert);
  const TCommandState state = model.Commands(true);
  EXPECT_FALSE(state.Convert);
  EXPECT_FALSE(state.ConvertAll);
  EXPECT_EQ(state.Why, "A run is going: \"Abort\" stops it.");
}

// A two-screen game switches between its screens and says which it shows;
// any other game keeps its one screen.
TEST_F(WindowModelTest, OnlyATwoScreenGameSwitchesScreens) {
  TWindowModel model("");
  model.LoadGameList(DemoCatalogue());
  const int one = FindDemoGame(model, [](const TMameGame& G) { return G.ScreenCount == 1; });
  ASSERT_GE(one, 0);
  EXPECT_FALSE(model.NextScreen());
  EXPECT_EQ(model.Screen(), 0);
  EXPECT_EQ(model.ScreenLabel(), "");
  const int two = FindDemoGame(model, [](const TMameGame& G) { return G.ScreenCount == 2; });
  ASSERT_GE(two, 0);
  EXPECT_EQ(model.ScreenLabel(), "Screen 1 of 2");
  EXPECT_TRUE(model.NextScreen());
  EXPECT_EQ(model.Screen(), 1);
  EXPECT_EQ(model.Request().Screen, 1);
  EXPECT_EQ(model.ScreenLabel(), "Screen 2 of 2");
  EXPECT_TRUE(model.NextScreen());
  EXPECT_EQ(model.ScreenLabel(), "Screen 1 of 2");
}

// "With Unit" on a game without a unit picture is noted; on one with a unit
// picture, or with the box off, nothing is.
TEST_F(WindowModelTest, WithUnitOnAGameWithoutUnitPictureIsNoted) {
  TWindowModel model("");
  model.LoadGameList(DemoCatalogue());
  const auto hasUnit = [](const TMameGame& G) {
    for (int i = 0; i < G.ScreenCount && i < static_cast<int>(G.Screen.size()); ++i)
      if (!G.Screen[static_cast<size_t>(i)].FileImageUnit.Name.empty()) return true;
    return false;
  };
  TOptions withUnit;
  withUnit.WithUnit = true;
  const int plain = FindDemoGame(model, [&](const TMameGame& G) { return !hasUnit(G); });
  ASSERT_GE(plain, 0);
  EXPECT_EQ(model.MissingUnitNote(), "") << "the box is off";
  model.SetShownOptions(withUnit);
  EXPECT_EQ(model.MissingUnitNote(),
            "Note: " + model.DisplayName(plain) + " has no unit picture; the preview shows its screen alone.");
  const int unit = FindDemoGame(model, hasUnit);
  ASSERT_GE(unit, 0);
  EXPECT_EQ(model.MissingUnitNote(), "");
}

}  // namespace
}  // namespace brisolt
