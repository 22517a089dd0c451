// convert: a run over one or more games, printing the log pane's lines
// (--quiet: only the errors; --debug: the imaging trace one line per step).
// preview: the 320×240 preview canvas of one game as PNG, JPEG or BMP.

#include <algorithm>
#include <iostream>
#include <mutex>

#include "cli/Commands.h"
#include "cli/LogPrinter.h"
#include "cli/PictureFile.h"
#include "cli/Terminal.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "common/PreviewCanvas.h"
#include "conversion/Conversion.h"
#include "runs/ConvertAll.h"
#include "runs/OutputFolder.h"
#include "runs/Runs.h"

namespace brisolt::cli {

namespace {

struct TConvertArgs {
  TLocations Locations;
  TOptionFlags Flags;
  TGameChoice Choice;
  bool Quiet = false;
  std::string Out;  // preview only
};

// The request of one game of a run, without the game.
TConversionRequest MakeRequest(const TConvertArgs& Args, const std::string& Catalogue) {
  TConversionRequest request;
  request.Options = Args.Flags.ToOptions(Args.Locations.InputFolder(Catalogue), Args.Locations.OutputFolder());
  request.Screen = Args.Flags.Screen;
  return request;
}

// The log lines of a preview on standard output, as --quiet and --debug want them.
class TPrintedLog : public TReporter {
 public:
  TPrintedLog(bool Quiet, bool Debug) : FPrinter(Quiet, Debug), FColour(ColourWanted(TStandardStream::Output)) {}
  ~TPrintedLog() override { Print(FPrinter.Flush()); }
  void Log(const std::string& Line) override {
    std::lock_guard<std::mutex> lock(FMutex);
    Print(FPrinter.Take(EscapeControlCharacters(Line)));
  }

 private:
  void Print(const std::vector<std::string>& Lines) const {
    for (const std::string& line : Lines) std::cout << Painted(line, FColour) << '\n';
  }
  TLogPrinter FPrinter;
  bool FColour;
  std::mutex FMutex;
};

// "--screen 1" names the second screen; a one-screen game has none.
void WarnAboutScreen(const TConvertArgs& Args, const TMameGame& Game) {
  if (Args.Quiet || Args.Flags.Screen != 1 || Game.ScreenCount != 1) return;
  std::cerr << Painted("WARNING => --screen 1: " + Game.DriverName + " has one screen; that screen is used.",
                       ColourWanted(TStandardStream::Error))
            << '\n';
}

std::string Games(size_t Count) { return std::to_string(Count) + (Count == 1 ? " game" : " games"); }

// What a run did not do, for standard error once it has ended.
struct TRunSummary {
  std::vector<std::pair<int, std::string>> Failed;  // game index, first error
  std::vector<int> Aborted;                         // stopped in their middle by the abort
  std::vector<int> Skipped;                         // not started because of the abort (counted only)

