/*
 * Checks how DefaultUiPaths chooses the catalogue, settings, input and output locations from the
 * program's path, a data folder, and the HOME and XDG_CONFIG_HOME variables, and how IsBuildFolder
 * recognises a build folder. Each test builds the folders it needs under temporary directories. A
 * CMakeCache.txt file in the program folder or above it marks a build folder, which keeps settings
 * beside the program. Otherwise, settings go under the configuration folder, and catalogue and
 * input come from the data folder when present there.
 */
#include <filesystem>

#include "TestSupport.h"
#include "ui/AppPaths.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TScopedEnv;
using test::WriteFile;

// The program folder is a build folder, and both folders hold a catalogue; the program folder's
// catalogue and input folder win.
TEST(AppPaths, ProgramFolderHoldsCatalogueAndFolders) {
  TempDir program, data;
  WriteFile(program.file("CMakeCache.txt"), "");
  WriteFile(program.file("games.ini"), "[gnw_a]\n");
  WriteFile(data.file("games.ini"), "[gnw_b]\n");
  fs::create_directory(program.path() / "input");

  // The first argument is the program's own path, so its folder is the program folder. folder()
  // ends in '/', which is why "input/" is appended directly.
  const TUiPaths paths = DefaultUiPaths(program.file("brisolt"), data.path().string());
  EXPECT_EQ(paths.ProgramFolder, program.folder());
  EXPECT_EQ(paths.CatalogueFile, program.file("games.ini"));
  EXPECT_EQ(paths.SettingsFile, program.file("brisolt.ini"));
  EXPECT_EQ(paths.DefaultInput, program.folder() + "input/");
}

// With nothing in the program folder, both the catalogue and the input folder come from the data
// folder.
TEST(AppPaths, InstalledCopyFindsCatalogueAndInputInDataFolder) {
  TempDir program, data;
  WriteFile(data.file("games.ini"), "[gnw_b]\n");
  fs::create_directory(data.path() / "input");

  const TUiPaths paths = DefaultUiPaths(program.file("brisolt"), data.path().string());
  EXPECT_EQ(paths.CatalogueFile, data.file("games.ini"));
  EXPECT_EQ(paths.DefaultInput, data.folder() + "input/");
}

// When neither folder holds anything, the paths still point into the program folder even though
// none of them exist.
TEST(AppPaths, NoInputFolderAnywhereFallsBackToProgramFolder) {
  TempDir program, data;
  const TUiPaths paths = DefaultUiPaths(program.file("brisolt"), data.path().string());
  EXPECT_EQ(paths.CatalogueFile, program.file("games.ini"));
  EXPECT_EQ(paths.DefaultInput, program.folder() + "input/");
}

// Settings stay beside the program only in a build folder; everywhere else
// (an installed copy, even one whose folder is writable as for root) they go
// to the user's configuration folder. The output folder is the same for the
// window and the command line: Brisolt/ in the home folder.
TEST(AppPaths, SettingsAndOutputPlaces) {
  enum class TProgram { InBuildFolder, InBuildSubfolder, Installed, InstalledMissing };
  struct TCase {
    const char* Name;
    TProgram Program;
    bool HomeSet;
    const char* XdgConfig;  // "@" a folder of the test, nullptr unset, else as given
    std::string Settings;   // "@P/" the program's folder, "@H/" home, "@X/" XDG_CONFIG_HOME
    std::string Output;
  };
  const TCase cases[] = {
      {"build folder", TProgram::InBuildFolder, true, nullptr, "@P/brisolt.ini", "@H/Brisolt/"},
      {"below a build folder", TProgram::InBuildSubfolder, true, "@", "@P/brisolt.ini", "@H/Brisolt/"},
      {"build folder without home", TProgram::InBuildSubfolder, false, nullptr, "@P/brisolt.ini", "output/"},
      {"installed", TProgram::Installed, true, nullptr, "@H/.config/brisolt/brisolt.ini", "@H/Brisolt/"},
      {"installed with XDG", TProgram::Installed, true, "@", "@X/brisolt/brisolt.ini", "@H/Brisolt/"},
      {"installed, relative XDG", TProgram::Installed, true, "relative", "@H/.config/brisolt/brisolt.ini",
       "@H/Brisolt/"},
      {"installed without home", TProgram::Installed, false, "@", "@X/brisolt/brisolt.ini", "output/"},
      {"program folder missing", TProgram::InstalledMissing, true, nullptr, "@H/.config/brisolt/brisolt.ini",
       "@H/Brisolt/"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir root;
    const std::string home = root.file("home"), xdg = root.file("config");
    std::string programFolder;
    switch (c.Program) {
      case TProgram::InBuildFolder:
        programFolder = root.file("build");
        WriteFile(programFolder + "/CMakeCache.txt", "");
        break;
      case TProgram::InBuildSubfolder:
        programFolder = root.file("build/src/ui");
        WriteFile(root.file("build/CMakeCache.txt"), "");
        break;
      case TProgram::Installed:
        programFolder = root.file("usr/bin");  // writable, as for root
        break;
      case TProgram::InstalledMissing:
        programFolder = root.file("opt/bin");
        break;
    }
    // The missing program folder is never created; the expectations treat it like an installed
    // copy.
    if (c.Program != TProgram::InstalledMissing) fs::create_directories(programFolder);
    TScopedEnv homeEnv("HOME", c.HomeSet ? home.c_str() : nullptr);
    // "@" stands for the test's config folder, and any other value is passed as given. A relative
    // value is ignored, so settings fall back to HOME/.config.
    const std::string xdgValue = !c.XdgConfig ? "" : std::string(c.XdgConfig) == "@" ? xdg : c.XdgConfig;
    TScopedEnv xdgEnv("XDG_CONFIG_HOME", c.XdgConfig ? xdgValue.c_str() : nullptr);

    // Replaces a leading two-character mark with its folder. For example, "@H/Brisolt/" becomes
    // home + "/Brisolt/". Only a mark at the very start is replaced.
    const auto expand = [&](std::string Text) {
      for (const auto& [mark, folder] : {std::pair{"@P", programFolder}, {"@H", home}, {"@X", xdg}})
        if (Text.rfind(mark, 0) == 0) Text = folder + Text.substr(2);
      return Text;
    };
    // The data folder is empty here, so only the program folder and the environment decide the
    // paths.
    const TUiPaths paths = DefaultUiPaths(programFolder + "/brisolt", "");
    EXPECT_EQ(paths.SettingsFile, expand(c.Settings));
    // Without HOME, the output folder is the relative "output/".
    EXPECT_EQ(paths.DefaultOutput, expand(c.Output));
  }
}

TEST(AppPaths, BuildFolderIsRecognisedByTheCMakeCacheAboveIt) {
  TempDir root;
  WriteFile(root.file("build/CMakeCache.txt"), "");
  fs::create_directories(root.file("build/src/ui"));
  fs::create_directories(root.file("usr/bin"));
  EXPECT_TRUE(IsBuildFolder(root.file("build")));
  // A trailing slash on the folder makes no difference, and the cache two levels up still counts.
  EXPECT_TRUE(IsBuildFolder(root.file("build/src/ui/")));
  EXPECT_FALSE(IsBuildFolder(root.file("usr/bin")));
  // This makes a folder with the cache file's name above usr/bin.
  fs::create_directories(root.file("usr/CMakeCache.txt"));
  EXPECT_FALSE(IsBuildFolder(root.file("usr/bin"))) << "a folder named CMakeCache.txt does not count";
}

}  // namespace
}  // namespace brisolt
