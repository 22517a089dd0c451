#include "ui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include "catalogue/Catalogue.h"
#include "common/AsciiText.h"
#include "catalogue/CataloguePath.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "conversion/Conversion.h"
#include "runs/ConvertAll.h"
#include "runs/OutputFolder.h"
#include "runs/Runs.h"
#include "ui/LogPane.h"
#include "ui/OptionPanel.h"
#include "ui/PostingReporter.h"
#include "ui/PreviewImage.h"
#include "ui/RunProgress.h"
#include "ui/Settings.h"
#include "ui/WindowIcon.h"

namespace brisolt {

namespace {

constexpr int kPreviewDelayMs = 250;

constexpr const char* kCaption = "Brisolt";
constexpr const char* kEmptyCatalogueHint = "Import a MAME folder to fill this catalogue";

QLabel* MakeLabel(const QString& Caption, int Width, QWidget* Parent) {
  auto* label = new QLabel(Caption, Parent);
  label->setFixedWidth(Width);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

}  // namespace

TMainWindow::TMainWindow(TUiPaths Paths, QWidget* Parent)
    : QMainWindow(Parent), FPaths(std::move(Paths)), FCatalogues(FPaths.CatalogueFile, FPaths.ReadOnlyFolders, FDialogs, CatalogueView()) {
  FDialogs.ChooseFolder = [this](const QString& Title, const QString& Start) {
    return QFileDialog::getExistingDirectory(this, Title, Start);
  };
  FDialogs.ChooseCatalogue = [this](const QString& Title, const QString& Start) {
    return QFileDialog::getOpenFileName(this, Title, Start, "Catalogues (*.ini);;All files (*)");
  };
  FDialogs.NewCatalogue = [this](const QString& Title, const QString& Start) {
    return QFileDialog::getSaveFileName(this, Title, Start, "Catalogues (*.ini);;All files (*)");
  };
  FDialogs.Ask = [this](const QString& Title, const QString& Question) {
    return QMessageBox::question(this, Title, Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) ==
           QMessageBox::Yes;
  };
  FDialogs.Tell = [this](const QString& Title, const QString& Text) {
    QMessageBox::information(this, Title, Text);
  };
  FDialogs.ShowDocument = [](const QString& File) { return QDesktopServices::openUrl(QUrl::fromLocalFile(File)); };
  setWindowIcon(BrisoltIcon());
  setAcceptDrops(true);
  CreateControls();
  CreateMenus();
  SetTooltips();
  ResetControls();
}

// What the work still posts is dropped with the queue, which waits for it.
TMainWindow::~TMainWindow() = default;

void TMainWindow::SetErrorHandler(std::function<void(const QString&)> Handler) { FErrorHandler = std::move(Handler); }

void TMainWindow::SetDialogs(TDialogs Dialogs) {
  if (Dialogs.ChooseFolder) FDialogs.ChooseFolder = std::move(Dialogs.ChooseFolder);
  if (Dialogs.ChooseCatalogue) FDialogs.ChooseCatalogue = std::move(Dialogs.ChooseCatalogue);
  if (Dialogs.NewCatalogue) FDialogs.NewCatalogue = std::move(Dialogs.NewCatalogue);
  if (Dialogs.Ask) FDialogs.Ask = std::move(Dialogs.Ask);
  if (Dialogs.ShowDocument) FDialogs.ShowDocument = std::move(Dialogs.ShowDocument);
  if (Dialogs.Tell) FDialogs.Tell = std::move(Dialogs.Tell);
}

void TMainWindow::CreateControls() {
  setWindowTitle(kCaption);
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->setSpacing(6);

  // The top panel: game, folders, options and preview.
  FControls.SettingsPanel = new QWidget(central);
  auto* panel = new QVBoxLayout(FControls.SettingsPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(6);

  auto* top = new QGridLayout();
  top->setHorizontalSpacing(6);
  top->setVerticalSpacing(6);
  FControls.GameList = new QComboBox(FControls.SettingsPanel);
  FControls.GameList->setEditable(false);
  FControls.GameList->setMaxVisibleItems(30);
  FControls.InputFolder = new QLineEdit(FControls.SettingsPanel);
  FControls.BrowseInput = new QPushButton("...", FControls.SettingsPanel);
  FControls.OutputFolder = new QLineEdit(FControls.SettingsPanel);
  FControls.BrowseOutput = new QPushButton("...", FControls.SettingsPanel);
  FControls.CataloguePath = new QLineEdit(FControls.SettingsPanel);
  // Shown, not typed into: drawn without a frame on the window's background.
  FControls.CataloguePath->setReadOnly(true);
  FControls.CataloguePath->setFrame(false);
  FControls.CataloguePath->setFocusPolicy(Qt::ClickFocus);
  QPalette shown = FControls.CataloguePath->palette();
  shown.setColor(QPalette::Base, shown.color(QPalette::Window));
  FControls.CataloguePath->setPalette(shown);
  FControls.BrowseCatalogue = new QPushButton("...", FControls.SettingsPanel);
  for (QPushButton* button : {FControls.BrowseInput, FControls.BrowseOutput, FControls.BrowseCatalogue}) {
    button->setFixedWidth(28);
    button->setAutoDefault(false);
  }
  top->addWidget(MakeLabel("Game", 67, FControls.SettingsPanel), 0, 0);
  top->addWidget(FControls.GameList, 0, 1, 1, 2);
  top->addWidget(MakeLabel("Input", 67, FControls.SettingsPanel), 1, 0);
  top->addWidget(FControls.InputFolder, 1, 1);
  top->addWidget(FControls.BrowseInput, 1, 2);
  top->addWidget(MakeLabel("Output", 67, FControls.SettingsPanel), 2, 0);
  top->addWidget(FControls.OutputFolder, 2, 1);
  top->addWidget(FControls.BrowseOutput, 2, 2);
  top->addWidget(MakeLabel("Catalogue", 67, FControls.SettingsPanel), 3, 0);
  top->addWidget(FControls.CataloguePath, 3, 1);
  top->addWidget(FControls.BrowseCatalogue, 3, 2);
  top->setColumnStretch(1, 1);
  panel->addLayout(top);
  FControls.GameList->setToolTip("The game to preview and convert, from the catalogue games.ini");
  FControls.InputFolder->setToolTip("Folder of the MAME artwork and ROM files the catalogue names");
  FControls.BrowseInput->setToolTip("Choose the input folder");
  FControls.OutputFolder->setToolTip("Folder that receives the game files (.bin) and thumbnails (.jpg)");
  FControls.BrowseOutput->setToolTip("Choose the output folder");

  auto* middle = new QHBoxLayout();
  middle->setSpacing(6);
  FControls.Options = new TOptionPanel(FControls.SettingsPanel);
  middle->addWidget(FControls.Options, 0, Qt::AlignTop);

  // The preview and, below it, which screen of a two-screen game it shows.
  auto* previewColumn = new QVBoxLayout();
  previewColumn->setSpacing(2);
  FControls.Preview = new TPreviewImage(FCanvas);
  FControls.Preview->setToolTip(
      "Preview. Double click: enlarge; right click: other screen of a two-screen game; "
      "click: reload the game from the catalogue");
  FControls.PreviewBox = new QScrollArea(FControls.SettingsPanel);
  FControls.PreviewBox->setFrameShape(QFrame::NoFrame);
  FControls.PreviewBox->setWidgetResizable(false);
  FControls.PreviewBox->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FControls.PreviewBox->setWidget(FControls.Preview);
  FControls.PreviewBox->setFixedSize(FControls.Preview->size());
  FControls.ScreenLabel = new QLabel(FControls.SettingsPanel);
  FControls.ScreenLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  previewColumn->addWidget(FControls.PreviewBox, 0, Qt::AlignTop | Qt::AlignLeft);
  previewColumn->addWidget(FControls.ScreenLabel);
  previewColumn->addStretch(1);
  middle->addLayout(previewColumn);
  middle->addStretch(1);
  panel->addLayout(middle);
  outer->addWidget(FControls.SettingsPanel);

  // The log and the command buttons.
  FControls.Log = new TLogPane(central);
  FControls.Log->setMinimumHeight(118);
  outer->addWidget(FControls.Log, 1);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(6);
  FControls.Convert = new QPushButton("Convert", central);
  FControls.ConvertAll = new QPushButton("Convert All", central);
  FControls.Abort = new QPushButton("Abort", central);
  FControls.ImportMame = new QPushButton("Import MAME folder\u2026", central);
  FControls.About = new QPushButton("?", central);
  FControls.About->setFixedWidth(28);
  for (QPushButton* button :
       {FControls.Convert, FControls.ConvertAll, FControls.Abort, FControls.ImportMame, FControls.About}) {
    button->setAutoDefault(false);
    if (button != FControls.About) button->setMinimumWidth(75);
    buttons->addWidget(button);
    if (button == FControls.Abort) {
      FControls.ConvertState = new QLabel(central);
      FControls.ConvertState->setWordWrap(true);
      FControls.ConvertState->setToolTip("Why \"Convert\" is greyed out");
      buttons->addWidget(FControls.ConvertState, 1);
    }
  }
  // How far a run has come, under the log; shown only during a run.
  FControls.Progress = new QProgressBar(central);
  FControls.Progress->setTextVisible(true);
  FControls.Progress->setToolTip("How far the conversion has come: the game, and the segments of that game");
  FControls.Progress->setVisible(false);
  outer->addWidget(FControls.Progress);
  outer->addLayout(buttons);

  const TOptionPanel::TControls& options = FControls.Options->Controls();
  QWidget* order[] = {FControls.GameList,
                      FControls.InputFolder,
                      FControls.BrowseInput,
                      FControls.OutputFolder,
                      FControls.BrowseOutput,
                      FControls.CataloguePath,
                      FControls.BrowseCatalogue,
                      options.WithUnit,
                      options.RemoveBorders,
                      options.Fullscreen,
                      options.Despeckle,
                      options.RemoveGradient,
                      options.PictureColours,
                      options.SegmentBits,
                      options.JpegQuality,
                      options.UseCache,
                      options.IgnoreCrc,
                      options.Threads,
                      FControls.Log,
                      FControls.Convert,
                      FControls.ConvertAll,
                      FControls.Abort,
                      FControls.ImportMame,
                      FControls.About};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  FControls.PreviewDelay = new QTimer(this);
  FControls.PreviewDelay->setSingleShot(true);
  FControls.PreviewDelay->setInterval(kPreviewDelayMs);
  FControls.ClickDelay = new QTimer(this);
  FControls.ClickDelay->setSingleShot(true);

  // Handlers. The game list reacts to the user's choice only, so selecting a
  // game from code (settings, "Convert All") loads nothing by itself.
  connect(FControls.GameList, &QComboBox::activated, this, [this] { Guarded([this] { GameChosen(); }); });
  connect(FControls.BrowseInput, &QPushButton::clicked, this, [this] { Guarded([this] { ChooseInputFolder(); }); });
  connect(FControls.BrowseOutput, &QPushButton::clicked, this, [this] { Guarded([this] { ChooseOutputFolder(); }); });
  connect(FControls.BrowseCatalogue, &QPushButton::clicked, this,
          [this] { Guarded([this] { FCatalogues.Choose(); }); });
  connect(FControls.ImportMame, &QPushButton::clicked, this,
          [this] { Guarded([this] { FCatalogues.ChooseImportFolder(); }); });
  connect(FControls.Options, &TOptionPanel::Changed, this, [this] { Guarded([this] { PreviewAfterChange(); }); });
  connect(FControls.Options, &TOptionPanel::WithUnitToggled, this, [this] { Guarded([this] { NoteMissingUnit(); }); });
  // A folder typed or chosen shows its effect like any option.
  for (QLineEdit* edit : {FControls.InputFolder, FControls.OutputFolder})
    connect(edit, &QLineEdit::textChanged, this, [this] { Guarded([this] { PreviewAfterChange(); }); });
  connect(FControls.Preview, &TPreviewImage::MouseUp, this,
          [this](Qt::MouseButton b) { Guarded([this, b] { CountPreviewClick(b); }); });
  connect(FControls.PreviewDelay, &QTimer::timeout, this, [this] { Guarded([this] { BuildDuePreview(); }); });
  connect(FControls.ClickDelay, &QTimer::timeout, this, [this] { Guarded([this] { ActOnPreviewClicks(); }); });
  connect(FControls.Convert, &QPushButton::clicked, this, [this] { Guarded([this] { ConvertSelectedGame(); }); });
  connect(FControls.ConvertAll, &QPushButton::clicked, this, [this] { Guarded([this] { ConvertAllGames(); }); });
  connect(FControls.Abort, &QPushButton::clicked, this, [this] { Guarded([this] { AbortRun(); }); });
  connect(FControls.About, &QPushButton::clicked, this, [this] { Guarded([this] { ShowAbout(); }); });
}

void TMainWindow::CreateMenus() {
  const auto guarded = [this](void (TMainWindow::*Handler)()) {
    return [this, Handler] { Guarded([this, Handler] { (this->*Handler)(); }); };
  };
  const auto guardedCall = [this](std::function<void()> Handler) { return [this, Handler] { Guarded(Handler); }; };
  static_cast<TMenuActions&>(FControls) = CreateMainMenu(
      *this, {.OpenCatalogue = guardedCall([this] { FCatalogues.Choose(); }),
              .NewCatalogue = guardedCall([this] { FCatalogues.ChooseNew(); }),
              .Import = guardedCall([this] { FCatalogues.ChooseImportFolder(); }),
              .Enlarge = guarded(&TMainWindow::EnlargePreview),
              .NextScreen = guarded(&TMainWindow::ShowNextScreen),
              .UserGuide = guarded(&TMainWindow::ShowUserGuide),
              .About = guarded(&TMainWindow::ShowAbout)});
  FCatalogues.SetRecentMenu(FControls.Recent);
}

// What the catalogue actions show in the window, and their runs.
TCatalogueActions::TView TMainWindow::CatalogueView() {
  TCatalogueActions::TView view;
  view.IsRunning = [this] { return IsRunning(); };
  view.ClearLog = [this] { FControls.Log->Clear(); };
  view.Log = [this](const std::string& Line) { AddLog(Line); };
  view.ShowCatalogueFile = [this](const std::string& File) {
    FControls.CataloguePath->setText(QString::fromStdString(File));
  };
  view.SetInputFolder = [this](const std::string& Folder) {
    FControls.InputFolder->setText(QString::fromStdString(Folder));
  };
  view.InputFolder = [this] { return FControls.InputFolder->text().toStdString(); };
  view.ReloadGameList = [this](const std::string& Driver) { ReloadGameList(Driver); };
  view.StartRun = [this](std::function<void(TReporter&)> Work, std::function<void()> AfterRun) {
    StartRun([Work](TPostingReporter& Reporter, uint64_t) { Work(Reporter); }, std::move(AfterRun));
  };
  view.Guarded = [this](const std::function<void()>& Handler) { Guarded(Handler); };
  return view;
}

// The tooltips of the catalogue row, the log and the command buttons.
void TMainWindow::SetTooltips() {
  FControls.CataloguePath->setToolTip("The catalogue (games.ini) that lists the games and where their files are");
  FControls.BrowseCatalogue->setToolTip("Open another catalogue (File > New Catalogue starts a new one)");
  FControls.ScreenLabel->setToolTip("The screen of a two-screen game the preview shows; right click switches");
  FControls.Log->setToolTip("What the conversions and imports report; errors in red");
  FControls.Convert->setToolTip("Convert the game shown into its game file (.bin) and thumbnail (.jpg)");
  FControls.ConvertAll->setToolTip("Convert every game of the catalogue");
  FControls.Abort->setToolTip("Stop the conversion or import that is going");
  FControls.ImportMame->setToolTip(
      "Add the games of a MAME folder (with roms and artwork) to the catalogue; "
      "a catalogue you cannot write is copied to your data folder first");
  FControls.About->setToolTip("About Brisolt: its version");
}

void TMainWindow::ResetControls() {
  FIgnoreChange = false;
  FControls.InputFolder->clear();
  FControls.OutputFolder->clear();
  FControls.Log->Clear();
  FControls.Abort->setEnabled(false);
  FCanvas.Clear();
  FControls.ClickDelay->setInterval(QApplication::doubleClickInterval());
  LoadGameList();
  UpdateCommandButtons(false);
  FControls.CataloguePath->setText(QString::fromStdString(CatalogueFile()));

  // The starting size is the smallest: the layout's, at least 520 × 499.
  const QSize hint = sizeHint();
  resize(std::max(hint.width(), 520), std::max(hint.height(), 499));
}

void TMainWindow::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (FShown) return;
  FShown = true;
  setMinimumSize(size());
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  Guarded([this] { ApplyStartSettings(); });
  RestoreWindowPlace();
}

// The place and size of the last session, as long as the window would still
// show on one of the screens; else the centred start place stays. Both are
// those of the window's inside: the frame's place would depend on whether
// the window manager has already framed the window, and the window would
// creep by the frame's height at every start.
void TMainWindow::RestoreWindowPlace() {
  const TSettings& s = FStartSettings;
  if (!s.HasWindow) return;
  const QRect stored(s.WindowLeft, s.WindowTop, std::max(s.WindowWidth, minimumWidth()),
                     std::max(s.WindowHeight, minimumHeight()));
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().contains(stored.topLeft() + QPoint(40, 10))) {
      setGeometry(stored);
      return;
    }
  }
  resize(stored.size());
}

