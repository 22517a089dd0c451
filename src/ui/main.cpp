// brisolt: the window program.
#include <QApplication>

#include "platform/Platform.h"
#include "imaging/ImageMagickLoader.h"
#include "ui/AppPaths.h"
#include "ui/MainWindow.h"

#ifndef BRISOLT_INSTALLED_DATA_DIR
#define BRISOLT_INSTALLED_DATA_DIR ""
#endif

int main(int argc, char** argv) {
  brisolt::TuneAllocatorForPictures();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Brisolt");
  int result = 0;
  {
    brisolt::TMainWindow window(brisolt::DefaultUiPaths(
        QCoreApplication::applicationFilePath().toStdString(), BRISOLT_INSTALLED_DATA_DIR));
    window.show();
    result = app.exec();
  }
  // The imaging library, started by the first preview or conversion, stops
  // once the window is gone.
  brisolt::UnloadImageMagick();
  return result;
}
