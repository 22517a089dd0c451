#include "ui/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QAction>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <exception>
#include <utility>

#include "catalogue/CataloguePath.h"
#include "common/DisplayText.h"
#include "ui/LogPane.h"
#include "ui/OptionPanel.h"
#include "ui/PreviewBox.h"
#include "ui/PreviewImage.h"
#include "ui/RunProgress.h"
#include "ui/WindowIcon.h"
#include "ui/WindowPlace.h"

namespace brisolt {

namespace {

constexpr const char* kCaption = "Brisolt";

}  // namespace

TMainWindow::TMainWindow(TUiPaths Paths, QWidget* Parent)
    : QMainWindow(Parent),
      FPaths(std::move(Paths)),
      FCatalogues(FPaths.CatalogueFile, FPaths.ReadOnlyFolders, FDialogs, CatalogueView()),
      FModel(FPaths.CacheFolder),
      FRuns(FModel, RunView()) {
  FDialogs = SystemDialogs(this);
  setWindowTitle(kCaption);
  setWindowIcon(BrisoltIcon());
  setAcceptDrops(true);
  FControls = CreateWindowControls(*this, FCanvas);
  CreateMenus();
  ConnectControls();
  ResetControls();
}

// The controller drops what the work still posts and waits for the worker.
TMainWindow::~TMainWindow() = default;

void TMainWindow::SetErrorHandler(std::function<void(const QString&)> Handler) { FErrorHandler = std::move(Handler); }

void TMainWindow::SetDialogs(TDialogs Dialogs) { ReplaceDialogs(FDialogs, std::move(Dialogs)); }

// The handlers of the controls. The game list reacts to the user's choice
// only, so selecting a game from code (settings, "Convert All") loads nothing
// by itself. The user's changes of the options and folders go to the model;
// those that change the picture request a preview.
void TMainWindow::ConnectControls() {
  const auto guarded = [this](std::function<void()> Handler) {
    return [this, Handler = std::move(Handler)] { Guarded(Handler); };
  };
  TWindowControls& c = FControls;
  connect(c.GameList, &QComboBox::activated, this, guarded([this] { GameChosen(); }));
  connect(c.BrowseInput, &QPushButton::clicked, this,
          guarded([this] { ChooseFolder(FControls.InputFolder, "Input"); }));
  connect(c.BrowseOutput, &QPushButton::clicked, this,
          guarded([this] { ChooseFolder(FControls.OutputFolder, "Output"); }));
  connect(c.BrowseCatalogue, &QPushButton::clicked, this, guarded([this] { FCatalogues.Choose(); }));
  connect(c.ImportMame, &QPushButton::clicked, this, guarded([this] { FCatalogues.ChooseImportFolder(); }));
  connect(c.Options, &TOptionPanel::Edited, this, [this] { FModel.SetShownOptions(FControls.Options->Options()); });
  connect(c.Options, &TOptionPanel::Changed, this, guarded([this] { PreviewAfterChange(); }));
  connect(c.Options, &TOptionPanel::WithUnitToggled, this, guarded([this] { NoteMissingUnit(); }));
  // A folder typed or chosen shows its effect like any option.
  connect(c.InputFolder, &QLineEdit::textChanged, this, [this](const QString& Text) {
    FModel.SetInputFolder(Text.toStdString());
    Guarded([this] { PreviewAfterChange(); });
  });
  connect(c.OutputFolder, &QLineEdit::textChanged, this, [this](const QString& Text) {
    FModel.SetOutputFolder(Text.toStdString());
    Guarded([this] { PreviewAfterChange(); });
  });
  connect(c.Preview, &TPreviewImage::MouseUp, this,
          [this](Qt::MouseButton b) { Guarded([this, b] { CountPreviewClick(b); }); });
  connect(c.ClickDelay, &QTimer::timeout, this, guarded([this] { ActOnPreviewClicks(); }));
  connect(c.Convert, &QPushButton::clicked, this, guarded([this] { FRuns.Convert(); }));
  connect(c.ConvertAll, &QPushButton::clicked, this, guarded([this] { FRuns.ConvertAll(); }));
  connect(c.Abort, &QPushButton::clicked, this, guarded([this] { FRuns.Abort(); }));
  connect(c.About, &QPushButton::clicked, this, guarded([this] { ShowAbout(); }));
  connect(&FRuns, &TRunController::PreviewBuilt, this, &TMainWindow::PreviewBuilt);
  connect(&FRuns, &TRunController::RunFinished, this, &TMainWindow::RunFinished);
}

void TMainWindow::CreateMenus() {
  const auto guarded = [this](std::function<void()> Handler) {
    return [this, Handler = std::move(Handler)] { Guarded(Handler); };
  };
  static_cast<TMenuActions&>(FControls) =
      CreateMainMenu(*this, {.OpenCatalogue = guarded([this] { FCatalogues.Choose(); }),
                             .NewCatalogue = guarded([this] { FCatalogues.ChooseNew(); }),
                             .Import = guarded([this] { FCatalogues.ChooseImportFolder(); }),
                             .Enlarge = guarded([this] { EnlargePreview(); }),
                             .NextScreen = guarded([this] { ShowNextScreen(); }),
                             .UserGuide = guarded([this] { ShowUserGuide(); }),
                             .About = guarded([this] { ShowAbout(); })});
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
  view.InputFolder = [this] { return FModel.InputFolder(); };
  view.ReloadGameList = [this](const std::string& Driver) { ReloadGameList(Driver); };
  view.StartRun = [this](std::function<void(TReporter&)> Work, std::function<void()> AfterRun) {
    FRuns.StartRun(std::move(Work), std::move(AfterRun));
  };
  view.Guarded = [this](const std::function<void()>& Handler) { Guarded(Handler); };
  return view;
}

// What the work on the worker thread shows in the window.
TRunController::TView TMainWindow::RunView() {
  TRunController::TView view;
  view.Log = [this](const std::string& Line) { AddLog(Line); };
  view.ClearLog = [this] { FControls.Log->Clear(); };
  view.Lock = [this](bool Locked) { Lock(Locked); };
  view.Progress = [this](const TProgress& Progress) { ShowRunProgress(*FControls.Progress, Progress); };
  view.ShowPicture = [this](const TPreviewCanvas& Picture, int ListIndex) { ShowPicture(Picture, ListIndex); };
  view.ShowChosenGame = [this] { ShowGame(); };
  view.PreviewEnded = [this] {
    FModel.PreviewEnded();
    UpdateCommandButtons(IsRunning());
  };
  view.Guarded = [this](const std::function<void()>& Handler) { Guarded(Handler); };
  return view;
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
  RestoreWindowPlace(*this, FStartSettings);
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
  if (FModel.Selected() >= 0) {
    LoadGame();
    RequestPreview();
  }
}

void TMainWindow::closeEvent(QCloseEvent* Event) {
  FRuns.StopAllWork();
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
  if (FModel.Options().LogDebug) AddLog(Text);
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
  FModel.ApplySettings(s);
  FControls.CataloguePath->setText(QString::fromStdString(CatalogueFile()));
  FControls.InputFolder->setText(QString::fromStdString(s.PathInput));
  FCatalogues.FollowCollection();
  FControls.OutputFolder->setText(QString::fromStdString(s.PathOutput));
  FControls.GameList->setCurrentIndex(FModel.Selected());
  FControls.Options->Load(s);
  // "Convert" waits for the first preview of the stored game.
  UpdateCommandButtons(false);
}

void TMainWindow::SaveSettings() {
  TSettings s;
  FModel.StoreSettings(s);
  StoreWindowPlace(*this, FWindowSizeBeforeEnlarging, s);
  FCatalogues.Store(s);
  WriteSettingsFile(FPaths.SettingsFile, s);
}

// Game list and game.

// Reads the game list of the catalogue in use; no game is selected.
void TMainWindow::LoadGameList() {
  const std::string line = FModel.LoadGameList(CatalogueFile());
  FControls.GameList->clear();
  for (const TGameListEntry& entry : FModel.Games())
    FControls.GameList->addItem(QString::fromStdString(entry.DisplayName));
  const TGameListState state = FModel.ListState();
  FControls.GameList->setPlaceholderText(state == TGameListState::Listed       ? QString()
                                         : state == TGameListState::Unreadable ? TWindowModel::kUnreadableCatalogue
                                                                               : TWindowModel::kEmptyCatalogueHint);
  FControls.GameList->setCurrentIndex(-1);
  if (!line.empty()) AddLog(line);
}

// The game to select stays selected as long as the list still holds it, else
// the first game is.
void TMainWindow::ReloadGameList(const std::string& Driver) {
  const std::string selected = Driver.empty() ? FModel.Game().DriverName : Driver;
  LoadGameList();
  FModel.SelectDriverOrFirst(selected);
  FControls.GameList->setCurrentIndex(FModel.Selected());
  UpdateCommandButtons(IsRunning());
  LoadGame();
  RequestPreview();
}

// A game the catalogue cannot give is no game, and the log says why.
void TMainWindow::LoadGame() {
  const std::string failure = FModel.LoadSelected();
  if (!failure.empty()) AddLog(failure);
  ShowGame();
}

void TMainWindow::ShowGame() {
  FControls.GameList->setCurrentIndex(FModel.Selected());
  FControls.ScreenLabel->setText(QString::fromStdString(FModel.ScreenLabel()));
  // The option panel tells when the game shown has no gradient values.
  FControls.Options->SetGradientAvailable(FModel.GradientAvailable());
}

void TMainWindow::OpenCatalogue(const std::string& File) { FCatalogues.Open(File); }

void TMainWindow::ImportFolder(const std::string& Folder) { FCatalogues.Import(Folder); }

void TMainWindow::GameChosen() {
  const std::string before = FModel.Game().DriverName;
  const std::string failure = FModel.Choose(FControls.GameList->currentIndex());
  UpdateCommandButtons(IsRunning());
  if (!failure.empty()) AddLog(failure);
  ShowGame();
  if (FModel.Game().DriverName != before) NoteMissingUnit();
  RequestPreview();
}

// "With Unit" on a game without a unit picture shows the plain screen: the
// log says so rather than leave the box seemingly without effect.
void TMainWindow::NoteMissingUnit() {
  const std::string note = FModel.MissingUnitNote();
  if (!note.empty()) AddLog(note);
}

void TMainWindow::PreviewAfterChange() {
  if (!FIgnoreChange) RequestPreview();
}

void TMainWindow::ChooseFolder(QLineEdit* Edit, const QString& Title) {
  QString folder = FDialogs.ChooseFolder(Title, Edit->text());
  if (folder.isEmpty()) return;
  if (!folder.endsWith('/')) folder += '/';
  Edit->setText(folder);
}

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
  FDialogs.Tell("User Guide",
                "No program to show the user guide was found (xdg-open, from the package "
                "xdg-utils, opens it).\n\nThe guide is " +
                    guide);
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

void TMainWindow::ShowPicture(const TPreviewCanvas& Picture, int ListIndex) {
  if (ListIndex >= 0) FControls.GameList->setCurrentIndex(ListIndex);
  FCanvas = Picture;
  FControls.Preview->update();
}

void TMainWindow::Lock(bool Locked) {
  FModel.PreviewEnded();  // a run shows its own pictures
  UpdateCommandButtons(Locked);
  FControls.Abort->setEnabled(Locked);
  FControls.Progress->setVisible(Locked);
  if (Locked) ResetRunProgress(*FControls.Progress);
}

// During a run only "Abort", "?", "Enlarge Preview" and the Help menu can be used.
void TMainWindow::UpdateCommandButtons(bool Locked) {
  const TCommandState state = FModel.Commands(Locked);
  FControls.Convert->setEnabled(state.Convert);
  FControls.ConvertAll->setEnabled(state.ConvertAll);
  // A greyed-out "Convert" says why beside the buttons.
  FControls.ConvertState->setText(QString::fromStdString(state.Why));
  FControls.ImportMame->setEnabled(!Locked);
  FControls.SettingsPanel->setEnabled(!Locked);
  for (QAction* action : {FControls.OpenCatalogue, FControls.NewCatalogue, FControls.Import, FControls.NextScreen})
    action->setEnabled(!Locked);
  FCatalogues.UpdateRecentMenu(Locked);
}

void TMainWindow::CountPreviewClick(Qt::MouseButton Button) {
  FControls.ClickDelay->stop();
  const TPreviewButton button = Button == Qt::LeftButton    ? TPreviewButton::Left
                                : Button == Qt::RightButton ? TPreviewButton::Right
                                                            : TPreviewButton::Other;
  if (FClicks.Release(button)) {
    ActOnPreviewClicks();  // the second release: a double click
  } else {
    FControls.ClickDelay->start();
  }
}

void TMainWindow::ActOnPreviewClicks() {
  FControls.ClickDelay->stop();
  if (FRuns.AfterRun([this] { ActOnPreviewClicks(); })) return;
  switch (FClicks.Take()) {
    case TPreviewClick::Enlarge:
      EnlargePreview();
      break;
    case TPreviewClick::ReloadGame:
      GameChosen();
      break;
    case TPreviewClick::NextScreen:
      ShowNextScreen();
      break;
    case TPreviewClick::None:
      break;
  }
}

void TMainWindow::EnlargePreview() {
  const TBoxSize next = NextPreviewSize(FControls.Preview->width());
  SetPreviewSize(next.Width, next.Height);
}

void TMainWindow::ShowNextScreen() {
  if (IsRunning() || !FModel.NextScreen()) return;
  ShowGame();
  RequestPreview();
}

// Sizes the preview and makes room for it: the window grows as far as the
// screen allows (a maximised window cannot grow), and the rest of the picture
// can be scrolled to. Back at 320 × 240 the window returns to the size it had
// before.
void TMainWindow::SetPreviewSize(int Width, int Height) {
  const QSize picture(Width, Height);
  const QSize around = size() - FControls.PreviewBox->size();  // the window without the picture
  const bool fixed = isMaximized() || isFullScreen();
  FControls.Preview->setFixedSize(picture);
  if (picture == QSize(TPreviewCanvas::kWidth, TPreviewCanvas::kHeight)) {
    FControls.PreviewBox->setFixedSize(picture);
    if (FWindowSizeBeforeEnlarging.isValid()) {
      const QSize before = FWindowSizeBeforeEnlarging;
      FWindowSizeBeforeEnlarging = QSize();
      if (!fixed) resize(before);
    }
    return;
  }
  if (!FWindowSizeBeforeEnlarging.isValid()) FWindowSizeBeforeEnlarging = size();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  QSize room = picture + QSize(bar, bar);
  if (fixed) {
    room = size() - around;
  } else if (QScreen* s = screen()) {
    const QSize frame = frameGeometry().size() - geometry().size();
    room = s->availableGeometry().size() - frame - around;
  }
  const TBoxSize box = PreviewBoxSize({Width, Height}, {room.width(), room.height()}, bar);
  FControls.PreviewBox->setFixedSize(box.Width, box.Height);
  if (!fixed) resize(size().expandedTo(around + QSize(box.Width, box.Height)));
}

}  // namespace brisolt
