// Convert All in the core: the thread budget of a run, and one run over a
// list of games with its hooks.
#include "runs/ConvertAll.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RecordingReporter.h"
#include "TestSupport.h"
#include "conversion/Conversion.h"
#include "conversion/ThreadBudget.h"
#include "imaging/ImageMagickLoader.h"
#include "platform/Platform.h"

namespace brisolt {
namespace {

using test::TempDir;

const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kCatalogue = kDemo + "/games.ini";

struct TBudgetCase {
  int Jobs, Games;
  int GamesAtOnce;
  std::vector<int> LayerThreads;  // per game
};

TEST(ThreadBudget, GamesShareTheWorkersAndTheLastGamesTakeTheRest) {
  const TBudgetCase cases[] = {
      {1, 6, 1, {1, 1, 1, 1, 1, 1}},  // one thread: everything in turn
      {2, 6, 2, {1, 1, 1, 1, 1, 2}},  // the last game alone gets both
      {4, 6, 4, {1, 1, 1, 4, 4, 4}},
      {4, 2, 2, {4, 4}},  // fewer games than workers
      {3, 1, 1, {3}},     // one game: every worker for its layers
  };
  for (const TBudgetCase& c : cases) {
    SCOPED_TRACE("jobs " + std::to_string(c.Jobs) + ", games " + std::to_string(c.Games));
    const TThreadBudget budget = ResolveThreadBudget(c.Jobs, c.Games);
    EXPECT_EQ(budget.Workers, c.Jobs);
    EXPECT_EQ(budget.GamesAtOnce, c.GamesAtOnce);
    EXPECT_EQ(budget.ImagingThreads, 1);
    for (int i = 0; i < c.Games; ++i) EXPECT_EQ(budget.LayerThreads(i), c.LayerThreads[static_cast<size_t>(i)]) << i;
  }
  // "Auto": the cores this process may run on.
  EXPECT_EQ(ResolveThreadBudget(0, 10).Workers, UsableCoreCount());
  EXPECT_EQ(ResolveThreadBudget(2, 6).Describe(),
            "Threads: 2 games at once, layers on 1 to 2 threads, imaging library 1");
  EXPECT_EQ(ResolveThreadBudget(1, 1).Describe(), "Threads: 1 game at once, layers on 1 thread, imaging library 1");
}

// A build that belongs to a run takes the run's share; a build of its own
// (one Convert, a preview) takes the budget of a run of one game, says it
// with "Debug" on and puts its library limit in force.
TEST(ThreadBudget, ABuildTakesItsRunsShareOrTheBudgetOfOneGame) {
  struct {
    int LayerThreads, Jobs, Expected;
    bool Logged;
  } cases[] = {{1, 4, 1, false}, {3, 1, 3, false}, {0, 3, 3, true}, {0, 1, 1, true}, {0, 0, UsableCoreCount(), true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.LayerThreads) + " of jobs " + std::to_string(c.Jobs));
    TConversionRequest request;
    request.LayerThreads = c.LayerThreads;
    request.Options.Jobs = c.Jobs;
    request.Options.LogDebug = true;
    TRecordingReporter log;
    EXPECT_EQ(BuildLayerThreads(request, log), c.Expected);
    EXPECT_EQ(request.Options.Jobs, c.Jobs);
    if (c.Logged)
      EXPECT_EQ(log.Lines, std::vector<std::string>{ResolveThreadBudget(c.Jobs, 1).Describe()});
    else
      EXPECT_TRUE(log.Lines.empty());
  }
  TConversionRequest quiet;
  quiet.Options.Jobs = 2;
  TRecordingReporter log;
  EXPECT_EQ(BuildLayerThreads(quiet, log), 2);
  EXPECT_TRUE(log.Lines.empty()) << "no budget line without Debug";
}

// Each path a front end takes — one Convert, a preview, Convert All — runs
// under its budget: the build's layer threads are the budget's (the debug
// log's first line says them) and the imaging library's process-wide thread
// limit is the budget's, whatever an earlier run or setting left there.
TEST(ThreadBudget, EveryPathRunsUnderItsBudgetAndSetsTheLibraryLimit) {
  const TCatalogue catalogue = TCatalogue::ReadFile(kCatalogue);
  std::vector<TGameListEntry> games;
  for (const TGameListEntry& entry : catalogue.GameList())
    if (entry.DriverName == "demo_juggler" || entry.DriverName == "demo_rocket") games.push_back(entry);
  ASSERT_EQ(games.size(), 2u);
  TempDir out;
  TConversionRequest base;
  base.Options.PathInput = kDemo + "/input/";
  base.Options.PathOutput = out.folder();
  base.Options.UseCache = false;
  base.Options.LogDebug = true;
  catalogue.LoadGame(games[0].DriverName, base.Game);

  struct TPath {
    const char* Name;
    int GameCount;
    std::function<void(const TConversionRequest&, TReporter&)> Run;
  };
  const TPath paths[] = {
      {"Convert", 1,
       [](const TConversionRequest& Request, TReporter& Log) {
         TPreviewCanvas canvas;
         ConvertGame(Request, canvas, Log);
       }},
      {"preview", 1,
       [](const TConversionRequest& Request, TReporter& Log) {
         TPreviewCanvas canvas;
         RefreshPreview(Request, canvas, Log);
       }},
      {"Convert All", 2,
       [&](const TConversionRequest& Request, TReporter& Log) {
         EXPECT_EQ(ConvertGames(catalogue, games, Request, Log), 0);
       }},
  };
  for (const TPath& path : paths) {
    for (const int jobs : {1, 2}) {
      SCOPED_TRACE(std::string(path.Name) + ", jobs " + std::to_string(jobs));
      const TThreadBudget budget = ResolveThreadBudget(jobs, path.GameCount);
      // What another budget, or a setting of the process, left in force.
      const int stale = budget.ImagingThreads + 1;
      LimitImagingThreads(stale);
      ASSERT_EQ(ImagingThreadLimit(), stale);
      TConversionRequest request = base;
      request.Options.Jobs = jobs;
      TRecordingReporter log;
      path.Run(request, log);
      ASSERT_FALSE(log.Lines.empty());
      EXPECT_EQ(log.Lines.front(), budget.Describe());
      EXPECT_EQ(ImagingThreadLimit(), budget.ImagingThreads);
    }
  }
}

// A run over two demo games on two threads: each game is announced once
// loaded, hands out its complete picture, and its files are those a
// conversion of that game alone writes.
TEST(ConvertGames, HooksFollowEachGameAndTheBytesAreThoseOfSingleConversions) {
  const TCatalogue catalogue = TCatalogue::ReadFile(kCatalogue);
  std::vector<TGameListEntry> games;
  for (const TGameListEntry& entry : catalogue.GameList())
    if (entry.DriverName == "demo_juggler" || entry.DriverName == "demo_rocket") games.push_back(entry);
  ASSERT_EQ(games.size(), 2u);

  TempDir together, alone;
  TConversionRequest base;
  base.Options.PathInput = kDemo + "/input/";
  base.Options.PathOutput = together.folder();
  base.Options.UseCache = false;
  base.Options.Jobs = 2;
  base.Options.LogDebug = true;

  std::mutex mutex;
  std::map<int, std::string> started;
  std::map<int, bool> pictureLit;
  TConvertAllHooks hooks;
  hooks.OnGameStarted = [&](int Index, const TMameGame& Game) {
    std::lock_guard<std::mutex> lock(mutex);
    started[Index] = Game.DriverName;
  };
  hooks.OnGamePicture = [&](int Index, std::shared_ptr<const TPreviewCanvas> Picture) {
    std::lock_guard<std::mutex> lock(mutex);
    bool lit = false;
    for (int y = 0; y < TPreviewCanvas::kHeight && !lit; y += 4)
      for (int x = 0; x < TPreviewCanvas::kWidth && !lit; x += 4) lit = (Picture->Pixel(x, y).G != 0);
    pictureLit[Index] = lit;
  };
  TRecordingReporter reporter;
  EXPECT_EQ(ConvertGames(catalogue, games, base, reporter, hooks), 0);
  ASSERT_FALSE(reporter.Lines.empty());
  EXPECT_EQ(reporter.Lines.front(), "Threads: 2 games at once, layers on 1 to 2 threads, imaging library 1");
  EXPECT_EQ(reporter.Lines.back(), "FINISHED");
  EXPECT_EQ(started, (std::map<int, std::string>{{0, games[0].DriverName}, {1, games[1].DriverName}}));
  EXPECT_EQ(pictureLit, (std::map<int, bool>{{0, true}, {1, true}}));

  for (const TGameListEntry& entry : games) {
    TConversionRequest single = base;
    single.Options.PathOutput = alone.folder();
    single.Options.Jobs = 1;
    catalogue.LoadGame(entry.DriverName, single.Game);
    TPreviewCanvas canvas;
    TRecordingReporter log;
    ConvertGame(single, canvas, log);
    for (const char* ext : {".bin", ".jpg"})
      EXPECT_TRUE(test::ReadFile(together.file(entry.DriverName + ext)) ==
                  test::ReadFile(alone.file(entry.DriverName + ext)))
          << entry.DriverName << ext;
  }
}

// A run cancelled before it starts skips every game: no game is loaded, no
// picture handed out, each one reported as skipped.
TEST(ConvertGames, CancelledRunSkipsEveryGame) {
  const TCatalogue catalogue = TCatalogue::ReadFile(kCatalogue);
  TempDir out;
  TConversionRequest base;
  base.Options.PathInput = kDemo + "/input/";
  base.Options.PathOutput = out.folder();
  std::vector<int> skipped;
  int started = 0;
  TConvertAllHooks hooks;
  hooks.OnGameStarted = [&](int, const TMameGame&) { ++started; };
  hooks.OnGameSkipped = [&](int Index) { skipped.push_back(Index); };
  TRecordingReporter reporter;
  reporter.Abort = true;
  EXPECT_EQ(ConvertGames(catalogue, catalogue.GameList(), base, reporter, hooks), 0);
  EXPECT_EQ(started, 0);
  EXPECT_EQ(skipped.size(), catalogue.GameList().size());
  EXPECT_EQ(reporter.Lines, std::vector<std::string>{"FINISHED"});
}

}  // namespace
}  // namespace brisolt
