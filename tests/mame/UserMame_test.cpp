// The user's MAME folders, found as MAME finds them, in a temporary home.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "mame/UserMame.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;

// A home folder with sets in the places Debian's MAME uses, and MAME's
// shared folders holding only its support folders.
class TMameHome {
 public:
  TMameHome() {
    for (const char* set : {"mame/roms/gnw_ball.zip", "mame/artwork/gnw_ball.zip", "other/roms/gnw_fire.zip",
                            "other/art/gnw_fire/default.lay", "shared/artwork/bgfx/chains/x.json",
                            "shared/artwork/chess/pieces.png", "shared/artwork/loose.png"}) {
      test::WriteFile(FDir.file(std::string("home/") + set), "x");
    }
    fs::create_directories(Home() + "/shared/roms");
  }
  std::string Home() const { return FDir.folder() + "home"; }
  std::string System() const { return FDir.folder() + "etc-mame"; }
  std::string In(const std::string& Path) const { return Home() + "/" + Path; }

 private:
  test::TempDir FDir;
};

TEST(UserMame, WithoutAMameIniTheDefaultFoldersOfTheHome) {
  TMameHome home;
  const TUserMameFolders found = FindUserMameFolders(home.Home(), {home.In(".mame"), home.System()});
  EXPECT_EQ(found.From, "the default folders");
  EXPECT_EQ(found.RomFolders, std::vector<std::string>{home.In("mame/roms")});
  EXPECT_EQ(found.ArtworkFolders, std::vector<std::string>{home.In("mame/artwork")});
  EXPECT_EQ(MameIniFolders("/home/u"), (std::vector<std::string>{"/home/u/.mame", "/etc/mame"}));
}

// The user's mame.ini wins over the system's; $HOME, ${HOME} and ~ are
// expanded; folders that are missing, empty or hold only MAME's support
// folders are left out.
TEST(UserMame, TheFirstMameIniOfTheIniPathNamesTheFolders) {
  TMameHome home;
  test::WriteFile(home.System() + "/mame.ini", "rompath   /nowhere\nartpath   /nowhere\n");
  const std::string paths[] = {
      "$HOME/mame/roms;${HOME}/other/roms;$HOME/missing;$HOME/shared/roms",
      "~/mame/artwork;  ~/other/art ;$HOME/shared/artwork;",
  };
  test::WriteFile(home.In(".mame/mame.ini"), "#\n# CORE SEARCH PATH OPTIONS\n#\nhomepath                  .\n"
                                             "rompath                   \"" + paths[0] + "\"\n"
                                             "artpath                   " + paths[1] + "\r\n"
                                             "artpath_extra             /nowhere\n");
  const TUserMameFolders found = FindUserMameFolders(home.Home(), {home.In(".mame"), home.System()});
  EXPECT_EQ(found.From, home.In(".mame/mame.ini"));
  EXPECT_EQ(found.RomFolders, (std::vector<std::string>{home.In("mame/roms"), home.In("other/roms")}));
  EXPECT_EQ(found.ArtworkFolders, (std::vector<std::string>{home.In("mame/artwork"), home.In("other/art")}));

  // Without the user's own, the system's (Debian's MAME names $HOME there too).
  fs::remove(home.In(".mame/mame.ini"));
  test::WriteFile(home.System() + "/mame.ini", "rompath $HOME/other/roms;/usr/share/nothing-here\n"
                                               "artpath $HOME/shared/artwork\n");
  const TUserMameFolders system = FindUserMameFolders(home.Home(), {home.In(".mame"), home.System()});
  EXPECT_EQ(system.From, home.System() + "/mame.ini");
  EXPECT_EQ(system.RomFolders, std::vector<std::string>{home.In("other/roms")});
  EXPECT_TRUE(system.ArtworkFolders.empty());
}

TEST(UserMame, SupportFoldersAreKnownByName) {
  for (const char* name : {"bgfx", "chess", "BGFX"}) EXPECT_TRUE(IsMameSupportFolder(name)) << name;
  for (const char* name : {"gnw_ball", "chessmst", "artwork"}) EXPECT_FALSE(IsMameSupportFolder(name)) << name;
}

}  // namespace
}  // namespace brisolt
