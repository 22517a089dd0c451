#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "MainWindowTestAccess.h"
#include "UiTestSupport.h"
#include "catalogue/Catalogue.h"
#include "conversion/ThreadBudget.h"
#include "imaging/ImageMagickLoader.h"
#include "ui/LogPane.h"
#include "ui/MainWindow.h"
#include "ui/PreviewImage.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WaitFor;
using test::WriteFile;

TEST_F(MainWindowTest, FirstStartShowsDefaults) {
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

  EXPECT_EQ(window->windowTitle(), "Brisolt");
  EXPECT_EQ(Ui(*window).InputFolder->text().toStdString(), std::string(BRISOLT_DEMO_DIR) + "/input/");
  EXPECT_EQ(Ui(*window).OutputFolder->text().toStdString(), Dir.folder() + "output/");
  ASSERT_EQ(Ui(*window).GameList->count(), 3);
  EXPECT_EQ(Ui(*window).GameList->itemText(2), "gnw_gamma");  // no display name: the section name
  EXPECT_EQ(Ui(*window).PictureColours->currentText(), "32K");
  EXPECT_EQ(Ui(*window).SegmentBits->currentText(), "4-bit");
  EXPECT_EQ(Ui(*window).JpegQuality->value(), 90);
  EXPECT_EQ(Ui(*window).JpegQuality->minimum(), 1);
  EXPECT_EQ(Ui(*window).JpegQuality->maximum(), 100);
  EXPECT_EQ(window->Options().JpegQuality, 90);
  EXPECT_EQ(window->Options().PictureColours, TPictureColours::Colours32K);
  EXPECT_EQ(window->Options().SegmentBits, 4);
  EXPECT_TRUE(Ui(*window).UseCache->isChecked());
  for (QCheckBox* box : {Ui(*window).WithUnit, Ui(*window).RemoveBorders, Ui(*window).Fullscreen, Ui(*window).Despeckle,
                         Ui(*window).RemoveGradient, Ui(*window).IgnoreCrc})
    EXPECT_FALSE(box->isChecked()) << box->text().toStdString();
  EXPECT_FALSE(window->Options().LogDebug);
  EXPECT_FALSE(window->Options().IgnoreCrc);
  EXPECT_TRUE(Ui(*window).RemoveGradient->isEnabled());
  EXPECT_FALSE(Ui(*window).Convert->isEnabled());
  EXPECT_TRUE(Ui(*window).ConvertAll->isEnabled());
  EXPECT_FALSE(Ui(*window).Abort->isEnabled());
  EXPECT_TRUE(window->LogLines().isEmpty());
  // No game stored: the first game is selected, loaded and its preview requested.
  EXPECT_EQ(Ui(*window).GameList->currentIndex(), 0);
  EXPECT_EQ(window->Game().DriverName, "gnw_alpha");
  EXPECT_TRUE(window->IsPreviewDue());
  EXPECT_TRUE(Errors.empty());
}

TEST_F(MainWindowTest, FirstStartPreviewsTheFirstGame) {
  const auto games = LoadGameList(DemoCatalogue());
  ASSERT_FALSE(games.empty());
  auto window = MakeWindow(DemoCatalogue());
  ShowAndWaitForPreview(*window);
  EXPECT_EQ(Ui(*window).GameList->currentIndex(), 0);
  EXPECT_EQ(window->Game().DriverName, games.front().DriverName);
  EXPECT_FALSE(IsBlack(window->Canvas()));
  EXPECT_TRUE(Ui(*window).Convert->isEnabled());
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_TRUE(window->LogLines().isEmpty()) << window->LogLines().join("\n").toStdString();
}

// Every option says what it does when the mouse rests on it.
TEST_F(MainWindowTest, EveryOptionHasATooltip) {
  auto window = MakeWindow(SmallCatalogue());
  const std::vector<QWidget*> options = {
      Ui(*window).GameList,     Ui(*window).InputFolder,    Ui(*window).BrowseInput,    Ui(*window).OutputFolder,
      Ui(*window).BrowseOutput, Ui(*window).WithUnit,       Ui(*window).RemoveBorders,  Ui(*window).Fullscreen,
      Ui(*window).Despeckle,    Ui(*window).RemoveGradient, Ui(*window).PictureColours, Ui(*window).SegmentBits,
      Ui(*window).JpegQuality,  Ui(*window).UseCache,       Ui(*window).IgnoreCrc,      Ui(*window).Threads,
      Ui(*window).Preview};
  std::set<QString> tips;
  for (QWidget* option : options) {
    EXPECT_GT(option->toolTip().size(), 10) << option->metaObject()->className();
    tips.insert(option->toolTip());
  }
  EXPECT_GE(tips.size(), options.size() - 2) << "the two browse buttons may share a wording, nothing else";
}

// A catalogue that does not exist yet, or holds no game, is one to fill: the
// list and the log say how, without an error.
TEST_F(MainWindowTest, EmptyCatalogueLeavesConvertAllDisabledAndShowsTheHint) {
  WriteFile(Dir.file("empty.ini"), "; nothing yet\n");
  for (const std::string& file : {Dir.file("missing.ini"), Dir.file("empty.ini")}) {
    auto window = MakeWindow(file);
    window->show();
    EXPECT_EQ(Ui(*window).GameList->count(), 0) << file;
    EXPECT_FALSE(Ui(*window).ConvertAll->isEnabled()) << file;
    EXPECT_FALSE(window->IsPreviewDue()) << file;
    EXPECT_EQ(window->LogLines(), QStringList{"Import a MAME folder to fill this catalogue"}) << file;
    EXPECT_FALSE(TLogPane::LineColor(window->LogLines()[0]).isValid()) << "no colour, as for any plain line";
    EXPECT_EQ(Ui(*window).GameList->placeholderText(), "Import a MAME folder to fill this catalogue");
  }
  EXPECT_TRUE(Errors.empty());
}

// A catalogue that cannot be read, or a game whose values are out of range,
// is an error line; the window stays usable.
TEST_F(MainWindowTest, UnreadableCatalogueAndBadGameAreErrorLines) {
  WriteFile(Dir.file("utf16.ini"), std::string("\xFF\xFE[\0g\0]\0", 8));
  auto window = MakeWindow(Dir.file("utf16.ini"));
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_EQ(Ui(*window).GameList->count(), 0);
  ASSERT_EQ(window->LogLines().size(), 1);
  EXPECT_TRUE(window->LogLines()[0].startsWith("ERROR => Catalogue is not UTF-8 text."))
      << window->LogLines()[0].toStdString();

  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_bad\n");
  WriteFile(Dir.file("bad.ini"), "[gnw_bad]\n000=Bad\n005=7\n006=1\n");
  auto second = MakeWindow(Dir.file("bad.ini"));
  second->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
  const QStringList lines = second->LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.join("\n").contains("ERROR => Catalogue value out of range.")) << lines.join("\n").toStdString();
  EXPECT_TRUE(Ui(*second).GameList->isEnabled());
}

