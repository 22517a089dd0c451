// Output and cache paths of a conversion: the names that may be used, and the
// folders. Files are written with WriteFileAtomic and ReplaceFilesTogether
// (common/AtomicFile.h).
#pragma once

#include <string>

namespace brisolt {

// Refuses a driver name that cannot safely name output files and the cache
// folder: empty, beginning with "." (which covers "." and ".."), or containing
// a path separator, a drive colon or a control character. Every name it
// accepts is used as plain characters.
void CheckDriverName(const std::string& DriverName);

// The cache-file name part of a segment title: every "." becomes "-"; path
// separators, colons and control characters become "_", so a title can never
// reach outside the cache folder.
std::string SegmentCacheName(const std::string& Title);

// Creates a folder with all missing parents; a failure is ignored (it surfaces
// when a file is written there).
void ForceDirectoriesQuietly(const std::string& Folder);

}  // namespace brisolt
