#include "ui/MainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>
#include <mutex>

#include "catalogue/Catalogue.h"
#include "catalogue/CataloguePath.h"
#include "catalogue/CollectionLine.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "conversion/Conversion.h"
#include "conversion/OutputFolder.h"
#include "conversion/Runs.h"
#include "mame/Import.h"
#include "ui/LogPane.h"
#include "ui/PostingReporter.h"
#include "ui/PreviewImage.h"
#include "ui/Settings.h"

namespace brisolt {

namespace {

constexpr int kPreviewDelayMs = 250;

// The option lists' positions as real values: "32K", "256"; "4-bit" … "1-bit".
// A position outside a list gives a value the conversion refuses.
TPictureColours PictureColoursAt(int Position) {
  if (Position == 0) return TPictureColours::Colours32K;
  if (Position == 1) return TPictureColours::Colours256;
  return static_cast<TPictureColours>(-1);
}
int SegmentBitsAt(int Position) { return Position >= 0 && Position <= 3 ? 4 - Position : 0; }
constexpr const char* kCaption = "Brisolt";

QLabel* MakeLabel(const QString& Caption, int Width, QWidget* Parent) {
  auto* label = new QLabel(Caption, Parent);
  label->setFixedWidth(Width);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  return label;
}

// A check box with its caption on the left and the box at the right end.
QCheckBox* MakeCheckBox(const QString& Caption, QWidget* Parent) {
  auto* box = new QCheckBox(Caption, Parent);
  box->setLayoutDirection(Qt::RightToLeft);
  box->setFixedWidth(170);
  return box;
}

QComboBox* MakeList(const QStringList& Items, QWidget* Parent) {
  auto* list = new QComboBox(Parent);
  list->setEditable(false);
  list->addItems(Items);
  return list;
}

bool SameText(const std::string& A, const std::string& B) {
  if (A.size() != B.size()) return false;
  for (size_t i = 0; i < A.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(A[i]), b = static_cast<unsigned char>(B[i]);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

TMainWindow::TMainWindow(TUiPaths Paths, QWidget* Parent)
    : QMainWindow(Parent), FPaths(std::move(Paths)), FCatalogueFile(FPaths.CatalogueFile) {
  FDialogs.ChooseFolder = [this](const QString& Title, const QString& Start) {
    return QFileDialog::getExistingDirectory(this, Title, Start);
  };
  FDialogs.ChooseCatalogue = [this](const QString& Title, const QString& Start) {
    // An existing catalogue or a new one, which an import then fills.
    return QFileDialog::getSaveFileName(this, Title, Start, "Catalogues (*.ini);;All files (*)", nullptr,
                                        QFileDialog::DontConfirmOverwrite);
  };
  // One piece of work at a time: a build or run queued behind another starts
  // once that one has ended.
  FWorker.setMaxThreadCount(1);
  CreateControls();
  ResetControls();
}

TMainWindow::~TMainWindow() {
  // What the work still posts is dropped with the window.
  CancelBuild();
  if (FRun) FRun->Reporter->Cancel();
  FWorker.waitForDone();
}

void TMainWindow::SetErrorHandler(std::function<void(const QString&)> Handler) { FErrorHandler = std::move(Handler); }

void TMainWindow::SetDialogs(TDialogs Dialogs) {
  if (Dialogs.ChooseFolder) FDialogs.ChooseFolder = std::move(Dialogs.ChooseFolder);
  if (Dialogs.ChooseCatalogue) FDialogs.ChooseCatalogue = std::move(Dialogs.ChooseCatalogue);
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
  FControls.CataloguePath->setReadOnly(true);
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
  auto* options = new QGridLayout();
  options->setHorizontalSpacing(6);
  options->setVerticalSpacing(6);
  FControls.WithUnit = MakeCheckBox("With Unit", FControls.SettingsPanel);
  FControls.RemoveBorders = MakeCheckBox("Remove Borders", FControls.SettingsPanel);
  FControls.Fullscreen = MakeCheckBox("Fullscreen", FControls.SettingsPanel);
  FControls.Despeckle = MakeCheckBox("Despeckle", FControls.SettingsPanel);
  FControls.RemoveGradient = MakeCheckBox("Remove Gradient", FControls.SettingsPanel);
  FControls.PictureColours = MakeList({"32K", "256"}, FControls.SettingsPanel);
  FControls.SegmentBits = MakeList({"4-bit", "3-bit", "2-bit", "1-bit"}, FControls.SettingsPanel);
  FControls.JpegQuality = new QSpinBox(FControls.SettingsPanel);
  FControls.JpegQuality->setRange(1, 100);
  FControls.JpegQuality->setValue(100);
  FControls.UseCache = MakeCheckBox("Use Image Cache", FControls.SettingsPanel);
  FControls.IgnoreCrc = MakeCheckBox("Ignore CRC Mismatches", FControls.SettingsPanel);
  FControls.Threads = new QSpinBox(FControls.SettingsPanel);
  FControls.Threads->setRange(0, 256);
  FControls.Threads->setSpecialValueText("Auto");
  int row = 0;
  for (QCheckBox* box : {FControls.WithUnit, FControls.RemoveBorders, FControls.Fullscreen, FControls.Despeckle,
                         FControls.RemoveGradient})
    options->addWidget(box, row++, 0, 1, 2);
  const std::pair<const char*, QWidget*> lists[] = {{"Colors", FControls.PictureColours},
                                                    {"Segments", FControls.SegmentBits},
                                                    {"JPEG Quality", FControls.JpegQuality}};
  int listWidth = 50;
  for (const auto& entry : lists) listWidth = std::max(listWidth, entry.second->sizeHint().width());
  for (const auto& [caption, list] : lists) {
    list->setFixedWidth(listWidth);
    options->addWidget(MakeLabel(caption, 100, FControls.SettingsPanel), row, 0);
    options->addWidget(list, row++, 1, Qt::AlignRight);
  }
  options->addWidget(FControls.UseCache, row++, 0, 1, 2);
  options->addWidget(FControls.IgnoreCrc, row++, 0, 1, 2);
  options->addWidget(MakeLabel("Threads", 100, FControls.SettingsPanel), row, 0);
  options->addWidget(FControls.Threads, row++, 1, Qt::AlignRight);
  options->setRowStretch(row, 1);
  middle->addLayout(options);

  FControls.WithUnit->setToolTip("Show the screen inside the picture of the handheld unit, where the game has one");
  FControls.RemoveBorders->setToolTip("Cut the border around the LCD screen off the picture");
  FControls.Fullscreen->setToolTip("Stretch the screen to the full 320 x 240 instead of keeping its proportions");
  FControls.Despeckle->setToolTip("Smooth out small specks of noise in the screen pictures");
  FControls.RemoveGradient->setToolTip("Even out the light gradient of the background (not with With Unit)");
  FControls.PictureColours->setToolTip("Colours of the screen pictures: 32K (16-bit pixels) or a 256-colour palette");
  FControls.SegmentBits->setToolTip("Shades per segment pixel: 4-bit (16 levels) down to 1-bit (on or off)");
  FControls.JpegQuality->setToolTip("JPEG quality of the 256 x 192 thumbnail, 1 (smallest) to 100 (best)");
  FControls.UseCache->setToolTip(
      "Keep intermediate pictures in the image cache (in the user's cache folder, not the output folder) "
      "and reuse them");
  FControls.Threads->setToolTip("Threads of a conversion and games converted at the same time; Auto: one per core");
  FControls.IgnoreCrc->setToolTip(
      "Convert even when a file's CRC-32 differs from the catalogue's (another artwork version); "
      "the log shows a warning for each such file");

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
    if (button == FControls.Abort) buttons->addStretch(1);
  }
  // How far a run has come, under the log; shown only during a run.
  FControls.Progress = new QProgressBar(central);
  FControls.Progress->setTextVisible(true);
  FControls.Progress->setToolTip("How far the conversion has come: the game, and the segments of that game");
  FControls.Progress->setVisible(false);
  outer->addWidget(FControls.Progress);
  outer->addLayout(buttons);

  QWidget* order[] = {FControls.GameList,        FControls.InputFolder,  FControls.BrowseInput,
                      FControls.OutputFolder,    FControls.BrowseOutput, FControls.CataloguePath,
                      FControls.BrowseCatalogue, FControls.WithUnit,     FControls.RemoveBorders,
                      FControls.Fullscreen,      FControls.Despeckle,    FControls.RemoveGradient,
                      FControls.PictureColours,  FControls.SegmentBits,  FControls.JpegQuality,
                      FControls.UseCache,        FControls.IgnoreCrc,    FControls.Log,
                      FControls.Convert,         FControls.ConvertAll,   FControls.Abort,
                      FControls.ImportMame,      FControls.About};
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
  connect(FControls.BrowseCatalogue, &QPushButton::clicked, this, [this] { Guarded([this] { ChooseCatalogue(); }); });
  connect(FControls.ImportMame, &QPushButton::clicked, this, [this] { Guarded([this] { ImportFromMameFolder(); }); });
  connect(FControls.WithUnit, &QCheckBox::toggled, this, [this] { Guarded([this] { FollowWithUnit(); }); });
  for (QCheckBox* box : {FControls.RemoveBorders, FControls.Fullscreen, FControls.Despeckle, FControls.RemoveGradient,
                         FControls.UseCache, FControls.IgnoreCrc})
    connect(box, &QCheckBox::toggled, this, [this] { Guarded([this] { PreviewAfterChange(); }); });
  // A folder typed or chosen shows its effect like any option.
  for (QLineEdit* edit : {FControls.InputFolder, FControls.OutputFolder})
    connect(edit, &QLineEdit::textChanged, this, [this] { Guarded([this] { PreviewAfterChange(); }); });
  for (QComboBox* list : {FControls.PictureColours, FControls.SegmentBits})
    connect(list, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { PreviewAfterChange(); }); });
  connect(FControls.Preview, &TPreviewImage::MouseUp, this,
          [this](Qt::MouseButton b) { Guarded([this, b] { CountPreviewClick(b); }); });
  connect(FControls.PreviewDelay, &QTimer::timeout, this, [this] { Guarded([this] { BuildDuePreview(); }); });
  connect(FControls.ClickDelay, &QTimer::timeout, this, [this] { Guarded([this] { ActOnPreviewClicks(); }); });
  connect(FControls.Convert, &QPushButton::clicked, this, [this] { Guarded([this] { ConvertSelectedGame(); }); });
  connect(FControls.ConvertAll, &QPushButton::clicked, this, [this] { Guarded([this] { ConvertAllGames(); }); });
  connect(FControls.Abort, &QPushButton::clicked, this, [this] { Guarded([this] { AbortRun(); }); });
  connect(FControls.About, &QPushButton::clicked, this, [this] { Guarded([this] { ShowAbout(); }); });
}

void TMainWindow::ResetControls() {
  FIgnoreChange = false;
  FControls.InputFolder->clear();
  FControls.OutputFolder->clear();
  FControls.Log->Clear();
  FControls.Convert->setEnabled(false);
  FControls.ConvertAll->setEnabled(false);
  FControls.Abort->setEnabled(false);
  FControls.PictureColours->setCurrentIndex(0);
  FControls.SegmentBits->setCurrentIndex(0);
  FControls.JpegQuality->setValue(100);
  FCanvas.Clear();
  FControls.ClickDelay->setInterval(QApplication::doubleClickInterval());
  LoadGameList();
  FControls.ConvertAll->setEnabled(!FDrivers.empty());
  FControls.CataloguePath->setText(QString::fromStdString(FCatalogueFile));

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
// show on one of the screens; else the centred start place stays.
void TMainWindow::RestoreWindowPlace() {
  const TSettings& s = FStartSettings;
  if (!s.HasWindow) return;
  const QRect stored(s.WindowLeft, s.WindowTop, std::max(s.WindowWidth, minimumWidth()),
                     std::max(s.WindowHeight, minimumHeight()));
  resize(stored.size());
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->availableGeometry().contains(stored.topLeft() + QPoint(40, 10))) {
      move(stored.topLeft());
      break;
    }
  }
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
  if (!s.Catalogue.empty() && s.Catalogue != FCatalogueFile) {
    FCatalogueChosen = s.Catalogue;
    FCatalogueFile = s.Catalogue;
    LoadGameList();
    FControls.ConvertAll->setEnabled(!FDrivers.empty());
  } else {
    FCatalogueChosen = s.Catalogue;
  }
  FControls.CataloguePath->setText(QString::fromStdString(FCatalogueFile));
  FControls.InputFolder->setText(QString::fromStdString(s.PathInput));
  FollowCollection();
  FControls.OutputFolder->setText(QString::fromStdString(s.PathOutput));
  int game = -1;
  for (size_t i = 0; i < FDrivers.size(); ++i) {
    if (SameText(FDrivers[i], s.Game)) {
      game = static_cast<int>(i);
      break;
    }
  }
  // First start: the first game, so the window shows what it does right away.
  if (s.Game.empty() && !FDrivers.empty()) game = 0;
  FControls.GameList->setCurrentIndex(game);
  const TOptions& o = s.Options;
  FControls.PictureColours->setCurrentIndex(o.PictureColours == TPictureColours::Colours256 ? 1 : 0);
  FControls.SegmentBits->setCurrentIndex(4 - o.SegmentBits);
  FControls.JpegQuality->setValue(o.JpegQuality);
  FControls.Fullscreen->setChecked(o.Stretch);
  FControls.RemoveBorders->setChecked(o.NoBorders);
  FControls.UseCache->setChecked(o.UseCache);
  FControls.Despeckle->setChecked(o.Despeckle);
  FLogDebug = o.LogDebug;
  FControls.RemoveGradient->setChecked(o.RemoveGradient);
  FControls.WithUnit->setChecked(o.WithUnit);
  FControls.Threads->setValue(o.Jobs);
  FollowWithUnit();  // also when the stored value left the box as it was
  FControls.IgnoreCrc->setChecked(o.IgnoreCrc);
  FScreen = s.MultiScreen;
}