TEST_F(MainWindowTest, SettingsRoundTripKeepsHandAddedKeys) {
  WriteFile(Dir.file("brisolt.ini"),
            "[Settings]\nPathInput=/art/in/\nPathOutput=/art/out/\nGame=GNW_BETA\nColorsLayer1=1\n"
            "ColorsLayer2=3\nJpegQuality=75\nStretch=1\nUseCache=0\nLogDebug=1\nWithUnit=1\nIgnoreCrc=1\n"
            "AddedByHand=still here\n[Window]\nLeft=10\n");
  {
    auto window = MakeWindow(SmallCatalogue());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(Ui(*window).InputFolder->text(), "/art/in/");
    EXPECT_EQ(Ui(*window).OutputFolder->text(), "/art/out/");
    EXPECT_EQ(Ui(*window).GameList->currentText(), "Beta");
    EXPECT_EQ(window->Game().DriverName, "gnw_beta");
    EXPECT_EQ(Ui(*window).PictureColours->currentText(), "256");
    EXPECT_EQ(Ui(*window).SegmentBits->currentText(), "1-bit");
    EXPECT_EQ(Ui(*window).JpegQuality->value(), 75);
    // The stored list positions reach the conversion as real values.
    EXPECT_EQ(window->Options().PictureColours, TPictureColours::Colours256);
    EXPECT_EQ(window->Options().SegmentBits, 1);
    EXPECT_EQ(window->Options().JpegQuality, 75);
    EXPECT_TRUE(Ui(*window).IgnoreCrc->isChecked());
    EXPECT_TRUE(window->Options().IgnoreCrc);
    EXPECT_TRUE(Ui(*window).Fullscreen->isChecked());
    EXPECT_FALSE(Ui(*window).UseCache->isChecked());
    EXPECT_TRUE(window->Options().LogDebug);
    EXPECT_TRUE(Ui(*window).WithUnit->isChecked());
    EXPECT_FALSE(Ui(*window).RemoveGradient->isEnabled());
    // The stored game is loaded and previewed; "Convert" waits for that preview.
    EXPECT_TRUE(window->IsPreviewDue());
    EXPECT_FALSE(Ui(*window).Convert->isEnabled());

    Ui(*window).JpegQuality->setValue(100);
    Ui(*window).Despeckle->click();
    window->close();
  }
  const std::string text = Text(Dir.file("brisolt.ini"));
  for (const char* line :
       {"AddedByHand=still here", "[Window]", "Left=10", "Game=gnw_beta", "JpegQuality=100", "Despeckle=1", "Stretch=1",
        "UseCache=0", "LogDebug=1", "WithUnit=1", "NoBorders=0", "PathInput=/art/in/", "IgnoreCrc=1"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// A stored game the catalogue no longer holds leaves no empty window: the
// first game is selected and previewed.
TEST_F(MainWindowTest, StoredGameNotInCatalogueSelectsTheFirst) {
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_gone\n");
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_EQ(Ui(*window).GameList->currentIndex(), 0);
  EXPECT_EQ(window->Game().DriverName, "gnw_alpha");
  EXPECT_TRUE(window->IsPreviewDue());
  EXPECT_FALSE(Ui(*window).ConvertState->text().isEmpty()) << "a greyed-out Convert says why";
  ASSERT_TRUE(WaitFor([&] { return !window->IsPreviewDue() && !window->IsBuildingPreview(); }));
  EXPECT_TRUE(Ui(*window).Convert->isEnabled());
  EXPECT_EQ(Ui(*window).ConvertState->text(), "");
}

TEST_F(MainWindowTest, RemoveGradientIsDisabledExactlyWhileWithUnitIsChecked) {
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  EXPECT_TRUE(Ui(*window).RemoveGradient->isEnabled());
  Ui(*window).WithUnit->click();
  EXPECT_FALSE(Ui(*window).RemoveGradient->isEnabled());
  Ui(*window).WithUnit->click();
  EXPECT_TRUE(Ui(*window).RemoveGradient->isEnabled());
}

TEST_F(MainWindowTest, QuickOptionChangesMakeOneBuild) {
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_gone\n");  // no game selected
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  ASSERT_EQ(window->PreviewBuildCount(), 0);

  // Each change starts the wait again: the build falls due a quarter of a
  // second after the last one.
  QTimer* delay = Ui(*window).PreviewDelay;
  Ui(*window).Fullscreen->click();
  for (const std::function<void()>& change : std::vector<std::function<void()>>{
           [&] { Ui(*window).SegmentBits->setCurrentIndex(2); }, [&] { Ui(*window).Despeckle->click(); }}) {
    ASSERT_TRUE(WaitFor([&] { return delay->remainingTime() < 100; }));
    const int before = delay->remainingTime();
    change();
    EXPECT_GT(delay->remainingTime(), before) << "the wait starts again";
  }
  EXPECT_EQ(window->PreviewBuildCount(), 0);
  ASSERT_TRUE(WaitFor([&] { return !window->IsPreviewDue() && !window->IsBuildingPreview(); }));
  EXPECT_EQ(window->PreviewBuildCount(), 1);
  // No game is selected: the build leaves the picture alone and enables the buttons.
  EXPECT_TRUE(IsBlack(window->Canvas()));
  EXPECT_TRUE(Ui(*window).ConvertAll->isEnabled());
  EXPECT_TRUE(Ui(*window).SettingsPanel->isEnabled());
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// A folder typed shows its effect like any option: one build after the pause.
TEST_F(MainWindowTest, TypingAFolderRequestsOnePreview) {
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_gone\n");
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // The first game's preview at the start (the stored game is gone) comes first.
  ASSERT_TRUE(WaitFor([&] { return !window->IsPreviewDue() && !window->IsBuildingPreview(); }));
  for (QLineEdit* edit : {Ui(*window).InputFolder, Ui(*window).OutputFolder}) {
    const int builds = window->PreviewBuildCount();
    QTest::keyClicks(edit, "/elsewhere/");
    EXPECT_TRUE(window->IsPreviewDue());
    EXPECT_EQ(window->PreviewBuildCount(), builds) << "not before the pause";
    ASSERT_TRUE(WaitFor([&] { return window->PreviewBuildCount() == builds + 1; }));
    // Nothing more is due or going: no other build can come.
    ASSERT_TRUE(WaitFor([&] { return !window->IsPreviewDue() && !window->IsBuildingPreview(); }));
    EXPECT_EQ(window->PreviewBuildCount(), builds + 1) << "one build for the whole word";
  }
  EXPECT_EQ(window->Options().PathInput, std::string(BRISOLT_DEMO_DIR) + "/input//elsewhere/");
}

TEST_F(MainWindowTest, LeftDoubleClicksCycleThePreviewSize) {
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_gone\n");
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // The first game's preview at the start (the stored game is gone) comes first.
  ASSERT_TRUE(WaitFor([&] { return !window->IsPreviewDue() && !window->IsBuildingPreview(); }));
  const QSize expected[] = {{640, 480}, {960, 720}, {320, 240}, {640, 480}};
  for (const QSize& size : expected) {
    QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Ui(*window).Preview->size(), size);
  }
  // A left click followed by a right click is a right double click: nothing happens.
  QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(Ui(*window).Preview->size(), QSize(320, 240));
  QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(Ui(*window).Preview, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(Ui(*window).Preview->size(), QSize(320, 240));
  ASSERT_TRUE(WaitFor([&] { return !Ui(*window).ClickDelay->isActive(); }));
  EXPECT_EQ(window->Screen(), 0);
  EXPECT_FALSE(window->IsPreviewDue());
}

TEST_F(MainWindowTest, LeftSingleClickReloadsTheGame) {
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_alpha\n");
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  Ui(*window).PreviewDelay->stop();
  // The catalogue changes on disk; a click on the preview reads it again.
  WriteFile(Dir.file("games.ini"), "[gnw_alpha]\n000=Alpha\n005=2\n006=1\n");
  QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(window->Game().ScreenType, 0);
  ASSERT_TRUE(WaitFor([&] { return window->Game().ScreenType == 2; }));
  EXPECT_TRUE(window->IsPreviewDue());
  EXPECT_TRUE(Ui(*window).Convert->isEnabled());
}

// The preview's wait ends during the run at a point the run's events fix,
// not the clock: at the run's first line, which comes before its end.
TEST_F(MainWindowTest, PreviewFallingDueDuringARunWaitsUntilTheRunEnds) {
  // The biggest demo game without the image cache: a run that lasts.
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=demo_fishing\nUseCache=0\n");
  auto window = MakeWindow(DemoCatalogue());
  ShowAndWaitForPreview(*window);
  const int builds = window->PreviewBuildCount();

  Ui(*window).Fullscreen->click();  // a preview falls due 250 ms later
  ASSERT_TRUE(window->IsPreviewDue());
  bool dueDuringRun = false;
  int buildsAtRunEnd = -1;
  const auto onLine = QObject::connect(window.get(), &TMainWindow::LogLineAdded, [&] {
    if (dueDuringRun || !window->IsRunning()) return;
    dueDuringRun = true;
    // The wait ends now, as when its timer fires, unless it already has.
    if (window->IsPreviewDue()) TMainWindowTestAccess::Runs(*window).BuildDuePreview();
    EXPECT_FALSE(window->IsPreviewDue());
    EXPECT_FALSE(window->IsBuildingPreview()) << "the preview waits for the run";
  });
  const auto onEnd = QObject::connect(window.get(), &TMainWindow::RunFinished,
                                      [&] { buildsAtRunEnd = window->PreviewBuildCount(); });
  QTest::mouseClick(Ui(*window).Convert, Qt::LeftButton);
  // Only "Abort" and "?" can be used during a run.
  EXPECT_TRUE(window->IsRunning());
  EXPECT_FALSE(Ui(*window).SettingsPanel->isEnabled());
  EXPECT_FALSE(Ui(*window).Convert->isEnabled());
  EXPECT_FALSE(Ui(*window).ConvertAll->isEnabled());
  EXPECT_TRUE(Ui(*window).Abort->isEnabled());
  EXPECT_TRUE(Ui(*window).About->isEnabled());
  for (QAction* action : {Ui(*window).OpenCatalogue, Ui(*window).NewCatalogue, Ui(*window).Import})
    EXPECT_FALSE(action->isEnabled()) << action->text().toStdString();

  ASSERT_TRUE(WaitFor([&] { return !window->IsRunning(); }, 120000));
  QObject::disconnect(onLine);
  QObject::disconnect(onEnd);
  ASSERT_TRUE(dueDuringRun);
  EXPECT_EQ(buildsAtRunEnd, builds) << "no build during the run";
  EXPECT_TRUE(Ui(*window).SettingsPanel->isEnabled());
  EXPECT_TRUE(Ui(*window).Import->isEnabled());
  EXPECT_FALSE(Ui(*window).Abort->isEnabled());
  EXPECT_EQ(window->LogLines().front(), "Fishing Pier ...") << window->LogLines().join("\n").toStdString();
  EXPECT_TRUE(window->LogLines().contains("OK")) << window->LogLines().join("\n").toStdString();
  // The build that fell due runs once the run has ended.
  ASSERT_TRUE(WaitFor([&] { return window->PreviewBuildCount() == builds + 1 && !window->IsBuildingPreview(); },
                      120000));
}

// A game with bad files: the error goes to the log pane, standing out, and
// no message box stops the user.
TEST_F(MainWindowTest, FailedPreviewIsReportedInTheLogAndTheWindowStaysUsable) {
  const auto games = LoadGameList(DemoCatalogue());
  ASSERT_FALSE(games.empty());
  WriteFile(Dir.file("brisolt.ini"),
            "[Settings]\nGame=" + games.front().DriverName + "\nPathInput=" + Dir.folder() + "nothing/\n");
  auto window = MakeWindow(DemoCatalogue());
  ShowAndWaitForPreview(*window);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  const QStringList lines = window->LogLines();
  ASSERT_EQ(lines.size(), 1) << lines.join("\n").toStdString();
  EXPECT_TRUE(
      lines[0].startsWith("ERROR => File does not exist.  " + QString::fromStdString(Dir.folder()) + "nothing/"))
      << lines[0].toStdString();
  const QTextCharFormat format = Ui(*window).Log->document()->firstBlock().begin().fragment().charFormat();
  EXPECT_EQ(format.foreground().color(), TLogPane::LineColor(lines[0]));
  EXPECT_TRUE(TLogPane::LineColor(lines[0]).isValid());
  EXPECT_TRUE(Ui(*window).SettingsPanel->isEnabled());
  EXPECT_TRUE(Ui(*window).Convert->isEnabled());
  EXPECT_TRUE(Ui(*window).ConvertAll->isEnabled());
}

// Closing during "Convert All" cancels the run and waits for it: when close()
// returns the run has ended, its log is complete, the output folder holds no
// half-written files and the settings are written.
TEST_F(MainWindowTest, ClosingDuringARunCancelsItAndEndsCleanly) {
  const auto games = LoadGameList(DemoCatalogue());
  ASSERT_GE(games.size(), 2u);
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=" + games.back().DriverName + "\nUseCache=0\n");
  auto window = MakeWindow(DemoCatalogue());
  ShowAndWaitForPreview(*window);
  const std::string first = games.front().DisplayName + " ...";
  bool closedDuringRun = false;
  QObject::connect(window.get(), &TMainWindow::LogLineAdded, [&](const QString& Line) {
    if (Line.toStdString() != first) return;
    closedDuringRun = window->IsRunning();
    window->close();
  });
  QTest::mouseClick(Ui(*window).ConvertAll, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !window->isVisible(); }));
  EXPECT_TRUE(closedDuringRun);
  EXPECT_FALSE(window->IsRunning());
  EXPECT_FALSE(window->IsBuildingPreview());
  const QStringList lines = window->LogLines();
  const QStringList started = CheckAbortedRunLog(lines, games.size());
  EXPECT_TRUE(started.contains(QString::fromStdString(games.front().DisplayName)));
  EXPECT_TRUE(lines.contains("ABORTED")) << lines.join("\n").toStdString();
  // Nothing was left behind half-written: only the files of games that
  // converted completely.
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(Dir.folder() + "output/", ec)) {
    const std::string name = entry.path().filename().string();
    bool complete = false;
    for (const TGameListEntry& game : games)
      complete |= name == game.DriverName + ".bin" || name == game.DriverName + ".jpg";
    EXPECT_TRUE(complete) << "left in the output folder: " << entry.path();
  }
  EXPECT_NE(Text(Dir.file("brisolt.ini")).find("UseCache=0"), std::string::npos);
  // Nothing the stopped work posted arrives later: the worker is idle, and
  // what is still queued is handled now.
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->LogLines(), lines);
}

