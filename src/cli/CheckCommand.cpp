// check: the catalogue values and the input file checks (existence and CRC-32)
// of every file the chosen games name, without converting, so a bad catalogue
// entry or artwork or ROM set shows before a long run.
#include <iostream>

#include "common/AsciiText.h"
#include "catalogue/CataloguePath.h"
#include "cli/Commands.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "conversion/FileChecks.h"

namespace brisolt::cli {

namespace {

struct TNamedFile {
  std::string Role;
  TMameFile File;
};

// Every file a game names: ROMs, and per screen its pictures and segments.
std::vector<TNamedFile> FilesOf(const TMameGame& Game) {
  std::vector<TNamedFile> files{{"program ROM", Game.FileRomProgram}, {"melody ROM", Game.FileRomMelody}};
  const int screens = std::min<int>(std::max(Game.ScreenCount, 0), 2);
  for (int s = 0; s < screens; ++s) {
    const TMameScreen& screen = Game.Screen[s];
    const std::string prefix = screens == 2 ? (s == 0 ? "top " : "bottom ") : "";
    for (const TNamedFile& f :
         {TNamedFile{"background", screen.FileImage1}, TNamedFile{"segment colours", screen.FileImage2},
          TNamedFile{"unit background", screen.FileImage3}, TNamedFile{"segments", screen.FileSegments},
          TNamedFile{"unit picture", screen.FileImageUnit}})
      files.push_back({prefix + f.Role, f.File});
  }
  files.erase(std::remove_if(files.begin(), files.end(), [](const TNamedFile& f) { return f.File.Name.empty(); }),
              files.end());
  return files;
}

// The problem with one file, or empty when it is good. A file may be a member
// of a zip archive standing in for a folder; the archive's own refusals
// (damage, encryption, limits) are problems of the file.
std::string Problem(const std::string& InputFolder, const TNamedFile& F) {
  TInputFile file;
  std::string actual;
  try {
    file = ResolveInputFile(InputFolder, F.File.Name);
    CheckInputFileExists(file);
    if (F.File.Hash.empty()) return "";
    actual = GetBytesCrc32(ReadInputFile(file, ""));
  } catch (const Exception& e) {
    return OneLine(e.what());
  }
  const std::string lower = LowerAscii(actual);
  if (lower == LowerAscii(F.File.Hash)) return "";
  return "CRC-32 mismatch: expected " + F.File.Hash + ", actual " + lower + "  " + file.DisplayName();
}

}  // namespace

TCommand AddCheckCommand(CLI::App& App, const char* Argv0) {
  auto* cmd = App.add_subcommand("check", "Check that every file the games name exists and has its CRC-32");
  struct TArgs {
    TLocations Locations;
    TGameChoice Choice;
    bool Quiet = false;
  };
  auto args = std::make_shared<TArgs>();
  AddGameChoice(*cmd, args->Choice);
  AddLocationOptions(*cmd, args->Locations, TFolders::Input);
  AddQuietFlag(*cmd, args->Quiet);
  cmd->footer(
      "With --quiet only the games with problems are listed. Exit code 0 when every file is good, 1 when "
      "any game has a problem, 2 for a usage error.");
  return [args, Argv0]() {
    const std::string catalogue = args->Locations.CatalogueFile(Argv0);
    const TCatalogue definitions = TCatalogue::ReadFile(catalogue);
    const std::vector<TGameListEntry> games = ChooseGames(definitions.GameList(), args->Choice);
    // Checking nothing must not pass for a good set (e.g. a mistyped catalogue path).
    if (games.empty()) throw UsageError("The catalogue holds no game: " + catalogue);
    const std::string input = args->Locations.InputFolder(catalogue);
    CheckInputFolder(input);
    int bad = 0;
    for (const TGameListEntry& entry : games) {
      std::vector<std::string> problems;
      TMameGame game;
      try {
        definitions.LoadGame(entry.DriverName, game);
      } catch (const Exception& e) {
        // A value out of range: the game cannot be loaded, so its files are not looked at.
        problems.push_back(OneLine(e.what()));
      }
      if (problems.empty() && game.ScreenCount != 1 && game.ScreenCount != 2)
        problems.push_back("ScreenCount " + std::to_string(game.ScreenCount) + " not supported");
      for (const TNamedFile& f : problems.empty() ? FilesOf(game) : std::vector<TNamedFile>{}) {
        const std::string problem = Problem(input, f);
        if (!problem.empty()) problems.push_back(f.Role + " " + f.File.Name + ": " + problem);
      }
      if (!problems.empty()) ++bad;
      if (args->Quiet && problems.empty()) continue;
      std::cout << EscapeControlCharacters(entry.DriverName) << (problems.empty() ? " OK" : " PROBLEMS") << '\n';
      for (const std::string& p : problems) std::cout << "  " << EscapeControlCharacters(p) << '\n';
    }
    if (bad > 0) std::cout << bad << (bad == 1 ? " GAME WITH PROBLEMS\n" : " GAMES WITH PROBLEMS\n");
    return bad == 0 ? kExitOk : kExitFailed;
  };
}

}  // namespace brisolt::cli
