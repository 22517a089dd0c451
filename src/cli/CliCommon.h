// What the subcommands of brisolt-cli share: where the catalogue and the
// folders are by default, the option flags of the window's option controls,
// choosing games, the terminal progress line and Ctrl-C as "Abort".
#pragma once

#include <CLI/CLI.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/Catalogue.h"
#include "conversion/Options.h"
#include "runs/OptionTable.h"

namespace brisolt::cli {

using TCommand = std::function<int()>;

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;  // a run aborted by Ctrl-C (128 + SIGINT)

// A usage error found after parsing (e.g. an unknown driver name).
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder of the running executable, or empty when it cannot be told.
std::string ExecutableFolder(const char* Argv0);

// --catalogue, --input and --output with their defaults. CatalogueFile takes
// a folder as CatalogueOfFolder does and raises UsageError("Catalogue not
// found: " + path) when the file is not there.
struct TLocations {
  std::string Catalogue;  // empty: "games.ini" beside the program, else in the data folder
  std::string Input;      // empty: the collection the catalogue remembers, else "input/" beside it
  std::string Output;     // empty: DefaultOutputFolder()

  std::string CatalogueFile(const char* Argv0) const;
  std::string InputFolder(const std::string& CatalogueFile) const;
  std::string OutputFolder() const;
};
// The catalogue a folder stands for: its games.ini, else its only catalogue
// (catalogue/CatalogueLookup.h); its games.ini, to be reported as missing,
// when it holds none. Raises UsageError listing them when it holds several.
std::string CatalogueOfFolder(const std::string& Folder);

// The folders a subcommand reads or writes besides the catalogue.
enum class TFolders { None, Input, InputAndOutput };
void AddLocationOptions(CLI::App& Command, TLocations& Locations, TFolders Folders);

// Raises UsageError("Input folder not found: " + Folder) when Folder is no folder.
void CheckInputFolder(const std::string& Folder);
// Raises UsageError("Folder not found: " + Folder) when Folder is no folder.
void CheckFolder(const std::string& Folder);
// The screen, the cache folder and the options of the option table.
struct TOptionFlags {
  int Screen = 0;
  std::string CacheDir;  // empty: the user's cache folder
  TOptions Options;      // the table's options; the folders are set by ToOptions

  TOptions ToOptions(const std::string& InputFolder, const std::string& OutputFolder) const;
};
// --screen and the option table's flags for one command (Use: kUsedByConvert,
// kUsedByPreview), each with its help, range or choices and default, plus
// --cache-dir.
void AddOptionFlags(CLI::App& Command, TOptionFlags& Flags, TOptionUse Use);
// The flag of one table row, setting Options.
void AddOptionFlag(CLI::App& Command, const TOptionRow& Row, TOptions& Options);

// -q/--quiet: only errors and the summary.
void AddQuietFlag(CLI::App& Command, bool& Quiet);
// --cache-dir.
void AddCacheDirFlag(CLI::App& Command, std::string& CacheDir);

// --game DRIVER (repeatable, or several names separated by commas) or --all.
struct TGameChoice {
  std::vector<std::string> Games;
  bool All = false;
};
void AddGameChoice(CLI::App& Command, TGameChoice& Choice);

// The chosen entries of the catalogue, in the order given (catalogue order for
// --all). Raises UsageError for a driver name the catalogue does not hold.
// An unknown name's message suggests the closest driver names.
std::vector<TGameListEntry> ChooseGames(const std::vector<TGameListEntry>& List, const TGameChoice& Choice);

// Up to three driver names of List closest to Name (edit distance without
// regard to case, or holding Name), the closest first.
std::vector<std::string> SuggestDriverNames(const std::vector<TGameListEntry>& List, const std::string& Name);

// The name of Names closest to Typed by edit distance, when it is close
// enough to be a typing slip; else empty.
std::string SuggestName(const std::vector<std::string>& Names, const std::string& Typed);

// Ctrl-C sets the returned flag (the run's "Abort"); a second Ctrl-C ends the program.
std::atomic<bool>& InstallAbortOnInterrupt();

// One progress line on standard error, shown only when it is a terminal. Log
// lines printed through Line() clear it first, so standard output stays clean;
// on a terminal they carry the colour of their kind (cli/Terminal.h).
class TStatusLine {
 public:
  TStatusLine();
  ~TStatusLine();
  void Show(const std::string& Text);
  void Clear();
  void Line(const std::string& Text);  // one log line on standard output
                                       // (Show and Line escape control characters.)

 private:
  bool FTerminal = false;
  bool FColour = false;  // log lines coloured
  bool FShown = false;
};

// A failure message on one line, as the log shows it: CR LF pairs flattened,
// control characters escaped.
std::string OneLine(const std::string& Message);

}  // namespace brisolt::cli
