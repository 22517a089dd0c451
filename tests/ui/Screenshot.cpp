// Saves a picture of the main window showing a demo game's preview, after
// converting that game into the default output folder (~/Brisolt/), as the
// window does. scripts/screenshot.sh runs it with neutral folders.
// Usage: QT_QPA_PLATFORM=offscreen ui_screenshot <picture.png> [driver name [demo folder]]
#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <filesystem>

#include "catalogue/Catalogue.h"
#include "runs/OutputFolder.h"
#include "MainWindowTestAccess.h"
#include "ui/MainWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <picture.png> [driver name]\n", argv[0]);
    return 2;
  }
  const std::string demo = argc > 3 ? argv[3] : BRISOLT_DEMO_DIR;
  const auto games = brisolt::LoadGameList(demo + "/games.ini");
  if (games.empty()) {
    std::fprintf(stderr, "no demo catalogue in %s\n", demo.c_str());
    return 1;
  }
  const std::string game = argc > 2 && argv[2][0] ? argv[2] : games.front().DriverName;

  const auto folder = std::filesystem::temp_directory_path() / "brisolt-screenshot";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  brisolt::TUiPaths paths;
  paths.ProgramFolder = folder.string() + "/";
  paths.CatalogueFile = demo + "/games.ini";
  paths.SettingsFile = (folder / "brisolt.ini").string();
  paths.DefaultInput = demo + "/input/";
  paths.DefaultOutput = brisolt::DefaultOutputFolder();
  {
    FILE* settings = std::fopen(paths.SettingsFile.c_str(), "w");
    std::fprintf(settings, "[Settings]\nGame=%s\n", game.c_str());
    std::fclose(settings);
  }

  brisolt::TMainWindow window(paths);
  bool failed = false;
  window.SetErrorHandler([&](const QString& Message) {
    std::fprintf(stderr, "%s\n", Message.toLocal8Bit().constData());
    failed = true;
  });
  window.show();
  const bool built =
      QTest::qWaitFor([&] { return window.PreviewBuildCount() > 0 && !window.IsBuildingPreview(); }, 60000);
  // A real conversion fills the log pane.
  bool converted = true;
  if (built && !failed) {
    QTest::mouseClick(brisolt::Ui(window).Convert, Qt::LeftButton);
    converted = QTest::qWaitFor([&] { return !window.IsRunning(); }, 60000);
  }
  // The last lines and the picture are painted into the grab itself.
  QCoreApplication::sendPostedEvents();
  const bool saved = window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
  std::filesystem::remove_all(folder);
  return saved && built && converted && !failed ? 0 : 1;
}
