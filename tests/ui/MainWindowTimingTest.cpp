// Window tests with time bounds: how soon "Abort" takes effect and how freely
// the event loop runs during a conversion. They run with no other test
// beside them, so that what they time is the window and the conversion.
// The bounds are ten times the targets (0.2 s to abort, 25 ms between
// events), so a machine loaded several times over still passes; the targets
// themselves are measured by bench_conversion (BM_AbortLatency).
#include <QElapsedTimer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "MainWindowFixture.h"
#include "ZipTestSupport.h"
#include "catalogue/Catalogue.h"

namespace brisolt {
namespace {

using test::WaitFor;
using test::WriteFile;

constexpr qint64 kAbortBoundMs = 2000;
constexpr qint64 kEventGapBoundMs = 2500;

// Both run the real work over the demo catalogue without the image cache,
// so that it lasts.

// "Abort" ends "Convert All" promptly (target 0.2 s), whenever it comes: early in a
// game (reading and compositing the pictures) or late (among the segments).
TEST_F(MainWindowTest, AbortDuringConvertAllEndsTheRunPromptly) {
  const auto games = LoadGameList(DemoCatalogue());
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_gone\nUseCache=0\n");
  auto window = MakeWindow(DemoCatalogue());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QElapsedTimer sinceAbort;
  qint64 abortTookMs = -1;
  QObject::connect(window.get(), &TMainWindow::RunFinished, [&] { abortTookMs = sinceAbort.elapsed(); });
  // Moments of the run, from its start to games that have ended; the early
  // ones leave later games unstarted.
  struct TMoment {
    const char* Name;
    std::function<bool()> Reached;
    bool SomeSkipped;
  };
  const auto okCount = [&] { return window->LogLines().count("OK"); };
  const TMoment moments[] = {
      {"at once", [] { return true; }, true},
      {"once a game has started",
       [&] { return !window->LogLines().filter(QRegularExpression(" \\.\\.\\.$")).isEmpty(); }, true},
      {"among the segments", [&] { return Ui(*window).Progress->format().contains("segment"); }, false},
      {"once a game is done", [&] { return okCount() >= 1; }, false},
      {"once two games are done", [&] { return okCount() >= 2; }, false},
  };
  for (const TMoment& moment : moments) {
    SCOPED_TRACE(std::string("abort ") + moment.Name);
    QTest::mouseClick(Ui(*window).ConvertAll, Qt::LeftButton);
    ASSERT_TRUE(window->IsRunning());
    ASSERT_TRUE(WaitFor(moment.Reached, 60000));
    ASSERT_TRUE(window->IsRunning()) << "the run ended before the abort";
    abortTookMs = -1;
    sinceAbort.start();
    QTest::mouseClick(Ui(*window).Abort, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window->IsRunning(); }));
    EXPECT_GE(abortTookMs, 0);
    EXPECT_LE(abortTookMs, kAbortBoundMs);
    // Late in the run every game may have started.
    CheckAbortedRunLog(window->LogLines(), games.size(), moment.SomeSkipped);
    EXPECT_TRUE(Ui(*window).ConvertAll->isEnabled());
    EXPECT_TRUE(Ui(*window).SettingsPanel->isEnabled());
    EXPECT_FALSE(Ui(*window).Abort->isEnabled());
  }
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// "Abort" ends an import promptly (target 0.2 s): a MAME folder of many small ROM sets
// (each opened to look for an SVG) is still being looked through when it
// comes. The aborted import writes nothing and says "ABORTED", no error.
TEST_F(MainWindowTest, AbortDuringAnImportEndsItPromptly) {
  namespace fs = std::filesystem;
  test::WriteZip(Dir.file("mame/roms/gnw_rom0.zip"), {{"r-1", "program"}});
  for (int i = 1; i < 6000; ++i) {
    fs::copy_file(Dir.file("mame/roms/gnw_rom0.zip"), Dir.file("mame/roms/gnw_rom" + std::to_string(i) + ".zip"));
  }
  fs::create_directories(Dir.file("mame/artwork"));
  auto window = MakeWindow(SmallCatalogue());
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  window->SetDialogs(
      {.ChooseFolder = [&](const QString&, const QString&) { return QString::fromStdString(Dir.file("mame")); },
       .ChooseCatalogue = [&](const QString&,
                              const QString&) { return QString::fromStdString(Dir.file("mame.ini")); }});
  QTest::mouseClick(Ui(*window).BrowseCatalogue, Qt::LeftButton);
  QElapsedTimer sinceAbort;
  qint64 abortTookMs = -1;
  QObject::connect(window.get(), &TMainWindow::RunFinished, [&] { abortTookMs = sinceAbort.elapsed(); });
  QTest::mouseClick(Ui(*window).ImportMame, Qt::LeftButton);
  ASSERT_TRUE(window->IsRunning());
  EXPECT_TRUE(Ui(*window).Abort->isEnabled());
  EXPECT_FALSE(Ui(*window).ImportMame->isEnabled());
  // The import is under way once it has reported progress.
  ASSERT_TRUE(WaitFor([&] { return Ui(*window).Progress->maximum() != 1 || !window->IsRunning(); }));
  ASSERT_TRUE(window->IsRunning()) << "the import ended before the abort";
  EXPECT_TRUE(Ui(*window).Progress->isVisible());
  sinceAbort.start();
  QTest::mouseClick(Ui(*window).Abort, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !window->IsRunning(); }));
  EXPECT_GE(abortTookMs, 0);
  EXPECT_LE(abortTookMs, kAbortBoundMs);
  const QStringList lines = window->LogLines();
  // An abort is no error: the import ends with the neutral line a run ends with.
  EXPECT_EQ(lines.back(), "ABORTED") << lines.join("\n").toStdString();
  EXPECT_TRUE(lines.filter(QRegularExpression("^ERROR")).isEmpty()) << lines.join("\n").toStdString();
  EXPECT_FALSE(lines.contains("FINISHED"));
  EXPECT_FALSE(fs::exists(Dir.file("mame.ini")));
  EXPECT_TRUE(Ui(*window).ImportMame->isEnabled());
  EXPECT_FALSE(Ui(*window).Abort->isEnabled());
  EXPECT_TRUE(Errors.empty()) << Errors.front();
}

