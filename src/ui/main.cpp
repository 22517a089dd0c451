// brisolt: the window program.
#include <QApplication>

#include "ui/AppPaths.h"
#include "ui/MainWindow.h"

#ifndef BRISOLT_INSTALLED_DATA_DIR
#define BRISOLT_INSTALLED_DATA_DIR ""
#endif

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Brisolt");
  brisolt::TForm1 window(brisolt::DefaultUiPaths(
      QCoreApplication::applicationFilePath().toStdString(), BRISOLT_INSTALLED_DATA_DIR));
  window.show();
  return app.exec();
}
