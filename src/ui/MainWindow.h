// TMainWindow: the main window. It holds the menu bar, the game list, the two
// folders, the option panel (TOptionPanel), the live preview, the log pane,
// the progress bar and the command buttons; its controls are the program's
// settings, turned into one conversion request whenever the preview or a
// conversion runs.
//
// Preview builds, conversion runs ("Convert", "Convert All") and imports run
// on one work queue (TWorkQueue), one piece of work after the other; the
// window's thread only shows what they report. Each piece of work draws on its own canvas; the
// window shows a picture only once it is complete, so after a failed build or
// conversion (also "Abort") the last complete picture simply stays.
//
// - A preview falls due 250 ms after the last change. A new request replaces
//   the build that is going: that one is cancelled and its picture never
//   shown.
// - During a run only "Abort", "?", "Enlarge Preview" and the Help menu can
//   be used. "Abort" cancels the run, which then ends within a fraction of a
//   second. A preview that falls due during a run is built once the run has
//   ended; a run cancels a build that is going (the conversion draws the same
//   game's picture).
// - "Convert All" converts up to "Threads" games at the same time. The game
//   list and the preview show one game together: the furthest game in the
//   list that has converted. After the run, also an aborted one, both return
//   to the game the user had chosen, which the settings keep; "Convert"
//   converts that game.
// - Closing the window cancels the work that is going and waits for the
//   worker thread to end; the settings file is written as always.
//
// Failures of a preview build go to the log pane like those of a run. The
// settings file also keeps the window's place and size (of its inside, which
// does not depend on the window manager's frame), the selected screen of a
// two-screen game and the recent catalogues.
//
// Catalogues (open, new, recent, import) are TCatalogueActions' work; the
// window shows their effect. A folder dropped onto the window is imported, a
// dropped ".ini" file is opened. The menu bar comes from CreateMainMenu.
#pragma once

#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/Catalogue.h"
#include "catalogue/GameRecords.h"
#include "common/PreviewCanvas.h"
#include "conversion/Conversion.h"
#include "conversion/Options.h"
#include "ui/AppPaths.h"
#include "ui/CatalogueActions.h"
#include "ui/MainMenu.h"
#include "ui/Settings.h"
#include "ui/WindowDialogs.h"
#include "ui/WorkQueue.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;

namespace brisolt {

class TLogPane;
class TOptionPanel;
class TPostingReporter;
class TPreviewImage;
struct TProgress;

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
  void RequestPreview();
  bool IsPreviewDue() const;

  // Applies the settings file to the controls; writes the controls back.
  void LoadSettings();
  void SaveSettings();

  // The values of the option controls, as a conversion takes them: the
  // lists' positions become the colours and segment bits they name.
  TOptions Options() const;

  const TMameGame& Game() const { return FGame; }
  int Screen() const { return FScreen; }  // 0 top, 1 bottom screen of a two-screen game
  // The picture shown: that of the last build or conversion that completed.
  const TPreviewCanvas& Canvas() const { return FCanvas; }
  const std::vector<std::string>& Drivers() const { return FDrivers; }  // one per entry of the game list

  // Preview builds that ended and were reported (PreviewBuilt); builds that
  // a newer one replaced are not counted.
  int PreviewBuildCount() const { return FPreviewBuildCount; }
  bool IsRunning() const { return FRun.has_value(); }
  bool IsBuildingPreview() const { return FBuild.has_value(); }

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

  // The controls and timers, named by what they hold or do.
  // The menu bar's actions (TMenuActions) come first.
  struct TControls : TMenuActions {
    QWidget* SettingsPanel = nullptr;  // game, folders, options and preview; locked during a run
    QComboBox* GameList = nullptr;
    QLineEdit* InputFolder = nullptr;
    QPushButton* BrowseInput = nullptr;
    QLineEdit* OutputFolder = nullptr;
    QPushButton* BrowseOutput = nullptr;
    QLineEdit* CataloguePath = nullptr;
    QPushButton* BrowseCatalogue = nullptr;
    TOptionPanel* Options = nullptr;
    QScrollArea* PreviewBox = nullptr;  // scrolls when the enlarged picture outgrows the screen
    TPreviewImage* Preview = nullptr;
    QLabel* ScreenLabel = nullptr;  // "Screen 1 of 2" / "Screen 2 of 2" for a two-screen game
    TLogPane* Log = nullptr;
    QProgressBar* Progress = nullptr;  // shown during a run
    QLabel* ConvertState = nullptr;  // why "Convert" is greyed out; empty when it is not
    QPushButton* Convert = nullptr;
    QPushButton* ConvertAll = nullptr;
    QPushButton* Abort = nullptr;
    QPushButton* ImportMame = nullptr;
    QPushButton* About = nullptr;
    QTimer* PreviewDelay = nullptr;  // a preview build falls due when it fires
    QTimer* ClickDelay = nullptr;    // tells a single click on the preview from a double click
  };

