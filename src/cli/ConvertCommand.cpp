// convert: a run over one or more games, printing exactly the log pane's
// lines. preview: the 320×240 preview canvas of one game as PNG.
#include <iostream>

#include "cli/Commands.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "common/PreviewCanvas.h"
#include "conversion/Conversion.h"
#include "conversion/OutputFolder.h"
#include "conversion/Runs.h"

namespace brisolt::cli {

namespace {

struct TConvertArgs {
  TLocations Locations;
  TOptionFlags Flags;
  TGameChoice Choice;
  std::string Out;  // preview only
};

// The environment of one game of a run.
TConversionEnv MakeEnv(const TConvertArgs& Args, const std::string& Catalogue, TPreviewCanvas& Canvas) {
  TConversionEnv env;
  env.Options = Args.Flags.ToOptions(Args.Locations.InputFolder(Catalogue), Args.Locations.OutputFolder());
  env.MultiScreen = Args.Flags.Screen;
  env.Canvas = &Canvas;
  return env;
}

// "--screen 1" names the second screen; a one-screen game has none.
void WarnAboutScreen(const TConvertArgs& Args, const TMameGame& Game) {
  if (Args.Flags.Screen == 1 && Game.ScreenCount == 1)
    std::cerr << "WARNING => --screen 1: " << Game.DriverName << " has one screen; that screen is used.\n";
}

// What a run did not do, for standard error once it has ended.
struct TRunSummary {
  std::vector<std::pair<int, std::string>> Failed;  // game index, first error
  std::vector<int> Skipped;                         // skipped by the abort

  void Print(const std::vector<TGameListEntry>& Games) const {
    const size_t converted = Games.size() - Failed.size() - Skipped.size();
    std::cerr << "Summary: " << converted << " of " << Games.size() << " game(s) converted";
    if (!Failed.empty()) std::cerr << ", " << Failed.size() << " failed";
    if (!Skipped.empty()) std::cerr << ", " << Skipped.size() << " skipped by the abort";
    std::cerr << ".\n";
    // Catalogue text reaches the terminal escaped, as the log lines do.
    const auto name = [&](int i) {
      return EscapeControlCharacters(Games[i].DriverName) + " (" + EscapeControlCharacters(Games[i].DisplayName) + ")";
    };
    for (const auto& [index, error] : Failed)
      std::cerr << "  FAILED  " << name(index) << ": " << EscapeControlCharacters(error) << '\n';
    for (int index : Skipped) std::cerr << "  SKIPPED " << name(index) << '\n';
  }
};

int RunConversion(const TConvertArgs& Args, const char* Argv0) {
  const std::string catalogue = Args.Locations.CatalogueFile(Argv0);
  const TCatalogue definitions = TCatalogue::ReadFile(catalogue);
  const std::vector<TGameListEntry> games = ChooseGames(definitions.GameList(), Args.Choice);
  if (games.empty()) throw UsageError("The catalogue holds no game: " + catalogue);
  // A folder that cannot take the files fails every game alike: said once, up front.
  CheckOutputFolder(Args.Locations.OutputFolder());

  std::atomic<bool>& abort = InstallAbortOnInterrupt();
  TProgress progress;
  TPreviewCanvas canvas;
  TConversionEnv env = MakeEnv(Args, catalogue, canvas);
  env.Abort = &abort;
  env.AddLog = [&](const std::string& line) { progress.Line(line); };

  TRunSummary summary;
  TRunHooks hooks;
  hooks.AddLog = env.AddLog;
  hooks.Abort = &abort;
  hooks.OnGameFailed = [&](int i, const std::string& message) { summary.Failed.emplace_back(i, message); };
  hooks.OnGameSkipped = [&](int i) { summary.Skipped.push_back(i); };

  const int count = static_cast<int>(games.size());
  int current = 0;
  env.OnSegmentProgress = [&](int done, int total) {
    progress.Show("game " + std::to_string(current + 1) + " of " + std::to_string(count) + " (" +
                  games[current].DriverName + "), segment " + std::to_string(done) + " of " +
                  std::to_string(total));
  };
  auto convert = [&](int i) {
    current = i;
    progress.Show("game " + std::to_string(i + 1) + " of " + std::to_string(count) + " (" + games[i].DriverName + ")");
    definitions.LoadGame(games[i].DriverName, env.Game);
    WarnAboutScreen(Args, env.Game);
    ConvertGame(env);
  };

  if (count == 1 && !Args.Choice.All) {
    RunConvert(games[0].DisplayName, [&] { convert(0); }, hooks);
  } else {
    RunConvertAll(count, [&](int i) { return games[i].DisplayName; }, convert, hooks);
  }
  progress.Clear();
  summary.Print(games);
  if (abort.load()) return kExitInterrupted;
  return summary.Failed.empty() ? kExitOk : kExitFailed;
}

int RunPreview(const TConvertArgs& Args, const char* Argv0) {
  const std::string catalogue = Args.Locations.CatalogueFile(Argv0);
  const TCatalogue definitions = TCatalogue::ReadFile(catalogue);
  const std::vector<TGameListEntry> games = ChooseGames(definitions.GameList(), Args.Choice);
  if (games.size() != 1) throw UsageError("Name exactly one game with --game DRIVER.");
  TPreviewCanvas canvas;
  TConversionEnv env = MakeEnv(Args, catalogue, canvas);
  env.AddLog = [](const std::string& line) { std::cout << EscapeControlCharacters(line) << '\n'; };
  definitions.LoadGame(games[0].DriverName, env.Game);
  WarnAboutScreen(Args, env.Game);
  if (env.Game.ScreenCount != 1 && env.Game.ScreenCount != 2)
    throw Exception("ScreenCount " + std::to_string(env.Game.ScreenCount) + " not supported");
  RefreshPreview(env);
  canvas.SaveToPngFile(Args.Out);
  return kExitOk;
}

}  // namespace

TCommand AddConvertCommand(CLI::App& App, const char* Argv0) {
  auto* cmd = App.add_subcommand("convert", "Convert games into game files (.bin) and thumbnails (.jpg)");
  auto args = std::make_shared<TConvertArgs>();
  AddGameChoice(*cmd, args->Choice);
  AddLocationOptions(*cmd, args->Locations, /*WithFolders=*/true);
  AddOptionFlags(*cmd, args->Flags);
  cmd->footer("Prints the log lines of the run on standard output and a summary of the games that failed or "
              "were skipped on standard error. Exit code 0 when every game converted, 1 when any failed, "
              "2 for a usage error (e.g. no catalogue), 130 when Ctrl-C aborted the run.");
  return [args, Argv0]() { return RunConversion(*args, Argv0); };
}

TCommand AddPreviewCommand(CLI::App& App, const char* Argv0) {
  auto* cmd = App.add_subcommand("preview", "Write the 320x240 preview of a game as PNG");
  auto args = std::make_shared<TConvertArgs>();
  cmd->add_option("--game", args->Choice.Games, "Driver name of the game")->required()->expected(1);
  cmd->add_option("--out", args->Out, "PNG file to write")->required();
  AddLocationOptions(*cmd, args->Locations, /*WithFolders=*/true);
  AddOptionFlags(*cmd, args->Flags);
  return [args, Argv0]() { return RunPreview(*args, Argv0); };
}

}  // namespace brisolt::cli