// Closing while a preview is being built cancels the build and waits for it.
TEST_F(MainWindowTest, ClosingDuringAPreviewBuildEndsCleanly) {
  const auto games = LoadGameList(DemoCatalogue());
  ASSERT_FALSE(games.empty());
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=" + games.front().DriverName + "\nUseCache=0\n");
  auto window = MakeWindow(DemoCatalogue());
  window->show();
  ASSERT_TRUE(WaitFor([&] { return window->IsBuildingPreview(); }));
  const int builds = window->PreviewBuildCount();
  window->close();
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->IsBuildingPreview());
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(window->PreviewBuildCount(), builds) << "a cancelled build is never reported";
  EXPECT_TRUE(window->LogLines().isEmpty()) << window->LogLines().join("\n").toStdString();
  EXPECT_TRUE(fs::exists(Dir.file("brisolt.ini")));
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// Errors in red, warnings in orange, an abort in a calm colour of its own.
TEST_F(MainWindowTest, ErrorWarningAndAbortLinesStandOut) {
  auto window = MakeWindow(SmallCatalogue());
  Ui(*window).Log->Clear();
  for (const char* line : {"Alpha ...", "WARNING => File hash mismatch.  /a  program ROM",
                           "ERROR => File does not exist.  /a", "ABORTED", "", "FINISHED"})
    window->AddLog(line);
  std::vector<QColor> colours;
  for (QTextBlock block = Ui(*window).Log->document()->firstBlock(); block.isValid(); block = block.next()) {
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock);
    colours.push_back(block.text().isEmpty() ? QColor() : cursor.charFormat().foreground().color());
  }
  ASSERT_EQ(colours.size(), 6u);
  const QColor plain = colours[0], warning = colours[1], error = colours[2], aborted = colours[3];
  EXPECT_NE(warning, plain);
  EXPECT_NE(error, plain);
  EXPECT_NE(aborted, plain);
  EXPECT_NE(warning, error) << "errors and warnings differ";
  EXPECT_NE(aborted, error) << "an abort is not shown as an error";
  EXPECT_NE(aborted, warning);
  EXPECT_EQ(colours[5], plain) << "the colour ends with its line";
}

