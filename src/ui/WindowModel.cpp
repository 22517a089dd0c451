/*
 * Keeps the window's state apart from its widgets. LoadGameList resets the selection and reads a
 * catalogue's game list; Select or Choose then picks an entry, and LoadSelected turns it into a
 * game definition, reading the file again only when its stamp has changed. ApplySettings and
 * StoreSettings move folders, options, game and screen between the model and TSettings. Commands
 * derives the button states from the list, the selection, a running job and FAwaitingPreview,
 * which ApplySettings sets and Choose, LoadGameList and PreviewEnded clear.
 */
#include "ui/WindowModel.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "common/AsciiText.h"
#include "common/Error.h"
#include "runs/OptionTable.h"
#include "ui/Settings.h"

namespace brisolt {

// Only the cache folder is set here; ApplySettings keeps it while it resets every other option.
TWindowModel::TWindowModel(std::string CacheFolder) { FOptions.PathCache = std::move(CacheFolder); }

std::string TWindowModel::LoadGameList(const std::string& File) {
  // Everything is reset first, so each early return leaves an empty list, no selection and the
  // Empty state.
  FGames.clear();
  FSelected = -1;
  FAwaitingPreview = false;
  FFile = File;
  FListState = TGameListState::Empty;
  std::error_code ec;
  // A catalogue that does not exist yet is a new one, which an import fills.
  if (File.empty() || !std::filesystem::exists(File, ec)) return kEmptyCatalogueHint;
  // The stamp is taken before the read, so a change made during the read still shows as a new
  // stamp at the next LoadSelected.
  FStamp = GetFileStamp(File);
  try {
    FCatalogue = TCatalogue::ReadFile(File);
  } catch (const Exception& e) {
    // The previous file's catalogue is dropped, so a later load cannot use games from it.
    FCatalogue = TCatalogue();
    FListState = TGameListState::Unreadable;
    return "ERROR => " + OneLineMessage(e.what());
  }
  FGames = FCatalogue.GameList();
  // A file without games stays in the Empty state, not Unreadable.
  if (FGames.empty()) return kEmptyCatalogueHint;
  FListState = TGameListState::Listed;
  return std::string();
}

int TWindowModel::IndexOfDriver(const std::string& Driver) const {
  if (Driver.empty()) return -1;
  for (size_t i = 0; i < FGames.size(); ++i)
    if (SameTextIgnoringCase(FGames[i].DriverName, Driver)) return static_cast<int>(i);
  return -1;
}

std::string TWindowModel::DisplayName(int Index, const std::string& Fallback) const {
  if (Index < 0 || Index >= static_cast<int>(FGames.size())) return Fallback;
  return FGames[static_cast<size_t>(Index)].DisplayName;
}

// An index out of range becomes -1: with 3 games, 5 or -2 selects nothing.
void TWindowModel::Select(int Index) { FSelected = Index >= 0 && Index < static_cast<int>(FGames.size()) ? Index : -1; }

int TWindowModel::SelectDriverOrFirst(const std::string& Driver) {
  int index = IndexOfDriver(Driver);
  // An unlisted or empty Driver falls back to entry 0; an empty list gives -1.
  if (index < 0 && !FGames.empty()) index = 0;
  Select(index);
  return FSelected;
}

std::string TWindowModel::LoadSelected() {
  if (FSelected < 0) {
    ClearGameSelection(FGame);
    return std::string();
  }
  const TFileStamp stamp = GetFileStamp(FFile);
  // A failed read raises before FStamp is updated, so the next call tries to read the file again.
  if (!(stamp == FStamp)) {
    FCatalogue = TCatalogue::ReadFile(FFile);
    FStamp = stamp;
  }
  try {
    // FSelected is a valid index here, because Select bounds it and LoadGameList resets it to -1
    // whenever FGames changes.
    FCatalogue.LoadGame(FGames[static_cast<size_t>(FSelected)].DriverName, FGame);
  } catch (const Exception& e) {
    ClearGameSelection(FGame);
    return "ERROR => " + OneLineMessage(e.what());
  }
  return std::string();
}

std::string TWindowModel::Choose(int Index) {
  Select(Index);
  FAwaitingPreview = false;
  return LoadSelected();
}

bool TWindowModel::NextScreen() {
  if (FGame.ScreenCount != 2) return false;
  // Toggles between 0 and 1.
  FScreen = (FScreen + 1) % 2;
  return true;
}

std::string TWindowModel::ScreenLabel() const {
  if (FGame.ScreenCount != 2) return std::string();
  return FScreen == 0 ? "Screen 1 of 2" : "Screen 2 of 2";
}

bool TWindowModel::GradientAvailable() const {
  // With no game loaded, gradient counts as available; otherwise at least one screen entry must
  // have OpaquePaintParams.
  return FGame.DriverName.empty() || std::any_of(FGame.Screen.begin(), FGame.Screen.end(),
                                                 [](const TMameScreen& S) { return !S.OpaquePaintParams.empty(); });
}

std::string TWindowModel::MissingUnitNote() const {
  if (!FOptions.WithUnit || FGame.DriverName.empty()) return std::string();
  // Bounded by both ScreenCount and the size of the vector; a single screen with a unit picture
  // means there is nothing to note.
  for (int i = 0; i < FGame.ScreenCount && i < static_cast<int>(FGame.Screen.size()); ++i)
    if (!FGame.Screen[static_cast<size_t>(i)].FileImageUnit.Name.empty()) return std::string();
  // A driver missing from the list is named by its driver name.
  const std::string name = DisplayName(IndexOfDriver(FGame.DriverName), FGame.DriverName);
  return "Note: " + name + " has no unit picture; the preview shows its screen alone.";
}

void TWindowModel::SetShownOptions(const TOptions& Shown) {
  // Rows without a caption are skipped, and each value is clipped to its row's range before it is
  // stored.
  for (const TOptionRow& row : OptionTable())
    if (row.Caption) row.Set(FOptions, row.Clipped(row.Get(Shown)));
}

TConversionRequest TWindowModel::Request() const {
  TConversionRequest request;
  request.Game = FGame;
  request.Screen = FScreen;
  request.Options = FOptions;
  return request;
}

void TWindowModel::ApplySettings(const TSettings& Settings) {
  // The cache folder is kept aside because FOptions is reset to defaults; hidden rows other than
  // "Debug" stay at their defaults.
  const std::string cache = FOptions.PathCache;
  FOptions = TOptions();
  SetShownOptions(Settings.Options);
  // "Debug" is not shown: the settings file is the only way to switch it on.
  FOptions.LogDebug = Settings.Options.LogDebug;
  FOptions.PathInput = Settings.PathInput;
  FOptions.PathOutput = Settings.PathOutput;
  FOptions.PathCache = cache;
  // Any stored value other than 1, such as 7, gives the top screen.
  FScreen = Settings.MultiScreen == 1 ? 1 : 0;
  // First start, or a catalogue without the last game: the first game, so
  // the window shows what it does right away.
  SelectDriverOrFirst(Settings.Game);
  // Waits for a preview only when a game was selected; an empty list has nothing to preview.
  FAwaitingPreview = FSelected >= 0;
}

void TWindowModel::StoreSettings(TSettings& Settings) const {
  Settings.PathInput = FOptions.PathInput;
  Settings.PathOutput = FOptions.PathOutput;
  // The loaded game's driver is stored, not the list selection.
  Settings.Game = FGame.DriverName;
  for (const TOptionRow& row : OptionTable())
    if (row.SettingsKey) row.Set(Settings.Options, row.Get(FOptions));
  Settings.MultiScreen = FScreen;
}

TCommandState TWindowModel::Commands(bool Running) const {
  TCommandState state;
  const bool game = FSelected >= 0;
  state.Convert = !Running && game && !FAwaitingPreview;
  state.ConvertAll = !Running && !FGames.empty();
  // The reasons are checked in order: a running job first, then an empty or unreadable list, no
  // selection, and a pending preview.
  if (Running)
    state.Why = "A run is going: \"Abort\" stops it.";
  else if (FGames.empty())
    state.Why = FListState == TGameListState::Unreadable
                    ? "The catalogue cannot be read: the log says why."
                    : "The catalogue holds no game yet: import a MAME folder to fill it.";
  else if (!game)
    state.Why = "Choose a game to convert.";
  else if (FAwaitingPreview)
    state.Why = "Preparing the preview\u2026";
  return state;
}

}  // namespace brisolt
