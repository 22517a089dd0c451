#include "runs/Runs.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "common/DisplayText.h"
#include "common/Error.h"
#include "common/ParallelFor.h"

namespace brisolt {

namespace {

enum class TOutcome { Converted, Failed, Aborted };

// Runs one game's work and logs its result line: "OK", "ABORTED" when the run
// was cancelled in its middle, else "ERROR => " + the flattened failure message.
TOutcome RunOne(const std::function<void()>& Work, TReporter& Reporter, std::string& Failure) {
  try {
    Work();
  } catch (const EAbort&) {
    Reporter.Log("ABORTED");
    return TOutcome::Aborted;
  } catch (const Exception& e) {
    Failure = OneLineMessage(e.what());
    Reporter.Log("ERROR => " + Failure);
    return TOutcome::Failed;
  }
  Reporter.Log("OK");
  return TOutcome::Converted;
}

// Where a game's outcome goes: the hook that wants it.
void ReportOutcome(TOutcome Outcome, int Index, const std::string& Failure, const TRunHooks& Hooks) {
  if (Outcome == TOutcome::Failed && Hooks.OnGameFailed) Hooks.OnGameFailed(Index, Failure);
  if (Outcome == TOutcome::Aborted && Hooks.OnGameAborted) Hooks.OnGameAborted(Index);
}

std::string Counted(int Count, const std::string& One, const std::string& Many) {
  return std::to_string(Count) + " " + (Count == 1 ? One : Many);
}

// Escapes every line on its way to the reporter beneath.
class TEscapingReporter : public TReporter {
 public:
  explicit TEscapingReporter(TReporter& Target) : FTarget(Target) {}
  void Log(const std::string& Line) override { FTarget.Log(EscapeControlCharacters(Line)); }
  void Progress(const TProgress& Progress) override { FTarget.Progress(Progress); }
  bool Cancelled() const override { return FTarget.Cancelled(); }

 private:
  TReporter& FTarget;
};

// The games of a "Convert All" and the order their lines reach the run's
// reporter: the lines of the earliest unfinished game go through at once,
// those of later games wait until every game before them has finished.
class TOrderedGameLogs {
 public:
  TOrderedGameLogs(int Count, TReporter& Run) : FRun(Run), FGames(Count) {}

  void Log(int Game, const std::string& Line) {
    std::lock_guard<std::mutex> lock(FMutex);
    if (Game == FHead)
      FRun.Log(Line);
    else
      FGames[Game].Waiting.push_back(Line);
  }

  void Progress(int Game, TProgress Progress) {
    std::lock_guard<std::mutex> lock(FMutex);
    if (Game != FHead) return;  // the bar follows the earliest unfinished game
    Progress.Game = FFinished;
    Progress.Current = Game;
    Progress.GameCount = static_cast<int>(FGames.size());
    FRun.Progress(Progress);
  }

  // Game has written its last line (or was skipped and writes none).
  void Finish(int Game) {
    std::lock_guard<std::mutex> lock(FMutex);
    FGames[Game].Finished = true;
    ++FFinished;
    while (FHead < static_cast<int>(FGames.size()) && FGames[FHead].Finished) {
      ++FHead;
      if (FHead < static_cast<int>(FGames.size())) {
        for (const std::string& line : FGames[FHead].Waiting) FRun.Log(line);
        FGames[FHead].Waiting.clear();
      }
    }
    TProgress progress;
    progress.Game = FFinished;
    progress.GameCount = static_cast<int>(FGames.size());
    FRun.Progress(progress);
  }

  // Calls Report while no line is being written.
  void Locked(const std::function<void()>& Report) {
    std::lock_guard<std::mutex> lock(FMutex);
    Report();
  }

 private:
  struct TGame {
    std::vector<std::string> Waiting;
    bool Finished = false;
  };
  TReporter& FRun;
  std::vector<TGame> FGames;
  std::mutex FMutex;
  int FHead = 0;  // the earliest unfinished game
  int FFinished = 0;
};

// The reporter one game of a "Convert All" gets.
class TGameReporter : public TReporter {
 public:
  TGameReporter(TOrderedGameLogs& Logs, int Game, const TReporter& Run) : FLogs(Logs), FGame(Game), FRun(Run) {}
  void Log(const std::string& Line) override { FLogs.Log(FGame, EscapeControlCharacters(Line)); }
  void Progress(const TProgress& Progress) override { FLogs.Progress(FGame, Progress); }
  bool Cancelled() const override { return FRun.Cancelled(); }

 private:
  TOrderedGameLogs& FLogs;
  int FGame;
  const TReporter& FRun;
};

}  // namespace

bool RunConvert(const std::string& DisplayName, const std::function<void(TReporter&)>& Convert, TReporter& Reporter,
                const TRunHooks& Hooks) {
  TEscapingReporter reporter(Reporter);
  reporter.Log(DisplayName + " ...");
  std::string failure;
  const TOutcome outcome = RunOne([&] { Convert(reporter); }, reporter, failure);
  ReportOutcome(outcome, 0, failure, Hooks);
  reporter.Log("");
  return outcome == TOutcome::Converted;
}

int RunConvertAll(int Count, const std::function<std::string(int)>& DisplayName,
                  const std::function<void(int, TReporter&)>& Convert, int GamesAtOnce, TReporter& Reporter,
                  const TRunHooks& Hooks) {
  if (Count <= 0) {
    Reporter.Log("FINISHED");
    return 0;
  }
  TOrderedGameLogs logs(Count, Reporter);
  int errors = 0, aborted = 0;
  const int workers = std::max(1, std::min(GamesAtOnce, Count));
  ParallelFor(workers, static_cast<size_t>(Count), [&](size_t index) {
    const int i = static_cast<int>(index);
    if (Reporter.Cancelled()) {  // games not yet started are skipped without a line
      logs.Locked([&] {
        if (Hooks.OnGameSkipped) Hooks.OnGameSkipped(i);
      });
      logs.Finish(i);
      return;
    }
    TGameReporter game(logs, i, Reporter);
    game.Log(DisplayName(i) + " ...");
    std::string failure;
    const TOutcome outcome = RunOne([&] { Convert(i, game); }, game, failure);
    if (outcome != TOutcome::Converted) {
      logs.Locked([&] {
        ++(outcome == TOutcome::Failed ? errors : aborted);
        ReportOutcome(outcome, i, failure, Hooks);
      });
    }
    game.Log("");
    logs.Finish(i);
  });
  TEscapingReporter reporter(Reporter);
  // Failures and aborted games are counted apart: "2 ERRORS, 1 ABORTED".
  std::string counts;
  if (errors > 0) counts = Counted(errors, "ERROR", "ERRORS");
  if (aborted > 0) counts += (counts.empty() ? "" : ", ") + std::to_string(aborted) + " ABORTED";
  if (!counts.empty()) {
    reporter.Log(counts);
    reporter.Log("");
  }
  reporter.Log("FINISHED");
  return errors;
}

}  // namespace brisolt