TEST_F(MainWindowTest, LogPaneKeepsEmptyLinesAndDebugLinesNeedDebug) {
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  window->AddLog("first");
  window->AddLog("");
  window->DebugLog("hidden");
  window->AddLog("last");
  EXPECT_EQ(window->LogLines(), QStringList({"first", "", "last"}));
}

// Every enlargement keeps the whole picture within reach: the window grows
// as far as the screen allows and the rest can be scrolled to; back at
// 320 × 240 the window has its size from before.
TEST_F(MainWindowTest, EnlargedPreviewStaysFullyVisible) {
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_gone\n");
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QSize start = window->size();
  const QRect screen = window->screen()->availableGeometry();
  for (const QSize picture : {QSize(640, 480), QSize(960, 720)}) {
    SCOPED_TRACE(picture.width());
    QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(Ui(*window).Preview->size(), picture);
    // The window never outgrows the screen ...
    EXPECT_LE(window->width(), screen.width());
    EXPECT_LE(window->height(), screen.height());
    // ... its picture box lies inside it ...
    QScrollArea* box = Ui(*window).PreviewBox;
    const QRect inWindow(box->mapTo(window.get(), QPoint(0, 0)), box->size());
    EXPECT_TRUE(window->rect().contains(inWindow))
        << inWindow.x() << "," << inWindow.y() << " " << inWindow.width() << "x" << inWindow.height() << " in "
        << window->width() << "x" << window->height();
    // ... and every pixel of the picture is shown or can be scrolled to.
    const QSize view = box->viewport()->size();
    EXPECT_GE(view.width() + box->horizontalScrollBar()->maximum(), picture.width());
    EXPECT_GE(view.height() + box->verticalScrollBar()->maximum(), picture.height());
    // Where the screen has room, no scrolling is needed at all.
    if (window->width() < screen.width() - 40) {
      EXPECT_GE(view.width(), picture.width());
      // A vertical bar, where the height does not fit, takes no width from the picture.
      EXPECT_FALSE(box->horizontalScrollBar()->isVisible()) << "a needless horizontal scroll bar";
    }
    if (window->height() < screen.height() - 40) {
      EXPECT_GE(view.height(), picture.height());
    }
    ASSERT_TRUE(WaitFor([&] { return !Ui(*window).ClickDelay->isActive(); }));
  }
  QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(Ui(*window).Preview->size(), QSize(320, 240));
  EXPECT_EQ(window->size(), start);
}

