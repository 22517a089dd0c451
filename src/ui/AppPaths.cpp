/*
 * Works out where the window program reads and writes its files. DefaultUiPaths derives every path
 * from the program's own folder. Whether that folder lies in a CMake build tree decides where the
 * settings file goes and which folders count as read-only. The catalogue's location offers a
 * second candidate input folder.
 */
#include "ui/AppPaths.h"

#include <cstdlib>
#include <filesystem>

#include "catalogue/Catalogue.h"
#include "runs/OutputFolder.h"
#include "platform/Platform.h"

namespace brisolt {

namespace fs = std::filesystem;

namespace {

// The data folder of the Debian package.
constexpr const char* kPackageDataFolder = "/usr/share/brisolt";

// Appends "/" only when it is missing, so "" becomes "/" and "a/" stays "a/".
std::string WithSlash(std::string Folder) {
  if (Folder.empty() || Folder.back() != '/') Folder += '/';
  return Folder;
}

bool IsFolder(const std::string& Path) {
  // The error_code overload treats a failed check as "not a folder" instead of throwing.
  std::error_code ec;
  return fs::is_directory(Path, ec);
}

}  // namespace

std::string UserConfigFolder() {
  const std::string base = UserBaseFolder(TUserFolder::Config);
  // An empty base folder falls back to "./.config", which is relative to the working folder.
  return WithSlash(base.empty() ? "./.config" : base) + "brisolt/";
}

bool IsBuildFolder(const std::string& Folder) {
  std::error_code ec;
  fs::path folder = fs::absolute(Folder, ec).lexically_normal();
  if (ec) return false;
  for (;;) {
    if (fs::is_regular_file(folder / "CMakeCache.txt", ec)) return true;
    // A root such as "/" has no relative part, so for "/a/b" the checks run on /a/b, /a and /
    // before giving up.
    if (!folder.has_relative_path()) return false;
    folder = folder.parent_path();
  }
}

TUiPaths DefaultUiPaths(const std::string& ProgramFile, const std::string& DataFolder) {
  const fs::path program(ProgramFile);
  TUiPaths paths;
  paths.ProgramFolder = WithSlash(program.parent_path().string());

  paths.CatalogueFile = FindCatalogue(CatalogueFolders(paths.ProgramFolder, DataFolder));

  if (IsBuildFolder(paths.ProgramFolder)) {
    paths.SettingsFile = fs::path(program).replace_extension(".ini").string();
  } else {
    paths.SettingsFile = UserConfigFolder() + "brisolt.ini";
  }

  const std::string programInput = paths.ProgramFolder + "input/";
  const std::string catalogueInput = WithSlash(fs::path(paths.CatalogueFile).parent_path().string()) + "input/";
  // The program's input folder wins unless it is missing and the catalogue's exists.
  if (IsFolder(programInput) || !IsFolder(catalogueInput)) {
    paths.DefaultInput = programInput;
  } else {
    paths.DefaultInput = catalogueInput;
  }

  paths.DefaultOutput = DefaultOutputFolder();

  if (!DataFolder.empty()) paths.ReadOnlyFolders.push_back(DataFolder);
  paths.ReadOnlyFolders.push_back(kPackageDataFolder);
  if (!IsBuildFolder(paths.ProgramFolder)) {
    paths.ReadOnlyFolders.push_back(paths.ProgramFolder);
    paths.ReadOnlyFolders.push_back((fs::path(paths.ProgramFolder) / ".." / "share" / "brisolt").lexically_normal());
  }
  return paths;
}

}  // namespace brisolt
