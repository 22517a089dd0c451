// TMainWindow: the main window. It holds the menu bar, the game list, the two
// folders, the option panel (TOptionPanel), the live preview, the log pane,
// the progress bar and the command buttons; its controls are the program's
// settings, turned into one conversion request whenever the preview or a
// conversion runs.
//
// The window's state is TWindowModel's (catalogue, chosen game, folders,
// options, what the command buttons allow); its work on the worker thread
// (preview builds, "Convert", "Convert All", "Abort", imports) is
// TRunController's; its controls are made by CreateWindowControls. The
// window connects them: it hands the user's changes to the model and the
// controller, and shows what they hold and report.
//
// Closing the window cancels the work that is going and waits for the worker
// thread to end; the settings file is written as always. Failures of a
// preview build go to the log pane like those of a run. The settings file
// also keeps the window's place and size (of its inside, which does not
// depend on the window manager's frame), the selected screen of a two-screen
// game and the recent catalogues.
//
// Catalogues (open, new, recent, import) are TCatalogueActions' work; the
// window shows their effect. A folder dropped onto the window is imported, a
// dropped ".ini" file is opened. The menu bar comes from CreateMainMenu.
#pragma once

#include <QMainWindow>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/GameRecords.h"
#include "common/PreviewCanvas.h"
#include "conversion/Options.h"
#include "ui/AppPaths.h"
#include "ui/CatalogueActions.h"
#include "ui/PreviewClicks.h"
#include "ui/RunController.h"
#include "ui/Settings.h"
#include "ui/WindowControls.h"
#include "ui/WindowDialogs.h"
#include "ui/WindowModel.h"

class QLineEdit;

namespace brisolt {

class TMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainWindow(TUiPaths Paths, QWidget* Parent = nullptr);
  // Cancels the work that is going and waits for it.
  ~TMainWindow() override;

  // How an error that escapes a handler reaches the user: a message box
  // unless replaced. The window stays usable afterwards.
  void SetErrorHandler(std::function<void(const QString& Message)> Handler);

  // The dialogs of the window (TWindowDialogs): the system's dialogs unless replaced.
  using TDialogs = TWindowDialogs;
  void SetDialogs(TDialogs Dialogs);

  // The catalogue the game list comes from: the one chosen in the window
  // (kept in the settings file), else the program's default.
  const std::string& CatalogueFile() const { return FCatalogues.File(); }
  // The catalogues opened last, newest first (kept in the settings file).
  const std::vector<std::string>& RecentCatalogues() const { return FCatalogues.Recent(); }

  // Opens the catalogue File (it may not exist yet: a new one).
  void OpenCatalogue(const std::string& File);
  // Imports the MAME folder Folder into the catalogue in use, as a run.
  void ImportFolder(const std::string& Folder);

  // The user guide: the README of the source tree for a program in the build
  // tree, else the installed one.
  std::string UserGuideFile() const;

  // The log pane: AddLog appends one line, its control characters escaped;
  // DebugLog does the same only when "Debug" is on. LogLines: the pane's lines.
  void AddLog(const std::string& Text);
  void DebugLog(const std::string& Text);
  QStringList LogLines() const;

  // Cancels the preview build that is going, if any, and restarts the 250 ms
  // wait after which one preview build starts.
  void RequestPreview() { FRuns.RequestPreview(); }
  bool IsPreviewDue() const { return FRuns.IsPreviewDue(); }

  // Applies the settings file to the controls; writes the controls back.
  void LoadSettings();
  void SaveSettings();

  // The options as a conversion takes them, folders included.
  const TOptions& Options() const { return FModel.Options(); }

  const TMameGame& Game() const { return FModel.Game(); }
  int Screen() const { return FModel.Screen(); }  // 0 top, 1 bottom screen of a two-screen game
  // The picture shown: that of the last build or conversion that completed.
  const TPreviewCanvas& Canvas() const { return FCanvas; }

  // Preview builds that ended and were reported (PreviewBuilt); builds that
  // a newer one replaced are not counted.
  int PreviewBuildCount() const { return FRuns.PreviewBuildCount(); }
  bool IsRunning() const { return FRuns.IsRunning(); }
  bool IsBuildingPreview() const { return FRuns.IsBuildingPreview(); }

 signals:
  void LogLineAdded(const QString& Text);
  void PreviewBuilt();  // after every preview build that was not replaced, successful or not
  void RunFinished();   // after every "Convert" and "Convert All", once the window is unlocked

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

 private:
  friend class TMainWindowTestAccess;

  void CreateMenus();
  TCatalogueActions::TView CatalogueView();
  TRunController::TView RunView();
  void ConnectControls();
  void ResetControls();
  void ApplyStartSettings();

  // Handlers.
  void GameChosen();
  void ChooseFolder(QLineEdit* Edit, const QString& Title);
  void ShowUserGuide();
  void EnlargePreview();
  void ShowNextScreen();
  void NoteMissingUnit();
  void PreviewAfterChange();
  void CountPreviewClick(Qt::MouseButton Button);
  void ActOnPreviewClicks();
  void ShowAbout();

  // Showing the model.
  // Reads the game list again and selects Driver, or keeps the selected game
  // when Driver is empty.
  void ReloadGameList(const std::string& Driver);
  void LoadGameList();
  void LoadGame();
  void ShowGame();
  void ShowPicture(const TPreviewCanvas& Picture, int ListIndex);
  void Lock(bool Locked);
  void UpdateCommandButtons(bool Locked);
  void SetPreviewSize(int Width, int Height);

  // Runs a handler; an error escaping it goes to the error handler.
  void Guarded(const std::function<void()>& Handler);
  void ShowError(const std::string& Message);

  TWindowControls FControls;
  TUiPaths FPaths;
  std::function<void(const QString&)> FErrorHandler;
  TDialogs FDialogs;
  TCatalogueActions FCatalogues;  // the catalogue in use, and opening, making and importing into one
  TWindowModel FModel;
  TPreviewCanvas FCanvas;
  TPreviewClicks FClicks;
  QSize FWindowSizeBeforeEnlarging;  // restored when the preview is back at 320 × 240
  TSettings FStartSettings;          // as read at start, for the window's place
  bool FIgnoreChange = false;        // while settings are applied to the controls
  bool FShown = false;
  // The work on the worker thread; last, so that it is gone (and what the
  // work posted dropped) before anything the work reports to.
  TRunController FRuns;
};

}  // namespace brisolt
