// The window's work without a window: a model, the run controller over it
// and a view that records what it is told to show. The runs that must be
// going while something happens wait for the test, so that nothing depends
// on how fast the machine is.
#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "UiTestSupport.h"
#include "catalogue/Catalogue.h"
#include "common/Reporter.h"
#include "ui/RunController.h"
#include "ui/Settings.h"
#include "ui/WindowModel.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::WaitFor;
using test::WriteFile;

// A generous bound for real work on a loaded machine; the tests wait for events.
constexpr int kWorkMs = 120000;

class RunControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { test::App(); }

  // A model over Catalogue with the output in the test's folder, the stored
  // game selected and loaded.
  void Open(const std::string& Catalogue, const std::string& Game = std::string()) {
    TSettings s;
    s.PathInput = std::string(BRISOLT_DEMO_DIR) + "/input/";
    s.PathOutput = Dir.folder() + "output/";
    s.Game = Game;
    Model.LoadGameList(Catalogue);
    Model.ApplySettings(s);
    if (!Game.empty()) {
      ASSERT_EQ(Model.LoadSelected(), "");
    }
  }

  TRunController::TView View() {
    TRunController::TView view;
    view.Log = [this](const std::string& Line) { Log.push_back(Line); };
    view.ClearLog = [this] { Log.clear(); };
    view.Lock = [this](bool Locked) { Locks.push_back(Locked); };
    view.Progress = [](const TProgress&) {};
    view.ShowPicture = [this](const TPreviewCanvas&, int ListIndex) { Pictures.push_back(ListIndex); };
    view.ShowChosenGame = [this] { ++ChosenShown; };
    view.PreviewEnded = [this] { ++PreviewsEnded; };
    view.Guarded = [](const std::function<void()>& Handler) { Handler(); };
    return view;
  }

  test::TempDir Dir;
  test::TScopedEnv UserConfig{"XDG_CONFIG_HOME", (Dir.path() / "config").c_str()};
  TWindowModel Model{Dir.folder() + "cache/"};
  std::vector<std::string> Log;
  std::vector<bool> Locks;
  std::vector<int> Pictures;  // the list entries of the pictures shown; -1: the chosen game's
  int ChosenShown = 0;
  int PreviewsEnded = 0;
};

