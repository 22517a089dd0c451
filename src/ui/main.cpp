// brisolt: the window program.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Brisolt");
  QMainWindow window;
  window.setWindowTitle("Brisolt");
  window.show();
  return app.exec();
}
