// brisolt: the window program. "--help" and "--version" are answered before
// any window exists, so they work without a display.
#include <QApplication>
#include <QCommandLineParser>

#include <iostream>
#include <optional>

#include "platform/Platform.h"
#include "imaging/ImageMagickLoader.h"
#include "ui/AppPaths.h"
#include "ui/MainWindow.h"

#ifndef BRISOLT_INSTALLED_DATA_DIR
#define BRISOLT_INSTALLED_DATA_DIR ""
#endif

namespace {

constexpr const char* kHelp =
    "Usage: brisolt [options]\n"
    "Converts MAME Game & Watch artwork and ROMs into game files for an LCD-game emulator,\n"
    "in a window with a live preview of the converted screen.\n"
    "\n"
    "Options:\n"
    "  -h, --help     Print this help and exit.\n"
    "  -v, --version  Print the version and exit.\n"
    "\n"
    "Qt's own options (such as -platform or -style) are passed on to the window.\n"
    "Game files go to ~/Brisolt/ unless the Output field names another folder; the\n"
    "settings are kept in $XDG_CONFIG_HOME/brisolt/brisolt.ini (~/.config/brisolt/).\n"
    "The same conversions on the command line: brisolt-cli --help.\n";

// The exit code when the arguments ask only for information, else nothing.
// Anything else on the command line is left to QApplication.
std::optional<int> AnswerInformationRequest(int Argc, char** Argv) {
  QStringList arguments;
  for (int i = 0; i < Argc; ++i) arguments << QString::fromLocal8Bit(Argv[i]);
  QCommandLineParser parser;
  const QCommandLineOption help({"h", "help"}, "Print this help and exit.");
  const QCommandLineOption version({"v", "version"}, "Print the version and exit.");
  parser.addOption(help);
  parser.addOption(version);
  parser.parse(arguments);  // unknown options are Qt's or QApplication's business
  if (parser.isSet(version)) {
    std::cout << "brisolt " << BRISOLT_VERSION << "\n";
    return 0;
  }
  if (parser.isSet(help)) {
    std::cout << kHelp;
    return 0;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (const std::optional<int> answered = AnswerInformationRequest(argc, argv)) return *answered;
  brisolt::TuneAllocatorForPictures();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Brisolt");
  int result = 0;
  {
    brisolt::TMainWindow window(
        brisolt::DefaultUiPaths(QCoreApplication::applicationFilePath().toStdString(), BRISOLT_INSTALLED_DATA_DIR));
    window.show();
    result = app.exec();
  }
  // The imaging library, started by the first preview or conversion, stops
  // once the window is gone.
  brisolt::UnloadImageMagick();
  return result;
}
