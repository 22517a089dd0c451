// Where the user's MAME keeps its sets, as MAME itself finds them: the
// "rompath" and "artpath" of its mame.ini, read from MAME's inipath
// (~/.mame, then /etc/mame, where Debian's MAME looks), else the folders
// Debian's MAME uses by default (~/mame/roms and ~/mame/artwork).
//
// A path is a ";"-separated list; "$HOME", "${HOME}" (and other environment
// variables) and a leading "~" are expanded, relative folders are taken from
// the current folder. Folders that do not exist are left out, and so are
// folders holding no set: MAME's own support folders (MameSupportFolder) do
// not count as sets, so MAME's shared artwork folder, holding only those, is
// left out too.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisolt {

struct TUserMameFolders {
  std::vector<std::string> RomFolders;      // in MAME's order
  std::vector<std::string> ArtworkFolders;  // in MAME's order
  std::string From;  // the mame.ini read, or "the default folders" when none was found
};

// MAME's inipath for the user with home folder Home: Home/.mame, /etc/mame.
std::vector<std::string> MameIniFolders(const std::string& Home);

// The user's MAME folders: the first "mame.ini" of IniFolders, else
// Home/mame/roms and Home/mame/artwork. Either list may come out empty.
TUserMameFolders FindUserMameFolders(const std::string& Home, const std::vector<std::string>& IniFolders);

// Whether an artwork set named Name is one of MAME's own support folders
// ("bgfx" shaders, "chess" pieces) rather than a driver's artwork.
bool IsMameSupportFolder(std::string_view Name);

}  // namespace brisolt
