// Output and cache paths of a conversion: the names that may be used, and the
// folders. Files are written with WriteFileAtomic and ReplaceFilesTogether
// (common/AtomicFile.h).
#pragma once

#include <string>

#include "catalogue/DriverName.h"  // CheckDriverName

namespace brisolt {

// The cache-file name part of a segment title: every "." becomes "-"; path
// separators, colons and control characters become "_", so a title can never
// reach outside the cache folder.
std::string SegmentCacheName(const std::string& Title);

// Where the image cache lives: Chosen when given, else $XDG_CACHE_HOME/brisolt/
// (an absolute XDG_CACHE_HOME only), else $HOME/.cache/brisolt/, else a folder
// of the user's own in the temporary folder ("brisolt-cache-" + user id, mode
// 0700, checked before use, since others can write there). Folder has a
// trailing separator; it is empty when no safe place was found, and Problem
// says why. Each game's pictures go to a folder named after its driver below
// it, never into the output folder whose files travel to the device.
// Named is true for the default folders, whose name is Brisolt's.
struct TCacheFolder {
  std::string Folder;
  std::string Problem;
  bool Named = false;
};
TCacheFolder ResolveCacheFolder(const std::string& Chosen);

// True for the name of a file that a conversion puts in the output folder:
// a valid driver name followed by ".bin" or ".jpg".
bool IsGameOutputFileName(const std::string& Name);

// Creates a folder with all missing parents; a failure is ignored (it surfaces
// when a file is written there).
void ForceDirectoriesQuietly(const std::string& Folder);

}  // namespace brisolt
