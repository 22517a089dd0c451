// The window tests' fixture: a window over temporary files and the demo
// catalogue, and what the tests read from its picture and its log.
#pragma once

#include <QPushButton>
#include <QTest>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MainWindowTestAccess.h"
#include "UiTestSupport.h"
#include "common/PreviewCanvas.h"
#include "ui/MainWindow.h"

namespace brisolt {

inline const char* kSmallCatalogue =
    "[gnw_alpha]\n000=Alpha\n006=1\n"
    "[gnw_beta]\n000=Beta\n006=1\n"
    "[gnw_gamma]\n006=1\n";

inline std::string Text(const std::string& Path) {
  const auto bytes = test::ReadFile(Path);
  return std::string(bytes.begin(), bytes.end());
}

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { test::App(); }

  // A window over the given catalogue, with its program folder, settings file
  // and output in the temporary folder; errors are collected, not shown.
  std::unique_ptr<TMainWindow> MakeWindow(const std::string& Catalogue) {
    TUiPaths paths;
    paths.ProgramFolder = Dir.folder();
    paths.CatalogueFile = Catalogue;
    paths.SettingsFile = Dir.file("brisolt.ini");
    paths.DefaultInput = std::string(BRISOLT_DEMO_DIR) + "/input/";
    paths.DefaultOutput = Dir.folder() + "output/";
    paths.CacheFolder = Dir.folder() + "cache/";
    auto window = std::make_unique<TMainWindow>(paths);
    window->SetErrorHandler([this](const QString& Message) { Errors.push_back(Message.toStdString()); });
    return window;
  }

  std::string SmallCatalogue() {
    test::WriteFile(Dir.file("games.ini"), kSmallCatalogue);
    return Dir.file("games.ini");
  }

  static std::string DemoCatalogue() { return std::string(BRISOLT_DEMO_DIR) + "/games.ini"; }

  // Shows the window and waits for the preview build that showing it requests.
  static void ShowAndWaitForPreview(TMainWindow& Window) {
    const int before = Window.PreviewBuildCount();
    Window.show();
    ASSERT_TRUE(test::WaitFor([&] { return Window.PreviewBuildCount() > before && !Window.IsBuildingPreview(); }));
  }

  // Clicks a run's button and waits until the run has ended.
  static void RunAndWait(TMainWindow& Window, QPushButton* Button) {
    QTest::mouseClick(Button, Qt::LeftButton);
    ASSERT_TRUE(test::WaitFor([&] { return !Window.IsRunning(); }, 120000));
  }

  // The log of a "Convert All" that was aborted, over Count games: the games
  // that had started (several convert at the same time) each end with "OK" or
  // "ABORTED", the others are skipped without a line (some are, when
  // SomeSkipped), the aborted games are counted apart from errors (there are
  // none) and the run is finished. Returns the
  // display names of the started games.
  static QStringList CheckAbortedRunLog(const QStringList& Lines, size_t Count, bool SomeSkipped = true) {
    const std::string log = Lines.join("\n").toStdString();
    QStringList started;
    int aborted = 0;
    for (qsizetype i = 0; i < Lines.size(); ++i) {
      if (!Lines[i].endsWith(" ...")) continue;
      started << Lines[i].chopped(4);
      // The game's last line before its empty line.
      qsizetype end = i + 1;
      while (end < Lines.size() && !Lines[end].isEmpty()) ++end;
      const QString result = Lines[end - 1];
      EXPECT_TRUE(result == "OK" || result == "ABORTED") << log;
      if (result == "ABORTED") ++aborted;
    }
    if (SomeSkipped) {
      EXPECT_LT(static_cast<size_t>(started.size()), Count) << "the later games are skipped\n" << log;
    } else {
      EXPECT_LE(static_cast<size_t>(started.size()), Count) << log;
    }
    EXPECT_TRUE(Lines.filter("ERROR").isEmpty()) << "an abort is no error\n" << log;
    if (aborted > 0) {
      EXPECT_TRUE(Lines.contains(QString("%1 ABORTED").arg(aborted))) << log;
    }
    EXPECT_EQ(Lines.back(), "FINISHED") << log;
    return started;
  }

  static bool IsBlack(const TPreviewCanvas& Canvas) {
    for (int y = 0; y < TPreviewCanvas::kHeight; ++y) {
      const uint8_t* row = Canvas.Scanline(y);
      for (int i = 0; i < TPreviewCanvas::kWidth * 3; ++i)
        if (row[i] != 0) return false;
    }
    return true;
  }

  static std::vector<uint8_t> Pixels(const TPreviewCanvas& Canvas) {
    return std::vector<uint8_t>(Canvas.Scanline(0),
                                Canvas.Scanline(0) + TPreviewCanvas::kWidth * TPreviewCanvas::kHeight * 3);
  }

  // Mean absolute difference per channel of two canvases' pixels.
  static double MeanDifference(const std::vector<uint8_t>& A, const std::vector<uint8_t>& B) {
    double sum = 0;
    for (size_t i = 0; i < A.size() && i < B.size(); ++i) sum += std::abs(int(A[i]) - int(B[i]));
    return A.empty() ? 0 : sum / A.size();
  }

  test::TempDir Dir;
  // What the window keeps for the user (confirmed collections) stays in the test's folder.
  test::TScopedEnv UserConfig{"XDG_CONFIG_HOME", (Dir.path() / "config").c_str()};
  std::vector<std::string> Errors;
};

}  // namespace brisolt
