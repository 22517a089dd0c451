// brisolt-cli: converts MAME Game & Watch artwork into game files from the command line.
//
// One function per subcommand: each adds its options to the parser and
// returns the action that runs it.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "catalogue/Catalogue.h"
#include "common/Error.h"

namespace brisolt {
namespace {

using TCommand = std::function<int()>;

// The folder of the running executable, or empty when it cannot be told.
std::string ExecutableFolder(const char* Argv0) {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(Argv0, ec);
  return ec ? std::string() : exe.parent_path().string();
}

// The catalogue given with --catalogue, else "games.ini" beside the
// executable, else the one of the installed data folder.
std::string DefaultCatalogue(const char* Argv0) {
  std::vector<std::string> folders;
  const std::string exeFolder = ExecutableFolder(Argv0);
  if (!exeFolder.empty()) folders.push_back(exeFolder);
  folders.push_back(BRISOLT_DATA_DIR);
  return FindCatalogue(folders);
}

// Width of a UTF-8 text in characters (code points).
size_t TextWidth(const std::string& Text) {
  return static_cast<size_t>(std::count_if(Text.begin(), Text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

std::string Pad(const std::string& Text, size_t Width) {
  const size_t width = TextWidth(Text);
  return Text + std::string(width < Width ? Width - width : 0, ' ');
}

std::string DrawingModeName(int32_t ScreenType) {
  switch (ScreenType) {
    case 0: return "0 background";
    case 1: return "1 segment colours";
    case 2: return "2 background + segment colours";
    default: return std::to_string(ScreenType) + " unknown";
  }
}

// list: every game of the catalogue in catalogue order, with its driver
// name, display name, screen count and drawing mode.
TCommand AddListCommand(CLI::App& App, const char* Argv0) {
  auto* cmd = App.add_subcommand("list", "List the games of the catalogue");
  auto catalogue = std::make_shared<std::string>();
  cmd->add_option("--catalogue", *catalogue, "Catalogue file (default: games.ini beside the program)");
  return [catalogue, Argv0]() {
    const std::string file = catalogue->empty() ? DefaultCatalogue(Argv0) : *catalogue;
    const std::vector<TGameListEntry> games = LoadGameList(file);
    if (games.empty()) return 0;

    struct TRow {
      std::string Driver, Name, Screens, Mode;
    };
    std::vector<TRow> rows{{"Driver", "Name", "Screens", "Mode"}};
    for (const TGameListEntry& entry : games) {
      TMameGame game;
      LoadGame(file, entry.DriverName, game);
      rows.push_back({entry.DriverName, entry.DisplayName, std::to_string(game.ScreenCount),
                      DrawingModeName(game.ScreenType)});
    }
    size_t driverWidth = 0, nameWidth = 0, screensWidth = 0;
    for (const TRow& row : rows) {
      driverWidth = std::max(driverWidth, TextWidth(row.Driver));
      nameWidth = std::max(nameWidth, TextWidth(row.Name));
      screensWidth = std::max(screensWidth, TextWidth(row.Screens));
    }
    for (const TRow& row : rows) {
      std::cout << Pad(row.Driver, driverWidth) << "  " << Pad(row.Name, nameWidth) << "  "
                << Pad(row.Screens, screensWidth) << "  " << row.Mode << '\n';
    }
    return 0;
  };
}

int Run(int argc, char** argv) {
  CLI::App app{"Brisolt: converts MAME Game & Watch artwork and ROMs into game files"};
  app.require_subcommand(1);
  const std::vector<std::pair<std::string, TCommand>> commands = {
      {"list", AddListCommand(app, argv[0])},
  };
  CLI11_PARSE(app, argc, argv);
  for (const auto& [name, command] : commands) {
    if (app.got_subcommand(name)) return command();
  }
  return 0;
}

}  // namespace
}  // namespace brisolt

int main(int argc, char** argv) {
  try {
    return brisolt::Run(argc, argv);
  } catch (const std::exception& e) {
    // One line per error, as the log shows it.
    std::string message = e.what();
    for (size_t at; (at = message.find("\r\n")) != std::string::npos;) message.replace(at, 2, " ");
    std::cerr << "ERROR => " << message << '\n';
    return 1;
  }
}
