#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "ui/AppPaths.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

TEST(AppPaths, ProgramFolderHoldsCatalogueSettingsAndFolders) {
  TempDir program, data;
  WriteFile(program.file("games.ini"), "[gnw_a]\n");
  WriteFile(data.file("games.ini"), "[gnw_b]\n");
  fs::create_directory(program.path() / "input");

  const TUiPaths paths = DefaultUiPaths(program.file("brisolt"), data.path().string());
  EXPECT_EQ(paths.ProgramFolder, program.folder());
  EXPECT_EQ(paths.CatalogueFile, program.file("games.ini"));
  EXPECT_EQ(paths.SettingsFile, program.file("brisolt.ini"));
  EXPECT_EQ(paths.DefaultInput, program.folder() + "input/");
  EXPECT_EQ(paths.DefaultOutput, program.folder() + "output/");
}

TEST(AppPaths, InstalledCopyFindsCatalogueAndInputInDataFolder) {
  TempDir program, data;
  WriteFile(data.file("games.ini"), "[gnw_b]\n");
  fs::create_directory(data.path() / "input");

  const TUiPaths paths = DefaultUiPaths(program.file("brisolt"), data.path().string());
  EXPECT_EQ(paths.CatalogueFile, data.file("games.ini"));
  EXPECT_EQ(paths.DefaultInput, data.folder() + "input/");
}

TEST(AppPaths, NoInputFolderAnywhereFallsBackToProgramFolder) {
  TempDir program, data;
  const TUiPaths paths = DefaultUiPaths(program.file("brisolt"), data.path().string());
  EXPECT_EQ(paths.CatalogueFile, program.file("games.ini"));
  EXPECT_EQ(paths.DefaultInput, program.folder() + "input/");
}

TEST(AppPaths, SettingsGoToUserConfigFolderWhenProgramFolderIsNotWritable) {
  TempDir config;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);

  // A folder that does not exist cannot be written to.
  const TUiPaths paths = DefaultUiPaths(config.file("missing/bin/brisolt"), "");
  EXPECT_EQ(paths.SettingsFile, config.folder() + "brisolt/brisolt.ini");
  EXPECT_EQ(paths.DefaultOutput, config.folder() + "brisolt/output/");

  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace brisolt