// A run that reports its start and then waits until Release is set (or the
// run is cancelled).
std::function<void(TReporter&)> HeldRun(std::atomic<bool>& Release) {
  return [&Release](TReporter& Reporter) {
    Reporter.Log("held");
    while (!Release && !Reporter.Cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Reporter.Log(Reporter.Cancelled() ? "cancelled" : "released");
  };
}

// A preview that falls due during a run waits until the run has ended, and
// is built then; what waited for the run follows its end.
TEST_F(RunControllerTest, APreviewFallingDueDuringARunIsBuiltAfterIt) {
  WriteFile(Dir.file("games.ini"), "[gnw_alpha]\n000=Alpha\n006=1\n");
  Open(Dir.file("games.ini"));
  TRunController runs(Model, View());
  QSignalSpy finished(&runs, &TRunController::RunFinished);
  EXPECT_FALSE(runs.AfterRun([] {})) << "nothing to wait for";

  std::atomic<bool> release = false;
  bool afterRun = false;
  runs.StartRun(HeldRun(release), [&] { afterRun = true; });
  ASSERT_TRUE(runs.IsRunning());
  EXPECT_EQ(Locks, std::vector<bool>{true});
  ASSERT_TRUE(WaitFor([&] { return !Log.empty(); }, kWorkMs));
  EXPECT_EQ(Log, std::vector<std::string>{"held"});

  runs.BuildDuePreview();  // the wait for a preview ends in the middle of the run
  EXPECT_FALSE(runs.IsBuildingPreview());
  EXPECT_FALSE(runs.IsPreviewDue());
  QCoreApplication::processEvents();
  EXPECT_EQ(runs.PreviewBuildCount(), 0);
  EXPECT_FALSE(afterRun);

  release = true;
  ASSERT_TRUE(WaitFor([&] { return !runs.IsRunning(); }, kWorkMs));
  EXPECT_EQ(Log, (std::vector<std::string>{"held", "released"}));
  EXPECT_EQ(Locks, (std::vector<bool>{true, false}));
  EXPECT_EQ(finished.count(), 1);
  EXPECT_TRUE(afterRun);
  // The build that fell due is requested again, and follows.
  EXPECT_TRUE(runs.IsPreviewDue());
  ASSERT_TRUE(WaitFor([&] { return runs.PreviewBuildCount() == 1 && !runs.IsBuildingPreview(); }, kWorkMs));
  EXPECT_EQ(PreviewsEnded, 1);
}

// A run drops the build that is going: that build is never reported, nor are
// its lines shown.
TEST_F(RunControllerTest, ARunDropsTheBuildThatIsGoing) {
  WriteFile(Dir.file("games.ini"), "[gnw_alpha]\n000=Alpha\n006=1\n");
  Open(Dir.file("games.ini"));
  TRunController runs(Model, View());
  runs.BuildDuePreview();
  ASSERT_TRUE(runs.IsBuildingPreview());
  std::atomic<bool> release = true;
  runs.StartRun(HeldRun(release));
  EXPECT_FALSE(runs.IsBuildingPreview());
  ASSERT_TRUE(WaitFor([&] { return !runs.IsRunning(); }, kWorkMs));
  runs.StopAllWork();  // whatever the worker still posted is handled now
  EXPECT_EQ(runs.PreviewBuildCount(), 0);
  EXPECT_EQ(PreviewsEnded, 0);
  EXPECT_EQ(Log, (std::vector<std::string>{"held", "released"}));
}

// "Abort" cancels the run, which ends and unlocks the window; a new run
// starts afresh.
TEST_F(RunControllerTest, AbortEndsTheRunAndTheNextStartsAfresh) {
  WriteFile(Dir.file("games.ini"), "[gnw_alpha]\n000=Alpha\n006=1\n");
  Open(Dir.file("games.ini"));
  TRunController runs(Model, View());
  std::atomic<bool> release = false;
  runs.StartRun(HeldRun(release));
  ASSERT_TRUE(WaitFor([&] { return !Log.empty(); }, kWorkMs));
  runs.Abort();
  ASSERT_TRUE(WaitFor([&] { return !runs.IsRunning(); }, kWorkMs));
  EXPECT_EQ(Log, (std::vector<std::string>{"held", "cancelled"}));
  EXPECT_EQ(Locks, (std::vector<bool>{true, false}));

  runs.StartRun(HeldRun(release));
  release = true;
  ASSERT_TRUE(WaitFor([&] { return !runs.IsRunning(); }, kWorkMs));
  EXPECT_EQ(Log, (std::vector<std::string>{"held", "released"})) << "the log starts again with the run";
}

// A folder that cannot take the files is said once, before any game, and
// nothing starts.
TEST_F(RunControllerTest, AnUnusableOutputFolderStartsNoRun) {
  WriteFile(Dir.file("games.ini"), "[gnw_alpha]\n000=Alpha\n006=1\n");
  Open(Dir.file("games.ini"), "gnw_alpha");
  WriteFile(Dir.file("in-the-way"), "x");
  Model.SetOutputFolder(Dir.file("in-the-way") + "/out");
  TRunController runs(Model, View());
  QSignalSpy finished(&runs, &TRunController::RunFinished);
  for (const auto& run :
       {std::function<void()>([&] { runs.Convert(); }), std::function<void()>([&] { runs.ConvertAll(); })}) {
    Log = {"an earlier run's line"};
    run();
    EXPECT_FALSE(runs.IsRunning());
    ASSERT_EQ(Log.size(), 2u);
    EXPECT_EQ(Log[0].rfind("ERROR => Output folder cannot be created.  " + Dir.file("in-the-way") + "/out/", 0), 0u)
        << Log[0];
    EXPECT_EQ(Log[1], "");
  }
  EXPECT_EQ(finished.count(), 2);
  EXPECT_TRUE(Locks.empty());
}

// "Convert" converts the chosen game, shows its picture with its entry of the
// list, and needs no new preview afterwards: the picture is the chosen game's.
TEST_F(RunControllerTest, ConvertShowsTheChosenGamesPictureAndWritesItsFiles) {
  const std::string catalogue = std::string(BRISOLT_DEMO_DIR) + "/games.ini";
  const std::vector<TGameListEntry> games = LoadGameList(catalogue);
  ASSERT_GE(games.size(), 2u);
  Open(catalogue, games[1].DriverName);
  TRunController runs(Model, View());
  runs.Convert();
  ASSERT_TRUE(runs.IsRunning());
  ASSERT_TRUE(WaitFor([&] { return !runs.IsRunning(); }, kWorkMs));
  ASSERT_GE(Log.size(), 2u);
  EXPECT_EQ(Log.front(), games[1].DisplayName + " ...");
  EXPECT_EQ(Log[Log.size() - 2], "OK");
  EXPECT_EQ(Pictures, std::vector<int>{1});
  EXPECT_EQ(ChosenShown, 1);
  EXPECT_FALSE(runs.IsPreviewDue());
  EXPECT_TRUE(fs::exists(Dir.folder() + "output/" + games[1].DriverName + ".bin"));
  EXPECT_TRUE(fs::exists(Dir.folder() + "output/" + games[1].DriverName + ".jpg"));
}

}  // namespace
}  // namespace brisolt
