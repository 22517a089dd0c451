/*
 * Shared pieces of every command: finding the catalogue, input and output folders, turning the
 * option table into CLI11 flags, choosing games by driver name with suggestions for a mistyped
 * one, and a status line on standard error. Each command first registers its options into its own
 * structs with the Add functions; after parsing, it calls CatalogueFile and then passes that
 * result to InputFolder, because the input folder and any collection confirmation depend on the
 * catalogue.
 */
#include "cli/CliCommon.h"

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "common/AsciiText.h"
#include "catalogue/CatalogueLookup.h"
#include "catalogue/CataloguePath.h"
#include "catalogue/CollectionRule.h"
#include "common/Error.h"
#include "cli/Terminal.h"
#include "common/DisplayText.h"
#include "runs/OutputFolder.h"

namespace brisolt::cli {

// Reads the /proc/self/exe link for the running program's real path and falls back to Argv0 made
// absolute; the result is empty only when both fail.
std::string ExecutableFolder(const char* Argv0) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(Argv0, ec);
  return ec ? std::string() : exe.parent_path().string();
}

// Order: --catalogue, else the first catalogue FindCatalogue finds beside the program or in the
// data folder. A folder is replaced by its catalogue, and anything that is not then a regular file
// is a UsageError that names games.ini when nothing was found at all.
std::string TLocations::CatalogueFile(const char* Argv0) const {
  std::string file =
      !Catalogue.empty() ? Catalogue : FindCatalogue(CatalogueFolders(ExecutableFolder(Argv0), BRISOLT_DATA_DIR));
  std::error_code ec;
  if (!file.empty() && std::filesystem::is_directory(file, ec)) file = CatalogueOfFolder(file);
  if (file.empty() || !std::filesystem::is_regular_file(file, ec))
    throw UsageError("Catalogue not found: " + (file.empty() ? std::string("games.ini") : file));
  return file;
}

// games.ini wins over other catalogues in the same folder. With none, the games.ini path is still
// returned so that the caller reports it as not found; with several, the user must pick one.
std::string CatalogueOfFolder(const std::string& Folder) {
  const std::string games = IncludeTrailingPathDelimiter(Folder) + kCatalogueFileName;
  std::error_code ec;
  if (std::filesystem::is_regular_file(games, ec)) return games;
  const std::vector<std::string> found = CataloguesInFolder(Folder);
  if (found.size() == 1) return found.front();
  if (found.empty()) return games;  // reported as not found
  std::string message = "Several catalogues in " + Folder + ":";
  for (const std::string& file : found) message += "\n  " + file;
  throw UsageError(message + "\nName one with --catalogue FILE.");
}

// The message ConfirmCollectionFolder returns is not used, so a record that cannot be written does
// not stop the run.
std::string TLocations::InputFolder(const std::string& CatalogueFile) const {
  if (!Input.empty()) {
    // Naming the catalogue's own collection confirms it for later runs.
    ConfirmCollectionFolder(CatalogueFile, Input, ConfirmedCollectionsFile());
    return IncludeTrailingPathDelimiter(Input);
  }
  // An imported catalogue remembers its collection, where the rule allows it.
  return CatalogueInputFolder(CatalogueFile, ConfirmedCollectionsFile());
}

// The result always ends in a delimiter when given, like InputFolder's.
std::string TLocations::OutputFolder() const {
  return Output.empty() ? DefaultOutputFolder() : IncludeTrailingPathDelimiter(Output);
}

// The early returns depend on Folders: None adds only --catalogue, Input adds --input as well, and
// any other value adds --output too.
void AddLocationOptions(CLI::App& Command, TLocations& Locations, TFolders Folders) {
  Command.add_option("--catalogue", Locations.Catalogue,
                     "Catalogue file, or a folder holding games.ini or a single other catalogue (*.ini) (default: "
                     "games.ini beside the program, else the installed demo catalogue)");
  if (Folders == TFolders::None) return;
  Command.add_option("--input", Locations.Input,
                     "Input folder of artwork and ROMs (default: the collection folder an imported catalogue "
                     "names, else input/ beside the catalogue)");
  if (Folders == TFolders::Input) return;
  Command.add_option("--output", Locations.Output, "Output folder for game files and thumbnails (default: ~/Brisolt/)");
}

namespace {

// The trailing "/" is dropped only from the message, and a lone "/" is left as it is.
void CheckFolderNamed(const std::string& Folder, const std::string& What) {
  std::error_code ec;
  if (std::filesystem::is_directory(Folder, ec)) return;
  std::string shown = Folder;
  if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
  throw UsageError(What + " not found: " + shown);
}

}  // namespace