void TMainWindow::ApplyStartSettings() {
  FIgnoreChange = true;
  try {
    LoadSettings();
  } catch (...) {
    FIgnoreChange = false;
    throw;
  }
  FIgnoreChange = false;
  if (FControls.GameList->currentIndex() >= 0) {
    LoadGame();
    RequestPreview();
  }
}

void TMainWindow::closeEvent(QCloseEvent* Event) {
  StopAllWork();
  FControls.PreviewDelay->stop();
  FControls.ClickDelay->stop();
  Guarded([this] { SaveSettings(); });
  Event->accept();
}

void TMainWindow::Guarded(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TMainWindow::ShowError(const std::string& Message) {
  QString text = QString::fromStdString(Message);
  text.replace("\r\n", "\n");
  if (FErrorHandler) {
    FErrorHandler(text);
  } else {
    QMessageBox::critical(this, kCaption, text);
  }
}

// Log pane.

void TMainWindow::AddLog(const std::string& Text) {
  const QString line = QString::fromStdString(EscapeControlCharacters(Text));
  FControls.Log->AddLine(line);
  emit LogLineAdded(line);
}

void TMainWindow::DebugLog(const std::string& Text) {
  if (FLogDebug) AddLog(Text);
}

QStringList TMainWindow::LogLines() const { return FControls.Log->Lines(); }

// Settings.

void TMainWindow::LoadSettings() {
  TSettings defaults;
  defaults.PathInput = FPaths.DefaultInput;
  defaults.PathOutput = FPaths.DefaultOutput;
  const TSettings s = ReadSettingsFile(FPaths.SettingsFile, defaults);
  FStartSettings = s;

  // The stored catalogue decides the game list the stored game is looked up in.
  if (FCatalogues.Load(s)) LoadGameList();
  FControls.CataloguePath->setText(QString::fromStdString(CatalogueFile()));
  FControls.InputFolder->setText(QString::fromStdString(s.PathInput));
  FCatalogues.FollowCollection();
  FControls.OutputFolder->setText(QString::fromStdString(s.PathOutput));
  int game = -1;
  for (size_t i = 0; i < FDrivers.size(); ++i) {
    if (SameTextIgnoringCase(FDrivers[i], s.Game)) {
      game = static_cast<int>(i);
      break;
    }
  }
  // First start, or a catalogue without the last game: the first game, so the
  // window shows what it does right away.
  if (game < 0 && !FDrivers.empty()) game = 0;
  FControls.GameList->setCurrentIndex(game);
  // "Convert" waits for the first preview of the stored game.
  UpdateCommandButtons(false);
  if (game >= 0) {
    FControls.Convert->setEnabled(false);
    FControls.ConvertState->setText("Preparing the preview\u2026");
  }
  FControls.Options->Load(s);
  FLogDebug = s.Options.LogDebug;
  FScreen = s.MultiScreen;
}

void TMainWindow::SaveSettings() {
  TSettings s;
  s.PathInput = FControls.InputFolder->text().toStdString();
  s.PathOutput = FControls.OutputFolder->text().toStdString();
  s.Game = FGame.DriverName;
  FControls.Options->Store(s);
  s.Options.LogDebug = FLogDebug;
  s.MultiScreen = FScreen;
  // The normal place and size of the inside, also when the window is
  // maximised now; the size from before an enlarged preview.
  const bool normal = !isMaximized() && !isFullScreen();
  const QPoint place = normal ? geometry().topLeft() : normalGeometry().topLeft();
  QSize size = normal ? this->size() : normalGeometry().size();
  if (FWindowSizeBeforeEnlarging.isValid()) size = FWindowSizeBeforeEnlarging;
  s.HasWindow = size.isValid() && !size.isEmpty();
  s.WindowLeft = place.x();
  s.WindowTop = place.y();
  s.WindowWidth = size.width();
  s.WindowHeight = size.height();
  FCatalogues.Store(s);
  WriteSettingsFile(FPaths.SettingsFile, s);
}

TOptions TMainWindow::Options() const {
  TOptions o = FControls.Options->Options();
  o.PathInput = FControls.InputFolder->text().toStdString();
  o.PathOutput = FControls.OutputFolder->text().toStdString();
  o.PathCache = FPaths.CacheFolder;
  o.LogDebug = FLogDebug;
  o.UseResizeFilter = FUseResizeFilter;
  o.Filter = FFilter;
  o.ColorSpace = FColorSpace;
  return o;
}

// Game list and game.

void TMainWindow::LoadGameList() {
  FDrivers.clear();
  FControls.GameList->clear();
  std::error_code ec;
  // A catalogue that does not exist yet is a new one, which an import fills.
  if (CatalogueFile().empty() || !std::filesystem::exists(CatalogueFile(), ec)) {
    FControls.Log->AddLine(kEmptyCatalogueHint);
    FControls.GameList->setPlaceholderText(kEmptyCatalogueHint);
    return;
  }
  FControls.GameList->setPlaceholderText(QString());
  FCatalogueStamp = GetFileStamp(CatalogueFile());
  try {
    FCatalogue = TCatalogue::ReadFile(CatalogueFile());
  } catch (const Exception& e) {
    FControls.Log->AddLine("ERROR => " + QString::fromStdString(EscapeControlCharacters(OneLineMessage(e.what()))));
    FControls.GameList->setPlaceholderText("Catalogue cannot be read");
    return;
  }
  FCatalogueReadFrom = CatalogueFile();
  for (const TGameListEntry& entry : FCatalogue.GameList()) {
    FDrivers.push_back(entry.DriverName);
    FControls.GameList->addItem(QString::fromStdString(entry.DisplayName));
  }
  if (FDrivers.empty()) {
    FControls.Log->AddLine(kEmptyCatalogueHint);
    FControls.GameList->setPlaceholderText(kEmptyCatalogueHint);
  }
  FControls.GameList->setCurrentIndex(-1);
}

void TMainWindow::LoadGame() {
  const int index = FControls.GameList->currentIndex();
  if (index < 0 || index >= static_cast<int>(FDrivers.size())) {
    ClearGameSelection(FGame);
  } else {
    // Edits to the catalogue take effect at the next selection.
    const TFileStamp stamp = GetFileStamp(CatalogueFile());
    if (!(stamp == FCatalogueStamp) || FCatalogueReadFrom != CatalogueFile()) {
      FCatalogue = TCatalogue::ReadFile(CatalogueFile());
      FCatalogueStamp = stamp;
      FCatalogueReadFrom = CatalogueFile();
    }
    try {
      FCatalogue.LoadGame(FDrivers[static_cast<size_t>(index)], FGame);
    } catch (const Exception& e) {  // a game the catalogue cannot give is no game, and the log says why
      ClearGameSelection(FGame);
      AddLog("ERROR => " + OneLineMessage(e.what()));
    }
  }
  UpdateScreenLabel();
  UpdateRemoveGradient();
}

int TMainWindow::IndexOfDriver(const std::string& Driver) const {
  if (Driver.empty()) return -1;
  for (size_t i = 0; i < FDrivers.size(); ++i)
    if (SameTextIgnoringCase(FDrivers[i], Driver)) return static_cast<int>(i);
  return -1;
}

void TMainWindow::UpdateScreenLabel() {
  FControls.ScreenLabel->setText(FGame.ScreenCount == 2 ? QString("Screen %1 of 2").arg(FScreen == 0 ? 1 : 2)
                                                        : QString());
}
// Reads the game list again; the game to select stays selected as long as the
// list still holds it, else the first game is.
void TMainWindow::ReloadGameList(const std::string& Driver) {
  if (!Driver.empty()) {
    ClearGameSelection(FGame);
    FGame.DriverName = Driver;
  }
  const std::string selected = FGame.DriverName;
  LoadGameList();
  int index = -1;
  for (size_t i = 0; i < FDrivers.size(); ++i) {
    if (!selected.empty() && SameTextIgnoringCase(FDrivers[i], selected)) {
      index = static_cast<int>(i);
      break;
    }
  }
  if (index < 0 && !FDrivers.empty()) index = 0;
  FControls.GameList->setCurrentIndex(index);
  UpdateCommandButtons(IsRunning());
  LoadGame();
  RequestPreview();
}

void TMainWindow::OpenCatalogue(const std::string& File) { FCatalogues.Open(File); }

void TMainWindow::ImportFolder(const std::string& Folder) { FCatalogues.Import(Folder); }

void TMainWindow::GameChosen() {
  UpdateCommandButtons(IsRunning());
  const std::string before = FGame.DriverName;
  LoadGame();
  if (FGame.DriverName != before) NoteMissingUnit();
  RequestPreview();
}

// Options.

// "With Unit" on a game without a unit picture shows the plain screen: the
// log says so rather than leave the box seemingly without effect.
void TMainWindow::NoteMissingUnit() {
  if (!FControls.Options->Options().WithUnit || FGame.DriverName.empty()) return;
  for (int i = 0; i < FGame.ScreenCount && i < static_cast<int>(FGame.Screen.size()); ++i)
    if (!FGame.Screen[static_cast<size_t>(i)].FileImageUnit.Name.empty()) return;
  const int index = IndexOfDriver(FGame.DriverName);
  const std::string name = index >= 0 ? FControls.GameList->itemText(index).toStdString() : FGame.DriverName;
  AddLog("Note: " + name + " has no unit picture; the preview shows its screen alone.");
}

// The option panel tells when the game shown has no gradient values.
void TMainWindow::UpdateRemoveGradient() {
  FControls.Options->SetGradientAvailable(
      FGame.DriverName.empty() || std::any_of(FGame.Screen.begin(), FGame.Screen.end(),
                                              [](const TMameScreen& S) { return !S.OpaquePaintParams.empty(); }));
}

void TMainWindow::PreviewAfterChange() {
  if (!FIgnoreChange) RequestPreview();
}

void TMainWindow::BrowseFolder(QLineEdit* Edit, const QString& Title) {
  QString folder = FDialogs.ChooseFolder(Title, Edit->text());
  if (folder.isEmpty()) return;
  if (!folder.endsWith('/')) folder += '/';
  Edit->setText(folder);
}

void TMainWindow::ChooseInputFolder() { BrowseFolder(FControls.InputFolder, "Input"); }
void TMainWindow::ChooseOutputFolder() { BrowseFolder(FControls.OutputFolder, "Output"); }

std::string TMainWindow::UserGuideFile() const {
  const std::string build = BRISOLT_BUILD_DIR;
  if (!build.empty() && FPaths.ProgramFolder.rfind(IncludeTrailingPathDelimiter(build), 0) == 0)
    return std::string(BRISOLT_SOURCE_DIR) + "/README.md";
  return BRISOLT_INSTALLED_GUIDE;
}

// Without a viewer for it (no xdg-open, no desktop) the window says where the
// guide lies, in the log and in a message.
void TMainWindow::ShowUserGuide() {
  const QString guide = QString::fromStdString(UserGuideFile());
  if (FDialogs.ShowDocument(guide)) return;
  AddLog("The user guide is " + guide.toStdString());
  FDialogs.Tell("User Guide", "No program to show the user guide was found (xdg-open, from the package "
                              "xdg-utils, opens it).\n\nThe guide is " + guide);
}

void TMainWindow::dragEnterEvent(QDragEnterEvent* Event) {
  const QList<QUrl> urls = Event->mimeData()->urls();
  if (!IsRunning() && urls.size() == 1 && urls.front().isLocalFile()) Event->acceptProposedAction();
}

// A dropped folder is imported, a dropped catalogue opened.
void TMainWindow::dropEvent(QDropEvent* Event) {
  const QList<QUrl> urls = Event->mimeData()->urls();
  if (IsRunning() || urls.size() != 1 || !urls.front().isLocalFile()) return;
  const QFileInfo dropped(urls.front().toLocalFile());
  const std::string path = dropped.absoluteFilePath().toStdString();
  if (dropped.isDir()) {
    Event->acceptProposedAction();
    Guarded([this, path] { ImportFolder(path); });
  } else if (dropped.suffix().compare("ini", Qt::CaseInsensitive) == 0) {
    Event->acceptProposedAction();
    Guarded([this, path] { OpenCatalogue(path); });
  }
}

void TMainWindow::ShowAbout() {
  QMessageBox::information(this, kCaption, QString(kCaption) + "\n\nVersion " + QString(BRISOLT_VERSION));
}

// Preview.

void TMainWindow::RequestPreview() {
  CancelBuild();  // its picture would be out of date
  FControls.PreviewDelay->stop();
  FControls.PreviewDelay->setInterval(kPreviewDelayMs);
  FControls.PreviewDelay->start();
}

bool TMainWindow::IsPreviewDue() const { return FControls.PreviewDelay->isActive(); }

TConversionRequest TMainWindow::Request() const {
  TConversionRequest request;
  request.Game = FGame;
  request.Screen = FScreen;
  request.Options = Options();
  return request;
}

// Starts a build of the preview of the selected game; a build that is going
// is cancelled and its picture never shown.
void TMainWindow::BuildDuePreview() {
  FControls.PreviewDelay->stop();
  if (FRun) {
    FRun->AfterRun.push_back([this] { RequestPreview(); });
    return;
  }
  CancelBuild();
  const TConversionRequest request = Request();
  auto picture = std::make_shared<TPreviewCanvas>();
  FBuild = StartWork(
      [request, picture](TPostingReporter& Reporter, uint64_t) {
        if (Reporter.Cancelled()) return;  // replaced before it began
        RefreshPreview(request, *picture, Reporter);
      },
      [this, picture](uint64_t Id, const std::string& Failure) {
        if (!FBuild || FBuild->Id != Id) return;  // replaced: never shown
        FBuild.reset();
        if (Failure.empty()) {
          ShowPicture(*picture);
        } else {
          // A game whose files are wrong is told in the log, where runs report too.
          AddLog("ERROR => " + OneLineMessage(Failure));
        }
        ++FPreviewBuildCount;
        if (!FRun) UpdateCommandButtons(false);
        emit PreviewBuilt();
      });
}

void TMainWindow::CancelBuild() {
  if (!FBuild) return;
  FQueue.Drop(FBuild->Id);
  FBuild.reset();
}

void TMainWindow::ShowPicture(const TPreviewCanvas& Picture) {
  FCanvas = Picture;
  FControls.Preview->update();
}

void TMainWindow::Lock(bool Locked) {
  UpdateCommandButtons(Locked);
  FControls.Abort->setEnabled(Locked);
  FControls.Progress->setVisible(Locked);
  if (Locked) ResetRunProgress(*FControls.Progress);
}

void TMainWindow::UpdateCommandButtons(bool Locked) {
  // "Convert" needs a selected game and "Convert All" a game list: on their
  // own they would only log an empty "OK" or "FINISHED".
  const bool game = FControls.GameList->currentIndex() >= 0;
  FControls.Convert->setEnabled(!Locked && game);
  FControls.ConvertAll->setEnabled(!Locked && !FDrivers.empty());
  // A greyed-out "Convert" says why beside the buttons.
  QString why;
  if (Locked)
    why = "A run is going: \"Abort\" stops it.";
  else if (FDrivers.empty())
    why = FControls.GameList->placeholderText() == kEmptyCatalogueHint
              ? "The catalogue holds no game yet: import a MAME folder to fill it."
              : "The catalogue cannot be read: the log says why.";
  else if (!game)
    why = "Choose a game to convert.";
  FControls.ConvertState->setText(why);
  FControls.ImportMame->setEnabled(!Locked);
  FControls.SettingsPanel->setEnabled(!Locked);
  for (QAction* action : {FControls.OpenCatalogue, FControls.NewCatalogue, FControls.Import, FControls.NextScreen})
    action->setEnabled(!Locked);
  FCatalogues.UpdateRecentMenu(Locked);
}

void TMainWindow::CountPreviewClick(Qt::MouseButton Button) {
  FControls.ClickDelay->stop();
  FPreviewClickButton = Button;
  const uint32_t previous = FPreviewClickCount++;
  if (previous == 1) {
    ActOnPreviewClicks();  // the second release: a double click
  } else {
    FControls.ClickDelay->start();
  }
}

void TMainWindow::ActOnPreviewClicks() {
  FControls.ClickDelay->stop();
  if (FRun) {
    FRun->AfterRun.push_back([this] { ActOnPreviewClicks(); });
    return;
  }
  const uint32_t count = FPreviewClickCount;
  FPreviewClickCount = 0;
  if (count == 2 && FPreviewClickButton == Qt::LeftButton) {
    EnlargePreview();
  } else if (count == 1) {
    if (FPreviewClickButton == Qt::LeftButton) {
      GameChosen();
    } else if (FPreviewClickButton == Qt::RightButton) {
      ShowNextScreen();
    }
  }
}

// 320 × 240, 640 × 480, 960 × 720, then back.
void TMainWindow::EnlargePreview() {
  const int width = FControls.Preview->width();
  if (width == 320) {
    SetPreviewSize({640, 480});
  } else if (width == 640) {
    SetPreviewSize({960, 720});
  } else {
    SetPreviewSize({320, 240});
  }
}

void TMainWindow::ShowNextScreen() {
  if (FRun || FGame.ScreenCount != 2) return;
  FScreen = (FScreen + 1) % 2;
  UpdateScreenLabel();
  RequestPreview();
}

// Sizes the preview and makes room for it: the window grows as far as the
// screen allows, and the rest of the picture can be scrolled to. Back at
// 320 × 240 the window returns to the size it had before.
void TMainWindow::SetPreviewSize(const QSize& Size) {
  const QSize around = size() - FControls.PreviewBox->size();  // the window without the picture
  FControls.Preview->setFixedSize(Size);
  if (Size == QSize(TPreviewCanvas::kWidth, TPreviewCanvas::kHeight)) {
    FControls.PreviewBox->setFixedSize(Size);
    if (FWindowSizeBeforeEnlarging.isValid()) {
      const QSize before = FWindowSizeBeforeEnlarging;
      FWindowSizeBeforeEnlarging = QSize();
      if (!isMaximized() && !isFullScreen()) resize(before);
    }
    return;
  }
  if (!FWindowSizeBeforeEnlarging.isValid()) FWindowSizeBeforeEnlarging = size();
  // The picture's box: the picture, or what the screen leaves for it (a
  // maximised window cannot grow). A scroll bar is added only in the
  // direction the picture does not fit, and the box grows by its width where
  // there is room, so that it takes no room from the other direction.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QSize room = Size + QSize(bar, bar);
  if (isMaximized() || isFullScreen()) {
    room = room.boundedTo(size() - around);
  } else if (QScreen* s = screen()) {
    const QSize frame = frameGeometry().size() - geometry().size();
    room = room.boundedTo(s->availableGeometry().size() - frame - around);
  }
  bool across = Size.height() > room.height();  // a vertical bar
  const bool down = Size.width() + (across ? bar : 0) > room.width();  // a horizontal bar
  across = across || (down && Size.height() + bar > room.height());
  QSize box(std::min(room.width(), Size.width() + (across ? bar : 0)),
            std::min(room.height(), Size.height() + (down ? bar : 0)));
  box = box.expandedTo(QSize(TPreviewCanvas::kWidth, TPreviewCanvas::kHeight));
  FControls.PreviewBox->setFixedSize(box);
  if (!isMaximized() && !isFullScreen()) resize(size().expandedTo(around + box));
}

// Work on the worker thread.

TMainWindow::TWork TMainWindow::StartWork(const std::function<void(TPostingReporter&, uint64_t Id)>& Work,
                                          const std::function<void(uint64_t Id, const std::string& Failure)>& Ended) {
  // Lines of work that has ended are not shown; those of replaced work never arrive.
  const auto onLog = [this](uint64_t Id, const std::string& Line) {
    if ((FRun && FRun->Id == Id) || (FBuild && FBuild->Id == Id)) AddLog(Line);
  };
  const auto onProgress = [this](uint64_t Id, const TProgress& Progress) {
    if (FRun && FRun->Id == Id) ShowRunProgress(*FControls.Progress, Progress);
  };
  TWork work;
  work.Id = FQueue.Start(
      [this, Work, onLog, onProgress](TWorkQueue::TTicket& Ticket) {
        const uint64_t id = Ticket.Id();
        TPostingReporter reporter(
            FQueue, Ticket, [onLog, id](const std::string& Line) { onLog(id, Line); },
            [onProgress, id](const TProgress& Progress) { onProgress(id, Progress); });
        Work(reporter, id);
      },
      Ended);
  return work;
}

void TMainWindow::StopAllWork() {
  CancelBuild();
  // What the work posted (its last lines, its end) is handled before this returns.
  FQueue.CancelAllAndWait();
}

// Starts a run with the window locked and the log cleared; the window is
// unlocked again when it ends, on every path.
void TMainWindow::StartRun(const std::function<void(TPostingReporter&, uint64_t Id)>& Run,
                           std::function<void()> AfterRun) {
  CancelBuild();  // the run draws the picture itself
  FControls.Log->Clear();
  Lock(true);
  FRun = StartWork(Run, [this](uint64_t Id, const std::string& Failure) {
    if (!FRun || FRun->Id != Id) return;
    // The runs report their own failures; anything escaping them is told too.
    if (!Failure.empty()) AddLog("ERROR => " + OneLineMessage(Failure));
    RunEnded();
  });
  FRun->ChosenGame = FGame.DriverName;
  FRun->ChosenIndex = IndexOfDriver(FGame.DriverName);
  if (AfterRun) FRun->AfterRun.push_back(std::move(AfterRun));
}

void TMainWindow::RunEnded() {
  const TWork run = std::move(*FRun);
  FRun.reset();
  ReturnToChosenGame(run);
  Lock(false);
  emit RunFinished();
  for (const auto& action : run.AfterRun) action();
}

// After a run the list and the preview show the game the user had chosen
// again; its picture is rebuilt when the run showed another game's.
void TMainWindow::ReturnToChosenGame(const TWork& Run) {
  if (Run.LastPictureShown < 0) return;
  if (Run.ChosenGame.empty()) {  // no game was chosen: the one shown now is
    LoadGame();
    return;
  }
  FControls.GameList->setCurrentIndex(Run.ChosenIndex);
  UpdateScreenLabel();
  if (Run.LastPictureShown != Run.ChosenIndex) RequestPreview();
}

// A folder that cannot take the files fails every game alike: said once, up
// front, as the log's only error. True when the conversions may start.
bool TMainWindow::OutputFolderUsable() {
  try {
    CheckOutputFolder(IncludeTrailingPathDelimiter(FControls.OutputFolder->text().toStdString()));
  } catch (const Exception& e) {
    FControls.Log->Clear();
    AddLog("ERROR => " + OneLineMessage(e.what()));
    AddLog("");
    emit RunFinished();
    return false;
  }
  return true;
}

// Hands the picture of game Index of a run over to the window, whose list
// shows that game with it. Games that convert side by side may complete out
// of order: a game's picture replaces only that of a game before it in the
// list.
void TMainWindow::PostPicture(uint64_t RunId, int Index, std::shared_ptr<const TPreviewCanvas> Picture) {
  FQueue.Post(RunId, [this, RunId, Index, Picture] {
    if (!FRun || FRun->Id != RunId || Index < FRun->LastPictureShown) return;
    FRun->LastPictureShown = Index;
    FControls.GameList->setCurrentIndex(Index);
    ShowPicture(*Picture);
  });
}

// "Convert": the selected game; the preview shows its picture afterwards.
void TMainWindow::ConvertSelectedGame() {
  if (FRun || !OutputFolderUsable()) return;
  // The game shown, under the name the list gives it.
  const TConversionRequest request = Request();
  const int index = IndexOfDriver(request.Game.DriverName);
  if (index < 0) return;
  const std::string name = FControls.GameList->itemText(index).toStdString();
  StartRun([this, request, name, index](TPostingReporter& Reporter, uint64_t Id) {
    RunConvert(
        name,
        [&](TReporter& GameReporter) {
          auto picture = std::make_shared<TPreviewCanvas>();
          ConvertGame(request, *picture, GameReporter);
          PostPicture(Id, index, picture);
        },
        Reporter);
  });
}

// "Convert All": every game of the list, up to "Threads" of them at the same
// time; the list follows the pictures the preview shows.
void TMainWindow::ConvertAllGames() {
  if (FRun || !OutputFolderUsable()) return;
  const TConversionRequest request = Request();
  // The games of the list as shown, from the catalogue as it is on disk now.
  auto catalogue = std::make_shared<const TCatalogue>(TCatalogue::ReadFile(CatalogueFile()));
  const std::vector<TGameListEntry> games = FCatalogue.GameList();
  StartRun([this, request, games, catalogue](TPostingReporter& Reporter, uint64_t Id) {
    TConvertAllHooks hooks;
    hooks.OnGamePicture = [this, Id](int Index, std::shared_ptr<const TPreviewCanvas> Picture) {
      PostPicture(Id, Index, std::move(Picture));
    };
    ConvertGames(*catalogue, games, request, Reporter, hooks);
  });
}

void TMainWindow::AbortRun() {
  if (FRun) FQueue.Cancel(FRun->Id);
}

}  // namespace brisolt
