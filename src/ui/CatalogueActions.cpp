#include "ui/CatalogueActions.h"

#include <QAction>
#include <QDir>
#include <QMenu>

#include <filesystem>
#include <memory>
#include <utility>

#include "catalogue/CatalogueLookup.h"
#include "catalogue/CataloguePath.h"
#include "catalogue/CollectionLine.h"
#include "catalogue/CollectionRule.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "common/Reporter.h"
#include "mame/Import.h"
#include "mame/UserMame.h"
#include "ui/Settings.h"
#include "ui/UserCatalogue.h"

namespace brisolt {

namespace {

constexpr size_t kRecentCatalogueCount = 8;

}  // namespace

TCatalogueActions::TCatalogueActions(std::string Default, std::vector<std::string> ReadOnlyFolders,
                                     const TWindowDialogs& Dialogs, TView View)
    : FReadOnly(std::move(ReadOnlyFolders)), FDialogs(Dialogs), FView(std::move(View)), FFile(std::move(Default)) {}

bool TCatalogueActions::Writable(const std::string& File) const { return CanWriteCatalogue(File, FReadOnly); }

void TCatalogueActions::SetRecentMenu(QMenu* Menu) {
  FRecentMenu = Menu;
  Remember(std::string());
}

void TCatalogueActions::UpdateRecentMenu(bool Locked) {
  if (FRecentMenu) FRecentMenu->setEnabled(!Locked && !FRecent.empty());
}

bool TCatalogueActions::Load(const TSettings& Settings) {
  FChosen = Settings.Catalogue;
  const bool changed = !Settings.Catalogue.empty() && Settings.Catalogue != FFile;
  if (changed) FFile = Settings.Catalogue;
  FRecent = Settings.RecentCatalogues;
  Remember(FFile);
  return changed;
}

void TCatalogueActions::Store(TSettings& Settings) const {
  Settings.Catalogue = FChosen;
  Settings.RecentCatalogues = FRecent;
}

// Puts File first in the recent catalogues (an empty File changes none) and
// lists them in the menu.
void TCatalogueActions::Remember(const std::string& File) {
  if (!File.empty()) {
    std::erase(FRecent, File);
    FRecent.insert(FRecent.begin(), File);
    if (FRecent.size() > kRecentCatalogueCount) FRecent.resize(kRecentCatalogueCount);
  }
  if (!FRecentMenu) return;
  FRecentMenu->clear();
  for (const std::string& file : FRecent) {
    QAction* action = FRecentMenu->addAction(QString::fromStdString(file));
    QObject::connect(action, &QAction::triggered, FRecentMenu,
                     [this, file] { FView.Guarded([this, file] { Open(file); }); });
  }
  UpdateRecentMenu(FView.IsRunning());
}

void TCatalogueActions::FollowCollection() {
  // A collection the catalogue alone may not choose is refused with the way
  // to confirm it; an input folder the user already chose for it stays.
  FView.Guarded([this] {
    const std::string collection = AllowedCollectionFolder(FFile, ConfirmedCollectionsFile(), FView.InputFolder());
    if (!collection.empty()) FView.SetInputFolder(collection);
  });
}

// The input folder of the catalogue in use, by the command line's rule, told
// in the log so that a file reported missing can be looked for.
// A collection the rule does not allow is refused with the way to confirm it.
void TCatalogueActions::FollowCatalogue() {
  FView.Guarded([this] {
    const std::string folder = CatalogueInputFolder(FFile, ConfirmedCollectionsFile(), FView.InputFolder());
    FView.SetInputFolder(folder);
    const bool remembered = !CollectionFolder(FFile).empty();
    FView.Log("Input folder: " + folder +
              (remembered ? " (the collection the catalogue remembers)" : " (input/ beside the catalogue)"));
  });
}

void TCatalogueActions::SetCatalogue(const std::string& File) {
  FChosen = File;
  FFile = File;
  FView.ShowCatalogueFile(File);
  Remember(File);
  FollowCatalogue();
  FView.ReloadGameList(std::string());
}

void TCatalogueActions::Open(const std::string& File) {
  if (FView.IsRunning()) return;
  FView.ClearLog();
  SetCatalogue(File);
}

void TCatalogueActions::Choose() {
  const QString file = FDialogs.ChooseCatalogue("Open Catalogue", QString::fromStdString(FFile));
  if (file.isEmpty()) return;
  Open(file.toStdString());
}

// A new catalogue starts empty; choosing an existing file opens it as it is.
// The dialog starts in the user's folders with no file chosen: beside the
// catalogue in use when it is the user's, else in the user's data folder.
void TCatalogueActions::ChooseNew() {
  std::string start = UserCatalogueFolder();
  std::error_code ec;
  if (Writable(FFile) && std::filesystem::path(FFile).has_parent_path())
    start = IncludeTrailingPathDelimiter(std::filesystem::path(FFile).parent_path().string());
  else
    std::filesystem::create_directories(start, ec);
  if (!std::filesystem::is_directory(start, ec)) start = IncludeTrailingPathDelimiter(QDir::homePath().toStdString());
  const QString file = FDialogs.NewCatalogue("New Catalogue", QString::fromStdString(start));
  if (file.isEmpty()) return;
  Open(file.toStdString());
}

// A catalogue the import may not write takes none: once the user agrees, a
// new, empty catalogue of theirs does. True when the catalogue in use can
// take the import.
bool TCatalogueActions::MakeWritable() {
  if (Writable(FFile)) return true;
  const QString question =
      QString(LiesInFolders(FFile, FReadOnly) ? "The catalogue %1 came with Brisolt and is never changed.\n\n"
                                               : "The catalogue %1 cannot be written.\n\n")
          .arg(QString::fromStdString(FFile)) +
      "Import into a new, empty catalogue of your own instead? You name it next.";
  if (!FDialogs.Ask("Import MAME Folder", question)) return false;
  const std::string folder = UserCatalogueFolder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const QString chosen = FDialogs.NewCatalogue("New Catalogue for the Import", QString::fromStdString(folder));
  if (chosen.isEmpty()) return false;
  const std::string file = chosen.toStdString();
  if (!Writable(file)) {
    throw Exception("Cannot write the catalogue." + std::string(kMessageBreak) + file + kMessageBreak +
                    (LiesInFolders(file, FReadOnly) ? "It came with Brisolt and is never changed."
                                                   : "You may not write it or its folder."));
  }
  FView.ClearLog();
  SetCatalogue(file);
  return true;
}

// Beside the user's catalogue; else where the user's MAME keeps its sets (the
// folder holding its first ROM and artwork folders, as the command line's
// import finds them); else the home folder.
std::string TCatalogueActions::ImportStart() const {
  const std::filesystem::path folder = std::filesystem::path(FFile).parent_path();
  std::error_code ec;
  if (Writable(FFile) && !folder.empty() && std::filesystem::is_directory(folder, ec)) return folder.string();
  const std::string home = QDir::homePath().toStdString();
  const TUserMameFolders mame = FindUserMameFolders(home, MameIniFolders(home));
  if (!mame.RomFolders.empty() && !mame.ArtworkFolders.empty()) {
    std::filesystem::path common;
    const std::filesystem::path roms(mame.RomFolders.front()), artwork(mame.ArtworkFolders.front());
    for (auto r = roms.begin(), a = artwork.begin(); r != roms.end() && a != artwork.end() && *r == *a; ++r, ++a)
      common /= *r;
    if (!common.empty() && common != common.root_path() && std::filesystem::is_directory(common, ec))
      return common.string();
  }
  return home;
}

void TCatalogueActions::ChooseImportFolder() {
  if (FView.IsRunning()) return;
  const QString folder = FDialogs.ChooseFolder("Import MAME Folder", QString::fromStdString(ImportStart()));
  if (folder.isEmpty()) return;
  Import(folder.toStdString());
}

// The import reports one line per driver. When it imported a game, the
// collection becomes the input folder (the catalogue's names are relative to
// it) and the first imported game is shown; a run that only kept or skipped
// drivers leaves the input folder as it was. An aborted import ends with
// "ABORTED", as an aborted conversion does.
void TCatalogueActions::Import(const std::string& Folder) {
  if (FView.IsRunning()) return;
  if (FFile.empty()) throw Exception("No catalogue file is chosen.");
  if (!MakeWritable()) return;
  TImportRequest request;
  request.InputFolder = Folder;
  request.CatalogueFile = FFile;
  request.ConfirmedCollections = ConfirmedCollectionsFile();
  // Written by the run, read once it has ended: the collection, and the
  // first imported driver (empty when none was imported).
  struct TImported {
    std::string Collection;
    std::string FirstDriver;
  };
  auto imported = std::make_shared<TImported>();
  const auto work = [request, imported](TReporter& Reporter) {
    Reporter.Log("Import " + request.InputFolder + " ...");
    TImportOutput output;
    try {
      output = ImportMame(request, Reporter);
    } catch (const Exception& e) {
      if (e.Kind() != TErrorKind::Aborted) throw;
      Reporter.Log("ABORTED");
      return;
    }
    int skipped = 0, added = 0;
    for (const TImportResult& r : output.Results) {
      for (const std::string& note : r.Notes) Reporter.Log(r.Driver + ": note: " + note);
      Reporter.Log(ImportLine(r));
      if (r.Outcome == TImportOutcome::Skipped) ++skipped;
      if (r.Outcome == TImportOutcome::Imported) ++added;
      if (r.Outcome == TImportOutcome::Imported && imported->FirstDriver.empty()) imported->FirstDriver = r.Driver;
    }
    Reporter.Log("Imported: " + std::to_string(added));
    Reporter.Log("Skipped: " + std::to_string(skipped));
    Reporter.Log(ImportSummary(output));
    Reporter.Log("FINISHED");
    imported->Collection = output.Collection;
  };
  FView.StartRun(work, [this, imported] {
    if (imported->Collection.empty()) return;  // failed or aborted: nothing was written
    ShowImported(imported->Collection, imported->FirstDriver);
  });
}

void TCatalogueActions::ShowImported(const std::string& Collection, const std::string& FirstImported) {
  if (!FirstImported.empty()) FView.SetInputFolder(IncludeTrailingPathDelimiter(Collection));
  FView.ReloadGameList(FirstImported);
}

}  // namespace brisolt