TEST_F(MainWindowTest, UnusableOutputFolderIsReportedOnceBeforeAnyGame) {
  WriteFile(Dir.file("in-the-way"), "x");
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_alpha\nPathOutput=" + Dir.file("in-the-way") + "/out\n");
  auto window = MakeWindow(SmallCatalogue());
  ShowAndWaitForPreview(*window);
  for (QPushButton* button : {Ui(*window).Convert, Ui(*window).ConvertAll}) {
    QTest::mouseClick(button, Qt::LeftButton);
    const QStringList lines = window->LogLines();
    ASSERT_EQ(lines.size(), 2) << lines.join("\n").toStdString();
    EXPECT_TRUE(lines[0].startsWith("ERROR => Output folder cannot be created.  " +
                                    QString::fromStdString(Dir.file("in-the-way")) + "/out/  "))
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], "");
    EXPECT_FALSE(window->IsRunning());
    EXPECT_TRUE(Ui(*window).SettingsPanel->isEnabled());
  }
}

// A display name with control characters: "Convert" logs it escaped, and
// every other line of the pane is escaped the same way.
TEST_F(MainWindowTest, LogPaneShowsControlCharactersEscaped) {
  WriteFile(Dir.file("games.ini"), "[gnw_alpha]\n000=Alpha\x1b[31m\x07\n006=1\n");
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_alpha\nPathInput=" + Dir.folder() + "nothing/\n");
  auto window = MakeWindow(Dir.file("games.ini"));
  ShowAndWaitForPreview(*window);
  RunAndWait(*window, Ui(*window).Convert);
  const QStringList lines = window->LogLines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_EQ(lines.front(), "Alpha\\x1b[31m\\x07 ...");
  window->AddLog("tab\there\r\nend\x1b");
  EXPECT_EQ(window->LogLines().back(), "tab\\x09here\\x0d\\x0aend\\x1b");
  for (const QString& line : window->LogLines())
    for (const QChar c : line) EXPECT_GE(c.unicode(), 0x20) << line.toStdString();
}

// The tests below run the real preview and conversion over the demo catalogue.

std::string TwoScreenDemoGame() {
  const std::string catalogue = std::string(BRISOLT_DEMO_DIR) + "/games.ini";
  for (const TGameListEntry& entry : LoadGameList(catalogue)) {
    TMameGame game;
    LoadGame(catalogue, entry.DriverName, game);
    if (game.ScreenCount == 2) return entry.DriverName;
  }
  return "";
}

// Place and size of the window and the screen of a two-screen game come back
// at the next start; the label says which screen is shown.
TEST_F(MainWindowTest, WindowPlaceAndScreenAreKeptAcrossARestart) {
  const std::string twoScreens = TwoScreenDemoGame();
  ASSERT_FALSE(twoScreens.empty());
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=" + twoScreens + "\nJpegQuality=77\n");
  QRect place;
  {
    auto window = MakeWindow(DemoCatalogue());
    ShowAndWaitForPreview(*window);
    EXPECT_EQ(Ui(*window).ScreenLabel->text(), "Screen 1 of 2");
    EXPECT_TRUE(Ui(*window).ScreenLabel->isVisible());
    QTest::mouseClick(Ui(*window).Preview, Qt::RightButton, {}, QPoint(5, 5));
    ASSERT_TRUE(WaitFor([&] { return window->Screen() == 1; }));
    EXPECT_EQ(Ui(*window).ScreenLabel->text(), "Screen 2 of 2");
    window->resize(window->width() + 61, window->height() + 37);
    window->move(23, 31);
    ASSERT_TRUE(WaitFor([&] { return window->pos() == QPoint(23, 31); }));
    place = window->geometry();
    window->close();
  }
  const std::string text = Text(Dir.file("brisolt.ini"));
  for (const char* line :
       {"JpegQuality=77", "MultiScreen=1", "WindowWidth=", "WindowHeight=", "WindowLeft=", "WindowTop="})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  {
    auto window = MakeWindow(DemoCatalogue());
    ShowAndWaitForPreview(*window);
    EXPECT_EQ(window->Screen(), 1);
    EXPECT_EQ(Ui(*window).ScreenLabel->text(), "Screen 2 of 2");
    EXPECT_EQ(window->geometry(), place);
    EXPECT_EQ(Ui(*window).JpegQuality->value(), 77);
    // A one-screen game shows no screen label.
    Ui(*window).GameList->setCurrentIndex(0);
    QTest::mouseClick(Ui(*window).Preview, Qt::LeftButton, {}, QPoint(5, 5));  // reloads the selected game
    ASSERT_TRUE(WaitFor([&] { return window->Game().ScreenCount == 1; }));
    EXPECT_EQ(Ui(*window).ScreenLabel->text(), "");
  }
}

// The window shows only complete pictures: while a conversion draws and
// after it was aborted, the last whole picture stays.
TEST_F(MainWindowTest, AbortedConversionNeverShowsAHalfDrawnPicture) {
  const auto games = LoadGameList(DemoCatalogue());
  ASSERT_FALSE(games.empty());
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=" + games.front().DriverName + "\nUseCache=0\nLogDebug=1\n");
  auto window = MakeWindow(DemoCatalogue());
  ShowAndWaitForPreview(*window);
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  const std::vector<uint8_t> good = Pixels(window->Canvas());
  ASSERT_FALSE(IsBlack(window->Canvas()));

  // The conversion draws another picture (the handheld unit) than the one shown.
  Ui(*window).WithUnit->click();
  bool abortClicked = false;
  int changedDuringRun = 0;
  const auto connection = QObject::connect(window.get(), &TMainWindow::LogLineAdded, [&](const QString& Line) {
    if (!window->IsRunning()) return;
    if (Pixels(window->Canvas()) != good) ++changedDuringRun;
    // The background is drawn; the segments are about to follow.
    if (abortClicked || Line != "# SEGMENTS #") return;
    abortClicked = true;
    QTest::mouseClick(Ui(*window).Abort, Qt::LeftButton);
  });
  RunAndWait(*window, Ui(*window).Convert);
  QObject::disconnect(connection);
  ASSERT_TRUE(abortClicked);
  ASSERT_TRUE(window->LogLines().contains("ABORTED")) << window->LogLines().join("\n").toStdString();
  EXPECT_EQ(changedDuringRun, 0);
  EXPECT_EQ(Pixels(window->Canvas()), good);
  // The preview that fell due during the run shows the unit.
  const int builds = window->PreviewBuildCount();
  ASSERT_TRUE(WaitFor([&] { return window->PreviewBuildCount() > builds; }));
  EXPECT_GT(MeanDifference(Pixels(window->Canvas()), good), 0.5);
}

TEST_F(MainWindowTest, DemoGamePreviewDrawsAPicture) {
  const auto games = LoadGameList(DemoCatalogue());
  ASSERT_FALSE(games.empty());
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=" + games.front().DriverName + "\n");
  auto window = MakeWindow(DemoCatalogue());
  ShowAndWaitForPreview(*window);
  EXPECT_TRUE(Errors.empty()) << Errors.front();
  EXPECT_FALSE(IsBlack(window->Canvas()));
  EXPECT_TRUE(Ui(*window).Convert->isEnabled());
}