  void Print(const std::vector<TGameListEntry>& Games, const std::string& Where) {
    std::sort(Failed.begin(), Failed.end());
    std::sort(Aborted.begin(), Aborted.end());
    std::sort(Skipped.begin(), Skipped.end());
    const size_t converted = Games.size() - Failed.size() - Aborted.size() - Skipped.size();
    std::cerr << "Summary: " << converted << " of " << cli::Games(Games.size()) << Where << " converted";
    if (!Failed.empty()) std::cerr << ", " << Failed.size() << " failed";
    if (!Aborted.empty()) std::cerr << ", " << Aborted.size() << " aborted";
    if (!Skipped.empty()) std::cerr << ", " << Skipped.size() << " skipped by the abort";
    std::cerr << ".\n";
    // Catalogue text reaches the terminal escaped, as the log lines do.
    const auto name = [&](int i) {
      return EscapeControlCharacters(Games[i].DriverName) + " (" + EscapeControlCharacters(Games[i].DisplayName) + ")";
    };
    const bool colour = ColourWanted(TStandardStream::Error);
    for (const auto& [index, error] : Failed)
      std::cerr << Painted("  FAILED  " + name(index) + ": " + EscapeControlCharacters(error), colour) << '\n';
    for (int index : Aborted) std::cerr << Painted("  ABORTED " + name(index), colour) << '\n';
    // The games the abort skipped are only counted: they may be most of the catalogue.
  }
};

// What a run reports: its log lines on standard output, the progress on the
// terminal's status line (not with --quiet); cancelled by Ctrl-C.
class TConsoleReporter : public TReporter {
 public:
  TConsoleReporter(const std::vector<TGameListEntry>& Games, const std::atomic<bool>& Interrupted, bool Quiet,
                   bool Debug)
      : FGames(Games), FInterrupted(Interrupted), FQuiet(Quiet), FPrinter(Quiet, Debug) {}
  void Log(const std::string& Line) override {
    std::lock_guard<std::mutex> lock(FMutex);
    for (const std::string& line : FPrinter.Take(Line)) FStatus.Line(line);
  }
  // "game 2 of 6 (demo_juggler), segment 40 of 167"; between games
  // "3 of 6 games done".
  void Progress(const TProgress& Progress) override {
    if (FQuiet) return;
    std::lock_guard<std::mutex> lock(FMutex);
    const std::string count = std::to_string(Progress.GameCount);
    if (Progress.SegmentCount > 0 && Progress.Current >= 0 && Progress.Current < static_cast<int>(FGames.size()))
      FStatus.Show("game " + std::to_string(Progress.Current + 1) + " of " + count + " (" +
                   FGames[Progress.Current].DriverName + "), segment " + std::to_string(Progress.Segment) + " of " +
                   std::to_string(Progress.SegmentCount));
    else
      FStatus.Show(std::to_string(Progress.Game) + " of " + count + " games done");
  }
  bool Cancelled() const override { return FInterrupted.load(); }
  // The run has ended: the last waiting line out, the status line gone.
  void Finish() {
    std::lock_guard<std::mutex> lock(FMutex);
    for (const std::string& line : FPrinter.Flush()) FStatus.Line(line);
    FStatus.Clear();
  }

