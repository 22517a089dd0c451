#include "ui/CatalogueActions.h"

#include <QAction>
#include <QMenu>

#include <filesystem>
#include <memory>
#include <utility>

#include "catalogue/CataloguePath.h"
#include "catalogue/CollectionRule.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "conversion/Reporter.h"
#include "mame/Import.h"
#include "ui/Settings.h"
#include "ui/UserCatalogue.h"

namespace brisolt {

namespace {

constexpr size_t kRecentCatalogueCount = 8;

}  // namespace

TCatalogueActions::TCatalogueActions(std::string Default, const TWindowDialogs& Dialogs, TView View)
    : FDialogs(Dialogs), FView(std::move(View)), FFile(std::move(Default)) {}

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

void TCatalogueActions::SetCatalogue(const std::string& File) {
  FChosen = File;
  FFile = File;
  FView.ShowCatalogueFile(File);
  Remember(File);
  FollowCollection();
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
void TCatalogueActions::ChooseNew() {
  const std::string start =
      (std::filesystem::path(CanWriteCatalogue(FFile) ? FFile : UserCatalogueFile()).parent_path() / "games.ini")
          .string();
  const QString file = FDialogs.NewCatalogue("New Catalogue", QString::fromStdString(start));
  if (file.isEmpty()) return;
  Open(file.toStdString());
}

// A catalogue the user cannot write takes no import: the user's own copy
// does, once the user agrees. True when the catalogue in use can take it.
bool TCatalogueActions::MakeWritable() {
  if (CanWriteCatalogue(FFile)) return true;
  const std::string copy = UserCatalogueFile();
  if (copy == FFile) throw Exception("Cannot write the catalogue." + std::string(kMessageBreak) + copy);
  std::error_code ec;
  const bool copyExists = std::filesystem::exists(copy, ec);
  const QString question =
      QString("The catalogue %1 cannot be written.\n\n").arg(QString::fromStdString(FFile)) +
      (copyExists ? QString("Import into your own catalogue %1 instead?").arg(QString::fromStdString(copy))
                  : QString("Save your own copy as %1 and import into it?").arg(QString::fromStdString(copy)));
  if (!FDialogs.Ask("Import MAME Folder", question)) return false;
  if (!copyExists) CopyCatalogue(FFile, copy);
  FView.ClearLog();
  SetCatalogue(copy);
  return true;
}

void TCatalogueActions::ChooseImportFolder(const QString& Start) {
  if (FView.IsRunning()) return;
  const QString folder = FDialogs.ChooseFolder("Import MAME Folder", Start);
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
    int skipped = 0;
    for (const TImportResult& r : output.Results) {
      for (const std::string& note : r.Notes) Reporter.Log(r.Driver + ": note: " + note);
      Reporter.Log(ImportLine(r));
      if (r.Outcome == TImportOutcome::Skipped) ++skipped;
      if (r.Outcome == TImportOutcome::Imported && imported->FirstDriver.empty()) imported->FirstDriver = r.Driver;
    }
    Reporter.Log("Skipped: " + std::to_string(skipped));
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