void TMainWindow::SaveSettings() {
  TSettings s;
  s.PathInput = FControls.InputFolder->text().toStdString();
  s.PathOutput = FControls.OutputFolder->text().toStdString();
  s.Game = FGame.DriverName;
  s.Options = Options();
  s.MultiScreen = FScreen;
  // The normal place (of the frame, as move() takes it) and size, also when
  // the window is maximised now; the size from before an enlarged preview.
  const bool normal = !isMaximized() && !isFullScreen();
  const QPoint frameOffset = pos() - geometry().topLeft();
  const QPoint place = normal ? pos() : normalGeometry().topLeft() + frameOffset;
  QSize size = normal ? this->size() : normalGeometry().size();
  if (FWindowSizeBeforeEnlarging.isValid()) size = FWindowSizeBeforeEnlarging;
  s.HasWindow = size.isValid() && !size.isEmpty();
  s.WindowLeft = place.x();
  s.WindowTop = place.y();
  s.WindowWidth = size.width();
  s.WindowHeight = size.height();
  s.Catalogue = FCatalogueChosen;
  WriteSettingsFile(FPaths.SettingsFile, s);
}

TOptions TMainWindow::Options() const {
  TOptions o;
  o.PathInput = FControls.InputFolder->text().toStdString();
  o.PathOutput = FControls.OutputFolder->text().toStdString();
  o.PathCache = FPaths.CacheFolder;
  o.WithUnit = FControls.WithUnit->isChecked();
  o.NoBorders = FControls.RemoveBorders->isChecked();
  o.Stretch = FControls.Fullscreen->isChecked();
  o.Despeckle = FControls.Despeckle->isChecked();
  o.RemoveGradient = FControls.RemoveGradient->isChecked();
  o.PictureColours = PictureColoursAt(FControls.PictureColours->currentIndex());
  o.SegmentBits = SegmentBitsAt(FControls.SegmentBits->currentIndex());
  o.JpegQuality = FControls.JpegQuality->value();
  o.UseCache = FControls.UseCache->isChecked();
  o.Jobs = FControls.Threads->value();
  o.LogDebug = FLogDebug;
  o.IgnoreCrc = FControls.IgnoreCrc->isChecked();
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
  if (FCatalogueFile.empty() || !std::filesystem::is_regular_file(FCatalogueFile, ec)) {
    const QString text =
        "Catalogue not found: " + QString::fromStdString(FCatalogueFile.empty() ? "games.ini" : FCatalogueFile);
    FControls.Log->AddLine("ERROR => " + text);
    FControls.GameList->setPlaceholderText(text);
    return;
  }
  FControls.GameList->setPlaceholderText(QString());
  FCatalogueStamp = GetFileStamp(FCatalogueFile);
  try {
    FCatalogue = TCatalogue::ReadFile(FCatalogueFile);
  } catch (const Exception& e) {
    FControls.Log->AddLine("ERROR => " + QString::fromStdString(EscapeControlCharacters(OneLineMessage(e.what()))));
    FControls.GameList->setPlaceholderText("Catalogue cannot be read");
    return;
  }
  FCatalogueReadFrom = FCatalogueFile;
  for (const TGameListEntry& entry : FCatalogue.GameList()) {
    FDrivers.push_back(entry.DriverName);
    FControls.GameList->addItem(QString::fromStdString(entry.DisplayName));
  }
  FControls.GameList->setCurrentIndex(-1);
}

