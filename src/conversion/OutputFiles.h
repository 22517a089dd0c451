// Output and cache paths of a conversion, and writing output files so that an
// interruption never leaves a truncated file under the final name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace brisolt {

// Refuses a driver name that cannot safely name output files and the cache
// folder: empty, "." or "..", or containing a path separator, a drive colon or
// a control character.
void CheckDriverName(const std::string& DriverName);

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

// Writes Bytes to FileName through a temporary file in the same folder that is
// renamed into place. Raises Exception naming the file on failure; the
// temporary file is removed on every failing path.
void WriteFileAtomic(const std::string& FileName, const std::vector<uint8_t>& Bytes);

// Lets Write produce a file at a temporary path in FileName's folder (with
// FileName's extension), then renames it into place. The temporary file is
// removed when Write raises.
void ReplaceFileAtomic(const std::string& FileName, const std::function<void(const std::string&)>& Write);

// Deletes a file, or a symbolic link of that name as a link; a failure is ignored.
void DeleteFileQuietly(const std::string& FileName);

// Creates a folder with all missing parents; a failure is ignored (it surfaces
// when a file is written there).
void ForceDirectoriesQuietly(const std::string& Folder);

}  // namespace brisolt
