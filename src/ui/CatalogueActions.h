// TCatalogueActions: the window's catalogue in use and what the user does
// with catalogues. "Open Catalogue" picks an existing file, "New Catalogue"
// names a new one (starting in the user's own folders), the Recent menu
// reopens one of the last eight (newest first). Choosing a catalogue makes
// its input folder the one the command line would use (its collection, else
// "input/" beside it) and logs it. An import of a MAME folder runs as the
// window's run; a catalogue the user cannot write, or one the program was
// installed with (never written, whoever runs the program), takes none: once
// the user agrees, a new, empty catalogue of the user's own, named by them in
// their data folder, takes the import instead. After an import that added
// games, the collection becomes the input folder and the first imported game
// is selected.
//
// The chosen catalogue and the recent ones are kept in the settings file
// (Load, Store); an empty choice means the program's default. What the user
// sees goes through TView: the window shows the catalogue, its game list and
// the input folder, and runs the import.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/WindowDialogs.h"

class QMenu;

namespace brisolt {

class TReporter;
struct TSettings;

class TCatalogueActions {
 public:
  struct TView {
    std::function<bool()> IsRunning;
    std::function<void()> ClearLog;
    std::function<void(const std::string& Line)> Log;
    // Shows File as the catalogue in use (its path; the game list is read separately).
    std::function<void(const std::string& File)> ShowCatalogueFile;
    std::function<void(const std::string& Folder)> SetInputFolder;
    std::function<std::string()> InputFolder;
    // Reads the game list again and selects Driver, or keeps the selected
    // game when Driver is empty.
    std::function<void(const std::string& Driver)> ReloadGameList;
    // Runs Work as the window's run; AfterRun follows once it has ended.
    std::function<void(std::function<void(TReporter&)> Work, std::function<void()> AfterRun)> StartRun;
    // Runs a handler of a menu action; an error escaping it reaches the user.
    std::function<void(const std::function<void()>& Handler)> Guarded;
  };

  // Default: the program's catalogue, in use until another is chosen.
  // ReadOnlyFolders: where catalogues are never written (TUiPaths).
  TCatalogueActions(std::string Default, std::vector<std::string> ReadOnlyFolders, const TWindowDialogs& Dialogs,
                    TView View);

  const std::string& File() const { return FFile; }
  const std::vector<std::string>& Recent() const { return FRecent; }

  // The Recent menu, filled with the recent catalogues from now on.
  void SetRecentMenu(QMenu* Menu);
  // Enables the Recent menu when it lists any and the window is not locked.
  void UpdateRecentMenu(bool Locked);

  // Takes the settings' chosen and recent catalogues; true when the catalogue
  // in use changed (its game list must be read).
  bool Load(const TSettings& Settings);
  void Store(TSettings& Settings) const;

  // Asks for an existing catalogue, or for the name of a new one, and opens it.
  void Choose();
  void ChooseNew();
  // Opens File (it may not exist yet: a new one); nothing during a run.
  void Open(const std::string& File);
  // Whether an import may write File: the user's, not installed with the program.
  bool Writable(const std::string& File) const;
  // Where the import's folder dialog starts: beside the catalogue in use
  // when it is the user's, else the home folder.
  std::string ImportStart() const;
  // Asks for a MAME folder, starting at ImportStart(), and imports it.
  void ChooseImportFolder();
  // Imports the MAME folder Folder into the catalogue in use, as a run.
  void Import(const std::string& Folder);
  // An imported catalogue remembers where its files are: that folder becomes
  // the input folder where catalogue/CollectionRule.h allows it; a refusal
  // is shown.
  void FollowCollection();

 private:
  void SetCatalogue(const std::string& File);
  void Remember(const std::string& File);
  void FollowCatalogue();
  bool MakeWritable();
  void ShowImported(const std::string& Collection, const std::string& FirstImported);

  std::vector<std::string> FReadOnly;
  const TWindowDialogs& FDialogs;
  TView FView;
  std::string FFile;    // the catalogue in use
  std::string FChosen;  // the catalogue chosen in the window; empty: the default
  std::vector<std::string> FRecent;
  QMenu* FRecentMenu = nullptr;
};

}  // namespace brisolt