void TMainWindow::LoadGame() {
  const int index = FControls.GameList->currentIndex();
  if (index < 0 || index >= static_cast<int>(FDrivers.size())) {
    ClearGameSelection(FGame);
  } else {
    // Edits to the catalogue take effect at the next selection.
    const TFileStamp stamp = GetFileStamp(FCatalogueFile);
    if (!(stamp == FCatalogueStamp) || FCatalogueReadFrom != FCatalogueFile) {
      FCatalogue = TCatalogue::ReadFile(FCatalogueFile);
      FCatalogueStamp = stamp;
      FCatalogueReadFrom = FCatalogueFile;
    }
    try {
      FCatalogue.LoadGame(FDrivers[static_cast<size_t>(index)], FGame);
    } catch (const Exception& e) {  // a game the catalogue cannot give is no game, and the log says why
      ClearGameSelection(FGame);
      AddLog("ERROR => " + OneLineMessage(e.what()));
    }
  }
  UpdateScreenLabel();
}

void TMainWindow::UpdateScreenLabel() {
  FControls.ScreenLabel->setText(FGame.ScreenCount == 2 ? QString("Screen %1 of 2").arg(FScreen == 0 ? 1 : 2)
                                                        : QString());
}
// Reads the game list again, keeping the selected game when the list still
// holds it.
void TMainWindow::ReloadGameList() {
  const std::string selected = FGame.DriverName;
  LoadGameList();
  int index = -1;
  for (size_t i = 0; i < FDrivers.size(); ++i) {
    if (!selected.empty() && SameText(FDrivers[i], selected)) {
      index = static_cast<int>(i);
      break;
    }
  }
  FControls.GameList->setCurrentIndex(index);
  FControls.Convert->setEnabled(index >= 0);
  FControls.ConvertAll->setEnabled(!FDrivers.empty());
  LoadGame();
  RequestPreview();
}