void CheckInputFolder(const std::string& Folder) { CheckFolderNamed(Folder, "Input folder"); }
void CheckFolder(const std::string& Folder) { CheckFolderNamed(Folder, "Folder"); }

// Merges the parsed option values with the resolved folders; CacheDir is passed on as typed, so it
// may be empty.
TOptions TOptionFlags::ToOptions(const std::string& InputFolder, const std::string& OutputFolder) const {
  TOptions o = Options;
  o.PathInput = InputFolder;
  o.PathOutput = OutputFolder;
  o.PathCache = CacheDir;
  return o;
}

// The row and Options are captured by address, so both must outlive the parse that runs the
// callbacks.
void AddOptionFlag(CLI::App& Command, const TOptionRow& Row, TOptions& Options) {
  const std::string flag = std::string("--") + Row.Flag;
  const TOptionRow* row = &Row;
  switch (Row.Kind) {
    case TOptionKind::Switch:
      Command.add_flag_callback(
          flag, [row, &Options] { row->Set(Options, 1 - row->Default); }, Row.Help);
      return;
    case TOptionKind::Choice: {
      // A short list shows in the option's column; a long one goes into the help, which wraps.
      const bool longList = Row.Choices.size() > 4;
      std::string help = Row.Help;
      if (longList) {
        help += ", one of:";
        for (const std::string& choice : Row.Choices) help += " " + choice;
      }
      auto* option = Command.add_option_function<std::string>(
          flag,
          [row, &Options](const std::string& Text) {
            // The value is stored as an index into Choices, for example the second choice stores
            // 1; the IsMember check refuses any other text.
            const auto it = std::find(row->Choices.begin(), row->Choices.end(), Text);
            row->Set(Options, it - row->Choices.begin());
          },
          help);
      if (longList) {
        option->check(CLI::IsMember(Row.Choices).description(""))->type_name("NAME");
      } else {
        option->check(CLI::IsMember(Row.Choices));
      }
      // Default is an index into Choices, so it must lie within the list.
      option->default_str(Row.Choices[static_cast<size_t>(Row.Default)]);
      return;
    }
    case TOptionKind::Number:
      Command
          .add_option_function<int64_t>(
              flag, [row, &Options](int64_t Value) { row->Set(Options, Value); }, Row.Help)
          ->check(CLI::Range(Row.Min, Row.Max))
          ->default_str(std::to_string(Row.Default));
      return;
  }
}

// --screen comes first, then the rows this command uses, then --cache-dir, and the help lists them
// in that order.
void AddOptionFlags(CLI::App& Command, TOptionFlags& Flags, TOptionUse Use) {
  Command
      .add_option("--screen", Flags.Screen,
                  "Screen of a two-screen game, counted from 0: 0 is the top screen (the window's \"Screen 1 "
                  "of 2\"), 1 the bottom one (\"Screen 2 of 2\")")
      ->check(CLI::Range(0, 1))
      ->capture_default_str();
  for (const TOptionRow& row : OptionTable())
    if (row.UsedBy(Use)) AddOptionFlag(Command, row, Flags.Options);
  AddCacheDirFlag(Command, Flags.CacheDir);
}

void AddQuietFlag(CLI::App& Command, bool& Quiet) {
  Command.add_flag("-q,--quiet", Quiet, "Print only errors and the summary");
}

void AddCacheDirFlag(CLI::App& Command, std::string& CacheDir) {
  Command.add_option("--cache-dir", CacheDir,
                     "Base folder of the image cache (default: $XDG_CACHE_HOME/brisolt or ~/.cache/brisolt)");
}

void AddGameChoice(CLI::App& Command, TGameChoice& Choice) {
  auto* games =
      Command
          .add_option("--game", Choice.Games, "Driver name of a game; repeatable, or several names separated by commas")
          ->delimiter(',');
  auto* all = Command.add_flag("--all", Choice.All, "Every game of the catalogue");
  // The exclusion is set in both directions so that either order of the two flags is refused.
  games->excludes(all);
  all->excludes(games);
}

