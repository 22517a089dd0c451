// The settings file: the folders, the selected game and the visible options of
// the main window, in the section "Settings" of an INI file.
//
// Keys, in the order they are written: "PathInput", "PathOutput", "Game", the
// settings key of every row of the option table (runs/OptionTable.h:
// "WithUnit", "NoBorders", "Stretch", "Despeckle", "RemapColors",
// "ColorsLayer1", "ColorsLayer2", "JpegQuality", "UseCache", "IgnoreCrc",
// "Jobs", "LogDebug"), "Catalogue" (the catalogue file chosen in the window;
// empty: the default one). Section and key names are matched without regard
// to case. Integers are decimal; a value that is not an integer, or lies
// outside its row's range, reads as its default. Switches are written as 1 or
// 0 (any other integer reads as 1), a list as its position, a number as
// itself. Keys and sections the system does not know are kept when writing.
//
// Written after those, and absent from files of older versions (every one
// then has its default): "MultiScreen" (the selected
// screen of a two-screen game, 0 or 1), and the window's place and size
// "WindowLeft", "WindowTop", "WindowWidth", "WindowHeight" (pixels; all four
// or none), and "RecentCatalogues" (the catalogue files opened last, newest
// first, separated by ';'; written only when there are any).
#pragma once

#include <string>
#include <vector>

#include "conversion/Options.h"

namespace brisolt {

struct TSettings {
  std::string PathInput;
  std::string PathOutput;
  std::string Game;        // driver name; empty: none
  TOptions Options;        // the option table's values; its folders are unused
  std::string Catalogue;   // catalogue file chosen in the window; empty: the program's default
  int MultiScreen = 0;     // 0 or 1
  bool HasWindow = false;  // the four window values below were stored
  int WindowLeft = 0, WindowTop = 0, WindowWidth = 0, WindowHeight = 0;
  std::vector<std::string> RecentCatalogues;  // newest first
};

// Reads the file; a missing file, section or key gives the value of Defaults.
TSettings ReadSettingsFile(const std::string& FileName, const TSettings& Defaults);

// Writes Settings into the file, keeping everything else it holds. The file is
// replaced as a whole only once the new content is written completely.
// Raises Exception when the file cannot be read back or written.
void WriteSettingsFile(const std::string& FileName, const TSettings& Settings);

}  // namespace brisolt
