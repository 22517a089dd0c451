// Window tests with time bounds: how soon "Abort" takes effect and how freely
// the event loop runs during a conversion. They run with no other test
// beside them, so that what they time is the window and the conversion.
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>
#include <string>

#include "MainWindowFixture.h"
#include "catalogue/Catalogue.h"

namespace brisolt {
namespace {

using test::WaitFor;
using test::WriteFile;

// Both run the real work over the demo catalogue without the image cache,
// so that it lasts.

// "Abort" ends "Convert All" within 0.2 s, whenever it comes: early in a
// game (reading and compositing the pictures) or late (among the segments).
TEST_F(MainWindowTest, AbortDuringConvertAllEndsTheRunWithinAFifthOfASecond) {
  const auto games = LoadGameList(DemoCatalogue());
  WriteFile(Dir.file("brisolt.ini"), "[Settings]\nGame=gnw_gone\nUseCache=0\n");
  auto window = MakeWindow(DemoCatalogue());
  window->show();
  QTest::qWait(10);
  QElapsedTimer sinceAbort;
  qint64 abortTookMs = -1;
  QObject::connect(window.get(), &TMainWindow::RunFinished, [&] { abortTookMs = sinceAbort.elapsed(); });
  for (const int afterMs : {0, 30, 120, 300, 600}) {
    SCOPED_TRACE("abort " + std::to_string(afterMs) + " ms into the run");
    QTest::mouseClick(Ui(*window).ConvertAll, Qt::LeftButton);
    ASSERT_TRUE(window->IsRunning());
    QTest::qWait(afterMs);
    ASSERT_TRUE(window->IsRunning()) << "the run ended before the abort";
    abortTookMs = -1;
    sinceAbort.start();
    QTest::mouseClick(Ui(*window).Abort, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return !window->IsRunning(); }, 10000));
    EXPECT_GE(abortTookMs, 0);
    EXPECT_LE(abortTookMs, 200);
    // Late in the run every game may have started.
    CheckAbortedRunLog(window->LogLines(), games.size(), /*SomeSkipped=*/afterMs < 100);
    EXPECT_TRUE(Ui(*window).ConvertAll->isEnabled());
    EXPECT_TRUE(Ui(*window).SettingsPanel->isEnabled());
    EXPECT_FALSE(Ui(*window).Abort->isEnabled());
  }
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
  EXPECT_LE(longestGapMs, 250) << ticks << " ticks in " << runMs << " ms";
  // The bar counted the segments of the game, and is gone after the run.
  ASSERT_FALSE(progressTexts.isEmpty());
  EXPECT_FALSE(progressTexts.filter(QRegularExpression("^Segment [0-9]+ of [0-9]+$")).isEmpty())
      << progressTexts.join(" | ").toStdString();
  EXPECT_FALSE(Ui(*window).Progress->isVisible());
}

}  // namespace
}  // namespace brisolt
