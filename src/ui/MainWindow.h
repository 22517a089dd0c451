// TForm1: the main window. It holds the game list, the two folders, every
// rendering option, the live preview, the log pane and the command buttons;
// its controls are the program's settings, read into a TOptions whenever the
// preview or a conversion runs.
//
// Everything runs on the window's thread. Long work (a preview build, a
// conversion run) lets pending events run at every log line and after every
// segment, so the window repaints and "Abort" reaches a running conversion.
// Re-entrance is prevented by disabling controls: during a run only "Abort"
// and "?" can be used; a preview that falls due during a run or a build, and
// a click on the preview evaluated meanwhile, wait until it has ended; closing
// the window during a run aborts it and closes once it has ended.
//
// Failures of a preview build go to the log pane like those of a run; after
// any failed build or conversion (also "Abort") the last complete picture
// comes back. The settings file also keeps the window's place and size and
// the selected screen of a two-screen game.
#pragma once

#include <QMainWindow>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/Catalogue.h"
#include "catalogue/GameRecords.h"
#include "common/PreviewCanvas.h"
#include "conversion/Conversion.h"
#include "conversion/Options.h"
#include "conversion/Runs.h"
#include "ui/AppPaths.h"
#include "ui/Settings.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;

namespace brisolt {

class TLogPane;
class TPreviewImage;

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  explicit TForm1(TUiPaths Paths, QWidget* Parent = nullptr);
  ~TForm1() override;

  // How an error that escapes a handler reaches the user: a message box
  // unless replaced. The window stays usable afterwards.
  void SetErrorHandler(std::function<void(const QString& Message)> Handler);

  // The dialogs that choose a folder and a catalogue file: the system's file
  // dialogs unless replaced. Each returns the chosen path, or an empty text
  // when the user cancels.
  struct TDialogs {
    std::function<QString(const QString& Title, const QString& Start)> ChooseFolder;
    std::function<QString(const QString& Title, const QString& Start)> ChooseCatalogue;
  };
  void SetDialogs(TDialogs Dialogs);

  // The catalogue the game list comes from: the one chosen in the window
  // (kept in the settings file), else the program's default.
  const std::string& CatalogueFile() const { return FCatalogueFile; }

  // The log pane: AddLog appends one line and lets pending events run;
  // DebugLog does the same only when "Debug" is on.
  void AddLog(const std::string& Text);
  void DebugLog(const void* Sender, const std::string& Text);

  // Restarts the 250 ms wait after which one preview build runs.
  void RequestPreview();

  // Applies the settings file to the controls; writes the controls back.
  void LoadSettings();
  void SaveSettings();

  // The values of the option controls.
  TOptions Options() const;

  const TMameGame& Game() const { return FMameGame; }
  int MultiScreen() const { return FMultiScreen; }
  const TPreviewCanvas& Canvas() const { return FCanvas; }
  const std::vector<std::string>& GameList() const { return FGameList; }
  int PreviewBuildCount() const { return FPreviewBuildCount; }
  bool IsRunning() const { return FRunning; }
  bool IsPreviewBusy() const { return FPreviewBusy; }

  // Controls, named by kind and role.
  QWidget* Panel1 = nullptr;
  QComboBox* ComboBoxGame = nullptr;
  QLineEdit* EditPathInput = nullptr;
  QPushButton* ButtonBrowseInput = nullptr;
  QLineEdit* EditPathOutput = nullptr;
  QPushButton* ButtonBrowseOutput = nullptr;
  QLineEdit* EditPathCatalogue = nullptr;
  QPushButton* ButtonBrowseCatalogue = nullptr;
  QCheckBox* CheckBoxWithUnit = nullptr;
  QCheckBox* CheckBoxNoBorders = nullptr;
  QCheckBox* CheckBoxStretch = nullptr;
  QCheckBox* CheckBoxDespeckle = nullptr;
  QCheckBox* CheckBoxOpaquePaint = nullptr;
  QComboBox* ComboBoxColorsLayer1 = nullptr;
  QComboBox* ComboBoxColorsLayer2 = nullptr;
  QSpinBox* SpinBoxThumbnailQuality = nullptr;  // 1 … 100, the number stored as "JpegQuality"
  QCheckBox* CheckBoxUseCache = nullptr;
  QCheckBox* CheckBoxIgnoreCrc = nullptr;
  QScrollArea* ScrollBoxImage = nullptr;  // holds Image1; scrolls when the enlarged picture outgrows the screen
  QSpinBox* SpinBoxThreads = nullptr;  // threads of a conversion; 0 shows "Auto", one per core
  TPreviewImage* Image1 = nullptr;
  QLabel* LabelScreen = nullptr;          // "Screen 1 of 2" / "Screen 2 of 2" for a two-screen game
  TLogPane* Memo1 = nullptr;
  QPushButton* ButtonConvert = nullptr;
  QPushButton* ButtonConvertAll = nullptr;
  QPushButton* ButtonAbort = nullptr;
  QPushButton* ButtonImportMame = nullptr;
  QPushButton* ButtonAbout = nullptr;
  QTimer* TimerPreview = nullptr;
  QTimer* TimerImageClick = nullptr;

