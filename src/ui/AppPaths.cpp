#include "ui/AppPaths.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "catalogue/Catalogue.h"

namespace brisolt {

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string Folder) {
  if (Folder.empty() || Folder.back() != '/') Folder += '/';
  return Folder;
}

bool IsFolder(const std::string& Path) {
  std::error_code ec;
  return fs::is_directory(Path, ec);
}

bool IsWritableFolder(const std::string& Path) {
  return IsFolder(Path) && access(Path.c_str(), W_OK) == 0;
}

}  // namespace

std::string UserConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : ".") + "/.config";
  }
  return WithSlash(base) + "brisolt/";
}

TUiPaths DefaultUiPaths(const std::string& ProgramFile, const std::string& DataFolder) {
  const fs::path program(ProgramFile);
  TUiPaths paths;
  paths.ProgramFolder = WithSlash(program.parent_path().string());

  paths.CatalogueFile = FindCatalogue(CatalogueFolders(paths.ProgramFolder, DataFolder));

  const bool besideProgram = IsWritableFolder(paths.ProgramFolder);
  if (besideProgram) {
    paths.SettingsFile = fs::path(program).replace_extension(".ini").string();
  } else {
    paths.SettingsFile = UserConfigFolder() + "brisolt.ini";
  }

  const std::string programInput = paths.ProgramFolder + "input/";
  const std::string catalogueInput =
      WithSlash(fs::path(paths.CatalogueFile).parent_path().string()) + "input/";
  if (IsFolder(programInput) || !IsFolder(catalogueInput)) {
    paths.DefaultInput = programInput;
  } else {
    paths.DefaultInput = catalogueInput;
  }

  paths.DefaultOutput =
      besideProgram ? paths.ProgramFolder + "output/"
                    : WithSlash(fs::path(paths.SettingsFile).parent_path().string()) + "output/";
  return paths;
}

}  // namespace brisolt
