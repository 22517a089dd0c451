// Where the window program finds its catalogue, keeps its settings file and
// looks for its default input and output folders.
#pragma once

#include <string>
#include <vector>

namespace brisolt {

struct TUiPaths {
  std::string ProgramFolder;  // the executable's folder, with a trailing "/"
  std::string CatalogueFile;  // "games.ini" to read; may not exist
  std::string SettingsFile;   // the settings file to read and write
  std::string DefaultInput;   // "PathInput" when the settings file has none
  std::string DefaultOutput;  // "PathOutput" when the settings file has none
  std::string CacheFolder;    // base folder of the image cache; empty: the user's cache folder
  // Folders whose catalogues the window never writes: what the program was
  // installed with.
  std::vector<std::string> ReadOnlyFolders;
};

// The paths for the program at ProgramFile with its installed data folder
// DataFolder (may be empty):
// - the catalogue: "games.ini" beside the program, else in DataFolder;
// - the settings file: "brisolt.ini" in $XDG_CONFIG_HOME/brisolt/ (~/.config/brisolt/
//   when XDG_CONFIG_HOME is unset or relative), so nothing is written beside an
//   installed program; in a build folder (see IsBuildFolder) the program's path
//   with the extension ".ini", beside it as ever;
// - the default input folder: the program's folder + "input/" when it exists,
//   else the catalogue's folder + "input/" when that exists, else the program's;
// - the default output folder: DefaultOutputFolder(), the command line's too;
// - the read-only folders: DataFolder, the package's /usr/share/brisolt and,
//   for a program outside a build folder, its own folder and its data folder
//   "../share/brisolt".
TUiPaths DefaultUiPaths(const std::string& ProgramFile, const std::string& DataFolder);

// The user's configuration folder for the program, with a trailing "/".
std::string UserConfigFolder();

// Whether Folder belongs to a CMake build tree: it or one of its ancestors
// holds "CMakeCache.txt".
bool IsBuildFolder(const std::string& Folder);

}  // namespace brisolt
