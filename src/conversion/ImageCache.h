// The image cache: stage pictures of earlier builds, each stored under a key
// that digests everything that shaped it (the bytes of the files read for it,
// the catalogue values and options that act before its stage, the stage, the
// libraries and the cache's own format). A change in any of them is a miss,
// so a cached picture is never one that the same build would not compute.
//
// A cache file is the picture's stored form (CachePicture) followed by a
// trailer (a magic and a digest of those bytes): a damaged file is seen as
// such and counts as a miss. Reads and writes never fail a build; a write that fails is reported
// once per build as a warning (TCacheWriter).
//
// The cache keeps to a size bound by removing the least recently used
// pictures (a hit marks its file as used).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/CacheWriter.h"

namespace brisolt {

struct TMameRect;

// A digest of everything that shapes one cached picture, built field by field.
class TCacheKey {
 public:
  // Starts with the cache format's version, the libraries' versions and Stage.
  explicit TCacheKey(std::string_view Stage);

  TCacheKey& Add(std::string_view Text);                 // a field of any length
  TCacheKey& AddContent(const void* Data, size_t Size);  // a file's bytes (digested first)
  TCacheKey& Add(int64_t Value);
  TCacheKey& Add(const TMameRect& Rect);

  // 32 lower-case hex digits.
  std::string Hex() const;

 private:
  std::string FFields;
};

// Where the pictures of one build go: Stem is the cache folder plus the start
// of the file names; empty when the cache is off for the build. Writer
// stores the build's pictures.
class TCacheSlot {
 public:
  TCacheSlot() = default;
  TCacheSlot(std::string Stem, std::shared_ptr<TCacheWriter> Writer)
      : FStem(std::move(Stem)), FWriter(std::move(Writer)) {}

  bool On() const { return !FStem.empty() && FWriter; }
  // The file of the picture with Key: Stem + "." + key + ".pix".
  std::string FileFor(const TCacheKey& Key) const;
  // Stores the bytes that Encode gives under Key, at once (only when On).
  void Store(const TCacheKey& Key, const TCacheWriter::TEncode& Encode) const;

 private:
  std::string FStem;
  std::shared_ptr<TCacheWriter> FWriter;
};

// The picture bytes of a cache file (without its trailer); false when it is
// missing, unreadable or damaged. A hit marks the file as recently used.
bool ReadCacheFile(const std::string& FileName, std::vector<uint8_t>& Picture);

// Stores Picture with its trailer as FileName (atomically). Returns the reason
// of a failure, or empty on success.
std::string WriteCacheFile(const std::string& FileName, std::vector<uint8_t> Picture);

// True for the name (without folder) of a cached picture, also of the ".png"
// pictures that earlier builds stored (never read, but bounded and cleared).
bool IsCachePictureName(const std::string& Name);

// What the cache below Base holds.
struct TCacheUsage {
  uint64_t Bytes = 0;
  uint64_t Files = 0;
};
TCacheUsage MeasureImageCache(const std::string& Base);

// Removes the least recently used pictures below Base until they take at most
// Limit bytes. Other files are left alone; failures are ignored (another
// process may be trimming too).
void TrimImageCache(const std::string& Base, uint64_t Limit);

// Removes every cached picture below Base and the folders that become empty.
// Returns what was removed.
TCacheUsage ClearImageCache(const std::string& Base);

}  // namespace brisolt
