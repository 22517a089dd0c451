// Making sure the output folder of a run can take the game files before any
// game is converted, so a bad folder is reported once with the system's reason.
#pragma once

#include <string>

namespace brisolt {

// Creates Folder with all missing parents and proves that a file can be
// created in it (a probe file that is removed again). Raises Exception
// "Output folder cannot be created." or "Output folder cannot be written.",
// each + kMessageBreak + Folder + kMessageBreak + the system's reason.
void CheckOutputFolder(const std::string& Folder);

}  // namespace brisolt
