// The image cache: stage pictures of earlier builds, each stored under a key
// that digests everything that shaped it (the bytes of the files read for it,
// the catalogue values and options that act before its stage, the stage, the
// libraries and the cache's own format). A change in any of them is a miss,
// so a cached picture is never one that the same build would not compute.
//
// A cache file is the picture's stored form (CachePicture, SegmentCuts, an
// LZ4 block) followed by a trailer: a magic, the key it was stored under and
// a digest of all that. A damaged file, or one copied or linked under another
// key's name, counts as a miss. Only a regular file within kMaxCacheFileSize
// is read, without following a link or waiting at the open; anything else at
// a cache file's name (a folder, FIFO, device, an oversized file) is a miss
// that the build reports once. Reads and writes never fail a build; a write
// that fails is reported once per build as a warning (TCacheWriter).
//
// Which files and folders the cache may remove, and the tag that marks a
// cache folder, are CacheFolder's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "imagecache/CacheWriter.h"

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

  // The 16 bytes of the digest, as a cache file stores it.
  std::string Digest() const;
  // The digest as 32 lower-case hex digits, as a cache file's name holds it.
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
  // Gives the bytes of a cache file; may raise Exception.
  using TEncode = std::function<std::vector<uint8_t>()>;
  // Stores the bytes that Encode gives under Key, at once (only when On); a
  // failure is noted for the build's warning, never raised. Any thread may
  // call it.
  void Store(const TCacheKey& Key, const TEncode& Encode) const;
  // The stored bytes of Key (ReadCacheFile); false on a miss or when off.
  // Something unusable at the file's name is noted for the build's warning.
  bool Read(const TCacheKey& Key, std::vector<uint8_t>& Stored) const;

 private:
  std::string FStem;
  std::shared_ptr<TCacheWriter> FWriter;
};

// The largest cache file read or written: a picture at TPngImage's bounds
// (256 MiB of pixels), LZ4-compressed, with room to spare.
inline constexpr uint64_t kMaxCacheFileSize = uint64_t{260} * 1024 * 1024;

// The bytes stored in FileName under the key whose digest (TCacheKey::Digest)
// is KeyDigest, without the trailer; false when the
// file is missing, damaged, stored under another key, or not a regular file
// within kMaxCacheFileSize. For the last, Unusable says what lies there and
// what to do (it stays empty for the other misses). A hit marks the file as
// recently used.
bool ReadCacheFile(const std::string& FileName, std::string_view KeyDigest, std::vector<uint8_t>& Stored,
                   std::string* Unusable = nullptr);

// Stores Stored with its trailer for the key of KeyDigest as FileName
// (atomically). Returns the reason of a failure, or empty on success.
std::string WriteCacheFile(const std::string& FileName, std::string_view KeyDigest, std::vector<uint8_t> Stored);

// True for the name (without folder) of a cached picture, also of the ".png"
// pictures that earlier builds stored (never read, but bounded and cleared).
bool IsCachePictureName(const std::string& Name);

class TFileHandle;
// True when the open file File carries the mark of a cache file: the trailer
// of this layout or of an earlier one, and for a ".png" picture of earlier
// builds also the PNG signature (PngForm).
bool CarriesCacheFileMark(const TFileHandle& File, bool PngForm);

}  // namespace brisolt
