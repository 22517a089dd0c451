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
#include <QSpinBox>
#include <QMessageBox>
#include <QPointer>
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

#include "catalogue/Catalogue.h"
#include "catalogue/CataloguePath.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "conversion/OutputFolder.h"
#include "conversion/Runs.h"
#include "mame/Import.h"
#include "ui/LogPane.h"
#include "ui/PreviewImage.h"
#include "ui/Settings.h"

namespace brisolt {

namespace {

constexpr int kPreviewDelayMs = 250;

// The option lists' positions as real values: "32K", "256"; "4-bit" … "1-bit".
// A position outside a list gives a value the conversion refuses.
TPictureColours PictureColoursAt(int Position) {
  return Position == 1 ? TPictureColours::Colours256
         : Position == 0 ? TPictureColours::Colours32K
                         : static_cast<TPictureColours>(Position < 0 ? 99 : Position);
}
int SegmentBitsAt(int Position) { return Position >= 0 && Position <= 3 ? 4 - Position : 0; }
constexpr const char* kCaption = "Brisolt";

// The busy mouse pointer for as long as the object lives.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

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

TForm1::TForm1(TUiPaths Paths, QWidget* Parent)
    : QMainWindow(Parent), FPaths(std::move(Paths)), FCatalogueFile(FPaths.CatalogueFile) {
  FDialogs.ChooseFolder = [this](const QString& Title, const QString& Start) {
    return QFileDialog::getExistingDirectory(this, Title, Start);
  };
  FDialogs.ChooseCatalogue = [this](const QString& Title, const QString& Start) {
    // An existing catalogue or a new one, which an import then fills.
    return QFileDialog::getSaveFileName(this, Title, Start, "Catalogues (*.ini);;All files (*)", nullptr,
                                        QFileDialog::DontConfirmOverwrite);
  };
  CreateControls();
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::SetErrorHandler(std::function<void(const QString&)> Handler) {
  FErrorHandler = std::move(Handler);
}

void TForm1::SetDialogs(TDialogs Dialogs) {
  if (Dialogs.ChooseFolder) FDialogs.ChooseFolder = std::move(Dialogs.ChooseFolder);
  if (Dialogs.ChooseCatalogue) FDialogs.ChooseCatalogue = std::move(Dialogs.ChooseCatalogue);
}

void TForm1::CreateControls() {
  setWindowTitle(kCaption);
  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* outer = new QVBoxLayout(central);
  outer->setContentsMargins(8, 8, 8, 8);
  outer->setSpacing(6);

  // The top panel: game, folders, options and preview.
  Panel1 = new QWidget(central);
  auto* panel = new QVBoxLayout(Panel1);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(6);

  auto* top = new QGridLayout();
  top->setHorizontalSpacing(6);
  top->setVerticalSpacing(6);
  ComboBoxGame = new QComboBox(Panel1);
  ComboBoxGame->setEditable(false);
  ComboBoxGame->setMaxVisibleItems(30);
  EditPathInput = new QLineEdit(Panel1);
  ButtonBrowseInput = new QPushButton("...", Panel1);
  EditPathOutput = new QLineEdit(Panel1);
  ButtonBrowseOutput = new QPushButton("...", Panel1);
  EditPathCatalogue = new QLineEdit(Panel1);
  EditPathCatalogue->setReadOnly(true);
  ButtonBrowseCatalogue = new QPushButton("...", Panel1);
  for (QPushButton* button : {ButtonBrowseInput, ButtonBrowseOutput, ButtonBrowseCatalogue}) {
    button->setFixedWidth(28);
    button->setAutoDefault(false);
  }
  top->addWidget(MakeLabel("Game", 67, Panel1), 0, 0);
  top->addWidget(ComboBoxGame, 0, 1, 1, 2);
  top->addWidget(MakeLabel("Input", 67, Panel1), 1, 0);
  top->addWidget(EditPathInput, 1, 1);
  top->addWidget(ButtonBrowseInput, 1, 2);
  top->addWidget(MakeLabel("Output", 67, Panel1), 2, 0);
  top->addWidget(EditPathOutput, 2, 1);
  top->addWidget(ButtonBrowseOutput, 2, 2);
  top->addWidget(MakeLabel("Catalogue", 67, Panel1), 3, 0);
  top->addWidget(EditPathCatalogue, 3, 1);
  top->addWidget(ButtonBrowseCatalogue, 3, 2);
  top->setColumnStretch(1, 1);
  panel->addLayout(top);
  ComboBoxGame->setToolTip("The game to preview and convert, from the catalogue games.ini");
  EditPathInput->setToolTip("Folder of the MAME artwork and ROM files the catalogue names");
  ButtonBrowseInput->setToolTip("Choose the input folder");
  EditPathOutput->setToolTip("Folder that receives the game files (.bin) and thumbnails (.jpg)");
  ButtonBrowseOutput->setToolTip("Choose the output folder");

  auto* middle = new QHBoxLayout();
  middle->setSpacing(6);
  auto* options = new QGridLayout();
  options->setHorizontalSpacing(6);
  options->setVerticalSpacing(6);
  CheckBoxWithUnit = MakeCheckBox("With Unit", Panel1);
  CheckBoxNoBorders = MakeCheckBox("Remove Borders", Panel1);
  CheckBoxStretch = MakeCheckBox("Fullscreen", Panel1);
  CheckBoxDespeckle = MakeCheckBox("Despeckle", Panel1);
  CheckBoxOpaquePaint = MakeCheckBox("Remove Gradient", Panel1);
  ComboBoxColorsLayer1 = MakeList({"32K", "256"}, Panel1);
  ComboBoxColorsLayer2 = MakeList({"4-bit", "3-bit", "2-bit", "1-bit"}, Panel1);
  SpinBoxThumbnailQuality = new QSpinBox(Panel1);
  SpinBoxThumbnailQuality->setRange(1, 100);
  SpinBoxThumbnailQuality->setValue(100);
  CheckBoxUseCache = MakeCheckBox("Use Image Cache", Panel1);
  CheckBoxIgnoreCrc = MakeCheckBox("Ignore CRC Mismatches", Panel1);
  SpinBoxThreads = new QSpinBox(Panel1);
  SpinBoxThreads->setRange(0, 256);
  SpinBoxThreads->setSpecialValueText("Auto");
  int row = 0;
  for (QCheckBox* box : {CheckBoxWithUnit, CheckBoxNoBorders, CheckBoxStretch, CheckBoxDespeckle,
                         CheckBoxOpaquePaint})
    options->addWidget(box, row++, 0, 1, 2);
  const std::pair<const char*, QWidget*> lists[] = {{"Colors", ComboBoxColorsLayer1},
                                                    {"Segments", ComboBoxColorsLayer2},
                                                    {"JPEG Quality", SpinBoxThumbnailQuality}};
  int listWidth = 50;
  for (const auto& entry : lists) listWidth = std::max(listWidth, entry.second->sizeHint().width());
  for (const auto& [caption, list] : lists) {
    list->setFixedWidth(listWidth);
    options->addWidget(MakeLabel(caption, 100, Panel1), row, 0);
    options->addWidget(list, row++, 1, Qt::AlignRight);
  }
  options->addWidget(CheckBoxUseCache, row++, 0, 1, 2);
  options->addWidget(CheckBoxIgnoreCrc, row++, 0, 1, 2);
  options->addWidget(MakeLabel("Threads", 100, Panel1), row, 0);
  options->addWidget(SpinBoxThreads, row++, 1, Qt::AlignRight);
  options->setRowStretch(row, 1);
  middle->addLayout(options);

  CheckBoxWithUnit->setToolTip("Show the screen inside the picture of the handheld unit, where the game has one");
  CheckBoxNoBorders->setToolTip("Cut the border around the LCD screen off the picture");
  CheckBoxStretch->setToolTip("Stretch the screen to the full 320 x 240 instead of keeping its proportions");
  CheckBoxDespeckle->setToolTip("Smooth out small specks of noise in the screen pictures");
  CheckBoxOpaquePaint->setToolTip(
      "Even out the light gradient of the background (not with With Unit)");
  ComboBoxColorsLayer1->setToolTip("Colours of the screen pictures: 32K (16-bit pixels) or a 256-colour palette");
  ComboBoxColorsLayer2->setToolTip("Shades per segment pixel: 4-bit (16 levels) down to 1-bit (on or off)");
  SpinBoxThumbnailQuality->setToolTip("JPEG quality of the 256 x 192 thumbnail, 1 (smallest) to 100 (best)");
  CheckBoxUseCache->setToolTip("Keep intermediate pictures in the output folder's cache/ and reuse them");
  CheckBoxIgnoreCrc->setToolTip(
      "Convert even when a file's CRC-32 differs from the catalogue's (another artwork version); "
      "the log shows a warning for each such file");

  // The preview and, below it, which screen of a two-screen game it shows.
  auto* previewColumn = new QVBoxLayout();
  previewColumn->setSpacing(2);
  Image1 = new TPreviewImage(FCanvas);
  Image1->setToolTip("Preview. Double click: enlarge; right click: other screen of a two-screen game; "
                     "click: reload the game from the catalogue");
  ScrollBoxImage = new QScrollArea(Panel1);
  ScrollBoxImage->setFrameShape(QFrame::NoFrame);
  ScrollBoxImage->setWidgetResizable(false);
  ScrollBoxImage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  ScrollBoxImage->setWidget(Image1);
  ScrollBoxImage->setFixedSize(Image1->size());
  LabelScreen = new QLabel(Panel1);
  LabelScreen->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  previewColumn->addWidget(ScrollBoxImage, 0, Qt::AlignTop | Qt::AlignLeft);
  previewColumn->addWidget(LabelScreen);
  previewColumn->addStretch(1);
  middle->addLayout(previewColumn);
  middle->addStretch(1);
  panel->addLayout(middle);
  outer->addWidget(Panel1);

  // The log and the command buttons.
  Memo1 = new TLogPane(central);
  Memo1->setMinimumHeight(118);
  outer->addWidget(Memo1, 1);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(6);
  ButtonConvert = new QPushButton("Convert", central);
  ButtonConvertAll = new QPushButton("Convert All", central);
  ButtonAbort = new QPushButton("Abort", central);
  ButtonImportMame = new QPushButton("Import MAME folder\u2026", central);
  ButtonAbout = new QPushButton("?", central);
  ButtonAbout->setFixedWidth(28);
  for (QPushButton* button : {ButtonConvert, ButtonConvertAll, ButtonAbort, ButtonImportMame, ButtonAbout}) {
    button->setAutoDefault(false);
    if (button != ButtonAbout) button->setMinimumWidth(75);
    buttons->addWidget(button);
    if (button == ButtonAbort) buttons->addStretch(1);
  }
  outer->addLayout(buttons);

  QWidget* order[] = {ComboBoxGame,         EditPathInput,        ButtonBrowseInput,
                      EditPathOutput,       ButtonBrowseOutput,   EditPathCatalogue,
                      ButtonBrowseCatalogue, CheckBoxWithUnit,
                      CheckBoxNoBorders,    CheckBoxStretch,      CheckBoxDespeckle,
                      CheckBoxOpaquePaint,  ComboBoxColorsLayer1, ComboBoxColorsLayer2,
                      SpinBoxThumbnailQuality, CheckBoxUseCache, CheckBoxIgnoreCrc, Memo1,
                      ButtonConvert,        ButtonConvertAll,     ButtonAbort,
                      ButtonImportMame,     ButtonAbout};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  TimerPreview = new QTimer(this);
  TimerPreview->setSingleShot(true);
  TimerPreview->setInterval(kPreviewDelayMs);
  TimerImageClick = new QTimer(this);
  TimerImageClick->setSingleShot(true);

  // Handlers. The game list reacts to the user's choice only, so selecting a
  // game from code (settings, "Convert All") loads nothing by itself.
  connect(ComboBoxGame, &QComboBox::activated, this, [this] { Guarded([this] { ComboBoxGameChange(); }); });
  connect(ButtonBrowseInput, &QPushButton::clicked, this, [this] { Guarded([this] { ButtonBrowseInputClick(); }); });
  connect(ButtonBrowseOutput, &QPushButton::clicked, this, [this] { Guarded([this] { ButtonBrowseOutputClick(); }); });
  connect(ButtonBrowseCatalogue, &QPushButton::clicked, this,
          [this] { Guarded([this] { ButtonBrowseCatalogueClick(); }); });
  connect(ButtonImportMame, &QPushButton::clicked, this, [this] { Guarded([this] { ButtonImportMameClick(); }); });
  connect(CheckBoxWithUnit, &QCheckBox::toggled, this, [this] { Guarded([this] { CheckBoxWithUnitClick(); }); });
  for (QCheckBox* box : {CheckBoxNoBorders, CheckBoxStretch, CheckBoxDespeckle, CheckBoxOpaquePaint, CheckBoxUseCache,
                         CheckBoxIgnoreCrc})
    connect(box, &QCheckBox::toggled, this, [this] { Guarded([this] { OptionChange(); }); });
  // A folder typed or chosen shows its effect like any option.
  for (QLineEdit* edit : {EditPathInput, EditPathOutput})
    connect(edit, &QLineEdit::textChanged, this, [this] { Guarded([this] { OptionChange(); }); });
  for (QComboBox* list : {ComboBoxColorsLayer1, ComboBoxColorsLayer2})
    connect(list, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { OptionChange(); }); });
  connect(Image1, &TPreviewImage::MouseUp, this, [this](Qt::MouseButton b) { Guarded([this, b] { Image1MouseUp(b); }); });
  connect(TimerPreview, &QTimer::timeout, this, [this] { Guarded([this] { TimerPreviewTimer(); }); });
  connect(TimerImageClick, &QTimer::timeout, this, [this] { Guarded([this] { TimerImageClickTimer(); }); });
  connect(ButtonConvert, &QPushButton::clicked, this, [this] { Guarded([this] { ButtonConvertClick(); }); });
  connect(ButtonConvertAll, &QPushButton::clicked, this, [this] { Guarded([this] { ButtonConvertAllClick(); }); });
  connect(ButtonAbort, &QPushButton::clicked, this, [this] { Guarded([this] { ButtonAbortClick(); }); });
  connect(ButtonAbout, &QPushButton::clicked, this, [this] { Guarded([this] { ButtonAboutClick(); }); });
}

void TForm1::FormCreate() {
  FIgnoreChange = false;
  EditPathInput->clear();
  EditPathOutput->clear();
  Memo1->Clear();
  ButtonConvert->setEnabled(false);
  ButtonConvertAll->setEnabled(false);
  ButtonAbort->setEnabled(false);
  ComboBoxColorsLayer1->setCurrentIndex(0);
  ComboBoxColorsLayer2->setCurrentIndex(0);
  SpinBoxThumbnailQuality->setValue(100);
  FCanvas.Clear();
  FLastGoodCanvas.Clear();
  TimerImageClick->setInterval(QApplication::doubleClickInterval());
  LoadGameList();
  ButtonConvertAll->setEnabled(!FGameList.empty());
  EditPathCatalogue->setText(QString::fromStdString(FCatalogueFile));

  // The starting size is the smallest: the layout's, at least 520 × 499.
  const QSize hint = sizeHint();
  resize(std::max(hint.width(), 520), std::max(hint.height(), 499));
}

void TForm1::showEvent(QShowEvent* Event) {
  QMainWindow::showEvent(Event);
  if (FShown) return;
  FShown = true;
  setMinimumSize(size());
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
  Guarded([this] { FormShow(); });
  RestoreWindowPlace();
}

// The place and size of the last session, as long as the window would still
// show on one of the screens; else the centred start place stays.
void TForm1::RestoreWindowPlace() {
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

void TForm1::FormShow() {
  FIgnoreChange = true;
  try {
    LoadSettings();
  } catch (...) {
    FIgnoreChange = false;
    throw;
  }
  FIgnoreChange = false;
  if (ComboBoxGame->currentIndex() >= 0) {
    LoadGame();
    RequestPreview();
  }
}

void TForm1::closeEvent(QCloseEvent* Event) {
  if (FRunning || FPreviewBusy) {
    // Stop what runs; the window closes as soon as it has ended.
    FAbort = true;
    FCloseRequested = true;
    Event->ignore();
    return;
  }
  TimerPreview->stop();
  TimerImageClick->stop();
  Guarded([this] { SaveSettings(); });
  Event->accept();
}

void TForm1::Guarded(const std::function<void()>& Handler) {
  try {
    Handler();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void TForm1::ShowError(const std::string& Message) {
  QString text = QString::fromStdString(Message);
  text.replace("\r\n", "\n");
  if (FErrorHandler) {
    FErrorHandler(text);
  } else {
    QMessageBox::critical(this, kCaption, text);
  }
}

// Log pane.

void TForm1::AddLog(const std::string& Text) {
  const QString line = QString::fromStdString(EscapeControlCharacters(Text));
  Memo1->AddLine(line);
  emit LogLineAdded(line);
  ProcessMessages();
}

void TForm1::DebugLog(const void*, const std::string& Text) {
  if (FLogDebug) AddLog(Text);
}

void TForm1::ProcessMessages() {
  Image1->update();
  QCoreApplication::processEvents();
}

// Settings.

void TForm1::LoadSettings() {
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
    ButtonConvertAll->setEnabled(!FGameList.empty());
  } else {
    FCatalogueChosen = s.Catalogue;
  }
  EditPathCatalogue->setText(QString::fromStdString(FCatalogueFile));
  EditPathInput->setText(QString::fromStdString(s.PathInput));
  EditPathOutput->setText(QString::fromStdString(s.PathOutput));
  int game = -1;
  for (size_t i = 0; i < FGameList.size(); ++i) {
    if (SameText(FGameList[i], s.Game)) {
      game = static_cast<int>(i);
      break;
    }
  }
  // First start: the first game, so the window shows what it does right away.
  if (s.Game.empty() && !FGameList.empty()) game = 0;
  ComboBoxGame->setCurrentIndex(game);
  ComboBoxColorsLayer1->setCurrentIndex(s.ColorsLayer1);
  ComboBoxColorsLayer2->setCurrentIndex(s.ColorsLayer2);
  SpinBoxThumbnailQuality->setValue(s.JpegQuality);
  CheckBoxStretch->setChecked(s.Stretch);
  CheckBoxNoBorders->setChecked(s.NoBorders);
  CheckBoxUseCache->setChecked(s.UseCache);
  CheckBoxDespeckle->setChecked(s.Despeckle);
  FLogDebug = s.LogDebug;
  CheckBoxOpaquePaint->setChecked(s.RemapColors);
  CheckBoxWithUnit->setChecked(s.WithUnit);
  SpinBoxThreads->setValue(s.Jobs);
  CheckBoxWithUnitClick();  // also when the stored value left the box as it was
  CheckBoxIgnoreCrc->setChecked(s.IgnoreCrc);
  FMultiScreen = s.MultiScreen;
}

void TForm1::SaveSettings() {
  TSettings s;
  s.PathInput = EditPathInput->text().toStdString();
  s.PathOutput = EditPathOutput->text().toStdString();
  s.Game = FMameGame.DriverName;
  s.ColorsLayer1 = ComboBoxColorsLayer1->currentIndex();
  s.ColorsLayer2 = ComboBoxColorsLayer2->currentIndex();
  s.JpegQuality = SpinBoxThumbnailQuality->value();
  s.Stretch = CheckBoxStretch->isChecked();
  s.NoBorders = CheckBoxNoBorders->isChecked();
  s.UseCache = CheckBoxUseCache->isChecked();
  s.Despeckle = CheckBoxDespeckle->isChecked();
  s.LogDebug = FLogDebug;
  s.RemapColors = CheckBoxOpaquePaint->isChecked();
  s.WithUnit = CheckBoxWithUnit->isChecked();
  s.IgnoreCrc = CheckBoxIgnoreCrc->isChecked();
  s.MultiScreen = FMultiScreen;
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
  s.Jobs = SpinBoxThreads->value();
  WriteSettingsFile(FPaths.SettingsFile, s);
}

TOptions TForm1::Options() const {
  TOptions o;
  o.PathInput = EditPathInput->text().toStdString();
  o.PathOutput = EditPathOutput->text().toStdString();
  o.PathCache = FPaths.CacheFolder;
  o.WithUnit = CheckBoxWithUnit->isChecked();
  o.NoBorders = CheckBoxNoBorders->isChecked();
  o.Stretch = CheckBoxStretch->isChecked();
  o.Despeckle = CheckBoxDespeckle->isChecked();
  o.OpaquePaint = CheckBoxOpaquePaint->isChecked();
  o.PictureColours = PictureColoursAt(ComboBoxColorsLayer1->currentIndex());
  o.SegmentBits = SegmentBitsAt(ComboBoxColorsLayer2->currentIndex());
  o.JpegQuality = SpinBoxThumbnailQuality->value();
  o.UseCache = CheckBoxUseCache->isChecked();
  o.Jobs = SpinBoxThreads->value();
  o.LogDebug = FLogDebug;
  o.IgnoreCrc = CheckBoxIgnoreCrc->isChecked();
  o.UseResizeFilter = FUseResizeFilter;
  o.Filter = FFilter;
  o.ColorSpace = FColorSpace;
  return o;
}

// Game list and game.

void TForm1::LoadGameList() {
  FGameList.clear();
  ComboBoxGame->clear();
  std::error_code ec;
  if (FCatalogueFile.empty() || !std::filesystem::is_regular_file(FCatalogueFile, ec)) {
    const QString text =
        "Catalogue not found: " + QString::fromStdString(FCatalogueFile.empty() ? "games.ini" : FCatalogueFile);
    Memo1->AddLine("ERROR => " + text);
    ComboBoxGame->setPlaceholderText(text);
    return;
  }
  ComboBoxGame->setPlaceholderText(QString());
  FCatalogueStamp = GetFileStamp(FCatalogueFile);
  FCatalogue = TCatalogue::ReadFile(FCatalogueFile);
  FCatalogueReadFrom = FCatalogueFile;
  for (const TGameListEntry& entry : FCatalogue.GameList()) {
    FGameList.push_back(entry.DriverName);
    ComboBoxGame->addItem(QString::fromStdString(entry.DisplayName));
  }
  ComboBoxGame->setCurrentIndex(-1);
}

void TForm1::LoadGame() {
  const int index = ComboBoxGame->currentIndex();
  if (index < 0 || index >= static_cast<int>(FGameList.size())) {
    ClearGameSelection(FMameGame);
  } else {
    // Edits to the catalogue take effect at the next selection.
    const TFileStamp stamp = GetFileStamp(FCatalogueFile);
    if (!(stamp == FCatalogueStamp) || FCatalogueReadFrom != FCatalogueFile) {
      FCatalogue = TCatalogue::ReadFile(FCatalogueFile);
      FCatalogueStamp = stamp;
      FCatalogueReadFrom = FCatalogueFile;
    }
    FCatalogue.LoadGame(FGameList[static_cast<size_t>(index)], FMameGame);
  }
  UpdateScreenLabel();
}

void TForm1::UpdateScreenLabel() {
  LabelScreen->setText(FMameGame.ScreenCount == 2 ? QString("Screen %1 of 2").arg(FMultiScreen == 0 ? 1 : 2)
                                                  : QString());
}
// Reads the game list again, keeping the selected game when the list still
// holds it.
void TForm1::ReloadGameList() {
  const std::string selected = FMameGame.DriverName;
  LoadGameList();
  int index = -1;
  for (size_t i = 0; i < FGameList.size(); ++i) {
    if (!selected.empty() && SameText(FGameList[i], selected)) {
      index = static_cast<int>(i);
      break;
    }
  }
  ComboBoxGame->setCurrentIndex(index);
  ButtonConvert->setEnabled(index >= 0);
  ButtonConvertAll->setEnabled(!FGameList.empty());
  LoadGame();
  RequestPreview();
}

void TForm1::SetCatalogue(const std::string& File) {
  FCatalogueChosen = File;
  FCatalogueFile = File;
  EditPathCatalogue->setText(QString::fromStdString(File));
  ReloadGameList();
}

void TForm1::ButtonBrowseCatalogueClick() {
  const QString file = FDialogs.ChooseCatalogue("Catalogue", QString::fromStdString(FCatalogueFile));
  if (file.isEmpty()) return;
  SetCatalogue(file.toStdString());
}

// Imports the sets of a MAME folder into the catalogue in use, reports one
// line per driver, takes the folder as the input folder (the catalogue's
// names are relative to it) and reads the game list again.
void TForm1::ButtonImportMameClick() {
  if (FRunning || FPreviewBusy) return;
  QString folder = FDialogs.ChooseFolder("Import MAME folder", EditPathInput->text());
  if (folder.isEmpty()) return;
  if (FCatalogueFile.empty()) throw Exception("No catalogue file is chosen.");
  TImportRequest request;
  request.InputFolder = folder.toStdString();
  request.CatalogueFile = FCatalogueFile;
  // Locked like a run: the log shows the import, nothing else starts meanwhile.
  RunLocked([&](TReporter&) {
    AddLog("Import " + request.InputFolder + " ...");
    int skipped = 0;
    for (const TImportResult& r : ImportMameFolder(request)) {
      for (const std::string& note : r.Notes) AddLog(r.Driver + ": note: " + note);
      AddLog(ImportLine(r));
      if (r.Outcome == TImportOutcome::Skipped) ++skipped;
    }
    AddLog("Skipped: " + std::to_string(skipped));
    AddLog("FINISHED");
  });
  if (!folder.endsWith('/')) folder += '/';
  EditPathInput->setText(folder);
  ReloadGameList();
}

void TForm1::ComboBoxGameChange() {
  ButtonConvert->setEnabled(ComboBoxGame->currentIndex() >= 0);
  LoadGame();
  RequestPreview();
}

// Options.

void TForm1::CheckBoxWithUnitClick() {
  CheckBoxOpaquePaint->setEnabled(!CheckBoxWithUnit->isChecked());
  if (!FIgnoreChange) RequestPreview();
}

void TForm1::OptionChange() {
  if (!FIgnoreChange) RequestPreview();
}

void TForm1::BrowseFolder(QLineEdit* Edit, const QString& Title) {
  QString folder = QFileDialog::getExistingDirectory(this, Title, Edit->text());
  if (folder.isEmpty()) return;
  if (!folder.endsWith('/')) folder += '/';
  Edit->setText(folder);
}

void TForm1::ButtonBrowseInputClick() { BrowseFolder(EditPathInput, "Input"); }
void TForm1::ButtonBrowseOutputClick() { BrowseFolder(EditPathOutput, "Output"); }

void TForm1::ButtonAboutClick() {
  QMessageBox::information(this, kCaption,
                           QString(kCaption) + "\n\nVersion " + QString(BRISOLT_VERSION));
}

// Preview.

void TForm1::RequestPreview() {
  TimerPreview->stop();
  TimerPreview->setInterval(kPreviewDelayMs);
  TimerPreview->start();
}

TConversionRequest TForm1::MakeRequest() {
  TConversionRequest request;
  request.Game = FMameGame;
  request.Screen = FMultiScreen;
  request.Options = Options();
  return request;
}

// Log lines go to the log pane, which lets pending events run; the abort
// flag cancels.
class TForm1::TWindowReporter : public TReporter {
 public:
  TWindowReporter(TForm1& Window, const std::atomic<bool>* Abort) : FWindow(Window), FAbort(Abort) {}
  void Log(const std::string& Line) override { FWindow.AddLog(Line); }
  void Progress(const TProgress&) override { FWindow.ProcessMessages(); }
  bool Cancelled() const override { return FAbort && FAbort->load(); }

 private:
  TForm1& FWindow;
  const std::atomic<bool>* FAbort;
};

void TForm1::RefreshPreview(const std::atomic<bool>* Abort) {
  struct TRepaint {
    QWidget* Image;
    ~TRepaint() { Image->repaint(); }
  } repaint{Image1};
  KeepingLastGoodPreview([&] {
    TWindowReporter reporter(*this, Abort);
    brisolt::RefreshPreview(MakeRequest(), FCanvas, reporter);
  });
}

void TForm1::KeepingLastGoodPreview(const std::function<void()>& Work) {
  try {
    Work();
  } catch (...) {
    FCanvas = FLastGoodCanvas;  // a half-drawn picture would look like a result
    Image1->update();
    throw;
  }
  FLastGoodCanvas = FCanvas;
}

void TForm1::TimerPreviewTimer() {
  TimerPreview->stop();
  if (FRunning || FPreviewBusy) {
    FPreviewPending = true;  // built once the run or build has ended
    return;
  }
  ++FPreviewBuildCount;
  std::string failure;
  {
    TWaitCursor cursor;
    const QPointer<QWidget> focus = QApplication::focusWidget();
    SetPreviewBusy(true);
    try {
      RefreshPreview(nullptr);  // a preview build is not aborted
    } catch (const std::exception& e) {
      failure = e.what();
      if (failure.empty()) failure = "Unknown error";
    }
    SetPreviewBusy(false);
    if (focus) focus->setFocus();
  }
  // A game whose files are wrong is told in the log, where runs report too.
  if (!failure.empty()) AddLog("ERROR => " + FlattenMessage(failure));
  emit PreviewBuilt();
  AfterBusy();
}

void TForm1::SetPreviewBusy(bool Busy) {
  FPreviewBusy = Busy;
  UpdateCommandButtons(Busy);
}

void TForm1::SetRunning(bool Running) {
  FRunning = Running;
  UpdateCommandButtons(Running);
  ButtonAbort->setEnabled(Running);
}

void TForm1::UpdateCommandButtons(bool Locked) {
  // After a build or a run, "Convert" needs a selected game and "Convert All"
  // a game list: on their own they would only log an empty "OK" or "FINISHED".
  ButtonConvert->setEnabled(!Locked && ComboBoxGame->currentIndex() >= 0);
  ButtonConvertAll->setEnabled(!Locked && !FGameList.empty());
  ButtonImportMame->setEnabled(!Locked);
  Panel1->setEnabled(!Locked);
}

void TForm1::AfterBusy() {
  if (FCloseRequested) {
    FCloseRequested = false;
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  if (FPreviewPending) {
    FPreviewPending = false;
    RequestPreview();
  }
  if (FClickPending) {
    FClickPending = false;
    TimerImageClickTimer();
  }
}

void TForm1::Image1MouseUp(Qt::MouseButton Button) {
  TimerImageClick->stop();
  FImageClickButton = Button;
  const uint32_t previous = FImageClickCount++;
  if (previous == 1) {
    TimerImageClickTimer();  // the second release: a double click
  } else {
    TimerImageClick->start();
  }
}

void TForm1::TimerImageClickTimer() {
  TimerImageClick->stop();
  if (FRunning || FPreviewBusy) {
    FClickPending = true;
    return;
  }
  const uint32_t count = FImageClickCount;
  FImageClickCount = 0;
  if (count == 2 && FImageClickButton == Qt::LeftButton) {
    const int width = Image1->width();
    if (width == 320) {
      SetPreviewSize({640, 480});
    } else if (width == 640) {
      SetPreviewSize({960, 720});
    } else {
      SetPreviewSize({320, 240});
    }
  } else if (count == 1) {
    if (FImageClickButton == Qt::LeftButton) {
      ComboBoxGameChange();
    } else if (FImageClickButton == Qt::RightButton && FMameGame.ScreenCount == 2) {
      FMultiScreen = (FMultiScreen + 1) % 2;
      UpdateScreenLabel();
      RequestPreview();
    }
  }
}

// Sizes the preview and makes room for it: the window grows as far as the
// screen allows, and the rest of the picture can be scrolled to. Back at
// 320 × 240 the window returns to the size it had before.
void TForm1::SetPreviewSize(const QSize& Size) {
  const QSize around = size() - ScrollBoxImage->size();  // the window without the picture
  Image1->setFixedSize(Size);
  if (Size == QSize(TPreviewCanvas::kWidth, TPreviewCanvas::kHeight)) {
    ScrollBoxImage->setFixedSize(Size);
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
  ScrollBoxImage->setFixedSize(box);
  if (!isMaximized() && !isFullScreen()) resize(size().expandedTo(around + box));
}

// Conversion runs.

// Runs one "Convert" or "Convert All" with the window locked: cleared log,
// cleared abort flag, and the window unlocked again on every path.
void TForm1::RunLocked(const std::function<void(TReporter&)>& Run) {
  if (FRunning || FPreviewBusy) return;
  TWaitCursor cursor;
  SetRunning(true);
  Memo1->Clear();
  FAbort = false;
  TWindowReporter reporter(*this, &FAbort);
  try {
    Run(reporter);
  } catch (...) {
    SetRunning(false);
    emit RunFinished();
    AfterBusy();
    throw;
  }
  SetRunning(false);
  emit RunFinished();
  AfterBusy();
}

// A folder that cannot take the files fails every game alike: said once, up
// front, as the log's only error. True when the conversions may start.
bool TForm1::OutputFolderUsable() {
  try {
    CheckOutputFolder(IncludeTrailingPathDelimiter(EditPathOutput->text().toStdString()));
  } catch (const Exception& e) {
    AddLog("ERROR => " + FlattenMessage(e.what()));
    AddLog("");
    return false;
  }
  return true;
}

// Converts the selected game; the picture shows the preview canvas afterwards.
void TForm1::ConvertSelectedGame() {
  struct TRepaint {
    QWidget* Image;
    ~TRepaint() { Image->repaint(); }
  } repaint{Image1};
  KeepingLastGoodPreview([&] {
    TWindowReporter reporter(*this, &FAbort);
    ConvertGame(MakeRequest(), FCanvas, reporter);
  });
}

void TForm1::ButtonConvertClick() {
  RunLocked([this](TReporter& Reporter) {
    if (!OutputFolderUsable()) return;
    RunConvert(ComboBoxGame->currentText().toStdString(), [this](TReporter&) { ConvertSelectedGame(); }, Reporter);
  });
}

void TForm1::ButtonConvertAllClick() {
  RunLocked([this](TReporter& Reporter) {
    if (!OutputFolderUsable()) return;
    const auto select = [this](int i) {
      ComboBoxGame->setCurrentIndex(i);
      return ComboBoxGame->itemText(i).toStdString();
    };
    const auto convert = [this](int, TReporter&) {
      LoadGame();
      RefreshPreview(&FAbort);
      ConvertSelectedGame();
    };
    // One game at a time: each one is selected in the window's list.
    RunConvertAll(ComboBoxGame->count(), select, convert, 1, Reporter);
  });
}

void TForm1::ButtonAbortClick() { FAbort = true; }

}  // namespace brisolt