TEST_F(MainWindowTest, RightClickSwitchesTheScreenOfATwoScreenGame) {
  std::string twoScreens;
  for (const TGameListEntry& entry : LoadGameList(DemoCatalogue())) {
    TMameGame game;
    LoadGame(DemoCatalogue(), entry.DriverName, game);
    if (game.ScreenCount == 2) twoScreens = entry.DriverName;
  }
  ASSERT_FALSE(twoScreens.empty()) << "the demo catalogue has a two-screen game";
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=" + twoScreens + "\n");
  auto window = MakeWindow(DemoCatalogue());
  ShowAndWaitForPreview(*window);
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  const auto top = Pixels(window->Canvas());

  for (int expected : {1, 0}) {
    QTest::mouseClick(Ui(*window).Preview, Qt::RightButton, {}, QPoint(5, 5));
    // The click is evaluated after the double-click time; the build it asks
    // for follows 250 ms later. A build still pending from before must not count.
    ASSERT_TRUE(WaitFor([&] { return window->Screen() == expected; }));
    const int builds = window->PreviewBuildCount();
    ASSERT_TRUE(WaitFor([&] { return window->PreviewBuildCount() > builds && !window->IsBuildingPreview(); }));
    EXPECT_TRUE(Errors.empty()) << Errors.front();
    // The first build of a screen renders the artwork, later ones read the
    // image cache and show exactly the same picture.
    if (expected == 1) {
      EXPECT_GT(MeanDifference(Pixels(window->Canvas()), top), 10.0);
    } else {
      EXPECT_EQ(Pixels(window->Canvas()), top);
    }
  }
  // The cache files of the two screens are told apart, outside the output folder.
  EXPECT_FALSE(fs::exists(Dir.folder() + "output/cache"));
  const std::string cache = Dir.folder() + "cache/" + twoScreens + "/";
  bool top_cached = false, bottom_cached = false;
  for (const auto& entry : fs::directory_iterator(cache)) {
    const std::string name = entry.path().filename().string();
    top_cached |= name.find("t-") != std::string::npos;
    bottom_cached |= name.find("b-") != std::string::npos;
  }
  EXPECT_TRUE(top_cached && bottom_cached);
}

TEST_F(MainWindowTest, ConvertWritesTheGameFileAndLogsTheRun) {
  const auto games = LoadGameList(DemoCatalogue());
  ASSERT_FALSE(games.empty());
  const TGameListEntry& game = games.front();
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=" + game.DriverName + "\n");
  auto window = MakeWindow(DemoCatalogue());
  ShowAndWaitForPreview(*window);

  RunAndWait(*window, Ui(*window).Convert);
  const QStringList lines = window->LogLines();
  ASSERT_EQ(lines.size(), 5) << lines.join("\n").toStdString();
  EXPECT_EQ(lines[0].toStdString(), game.DisplayName + " ...");
  EXPECT_TRUE(lines[1].startsWith(QString::fromStdString(game.DriverName + ".bin => ")));
  EXPECT_TRUE(lines[1].endsWith(" bytes"));
  EXPECT_TRUE(lines[2].startsWith(QString::fromStdString(game.DriverName + ".jpg => ")));
  EXPECT_EQ(lines[3], "OK");
  EXPECT_EQ(lines[4], "");
  const std::string bin = Text(Dir.folder() + "output/" + game.DriverName + ".bin");
  EXPECT_EQ(bin.substr(0, 4), "GAME");
  EXPECT_TRUE(fs::exists(Dir.folder() + "output/" + game.DriverName + ".jpg"));
  EXPECT_TRUE(Ui(*window).Convert->isEnabled());
}

// An aborted "Convert All" is logged as ABORTED, and the window returns to
// the game the user had chosen, which "Convert" then converts.
TEST_F(MainWindowTest, AbortDuringConvertAllStopsAtTheCurrentGame) {
  const auto games = LoadGameList(DemoCatalogue());
  ASSERT_GE(games.size(), 3u);
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=" + games[1].DriverName + "\n");
  auto window = MakeWindow(DemoCatalogue());
  ShowAndWaitForPreview(*window);
  const std::vector<uint8_t> chosenPicture = Pixels(window->Canvas());

  bool aborted = false;
  const auto connection = QObject::connect(window.get(), &TMainWindow::LogLineAdded, [&](const QString& Line) {
    if (aborted || !Line.endsWith(" ...")) return;
    aborted = true;
    // The click arrives at the conversion's next chance to process events.
    QTimer::singleShot(0, window.get(), [&] { QTest::mouseClick(Ui(*window).Abort, Qt::LeftButton); });
  });
  RunAndWait(*window, Ui(*window).ConvertAll);
  QObject::disconnect(connection);

  const QStringList lines = window->LogLines();
  const QStringList started = CheckAbortedRunLog(lines, games.size());
  EXPECT_TRUE(lines.contains("ABORTED")) << lines.join("\n").toStdString();
  ASSERT_FALSE(started.isEmpty());
  EXPECT_EQ(Ui(*window).GameList->currentIndex(), 1);
  EXPECT_EQ(window->Game().DriverName, games[1].DriverName);
  ASSERT_TRUE(WaitFor([&] { return !window->IsPreviewDue() && !window->IsBuildingPreview(); }));
  EXPECT_LT(MeanDifference(Pixels(window->Canvas()), chosenPicture), 1.0);

  // The next run starts with the flag cleared, on the game shown.
  RunAndWait(*window, Ui(*window).Convert);
  const QStringList next = window->LogLines();
  EXPECT_TRUE(next.contains("OK")) << next.join("\n").toStdString();
  EXPECT_TRUE(next.contains(QString::fromStdString(games[1].DisplayName) + " ...")) << next.join("\n").toStdString();
}

// During "Convert All" the list shows the game whose picture the preview
// shows; afterwards both return to the game the user had chosen, which the
// settings keep.
TEST_F(MainWindowTest, ConvertAllReturnsToTheChosenGame) {
  const auto games = LoadGameList(DemoCatalogue());
  ASSERT_GE(games.size(), 3u);
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=" + games[1].DriverName + "\n");
  {
    auto window = MakeWindow(DemoCatalogue());
    ShowAndWaitForPreview(*window);
    const std::vector<uint8_t> chosenPicture = Pixels(window->Canvas());
    std::set<int> listed;
    std::vector<uint8_t> lastPicture = chosenPicture;
    QTimer sampler;
    sampler.setInterval(2);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
      if (!window->IsRunning() || Pixels(window->Canvas()) == lastPicture) return;
      lastPicture = Pixels(window->Canvas());
      listed.insert(Ui(*window).GameList->currentIndex());
    });
    sampler.start();
    RunAndWait(*window, Ui(*window).ConvertAll);
    sampler.stop();
    const QStringList lines = window->LogLines();
    EXPECT_EQ(lines.back(), "FINISHED");
    EXPECT_TRUE(lines.filter("ERROR").isEmpty()) << lines.join("\n").toStdString();
    EXPECT_GE(listed.size(), 2u) << "the list moves with the pictures";
    EXPECT_EQ(Ui(*window).GameList->currentIndex(), 1);
    EXPECT_EQ(window->Game().DriverName, games[1].DriverName);
    ASSERT_TRUE(WaitFor([&] { return !window->IsPreviewDue() && !window->IsBuildingPreview(); }));
    EXPECT_LT(MeanDifference(Pixels(window->Canvas()), chosenPicture), 1.0);
    window->close();
  }
  EXPECT_NE(Text(Dir.file("brisolt.ini")).find("Game=" + games[1].DriverName), std::string::npos);
}