 signals:
  void LogLineAdded(const QString& Text);
  void PreviewBuilt();  // after every preview build, successful or not
  void RunFinished();   // after every "Convert" and "Convert All"

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void CreateControls();
  void FormCreate();
  void FormShow();

  // Handlers.
  void ComboBoxGameChange();
  void ButtonBrowseInputClick();
  void ButtonBrowseOutputClick();
  void ButtonBrowseCatalogueClick();
  void ButtonImportMameClick();
  void CheckBoxWithUnitClick();
  void OptionChange();
  void Image1MouseUp(Qt::MouseButton Button);
  void TimerPreviewTimer();
  void TimerImageClickTimer();
  void ButtonConvertClick();
  void ButtonConvertAllClick();
  void ButtonAbortClick();
  void ButtonAboutClick();

  void LoadGameList();
  void ReloadGameList();
  void SetCatalogue(const std::string& File);
  void LoadGame();
  void RefreshPreview(const std::atomic<bool>* Abort);
  void SetRunning(bool Running);
  void SetPreviewBusy(bool Busy);
  void UpdateCommandButtons(bool Locked);
  void AfterBusy();
  void ProcessMessages();
  void SetPreviewSize(const QSize& Size);
  void UpdateScreenLabel();
  void RestoreWindowPlace();
  // Runs Work, which draws on the preview; when it fails, the last picture
  // that was drawn completely comes back, then the error goes on.
  void KeepingLastGoodPreview(const std::function<void()>& Work);
  void BrowseFolder(QLineEdit* Edit, const QString& Title);
  class TWindowReporter;
  TConversionRequest MakeRequest();
  void RunLocked(const std::function<void(TReporter&)>& Run);
  void ConvertSelectedGame();
  bool OutputFolderUsable();

  // Runs a handler; an error escaping it goes to the error handler.
  void Guarded(const std::function<void()>& Handler);
  void ShowError(const std::string& Message);

  TUiPaths FPaths;
  std::function<void(const QString&)> FErrorHandler;
  TDialogs FDialogs;
  std::string FCatalogueFile;    // the catalogue in use
  std::string FCatalogueChosen;  // the catalogue chosen in the window; empty: the default

  std::vector<std::string> FGameList;  // driver names, one per entry of ComboBoxGame
  // The catalogue as last read, and the stamp of the file it was read from:
  // a selection re-reads the file only when the stamp has changed.
  TCatalogue FCatalogue;
  TFileStamp FCatalogueStamp;
  std::string FCatalogueReadFrom;  // the file FCatalogue was read from
  TMameGame FMameGame;
  TPreviewCanvas FCanvas;
  TPreviewCanvas FLastGoodCanvas;  // the picture of the last build or conversion that succeeded
  QSize FWindowSizeBeforeEnlarging;  // restored when the preview is back at 320 × 240
  TSettings FStartSettings;           // as read at start, for the window's place
  bool FIgnoreChange = false;
  std::atomic<bool> FAbort{false};
  int FMultiScreen = 0;
  Qt::MouseButton FImageClickButton = Qt::NoButton;
  uint32_t FImageClickCount = 0;

  // Options the window does not show: "Debug" comes from the settings file;
  // the resize filter and colour space keep their start values.
  bool FLogDebug = false;
  bool FUseResizeFilter = false;
  int FFilter = 0;
  int FColorSpace = 0;

  bool FShown = false;
  bool FRunning = false;
  bool FPreviewBusy = false;
  bool FPreviewPending = false;  // a build fell due while busy
  bool FClickPending = false;    // a click evaluation fell due while busy
  bool FCloseRequested = false;  // the window was closed while busy
  int FPreviewBuildCount = 0;
};

}  // namespace brisolt
