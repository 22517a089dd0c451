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

// The base folder of the image cache, with a trailing separator: Chosen when
// given, else $XDG_CACHE_HOME/brisolt/ (an absolute XDG_CACHE_HOME only), else
// $HOME/.cache/brisolt/, else a "brisolt-cache" folder in the temporary folder.
// Each game's pictures go to a folder named after its driver below it, never
// into the output folder whose files travel to the device.
std::string CacheBaseFolder(const std::string& Chosen);

// Creates a folder with all missing parents; a failure is ignored (it surfaces
// when a file is written there).
void ForceDirectoriesQuietly(const std::string& Folder);

}  // namespace brisolt