void TMainWindow::SetCatalogue(const std::string& File) {
  FCatalogueChosen = File;
  FCatalogueFile = File;
  FControls.CataloguePath->setText(QString::fromStdString(File));
  FollowCollection();
  ReloadGameList();
}

// An imported catalogue remembers where its files are: that folder becomes
// the input folder.
void TMainWindow::FollowCollection() {
  const std::string collection = CollectionFolder(FCatalogueFile);
  if (!collection.empty()) FControls.InputFolder->setText(QString::fromStdString(collection));
}

void TMainWindow::ChooseCatalogue() {
  const QString file = FDialogs.ChooseCatalogue("Catalogue", QString::fromStdString(FCatalogueFile));
  if (file.isEmpty()) return;
  SetCatalogue(file.toStdString());
}

// Imports the sets of a MAME folder into the catalogue in use as a run on
// the worker (progress bar, Abort), reports one line per driver, takes the
// collection as the input folder (the catalogue's names are relative to it)
// and reads the game list again.
void TMainWindow::ImportFromMameFolder() {
  if (IsRunning()) return;
  const QString folder = FDialogs.ChooseFolder("Import MAME folder", FControls.InputFolder->text());
  if (folder.isEmpty()) return;
  if (FCatalogueFile.empty()) throw Exception("No catalogue file is chosen.");
  TImportRequest request;
  request.InputFolder = folder.toStdString();
  request.CatalogueFile = FCatalogueFile;
  auto collection = std::make_shared<std::string>();  // written by the run, read once it has ended
  StartRun([request, collection](TPostingReporter& Reporter, uint64_t) {
    Reporter.Log("Import " + request.InputFolder + " ...");
    const TImportOutput output = ImportMame(request, Reporter);
    int skipped = 0;
    for (const TImportResult& r : output.Results) {
      for (const std::string& note : r.Notes) Reporter.Log(r.Driver + ": note: " + note);
      Reporter.Log(ImportLine(r));
      if (r.Outcome == TImportOutcome::Skipped) ++skipped;
    }
    Reporter.Log("Skipped: " + std::to_string(skipped));
    Reporter.Log("FINISHED");
    *collection = output.Collection;
  });
  FRun->AfterRun.push_back([this, collection] {
    if (collection->empty()) return;  // failed or aborted: nothing was written
    FControls.InputFolder->setText(QString::fromStdString(IncludeTrailingPathDelimiter(*collection)));
    ReloadGameList();
  });
}