// The catalogue is chosen in the window: the game list follows it, the
// settings file keeps it (beside its other keys) and the next start uses it.
TEST_F(MainWindowTest, ChosenCatalogueReloadsTheListAndIsKeptInTheSettings) {
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_beta\nJpegQuality=75\nAddedByHand=yes\n");
  WriteFile(Dir.file("other.ini"), "[gnw_one]\r\n000=One\r\n006=1\r\n[gnw_beta]\r\n000=Beta Again\r\n006=1\r\n");
  {
    auto window = MakeWindow(SmallCatalogue());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(Ui(*window).CataloguePath->text().toStdString(), Dir.file("games.ini"));
    QString asked;
    window->SetDialogs({.ChooseCatalogue = [&](const QString&, const QString& Start) {
      asked = Start;
      return QString::fromStdString(Dir.file("other.ini"));
    }});
    QTest::mouseClick(Ui(*window).BrowseCatalogue, Qt::LeftButton);
    EXPECT_EQ(asked.toStdString(), Dir.file("games.ini"));
    EXPECT_EQ(window->CatalogueFile(), Dir.file("other.ini"));
    EXPECT_EQ(Ui(*window).CataloguePath->text().toStdString(), Dir.file("other.ini"));
    ASSERT_EQ(Ui(*window).GameList->count(), 2);
    EXPECT_EQ(Ui(*window).GameList->itemText(0), "One");
    // the selected game is still selected, now from the new catalogue
    EXPECT_EQ(Ui(*window).GameList->currentText(), "Beta Again");
    EXPECT_EQ(window->Game().DriverName, "gnw_beta");
    // cancelling the dialog changes nothing
    window->SetDialogs({.ChooseCatalogue = [](const QString&, const QString&) { return QString(); }});
    QTest::mouseClick(Ui(*window).BrowseCatalogue, Qt::LeftButton);
    EXPECT_EQ(window->CatalogueFile(), Dir.file("other.ini"));
    window->close();
  }
  const std::string text = Text(Dir.file("brisolt.ini"));
  for (const std::string& line : {"Catalogue=" + Dir.file("other.ini"), std::string("Game=gnw_beta"),
                                  std::string("JpegQuality=75"), std::string("AddedByHand=yes")})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  {
    auto window = MakeWindow(SmallCatalogue());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->CatalogueFile(), Dir.file("other.ini"));
    ASSERT_EQ(Ui(*window).GameList->count(), 2);
    EXPECT_EQ(Ui(*window).GameList->currentText(), "Beta Again");
    EXPECT_TRUE(Ui(*window).ConvertAll->isEnabled());
  }
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// "Import MAME folder…" imports the demo's MAME sets into the chosen
// catalogue as a run, logs a line per driver, takes the folder as the input
// folder and lists the imported games; choosing the catalogue again later
// takes the collection it remembers as the input folder.
TEST_F(MainWindowTest, ImportMameFolderFillsTheCatalogueAndReloadsTheList) {
  const std::string mame = std::string(BRISOLT_DEMO_DIR) + "/mame";
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->SetDialogs({.ChooseFolder = [&](const QString&, const QString&) { return QString::fromStdString(mame); },
                      .ChooseCatalogue = [&](const QString&,
                                             const QString&) { return QString::fromStdString(Dir.file("mame.ini")); }});
  QTest::mouseClick(Ui(*window).BrowseCatalogue, Qt::LeftButton);
  EXPECT_EQ(Ui(*window).GameList->count(), 0);  // a new, empty catalogue
  EXPECT_FALSE(Ui(*window).ConvertAll->isEnabled());

  QTest::mouseClick(Ui(*window).ImportMame, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !window->IsRunning(); }));
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  const QStringList lines = window->LogLines();
  EXPECT_TRUE(lines.contains("demo_rocket: imported")) << lines.join("\n").toStdString();
  EXPECT_TRUE(lines.contains("demo_twinbridge: imported")) << lines.join("\n").toStdString();
  EXPECT_EQ(Ui(*window).InputFolder->text().toStdString(), mame + "/");
  ASSERT_EQ(Ui(*window).GameList->count(), 2);
  // No DAT file and no title in the handheld table: the driver names.
  EXPECT_EQ(Ui(*window).GameList->itemText(0), "demo_rocket");
  EXPECT_EQ(Ui(*window).GameList->itemText(1), "demo_twinbridge");
  EXPECT_TRUE(Ui(*window).ConvertAll->isEnabled());
  EXPECT_EQ(LoadGameList(Dir.file("mame.ini")).size(), 2u);

  // A second import keeps both sections.
  QTest::mouseClick(Ui(*window).ImportMame, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !window->IsRunning(); }));
  EXPECT_TRUE(window->LogLines().contains("demo_rocket: kept"));
  EXPECT_EQ(Ui(*window).GameList->count(), 2);

  // An import from a folder that does not exist is an error in the log; the
  // list and the input folder stay.
  window->SetDialogs(
      {.ChooseFolder = [&](const QString&, const QString&) { return QString::fromStdString(Dir.file("nowhere")); }});
  QTest::mouseClick(Ui(*window).ImportMame, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !window->IsRunning(); }));
  EXPECT_TRUE(window->LogLines().filter("ERROR => Input folder does not exist.").size() == 1)
      << window->LogLines().join("\n").toStdString();
  EXPECT_EQ(Ui(*window).GameList->count(), 2);
  EXPECT_EQ(Ui(*window).InputFolder->text().toStdString(), mame + "/");

  // Another input folder, then the imported catalogue chosen again: the
  // window finds its games where the catalogue says they are.
  Ui(*window).InputFolder->setText(QString::fromStdString(Dir.folder()));
  window->SetDialogs({.ChooseCatalogue = [&](const QString&, const QString&) {
    return QString::fromStdString(Dir.file("mame.ini"));
  }});
  QTest::mouseClick(Ui(*window).BrowseCatalogue, Qt::LeftButton);
  EXPECT_EQ(Ui(*window).InputFolder->text().toStdString(), mame + "/");
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// The tests below run the real work over the demo catalogue without the
// image cache, so that it lasts.

