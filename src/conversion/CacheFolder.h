// The image cache's folder: the tag that marks it as Brisolt's, and the only
// removals the cache makes (its size bound and clearing).
//
// A cache folder is marked by "CACHEDIR.TAG", the cache directory tag that
// backup tools know (it begins with their signature line), written when
// Brisolt makes the folder; it is Brisolt's when it also holds Brisolt's own
// line. Outside a marked folder the cache removes nothing. Inside one it
// removes only what it writes, each where it writes it: in a game's folder
// (named after its driver, directly in the cache folder) the files whose
// names are the cache's and whose content carries the cache's mark, the
// repaired pictures of the games that have artwork repairs, and the
// temporary files of those that killed writers left; and a game's folder
// only when it held such files and nothing else.
#pragma once

#include <cstdint>
#include <string>

namespace brisolt {

inline constexpr const char* kCacheTagName = "CACHEDIR.TAG";

// Whether Folder holds the tag that Brisolt writes.
bool IsMarkedCacheFolder(const std::string& Folder);

// Makes Folder the image cache's before a build uses it: a missing folder is
// created (with its parents) and tagged; an existing one without the tag is
// tagged when it is empty (but for a tag being written, or left half-written
// by a killed writer, which goes), or when Named (the default cache folder,
// whose name is Brisolt's: earlier versions made it without a tag). Returns
// empty when Folder is marked, else why not and what to do.
std::string PrepareCacheFolder(const std::string& Folder, bool Named);

// True for a name that the cache gives a file in the folder of the game
// Driver: a cached picture or block, or a repaired picture of a game with
// artwork repairs.
bool IsCacheFileName(const std::string& Driver, const std::string& Name);

// What the cache in Base holds.
struct TCacheUsage {
  uint64_t Bytes = 0;
  uint64_t Files = 0;
};
// Nothing for a folder that is not marked.
TCacheUsage MeasureImageCache(const std::string& Base);

// Removes the least recently used pictures in Base until they take at most
// Limit bytes; nothing when Base is not marked. Failures are ignored
// (another process may be trimming too).
void TrimImageCache(const std::string& Base, uint64_t Limit);

// Removes everything the cache wrote in Base (see above) and the game folders
// that this left empty; returns what was removed. A missing Base holds
// nothing; an existing one that is not marked raises Exception naming it.
TCacheUsage ClearImageCache(const std::string& Base);

}  // namespace brisolt