void TMainWindow::GameChosen() {
  FControls.Convert->setEnabled(FControls.GameList->currentIndex() >= 0);
  LoadGame();
  RequestPreview();
}

// Options.

void TMainWindow::FollowWithUnit() {
  FControls.RemoveGradient->setEnabled(!FControls.WithUnit->isChecked());
  if (!FIgnoreChange) RequestPreview();
}

void TMainWindow::PreviewAfterChange() {
  if (!FIgnoreChange) RequestPreview();
}

void TMainWindow::BrowseFolder(QLineEdit* Edit, const QString& Title) {
  QString folder = QFileDialog::getExistingDirectory(this, Title, Edit->text());
  if (folder.isEmpty()) return;
  if (!folder.endsWith('/')) folder += '/';
  Edit->setText(folder);
}

void TMainWindow::ChooseInputFolder() { BrowseFolder(FControls.InputFolder, "Input"); }
void TMainWindow::ChooseOutputFolder() { BrowseFolder(FControls.OutputFolder, "Output"); }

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
  FBuild->Reporter->Cancel();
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
  if (Locked) {
    FControls.Progress->setRange(0, 1);
    FControls.Progress->setValue(0);
    FControls.Progress->setFormat(QString());
  }
}

void TMainWindow::UpdateCommandButtons(bool Locked) {
  // "Convert" needs a selected game and "Convert All" a game list: on their
  // own they would only log an empty "OK" or "FINISHED".
  FControls.Convert->setEnabled(!Locked && FControls.GameList->currentIndex() >= 0);
  FControls.ConvertAll->setEnabled(!Locked && !FDrivers.empty());
  FControls.ImportMame->setEnabled(!Locked);
  FControls.SettingsPanel->setEnabled(!Locked);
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
    const int width = FControls.Preview->width();
    if (width == 320) {
      SetPreviewSize({640, 480});
    } else if (width == 640) {
      SetPreviewSize({960, 720});
    } else {
      SetPreviewSize({320, 240});
    }
  } else if (count == 1) {
    if (FPreviewClickButton == Qt::LeftButton) {
      GameChosen();
    } else if (FPreviewClickButton == Qt::RightButton && FGame.ScreenCount == 2) {
      FScreen = (FScreen + 1) % 2;
      UpdateScreenLabel();
      RequestPreview();
    }
  }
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
  // maximised window cannot grow); a scroll bar takes room from the other side.
  QSize room = Size;
  if (isMaximized() || isFullScreen()) {
    room = room.boundedTo(size() - around);
  } else if (QScreen* s = screen()) {
    const QSize frame = frameGeometry().size() - geometry().size();
    room = room.boundedTo(s->availableGeometry().size() - frame - around);
  }
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QSize box = room;
  if (box.width() < Size.width()) box.setHeight(box.height() - bar);
  if (box.height() < Size.height()) box.setWidth(box.width() - bar);
  box = box.expandedTo(QSize(TPreviewCanvas::kWidth, TPreviewCanvas::kHeight));
  FControls.PreviewBox->setFixedSize(box);
  if (!isMaximized() && !isFullScreen()) resize(size().expandedTo(around + box));
}