// During "Convert All" the bar tells the game whose segments it counts, or
// how many games are done; it only moves forward and is gone after the run.
TEST_F(MainWindowTest, ProgressBarTellsTheGameAndTheSegment) {
  const auto games = LoadGameList(DemoCatalogue());
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_gone\nUseCache=0\n");
  auto window = MakeWindow(DemoCatalogue());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QProgressBar* bar = Ui(*window).Progress;
  QStringList texts;
  std::vector<int> values;
  QTimer sampler;
  sampler.setInterval(5);
  QObject::connect(&sampler, &QTimer::timeout, [&] {
    if (!window->IsRunning()) return;
    EXPECT_TRUE(bar->isVisible());
    if (texts.isEmpty() || texts.back() != bar->format()) texts << bar->format();
    values.push_back(bar->value());
  });
  sampler.start();
  RunAndWait(*window, Ui(*window).ConvertAll);
  sampler.stop();
  const std::string seen = texts.join(" | ").toStdString();
  const QString count = QString::number(games.size());
  EXPECT_FALSE(
      texts.filter(QRegularExpression("^Game [1-9][0-9]* of " + count + " \u2014 segment [0-9]+ of [1-9][0-9]*$"))
          .isEmpty())
      << seen;
  EXPECT_FALSE(texts.filter(QRegularExpression("^[1-9][0-9]* of " + count + " games done$")).isEmpty()) << seen;
  ASSERT_FALSE(values.empty());
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_GT(values.back(), values.front());
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(window->LogLines().back(), "FINISHED");
}

// A preview request while a build is going replaces that build: its picture
// is never shown, and the picture shown at the end is the newest request's.
TEST_F(MainWindowTest, PreviewRequestDuringABuildReplacesIt) {
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=demo_fishing\nUseCache=0\n");
  auto window = MakeWindow(DemoCatalogue());
  ShowAndWaitForPreview(*window);
  ASSERT_TRUE(Errors.empty()) << Errors.front();
  const std::vector<uint8_t> plain = Pixels(window->Canvas());

  std::vector<std::vector<uint8_t>> shown;
  const auto connection =
      QObject::connect(window.get(), &TMainWindow::PreviewBuilt, [&] { shown.push_back(Pixels(window->Canvas())); });
  // A build of the unit picture starts ...
  Ui(*window).WithUnit->click();
  ASSERT_TRUE(WaitFor([&] { return window->IsBuildingPreview(); }));
  // ... and the user goes back to the plain picture while it is going.
  Ui(*window).WithUnit->click();
  EXPECT_FALSE(window->IsBuildingPreview()) << "the request cancels the build that is going";
  ASSERT_TRUE(WaitFor([&] { return !shown.empty() && !window->IsBuildingPreview() && !window->IsPreviewDue(); }));
  QCoreApplication::sendPostedEvents();
  ASSERT_EQ(shown.size(), 1u) << "one build reported: the newest";
  EXPECT_EQ(shown[0], plain);
  EXPECT_EQ(Pixels(window->Canvas()), plain);
  EXPECT_TRUE(window->LogLines().isEmpty()) << window->LogLines().join("\n").toStdString();

  // The replaced build would have shown another picture.
  Ui(*window).WithUnit->click();
  ASSERT_TRUE(WaitFor([&] { return shown.size() == 2 && !window->IsBuildingPreview(); }));
  EXPECT_GT(MeanDifference(shown[1], plain), 0.5);
  QObject::disconnect(connection);
}

}  // namespace
}  // namespace brisolt

namespace brisolt {
namespace {

// "Convert All" shares the cores by the run's thread budget, as the command
// line does: with "Debug" on, the run's first line says the split.
TEST_F(MainWindowTest, ConvertAllSplitsThreadsAsTheCommandLineDoes) {
  const auto games = LoadGameList(DemoCatalogue());
  WriteFile(Dir.file("brisolt.ini"),
            "[Settings]\nGame=" + games.front().DriverName + "\nUseCache=0\nLogDebug=1\nJobs=2\n");
  auto window = MakeWindow(DemoCatalogue());
  ShowAndWaitForPreview(*window);
  QString budgetLine;
  const auto connection = QObject::connect(window.get(), &TMainWindow::LogLineAdded, [&](const QString& Line) {
    if (!budgetLine.isEmpty() || !Line.startsWith("Threads: ")) return;
    budgetLine = Line;
    QTimer::singleShot(0, window.get(), [&] { QTest::mouseClick(Ui(*window).Abort, Qt::LeftButton); });
  });
  RunAndWait(*window, Ui(*window).ConvertAll);
  QObject::disconnect(connection);
  EXPECT_EQ(budgetLine.toStdString(), ResolveThreadBudget(2, static_cast<int>(games.size())).Describe());
}

// The preview and "Convert" are runs of one game under the window's
// "Threads": each says its budget first and puts the budget's limit on the
// imaging library, whatever limit was in force before.
TEST_F(MainWindowTest, PreviewAndConvertRunUnderTheBudgetOfOneGame) {
  const auto games = LoadGameList(DemoCatalogue());
  WriteFile(Dir.file("brisolt.ini"),
            "[Settings]\nGame=" + games.front().DriverName + "\nUseCache=0\nLogDebug=1\nJobs=2\n");
  auto window = MakeWindow(DemoCatalogue());
  QStringList budgetLines;
  const auto connection = QObject::connect(window.get(), &TMainWindow::LogLineAdded, [&](const QString& Line) {
    if (Line.startsWith("Threads: ")) budgetLines << Line;
  });
  const TThreadBudget budget = ResolveThreadBudget(2, 1);
  const auto expectBudgetLines = [&] {
    for (const QString& line : budgetLines) EXPECT_EQ(line.toStdString(), budget.Describe());
  };
  LimitImagingThreads(budget.ImagingThreads + 1);
  ShowAndWaitForPreview(*window);
  const qsizetype afterPreview = budgetLines.size();
  EXPECT_GE(afterPreview, 1);
  expectBudgetLines();
  EXPECT_EQ(ImagingThreadLimit(), budget.ImagingThreads);

  LimitImagingThreads(budget.ImagingThreads + 1);
  RunAndWait(*window, Ui(*window).Convert);
  QObject::disconnect(connection);
  EXPECT_GT(budgetLines.size(), afterPreview) << "Convert says its budget";
  expectBudgetLines();
  EXPECT_EQ(ImagingThreadLimit(), budget.ImagingThreads);
  EXPECT_TRUE(Errors.empty());
}

}  // namespace
}  // namespace brisolt
