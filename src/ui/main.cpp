// brisolt: the window program. "--help" and "--version" are answered before
// any window exists, so they work without a display; so are unknown options
// and a missing display, each in one line.
#include <QApplication>
#include <QCommandLineParser>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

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
    "Qt's own options (such as -platform or -style) are passed on to the window; any\n"
    "other argument is an error (exit code 2). Without a display (DISPLAY or\n"
    "WAYLAND_DISPLAY) the window cannot open: exit code 1.\n"
    "Game files go to ~/Brisolt/ unless the Output field names another folder; the\n"
    "settings are kept in $XDG_CONFIG_HOME/brisolt/brisolt.ini (~/.config/brisolt/).\n"
    "The same conversions on the command line: brisolt-cli --help.\n";

// The options Qt itself takes (QGuiApplication and QApplication), with one
// or two dashes; those marked take the next argument as their value unless
// written as "-option=value".
struct TQtOption {
  const char* Name;
  bool TakesValue;
};
constexpr TQtOption kQtOptions[] = {
    {"platform", true},     {"platformpluginpath", true}, {"platformtheme", true}, {"plugin", true},
    {"qwindowgeometry", true}, {"qwindowicon", true},     {"qwindowtitle", true},  {"qmljsdebugger", true},
    {"session", true},      {"display", true},            {"geometry", true},      {"title", true},
    {"icon", true},         {"name", true},               {"style", true},         {"stylesheet", true},
    {"dialogs", true},      {"reverse", false},           {"widgetcount", false},  {"nograb", false},
    {"dograb", false},      {"sync", false},
};

// The first argument that is no option of the program and none of Qt's,
// else nothing.
std::optional<std::string> UnknownArgument(int Argc, char** Argv) {
  for (int i = 1; i < Argc; ++i) {
    std::string arg = Argv[i];
    if (arg.size() < 2 || arg[0] != '-') return arg;
    const std::string name = arg.substr(arg[1] == '-' ? 2 : 1, arg.find('=') - (arg[1] == '-' ? 2 : 1));
    if (name == "h" || name == "help" || name == "v" || name == "version") continue;
    const auto* qt = std::find_if(std::begin(kQtOptions), std::end(kQtOptions),
                                  [&](const TQtOption& o) { return name == o.Name; });
    if (qt == std::end(kQtOptions)) return arg.substr(0, arg.find('='));
    if (qt->TakesValue && arg.find('=') == std::string::npos) ++i;
  }
  return std::nullopt;
}

// Whether Qt can show a window: a display server named in the environment,
// a platform chosen by QT_QPA_PLATFORM or -platform.
bool DisplayAvailable(int Argc, char** Argv) {
  for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return true;
  }
  for (int i = 1; i < Argc; ++i) {
    const std::string arg = Argv[i];
    if (arg == "-platform" || arg == "--platform" || arg.rfind("-platform=", 0) == 0 ||
        arg.rfind("--platform=", 0) == 0)
      return true;
  }
  return false;
}

// The exit code when the arguments ask only for information, else nothing.
// Anything else on the command line is left to QApplication.
std::optional<int> AnswerInformationRequest(int Argc, char** Argv) {
  QStringList arguments;
  for (int i = 0; i < Argc; ++i) arguments << QString::fromLocal8Bit(Argv[i]);
  QCommandLineParser parser;
  // "-reverse" is Qt's option, not -r -e -v ... (which would ask for the version).
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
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
  if (const std::optional<std::string> unknown = UnknownArgument(argc, argv)) {
    std::cerr << "brisolt: unknown option " << *unknown << " (brisolt --help lists the options)\n";
    return 2;
  }
  if (!DisplayAvailable(argc, argv)) {
    std::cerr << "brisolt: no display to open the window on (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "brisolt-cli converts without one.\n";
    return 1;
  }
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