 private:
  const std::vector<TGameListEntry>& FGames;
  const std::atomic<bool>& FInterrupted;
  bool FQuiet;
  TLogPrinter FPrinter;
  TStatusLine FStatus;
  std::mutex FMutex;
};

int RunConversion(const TConvertArgs& Args, const char* Argv0) {
  const std::string catalogue = Args.Locations.CatalogueFile(Argv0);
  const TCatalogue definitions = TCatalogue::ReadFile(catalogue);
  const std::vector<TGameListEntry> games = ChooseGames(definitions.GameList(), Args.Choice);
  if (games.empty()) throw UsageError("The catalogue holds no game: " + catalogue);
  // Folders that cannot give or take the files fail every game alike: said once, up front.
  CheckInputFolder(Args.Locations.InputFolder(catalogue));
  CheckOutputFolder(Args.Locations.OutputFolder());

  // Where the run reads and writes, said before it starts and in its summary.
  const std::string output = Args.Locations.OutputFolder();
  const std::string where = " of " + catalogue + " into " + output;
  if (!Args.Quiet) {
    std::cerr << "Converting " << Games(games.size()) << EscapeControlCharacters(where) << '\n';
    if (Args.Locations.Catalogue.empty())
      std::cerr << "No --catalogue given: this is the demo catalogue, whose games are made up. Name your own "
                   "catalogue (made by brisolt-cli import) with --catalogue FILE.\n";
  }

  const std::atomic<bool>& interrupted = InstallAbortOnInterrupt();
  TConsoleReporter reporter(games, interrupted, Args.Quiet, Args.Flags.Options.LogDebug);
  const TConversionRequest base = MakeRequest(Args, catalogue);

  TRunSummary summary;
  std::mutex summaryMutex;  // games report from the threads they run on
  TConvertAllHooks hooks;
  hooks.OnGameStarted = [&](int, const TMameGame& game) {
    std::lock_guard<std::mutex> lock(summaryMutex);
    WarnAboutScreen(Args, game);
  };
  hooks.OnGameFailed = [&](int i, const std::string& message) { summary.Failed.emplace_back(i, message); };
  hooks.OnGameAborted = [&](int i) { summary.Aborted.push_back(i); };
  hooks.OnGameSkipped = [&](int i) { summary.Skipped.push_back(i); };

  if (games.size() == 1 && !Args.Choice.All) {
    RunConvert(
        games[0].DisplayName,
        [&](TReporter& r) {
          TConversionRequest request = base;
          definitions.LoadGame(games[0].DriverName, request.Game);
          hooks.OnGameStarted(0, request.Game);
          TPreviewCanvas canvas;
          ConvertGame(request, canvas, r);
        },
        reporter, hooks);
  } else {
    ConvertGames(definitions, games, base, reporter, hooks);
  }
  reporter.Finish();
  std::cout.flush();
  summary.Print(games, EscapeControlCharacters(where));
  if (interrupted.load()) return kExitInterrupted;
  return summary.Failed.empty() ? kExitOk : kExitFailed;
}

int RunPreview(const TConvertArgs& Args, const char* Argv0) {
  const TPictureFormat format = PictureFormatOf(Args.Out);
  const std::string catalogue = Args.Locations.CatalogueFile(Argv0);
  const TCatalogue definitions = TCatalogue::ReadFile(catalogue);
  const std::vector<TGameListEntry> games = ChooseGames(definitions.GameList(), Args.Choice);
  if (games.size() != 1) throw UsageError("Name exactly one game with --game DRIVER.");
  CheckInputFolder(Args.Locations.InputFolder(catalogue));
  TPreviewCanvas canvas;
  TConversionRequest request = MakeRequest(Args, catalogue);
  definitions.LoadGame(games[0].DriverName, request.Game);
  WarnAboutScreen(Args, request.Game);
  if (request.Game.ScreenCount != 1 && request.Game.ScreenCount != 2)
    throw Exception("ScreenCount " + std::to_string(request.Game.ScreenCount) + " not supported");
  {
    TPrintedLog log(Args.Quiet, Args.Flags.Options.LogDebug);
    RefreshPreview(request, canvas, log);
  }
  SavePicture(canvas, Args.Out, format);
  return kExitOk;
}

}  // namespace

TCommand AddConvertCommand(CLI::App& App, const char* Argv0) {
  auto* cmd = App.add_subcommand("convert", "Convert games into game files (.bin) and thumbnails (.jpg)");
  auto args = std::make_shared<TConvertArgs>();
  AddGameChoice(*cmd, args->Choice);
  AddLocationOptions(*cmd, args->Locations, TFolders::InputAndOutput);
  AddOptionFlags(*cmd, args->Flags, kUsedByConvert);
  AddQuietFlag(*cmd, args->Quiet);
  cmd->footer(
      "Prints the log lines of the run on standard output; on standard error the catalogue and the output "
      "folder before the run, and after it a summary naming them again with the games that failed or were "
      "aborted. Without --catalogue the demo catalogue is converted, which says so. Exit code 0 when every "
      "game converted, 1 when any failed, 2 for a usage error (e.g. no catalogue), 130 when Ctrl-C aborted "
      "the run.");
  return [args, Argv0]() { return RunConversion(*args, Argv0); };
}

TCommand AddPreviewCommand(CLI::App& App, const char* Argv0) {
  auto* cmd = App.add_subcommand("preview", "Write the 320x240 preview of a game as PNG, JPEG or BMP");
  auto args = std::make_shared<TConvertArgs>();
  cmd->add_option("--game", args->Choice.Games, "Driver name of the game")->required()->delimiter(',');
  cmd->add_option("--out", args->Out, "Picture file to write: .png, .jpg (or .jpeg) or .bmp")->required();
  AddLocationOptions(*cmd, args->Locations, TFolders::Input);
  AddOptionFlags(*cmd, args->Flags, kUsedByPreview);
  AddQuietFlag(*cmd, args->Quiet);
  return [args, Argv0]() { return RunPreview(*args, Argv0); };
}

}  // namespace brisolt::cli