// While a game converts, the window's event loop keeps running: a timer
// keeps firing, at no long interval, and the progress bar follows the run.
TEST_F(MainWindowTest, EventLoopStaysFreeDuringAConversion) {
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=demo_fishing\nUseCache=0\n");
  auto window = MakeWindow(DemoCatalogue());
  ShowAndWaitForPreview(*window);
  ASSERT_TRUE(Errors.empty()) << Errors.front();

  QTimer ticker;
  ticker.setInterval(10);
  int ticks = 0;
  qint64 longestGapMs = 0;
  QElapsedTimer sinceTick;
  QStringList progressTexts;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (!window->IsRunning()) return;
    if (ticks > 0) longestGapMs = std::max(longestGapMs, sinceTick.elapsed());
    sinceTick.start();
    ++ticks;
    const QProgressBar* bar = Ui(*window).Progress;
    if (bar->isVisible() && (progressTexts.isEmpty() || progressTexts.back() != bar->format()))
      progressTexts << bar->format();
  });
  ticker.start();
  QElapsedTimer run;
  run.start();
  RunAndWait(*window, Ui(*window).Convert);
  const qint64 runMs = run.elapsed();
  ticker.stop();
  ASSERT_TRUE(window->LogLines().contains("OK")) << window->LogLines().join("\n").toStdString();
  EXPECT_GE(ticks, 5) << "in " << runMs << " ms";
  EXPECT_LE(longestGapMs, kEventGapBoundMs) << ticks << " ticks in " << runMs << " ms";
  // The bar counted the segments of the game, and is gone after the run.
  ASSERT_FALSE(progressTexts.isEmpty());
  EXPECT_FALSE(progressTexts.filter(QRegularExpression("^Segment [0-9]+ of [0-9]+$")).isEmpty())
      << progressTexts.join(" | ").toStdString();
  EXPECT_FALSE(Ui(*window).Progress->isVisible());
}

}  // namespace
}  // namespace brisolt
