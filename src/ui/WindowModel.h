// TWindowModel: the main window's state without its widgets. It holds the
// game list of the catalogue in use (read once; a selection reads the file
// again only when its stamp has changed), the chosen game and screen, the
// folders and options a conversion request is made of, and what the command
// buttons allow. The window shows it and hands the user's changes to it;
// nothing in it needs Qt, so its tests need no window.
//
// The selection is the game the user chose. During "Convert All" the window's
// list follows the run's pictures instead, and returns to the selection
// afterwards.
#pragma once

#include <string>
#include <vector>

#include "catalogue/Catalogue.h"
#include "catalogue/GameRecords.h"
#include "conversion/ConversionRequest.h"
#include "conversion/Options.h"

namespace brisolt {

struct TSettings;

// How the game list of the catalogue in use turned out.
enum class TGameListState {
  Empty,       // no file yet, or a file without games: an import fills it
  Unreadable,  // the file cannot be read; the log says why
  Listed,      // at least one game
};

// What the command buttons allow, and why "Convert" is greyed out (empty
// when it is not).
struct TCommandState {
  bool Convert = false;
  bool ConvertAll = false;
  std::string Why;
};

class TWindowModel {
 public:
  // The hint the list and the log show for a catalogue to fill.
  static constexpr const char* kEmptyCatalogueHint = "Import a MAME folder to fill this catalogue";
  // The list's placeholder for a catalogue that cannot be read.
  static constexpr const char* kUnreadableCatalogue = "Catalogue cannot be read";

  // CacheFolder: the image cache's base folder every request carries.
  explicit TWindowModel(std::string CacheFolder);

  // Game list.
  // Reads the game list of the catalogue File and selects no game. Returns
  // the line the log shows: the hint for a catalogue to fill, the error for
  // one that cannot be read, empty for a listed one.
  std::string LoadGameList(const std::string& File);
  TGameListState ListState() const { return FListState; }
  const std::string& CatalogueFile() const { return FFile; }
  const std::vector<TGameListEntry>& Games() const { return FGames; }
  // The entry of Driver (compared without regard to case); -1: not listed.
  int IndexOfDriver(const std::string& Driver) const;
  // The name the list shows for entry Index, else Fallback.
  std::string DisplayName(int Index, const std::string& Fallback = std::string()) const;

  // The chosen game.
  // Selects entry Index (-1: none) without loading it.
  void Select(int Index);
  // Selects Driver, else the first game (none in an empty list); returns the entry.
  int SelectDriverOrFirst(const std::string& Driver);
  int Selected() const { return FSelected; }
  // Loads the selected game's definition, reading the catalogue again when
  // its file changed since it was read (edits take effect at the next
  // selection). A game the catalogue cannot give is no game: the returned
  // line says why (empty when it loaded). Raises when the changed file
  // cannot be read.
  std::string LoadSelected();
  // Selects entry Index and loads it, as the user's choice does.
  std::string Choose(int Index);
  const TMameGame& Game() const { return FGame; }

  // The screen of a two-screen game: 0 top, 1 bottom.
  int Screen() const { return FScreen; }
  // Switches to the other screen of a two-screen game; false (nothing
  // changes) for any other.
  bool NextScreen();
  // "Screen 1 of 2" or "Screen 2 of 2" for a two-screen game, else empty.
  std::string ScreenLabel() const;
  // Whether the game has gradient values, or no game is loaded.
  bool GradientAvailable() const;
  // With "With Unit" on, a game without a unit picture shows its plain
  // screen: the note the log gives. Empty when there is nothing to note.
  std::string MissingUnitNote() const;

  // Folders and options.
  void SetInputFolder(const std::string& Folder) { FOptions.PathInput = Folder; }
  void SetOutputFolder(const std::string& Folder) { FOptions.PathOutput = Folder; }
  const std::string& InputFolder() const { return FOptions.PathInput; }
  const std::string& OutputFolder() const { return FOptions.PathOutput; }
  // Takes the values of the options the window shows (the option table's
  // rows with a caption) from Shown; the others stay.
  void SetShownOptions(const TOptions& Shown);
  // The options as a conversion takes them, folders and cache folder included.
  const TOptions& Options() const { return FOptions; }
  // The request of the chosen game and screen with the options.
  TConversionRequest Request() const;

  // Settings file.
  // Takes the stored folders, options and screen, and selects the stored
  // game (else the first) without loading it. "Convert" then waits for the
  // first preview (PreviewEnded).
  void ApplySettings(const TSettings& Settings);
  // Writes the folders, the chosen game, the options and the screen.
  void StoreSettings(TSettings& Settings) const;

  // Command buttons. "Convert" needs a selected game and "Convert All" a game
  // list: on their own they would only log an empty "OK" or "FINISHED".
  TCommandState Commands(bool Running) const;
  // A preview build or a run ended, or the user chose: "Convert" no longer
  // waits for the first preview.
  void PreviewEnded() { FAwaitingPreview = false; }

 private:
  std::vector<TGameListEntry> FGames;
  TGameListState FListState = TGameListState::Empty;
  // The catalogue as last read, the file and its stamp.
  TCatalogue FCatalogue;
  std::string FFile;
  TFileStamp FStamp;
  int FSelected = -1;
  TMameGame FGame;
  int FScreen = 0;
  TOptions FOptions;
  bool FAwaitingPreview = false;
};

}  // namespace brisolt
