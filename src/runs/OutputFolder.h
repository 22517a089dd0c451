// The output folder of a run: where it is when none is named, and making sure
// it can take the game files before any game is converted, so a bad folder is
// reported once with the system's reason.
#pragma once

#include <string>

namespace brisolt {

// The output folder when none is named, the same for the window and the command
// line: "Brisolt/" in the user's home folder ($HOME), so the files land in one
// visible place whatever the current folder; "output/" in the current folder
// when HOME is unset or empty. Always ends with "/".
std::string DefaultOutputFolder();

// Creates Folder with all missing parents and proves that a file can be
// created in it (a probe file that is removed again). Raises Exception
// "Output folder cannot be created." or "Output folder cannot be written.",
// each + kMessageBreak + Folder + kMessageBreak + the system's reason.
void CheckOutputFolder(const std::string& Folder);

}  // namespace brisolt
