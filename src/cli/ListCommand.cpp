// list: every game of the catalogue in catalogue order, with its driver name,
// display name, screen count and drawing mode.
#include <algorithm>
#include <iostream>

#include "cli/Commands.h"
#include "common/DisplayText.h"
#include "common/Error.h"

namespace brisolt::cli {

namespace {

// Width of a UTF-8 text in characters (code points).
size_t TextWidth(const std::string& Text) {
  // Counts bytes that are not UTF-8 continuation bytes (10xxxxxx), so "Café" is 5 bytes and 4
  // wide. Each code point counts as one column, whatever width the terminal gives it.
  return static_cast<size_t>(
      std::count_if(Text.begin(), Text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string Pad(const std::string& Text, size_t Width) {
  // Text as wide as Width or wider gets no padding and pushes its row's later columns to the
  // right; it is never cut.
  const size_t width = TextWidth(Text);
  return Text + std::string(width < Width ? Width - width : 0, ' ');
}

// Drawing modes 0 to 2 get a name after their number; any other value keeps its number, e.g. 7
// gives "7 unknown".
std::string DrawingModeName(int32_t ScreenType) {
  switch (ScreenType) {
    case 0:
      return "0 background";
    case 1:
      return "1 segment colours";
    case 2:
      return "2 background + segment colours";
    default:
      return std::to_string(ScreenType) + " unknown";
  }
}

}  // namespace

TCommand AddListCommand(CLI::App& App, const char* Argv0) {
  auto* cmd = App.add_subcommand("list", "List the games of the catalogue");
  auto locations = std::make_shared<TLocations>();
  AddLocationOptions(*cmd, *locations, TFolders::None);
  return [locations, Argv0]() {
    const std::string file = locations->CatalogueFile(Argv0);
    const TCatalogue catalogue = TCatalogue::ReadFile(file);
    const std::vector<TGameListEntry> games = catalogue.GameList();
    // An empty catalogue prints nothing, not even the header row, and still exits 0.
    if (games.empty()) return kExitOk;

    struct TRow {
      std::string Driver, Name, Screens, Mode;
    };
    // The header is the first row, so the column widths below also fit the headings.
    std::vector<TRow> rows{{"Driver", "Name", "Screens", "Mode"}};
    int failures = 0;
    for (const TGameListEntry& entry : games) {
      TMameGame game;
      try {
        catalogue.LoadGame(entry.DriverName, game);
      } catch (const Exception& e) {  // listed all the same, with why it cannot be converted
        // A game that fails to load still gets a row, with "?" for screens; the count only turns
        // the exit code to 1.
        ++failures;
        rows.push_back({EscapeControlCharacters(entry.DriverName), EscapeControlCharacters(entry.DisplayName), "?",
                        "ERROR => " + OneLine(e.what())});
        continue;
      }
      rows.push_back({EscapeControlCharacters(entry.DriverName), EscapeControlCharacters(entry.DisplayName),
                      std::to_string(game.ScreenCount), DrawingModeName(game.ScreenType)});
    }
    // Mode is the last column and is printed unpadded, so it needs no width.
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
    return failures == 0 ? kExitOk : kExitFailed;
  };
}

}  // namespace brisolt::cli