  // A piece of work on the worker thread: what it reports to, and its end.
  struct TWork {
    uint64_t Id = 0;
    std::vector<std::function<void()>> AfterRun;  // what fell due during a run, done once it has ended
    int LastPictureShown = -1;                    // the game whose picture the preview and the list show
    std::string ChosenGame;                       // the user's game, shown again after the run
    int ChosenIndex = -1;
  };

  void CreateControls();
  void CreateMenus();
  void SetTooltips();
  void ResetControls();
  void ApplyStartSettings();

  // Handlers.
  void GameChosen();
  void ChooseInputFolder();
  void ChooseOutputFolder();
  void ShowUserGuide();
  void EnlargePreview();
  void ShowNextScreen();
  void NoteMissingUnit();
  void UpdateRemoveGradient();
  void PreviewAfterChange();
  void CountPreviewClick(Qt::MouseButton Button);
  void ActOnPreviewClicks();
  void BuildDuePreview();
  void ConvertSelectedGame();
  void ConvertAllGames();
  void AbortRun();
  void ShowAbout();

  void LoadGameList();
  // Reads the game list again and selects Driver, or keeps the selected game
  // when Driver is empty.
  void ReloadGameList(const std::string& Driver);
  TCatalogueActions::TView CatalogueView();
  void LoadGame();
  void UpdateScreenLabel();
  int IndexOfDriver(const std::string& Driver) const;  // in the game list; -1: not there
  void RestoreWindowPlace();
  void SetPreviewSize(const QSize& Size);
  void BrowseFolder(QLineEdit* Edit, const QString& Title);
  bool OutputFolderUsable();

  // Work on the worker thread.
  // The request the controls make: the selected game and screen, the options.
  TConversionRequest Request() const;
  // Queues Work (given its reporter and its id); Ended(id, failure) runs on the
  // window's thread after everything the work reported; failure is empty
  // when the work succeeded.
  TWork StartWork(const std::function<void(TPostingReporter&, uint64_t Id)>& Work,
                  const std::function<void(uint64_t Id, const std::string& Failure)>& Ended);
  void CancelBuild();
  // AfterRun, when given, follows once the run has ended.
  void StartRun(const std::function<void(TPostingReporter&, uint64_t Id)>& Run,
                std::function<void()> AfterRun = nullptr);
  void RunEnded();
  void PostPicture(uint64_t RunId, int Index, std::shared_ptr<const TPreviewCanvas> Picture);
  void ReturnToChosenGame(const TWork& Run);
  void ShowPicture(const TPreviewCanvas& Picture);
  void Lock(bool Locked);
  void UpdateCommandButtons(bool Locked);
  // Cancels all work and waits until the worker thread is idle and what the
  // work posted has been handled.
  void StopAllWork();

  // Runs a handler; an error escaping it goes to the error handler.
  void Guarded(const std::function<void()>& Handler);
  void ShowError(const std::string& Message);

  TControls FControls;
  TUiPaths FPaths;
  std::function<void(const QString&)> FErrorHandler;
  TDialogs FDialogs;
  TCatalogueActions FCatalogues;  // the catalogue in use, and opening, making and importing into one

  std::vector<std::string> FDrivers;  // driver names, one per entry of the game list
  // The catalogue as last read, and the stamp of the file it was read from:
  // a selection re-reads the file only when the stamp has changed.
  TCatalogue FCatalogue;
  TFileStamp FCatalogueStamp;
  std::string FCatalogueReadFrom;  // the file FCatalogue was read from
  TMameGame FGame;
  int FScreen = 0;
  TPreviewCanvas FCanvas;
  QSize FWindowSizeBeforeEnlarging;  // restored when the preview is back at 320 × 240
  TSettings FStartSettings;          // as read at start, for the window's place
  bool FIgnoreChange = false;        // while settings are applied to the controls
  bool FShown = false;
  Qt::MouseButton FPreviewClickButton = Qt::NoButton;
  uint32_t FPreviewClickCount = 0;

  // Options the window does not show: "Debug" comes from the settings file;
  // the resize filter and colour space keep their start values.
  bool FLogDebug = false;
  bool FUseResizeFilter = false;
  int FFilter = 0;
  int FColorSpace = 0;

  // The run going and the newest build.
  std::optional<TWork> FRun;
  std::optional<TWork> FBuild;
  int FPreviewBuildCount = 0;
  // The worker thread; last, so that it is gone (and what the work posted
  // dropped) before anything the work reports to.
  TWorkQueue FQueue;
};

}  // namespace brisolt
