// The main window's controls and their layout: the game list, the input and
// output folders and the catalogue in use at the top; the option panel
// (TOptionPanel) beside the preview and, below it, which screen of a
// two-screen game it shows; the log pane, the progress bar of a run and the
// command buttons with the reason a greyed-out "Convert" gives. Every control
// carries its tooltip; the tab order runs from the game list to "?".
// CreateWindowControls makes them in a window; the window connects them.
#pragma once

#include "common/PreviewCanvas.h"
#include "ui/MainMenu.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QTimer;
class QWidget;

namespace brisolt {

class TLogPane;
class TOptionPanel;
class TPreviewImage;

// The controls, named by what they hold or do. The menu bar's actions
// (TMenuActions) come first; the window fills them.
struct TWindowControls : TMenuActions {
  QWidget* SettingsPanel = nullptr;  // game, folders, options and preview; locked during a run
  QComboBox* GameList = nullptr;
  QLineEdit* InputFolder = nullptr;
  QPushButton* BrowseInput = nullptr;
  QLineEdit* OutputFolder = nullptr;
  QPushButton* BrowseOutput = nullptr;
  QLineEdit* CataloguePath = nullptr;  // shown, not typed into
  QPushButton* BrowseCatalogue = nullptr;
  TOptionPanel* Options = nullptr;
  QScrollArea* PreviewBox = nullptr;  // scrolls when the enlarged picture outgrows the screen
  TPreviewImage* Preview = nullptr;
  QLabel* ScreenLabel = nullptr;  // "Screen 1 of 2" / "Screen 2 of 2" for a two-screen game
  TLogPane* Log = nullptr;
  QProgressBar* Progress = nullptr;  // shown during a run
  QLabel* ConvertState = nullptr;    // why "Convert" is greyed out; empty when it is not
  QPushButton* Convert = nullptr;
  QPushButton* ConvertAll = nullptr;
  QPushButton* Abort = nullptr;
  QPushButton* ImportMame = nullptr;
  QPushButton* About = nullptr;
  QTimer* ClickDelay = nullptr;  // tells a single click on the preview from a double click
};

// Makes the controls in Window, the preview showing Canvas.
TWindowControls CreateWindowControls(QMainWindow& Window, const TPreviewCanvas& Canvas);

}  // namespace brisolt
