// The settings file: the folders, the selected game and the visible options of
// the main window, in the section "Settings" of an INI file.
//
// Keys, in the order they are written: "PathInput", "PathOutput", "Game",
// "ColorsLayer1", "ColorsLayer2", "JpegQuality", "Stretch", "NoBorders",
// "UseCache", "Despeckle", "LogDebug", "RemapColors", "WithUnit", "Catalogue"
// (the catalogue file chosen in the window; empty: the default one), "Jobs"
// (threads of a conversion, 0 for one per core). Section and
// key names are matched without regard to case. Integers are decimal; a value
// that is not an integer, or lies outside its list's range, reads as its
// default. Check boxes are written as 1 or 0, the JPEG quality as the number
// shown. Keys and sections the system does not know are kept when writing.
//
// Written after those, and absent from files of older versions (every one
// then has its default): "IgnoreCrc" (0 or 1), "MultiScreen" (the selected
// screen of a two-screen game, 0 or 1), and the window's place and size
// "WindowLeft", "WindowTop", "WindowWidth", "WindowHeight" (pixels; all four
// or none), and "RecentCatalogues" (the catalogue files opened last, newest
// first, separated by ';'; written only when there are any).
#pragma once

#include <string>
#include <vector>

namespace brisolt {

struct TSettings {
  std::string PathInput;
  std::string PathOutput;
  std::string Game;       // driver name; empty: none
  int ColorsLayer1 = 0;   // 0 "32K", 1 "256"
  int ColorsLayer2 = 0;   // 0 "4-bit" … 3 "1-bit"
  int JpegQuality = 90;   // 1 … 100, the number shown
  bool Stretch = false;
  bool NoBorders = false;
  bool UseCache = true;
  bool Despeckle = false;
  bool LogDebug = false;
  bool RemapColors = false;
  bool WithUnit = false;
  std::string Catalogue;  // catalogue file chosen in the window; empty: the program's default
  bool IgnoreCrc = false;
  int MultiScreen = 0;    // 0 or 1
  bool HasWindow = false; // the four window values below were stored
  int WindowLeft = 0, WindowTop = 0, WindowWidth = 0, WindowHeight = 0;
  int Jobs = 0;           // 0 … 256; 0: one per core
  std::vector<std::string> RecentCatalogues;  // newest first
};

// Reads the file; a missing file, section or key gives the value of Defaults.
TSettings ReadSettingsFile(const std::string& FileName, const TSettings& Defaults);

// Writes Settings into the file, keeping everything else it holds. The file is
// replaced as a whole only once the new content is written completely.
// Raises Exception when the file cannot be read back or written.
void WriteSettingsFile(const std::string& FileName, const TSettings& Settings);

}  // namespace brisolt
