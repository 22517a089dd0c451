// The game catalogue "games.ini": the list of its games and the definition of
// one game.
//
// The catalogue is INI text with one section per game, named by the game's
// MAME driver name. Section and key names are matched without regard to
// (ASCII) case. Keys are numbers written with "%.3d": "000" display name,
// "001"-"004" ROM names and hashes, "005" ScreenType, "006" ScreenCount,
// "007" ScreenRotate, and one fifty-key block per screen from 100 and 200.
// A missing string reads as empty; a missing integer, or one that is not a
// whole decimal 32-bit integer (optional sign), reads as 0.
//
// The file must be UTF-8 text (a UTF-8 byte-order mark is accepted): a NUL
// byte, invalid UTF-8 or UTF-16 text raises "Catalogue is not UTF-8 text."
// naming the line. A missing or unreadable catalogue reads as a file without
// sections. Repeated sections are merged into the first; within a section the
// first occurrence of a key wins (as the Windows INI readers do). Keys before
// the first section are ignored.
//
// Loading a game checks every value its definition uses against what the key
// allows (CatalogueValues.h): drawing mode, number of screens, rotation,
// rectangles, crops and gradient-removal texts. A written value
// outside raises "Catalogue value out of range." with the section, the key,
// the value as written and what is allowed; the game cannot be loaded. A key
// that is left out (or empty) takes its default, 0 or empty, unchecked.
//
// TCatalogue holds one reading of the file, so a run that lists or loads many
// games reads it once and its time grows with the file's size; a holder that
// must see later edits compares GetFileStamp with the stamp it read. The free
// functions LoadGameList and LoadGame open the file afresh on every call.
//
// Threads: a TCatalogue does not change after it has been read. Its const
// members (GameList, LoadGame) may be called on one object from any number of
// threads at the same time without a lock. Assigning or moving the object
// while another thread reads it is not safe. The free functions share nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/GameRecords.h"

namespace brisolt {

// The name of the catalogue file.
inline constexpr const char* kCatalogueFileName = "games.ini";

// One entry of the game list.
struct TGameListEntry {
  std::string DriverName;   // the section name
  std::string DisplayName;  // key "000"; the section name when missing or empty
};

// One reading of a catalogue. Cheap to move. Immutable once read: its const
// members are safe to call from several threads at once.
class TCatalogue {
 public:
  TCatalogue();  // a catalogue without sections
  ~TCatalogue();
  TCatalogue(TCatalogue&&) noexcept;
  TCatalogue& operator=(TCatalogue&&) noexcept;

  // The file's content; a missing or unreadable file (or anything that is not
  // a regular file) gives a catalogue without sections. Raises "Catalogue is
  // not UTF-8 text." (with the file and the line) for a file that is not.
  static TCatalogue ReadFile(const std::string& CatalogueFile);
  // The catalogue in Text, read by the same rules.
  static TCatalogue FromText(std::string_view Text);

  // All games in file order.
  std::vector<TGameListEntry> GameList() const;
  // The definition of the game in section DriverName, as LoadGame below.
  // Raises "Catalogue value out of range." and leaves Game as it was when a
  // value is not allowed. Safe to call from several threads at once.
  void LoadGame(const std::string& DriverName, TMameGame& Game) const;

 private:
  class TData;
  std::unique_ptr<TData> FData;
};

// What tells a changed catalogue file from the one that was read: its size
// and modification time (both zero for a missing file).
struct TFileStamp {
  std::uintmax_t Size = 0;
  std::int64_t ModifiedNs = 0;
  bool Exists = false;
  bool operator==(const TFileStamp&) const = default;
};
TFileStamp GetFileStamp(const std::string& FileName);

// All games of the catalogue in file order. A missing file gives an empty list.
std::vector<TGameListEntry> LoadGameList(const std::string& CatalogueFile);

// Reads the definition of the game in section DriverName into Game.
// DriverName is stored as given; Name is left untouched. The ROM files, the
// drawing mode and the screen header keys are always written; the screen
// blocks are read for the first ScreenCount screens (1 or 2 when written; any
// other written number is out of range, and a game without one has none).
// Screens that are not read keep their old values. A
// missing section reads as empty strings and zeros, unchecked: no game.
// Raises as TCatalogue::ReadFile and TCatalogue::LoadGame do.
void LoadGame(const std::string& CatalogueFile, const std::string& DriverName, TMameGame& Game);

// The state of the game record when no game is selected: empties DriverName
// and both ROM files, sets ScreenType and ScreenCount to 0, and leaves
// ScreenRotate and Screen as they were.
void ClearGameSelection(TMameGame& Game);

// The path of "games.ini" in the first of Folders that holds one as a file,
// else its path in the first folder (which then reads as empty). Empty when
// Folders is empty.
std::string FindCatalogue(const std::vector<std::string>& Folders);

// Where a program looks for its catalogue: its own folder, then the data
// folder of an installed copy relative to it ("../share/brisolt"), then the
// data folder the build was configured with (DataFolder, may be empty).
std::vector<std::string> CatalogueFolders(const std::string& ProgramFolder, const std::string& DataFolder);

}  // namespace brisolt