namespace {

char Lower(char C) { return LowerAscii(C); }

// Edit distance (insertions, deletions, substitutions) without regard to case.
size_t EditDistance(const std::string& A, const std::string& B) {
  // Levenshtein distance with a single row: row[j] holds the previous row until it is overwritten,
  // and diagonal keeps its old row[j-1]. For example, "Abc" against "abd" gives 1, because case is
  // ignored.
  std::vector<size_t> row(B.size() + 1);
  for (size_t j = 0; j <= B.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= A.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= B.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (Lower(A[i - 1]) == Lower(B[j - 1]) ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[B.size()];
}

bool ContainsText(const std::string& Text, const std::string& Part) {
  // An empty part would match every text, so it matches none.
  if (Part.empty()) return false;
  return std::search(Text.begin(), Text.end(), Part.begin(), Part.end(),
                     [](char a, char b) { return Lower(a) == Lower(b); }) != Text.end();
}

}  // namespace

std::vector<std::string> SuggestDriverNames(const std::vector<TGameListEntry>& List, const std::string& Name) {
  // Close by edit distance, or holding the typed name (e.g. "juggler" for
  // "gnw_juggler"); the closest first, at most three.
  const size_t limit = std::max<size_t>(2, Name.size() / 3);
  std::vector<std::pair<size_t, std::string>> candidates;
  for (const TGameListEntry& entry : List) {
    const size_t distance = EditDistance(entry.DriverName, Name);
    if (distance <= limit || ContainsText(entry.DriverName, Name) || ContainsText(entry.DisplayName, Name))
      candidates.emplace_back(distance, entry.DriverName);
  }
  // stable_sort keeps catalogue order among candidates at equal distance.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (size_t i = 0; i < candidates.size() && i < 3; ++i) names.push_back(candidates[i].second);
  return names;
}

// Starts just above the limit, so only close names qualify; the first name wins a tie, and the
// result is empty when no name is close.
std::string SuggestName(const std::vector<std::string>& Names, const std::string& Typed) {
  const size_t limit = std::max<size_t>(2, Typed.size() / 3);
  std::string best;
  size_t bestDistance = limit + 1;
  for (const std::string& name : Names) {
    const size_t distance = EditDistance(name, Typed);
    if (distance < bestDistance) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

// Names are matched ignoring case, in the order typed, and a name given twice is chosen twice; the
// first unknown name stops the whole choice.
std::vector<TGameListEntry> ChooseGames(const std::vector<TGameListEntry>& List, const TGameChoice& Choice) {
  if (Choice.All) return List;
  if (Choice.Games.empty()) throw UsageError("Name a game with --game DRIVER, or use --all.");
  std::vector<TGameListEntry> chosen;
  for (const std::string& name : Choice.Games) {
    auto it = std::find_if(List.begin(), List.end(),
                           [&](const TGameListEntry& e) { return SameTextIgnoringCase(e.DriverName, name); });
    if (it == List.end()) {
      std::string message = "The catalogue has no game \"" + name + "\".";
      const std::vector<std::string> close = SuggestDriverNames(List, name);
      for (size_t i = 0; i < close.size(); ++i) message += (i == 0 ? " Did you mean: " : ", ") + close[i];
      if (!close.empty()) message += "?";
      throw UsageError(message);
    }
    chosen.push_back(*it);
  }
  return chosen;
}

std::atomic<bool>& InstallAbortOnInterrupt() { return CatchInterrupt(); }

// Each flag is taken from the stream it governs: the status goes to standard error, while painted
// lines go to standard output.
TStatusLine::TStatusLine()
    : FTerminal(IsTerminal(TStandardStream::Error)), FColour(ColourWanted(TStandardStream::Output)) {}
TStatusLine::~TStatusLine() { Clear(); }

void TStatusLine::Show(const std::string& Text) {
  if (!FTerminal) return;
  // "\r\033[K" returns to the start of the line and erases it, so each status replaces the last
  // one.
  std::cerr << "\r\033[K" << EscapeControlCharacters(Text) << std::flush;
  FShown = true;
}

void TStatusLine::Clear() {
  if (!FShown) return;
  std::cerr << "\r\033[K" << std::flush;
  FShown = false;
}

void TStatusLine::Line(const std::string& Text) {
  // The status line is cleared first, so that a permanent line never lands after a half-drawn
  // status.
  Clear();
  std::cout << Painted(EscapeControlCharacters(Text), FColour) << '\n' << std::flush;
}

// Joins the message onto one line and escapes its control characters, so that a message cannot
// move the cursor or break the listing.
std::string OneLine(const std::string& Message) { return EscapeControlCharacters(OneLineMessage(Message)); }

}  // namespace brisolt::cli