// Work on the worker thread.

TMainWindow::TWork TMainWindow::StartWork(const std::function<void(TPostingReporter&, uint64_t Id)>& Work,
                                          const std::function<void(uint64_t Id, const std::string& Failure)>& Ended) {
  TWork work;
  work.Id = ++FLastWorkId;
  const uint64_t id = work.Id;
  // Lines of work that was replaced or has ended are not shown.
  work.Reporter = std::make_shared<TPostingReporter>(
      this,
      [this, id](const std::string& Line) {
        if ((FRun && FRun->Id == id) || (FBuild && FBuild->Id == id)) AddLog(Line);
      },
      [this, id](const TProgress& Progress) {
        if (FRun && FRun->Id == id) ShowProgress(Progress);
      });
  FWorker.start([this, id, Work, Ended, Reporter = work.Reporter] {
    std::string failure;
    try {
      Work(*Reporter, id);
    } catch (const std::exception& e) {
      failure = e.what();
      if (failure.empty()) failure = "Unknown error";
    } catch (...) {
      failure = "Unknown error";
    }
    // Posted after every line the work reported, so handled after them.
    QMetaObject::invokeMethod(
        this, [id, Ended, failure] { Ended(id, failure); }, Qt::QueuedConnection);
  });
  return work;
}

void TMainWindow::StopAllWork() {
  CancelBuild();
  if (FRun) FRun->Reporter->Cancel();
  FWorker.waitForDone();
  // What the work posted (its last lines, its end) is handled now.
  QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

// Starts a run with the window locked and the log cleared; the window is
// unlocked again when it ends, on every path.
void TMainWindow::StartRun(const std::function<void(TPostingReporter&, uint64_t Id)>& Run) {
  CancelBuild();  // the run draws the picture itself
  FControls.Log->Clear();
  Lock(true);
  FRun = StartWork(Run, [this](uint64_t Id, const std::string& Failure) {
    if (!FRun || FRun->Id != Id) return;
    // The runs report their own failures; anything escaping them is told too.
    if (!Failure.empty()) AddLog("ERROR => " + OneLineMessage(Failure));
    RunEnded();
  });
}

void TMainWindow::RunEnded() {
  std::vector<std::function<void()>> after = std::move(FRun->AfterRun);
  FRun.reset();
  Lock(false);
  emit RunFinished();
  for (const auto& action : after) action();
}

void TMainWindow::ShowProgress(const TProgress& Progress) {
  const int games = std::max(1, Progress.GameCount);
  const int finished = std::clamp(Progress.Game, 0, games);
  const int segments = std::max(0, Progress.SegmentCount);
  const int segment = std::clamp(Progress.Segment, 0, segments);
  // Each game takes an equal share of the bar; the segments of the game
  // being counted fill its share. The bar never goes back.
  constexpr int kSteps = 1000;
  const int value = finished * kSteps + (segments > 0 ? segment * kSteps / segments : 0);
  QProgressBar* bar = FControls.Progress;
  bar->setRange(0, games * kSteps);
  bar->setValue(std::clamp(std::max(bar->value(), value), 0, games * kSteps));
  QString text;
  if (games > 1 && segments > 0) {
    text = QString("Game %1 of %2 \u2014 segment %3 of %4").arg(Progress.Current + 1).arg(games).arg(segment).arg(segments);
  } else if (games > 1) {
    text = QString("%1 of %2 games done").arg(finished).arg(games);
  } else if (segments > 0) {
    text = QString("Segment %1 of %2").arg(segment).arg(segments);
  }
  bar->setFormat(text);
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

// Hands the picture of game Index of a run over to the window. Games that
// convert side by side may complete out of order: a game's picture replaces
// only that of a game before it in the list.
void TMainWindow::PostPicture(uint64_t RunId, int Index, std::shared_ptr<TPreviewCanvas> Picture) {
  QMetaObject::invokeMethod(
      this,
      [this, RunId, Index, Picture] {
        if (!FRun || FRun->Id != RunId || Index < FRun->LastPictureShown) return;
        FRun->LastPictureShown = Index;
        ShowPicture(*Picture);
      },
      Qt::QueuedConnection);
}

// "Convert": the selected game; the preview shows its picture afterwards.
void TMainWindow::ConvertSelectedGame() {
  if (FRun || !OutputFolderUsable()) return;
  const TConversionRequest request = Request();
  const std::string name = FControls.GameList->currentText().toStdString();
  StartRun([this, request, name](TPostingReporter& Reporter, uint64_t Id) {
    RunConvert(
        name,
        [&](TReporter& GameReporter) {
          auto picture = std::make_shared<TPreviewCanvas>();
          ConvertGame(request, *picture, GameReporter);
          PostPicture(Id, 0, picture);
        },
        Reporter);
  });
}

// "Convert All": every game of the list, up to "Threads" of them at the same
// time; the list follows the games as they start.
void TMainWindow::ConvertAllGames() {
  if (FRun || !OutputFolderUsable()) return;
  const TConversionRequest request = Request();
  std::vector<std::string> names;
  for (int i = 0; i < FControls.GameList->count(); ++i)
    names.push_back(FControls.GameList->itemText(i).toStdString());
  auto catalogue = std::make_shared<const TCatalogue>(TCatalogue::ReadFile(FCatalogueFile));
  const std::vector<std::string> drivers = FDrivers;
  StartRun([this, request, names, drivers, catalogue](TPostingReporter& Reporter, uint64_t Id) {
    std::mutex catalogueMutex;
    const auto convert = [&](int Index, TReporter& GameReporter) {
      QMetaObject::invokeMethod(this, [this, Id, Index] { FollowGame(Id, Index); }, Qt::QueuedConnection);
      TConversionRequest game = request;
      {
        std::lock_guard<std::mutex> lock(catalogueMutex);
        catalogue->LoadGame(drivers[static_cast<size_t>(Index)], game.Game);
      }
      auto picture = std::make_shared<TPreviewCanvas>();
      ConvertGame(game, *picture, GameReporter);
      PostPicture(Id, Index, picture);
    };
    RunConvertAll(
        static_cast<int>(names.size()), [&](int Index) { return names[static_cast<size_t>(Index)]; }, convert,
        request.Options.Jobs, Reporter);
  });
}

// The game list selects the game a run has started on.
void TMainWindow::FollowGame(uint64_t RunId, int Index) {
  if (!FRun || FRun->Id != RunId || Index <= FRun->LastGameStarted) return;
  FRun->LastGameStarted = Index;
  FControls.GameList->setCurrentIndex(Index);
  LoadGame();
}

void TMainWindow::AbortRun() {
  if (FRun) FRun->Reporter->Cancel();
}

}  // namespace brisolt
