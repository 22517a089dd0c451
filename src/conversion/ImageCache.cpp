/*
 * Keeps rendered pictures in a disk cache, keyed by a 128-bit XXH3 digest of length-prefixed
 * fields that start with the cache format, render revision, library versions and stage. A
 * TCacheSlot turns a key into a file name under its stem and passes the write to its writer. Each
 * file holds the picture followed by a magic trailer and the picture's digest, which ReadCacheFile
 * checks before returning the bytes and refreshing the file's time. Measure, trim and clear walk a
 * base folder for the names the cache recognises, and trimming drops the least recently used files
 * first.
 */
#include "conversion/ImageCache.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "catalogue/GameRecords.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "conversion/ArtworkRepair.h"
#include "conversion/RenderRevision.h"
#include "imaging/MagickBinding.h"
#include "imaging/SvgRender.h"

namespace fs = std::filesystem;

namespace brisolt {

namespace {

// Raised whenever what a key covers, or how a cache file is laid out, changes.
constexpr std::string_view kCacheFormat = "brisolt image cache 4";
constexpr char kTrailerMagic[8] = {'B', 'R', 'S', 'L', 'T', 'C', 'H', '3'};
// A cache picture's file name ends in its key and kPictureTail; files of
// earlier builds end in kEarlierPictureTail. Both count for the size bound
// and are cleared, but only kPictureTail is ever read.
constexpr std::string_view kPictureTail = ".pix";
constexpr std::string_view kEarlierPictureTail = ".png";
// The trailer is 8 magic bytes plus the 16-byte XXH128 digest, 24 bytes in all.
constexpr size_t kTrailerSize = sizeof kTrailerMagic + sizeof(XXH128_hash_t);

// The libraries that render and scale the pictures; fixed for the process.
const std::string& LibraryVersions() {
  // The static local is built once, on first use.
  static const std::string versions = binding::LibraryVersion() + "\n" + SvgRendererVersion();
  return versions;
}

void AppendDigest(std::string& Out, const void* Data, size_t Size) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits(Data, Size));
  // The canonical form is big-endian, so the digest bytes, and with them key names, match on every
  // host.
  Out.append(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest);
}

// Only lower-case digits count, matching Hex's %02x, so a name with upper-case hex is not a cache
// picture.
bool IsHex(char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'); }

}  // namespace

// Every key begins with these four fields, so a change of format, revision, library or stage gives
// a different key.
TCacheKey::TCacheKey(std::string_view Stage) {
  Add(kCacheFormat);
  Add(int64_t{kRenderRevision});
  Add(LibraryVersions());
  Add(Stage);
}

TCacheKey& TCacheKey::Add(std::string_view Text) {
  // The length prefix keeps fields apart, so "ab"+"c" and "a"+"bc" give different bytes.
  Add(static_cast<int64_t>(Text.size()));
  FFields.append(Text);
  return *this;
}

TCacheKey& TCacheKey::AddContent(const void* Data, size_t Size) {
  // Content enters as its size and digest, so any input adds just 24 bytes to the key.
  Add(static_cast<int64_t>(Size));
  AppendDigest(FFields, Data, Size);
  return *this;
}

TCacheKey& TCacheKey::Add(int64_t Value) {
  char bytes[8];
  // The value is written little-endian on every host: 1 becomes 01 00 00 00 00 00 00 00.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(static_cast<uint64_t>(Value) >> (8 * i));
  FFields.append(bytes, sizeof bytes);
  return *this;
}

TCacheKey& TCacheKey::Add(const TMameRect& Rect) { return Add(Rect.X).Add(Rect.Y).Add(Rect.W).Add(Rect.H); }

std::string TCacheKey::Hex() const {
  std::string digest;
  AppendDigest(digest, FFields.data(), FFields.size());
  std::string hex;
  for (unsigned char c : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

std::string TCacheSlot::FileFor(const TCacheKey& Key) const {
  // The name is FStem, a dot, the 32-digit key and ".pix", which is the shape IsCachePictureName
  // accepts.
  return FStem + "." + Key.Hex() + std::string(kPictureTail);
}

void TCacheSlot::Store(const TCacheKey& Key, const TCacheWriter::TEncode& Encode) const {
  if (On()) FWriter->Write(FileFor(Key), Encode);
}

bool ReadCacheFile(const std::string& FileName, std::vector<uint8_t>& Picture) {
  std::ifstream in(FileName, std::ios::binary | std::ios::ate);
  if (!in) return false;
  const std::streamoff length = in.tellg();
  // A file no longer than the trailer is a miss, so a stored empty picture never reads back as a
  // hit.
  if (length <= static_cast<std::streamoff>(kTrailerSize)) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), length)) return false;
  const size_t size = bytes.size() - kTrailerSize;
  if (std::memcmp(bytes.data() + size, kTrailerMagic, sizeof kTrailerMagic) != 0) return false;
  std::string digest;
  AppendDigest(digest, bytes.data(), size);
  // A wrong magic or digest, as after a cut-short write, is a miss, not an error.
  if (std::memcmp(bytes.data() + size + sizeof kTrailerMagic, digest.data(), digest.size()) != 0) return false;
  bytes.resize(size);
  // Picture is changed only on a hit.
  Picture = std::move(bytes);
  std::error_code ec;  // marks the picture as recently used; a failure only ages it
  // The write time stands for the last use, and TrimImageCache sorts on it.
  fs::last_write_time(FileName, fs::file_time_type::clock::now(), ec);
  return true;
}

std::string WriteCacheFile(const std::string& FileName, std::vector<uint8_t> Picture) {
  std::string digest;
  AppendDigest(digest, Picture.data(), Picture.size());
  std::vector<uint8_t> bytes = std::move(Picture);
  bytes.insert(bytes.end(), kTrailerMagic, kTrailerMagic + sizeof kTrailerMagic);
  bytes.insert(bytes.end(), digest.begin(), digest.end());
  try {
    WriteFileAtomic(FileName, bytes, TSync::None);  // the cache only saves time
    return "";
  } catch (const Exception& e) {
    // The error text is returned instead of raised, and is empty on success, so a failed store
    // does not stop the work.
    return e.what();
  }
}

bool IsCachePictureName(const std::string& Name) {
  constexpr size_t kHex = 32;
  const std::string_view name = Name;
  for (const std::string_view tail : {kPictureTail, kEarlierPictureTail}) {
    // A name needs at least one stem character, a dot, 32 hex digits and the tail, and hidden
    // names are refused; "x.<32 hex>.pix" passes, while "x<32 hex>.pix" fails the dot test.
    if (name.size() < 1 + kHex + tail.size() + 1 || name[0] == '.' || !name.ends_with(tail)) continue;
    const size_t start = name.size() - tail.size() - kHex;
    // The length check guarantees start ≥ 2, so start - 1 is inside the name.
    if (name[start - 1] == '.' && std::all_of(name.begin() + start, name.begin() + start + kHex, IsHex)) return true;
  }
  return false;
}

namespace {

struct TCachedPicture {
  fs::path Path;
  uint64_t Size = 0;
  fs::file_time_type Used;
};

std::vector<TCachedPicture> ListCachePictures(const std::string& Base) {
  std::vector<TCachedPicture> pictures;
  std::error_code ec;
  // An error of the walk ends it quietly, and the pictures listed so far are returned.
  for (fs::recursive_directory_iterator it(Base, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || !IsCachePictureName(it->path().filename().string())) continue;
    TCachedPicture picture{it->path(), it->file_size(ec), it->last_write_time(ec)};
    if (!ec) pictures.push_back(std::move(picture));
    // An entry whose size or time cannot be read is skipped, and the error is cleared so the walk
    // goes on.
    ec.clear();
  }
  return pictures;
}

}  // namespace

TCacheUsage MeasureImageCache(const std::string& Base) {
  TCacheUsage usage;
  for (const TCachedPicture& picture : ListCachePictures(Base)) {
    usage.Bytes += picture.Size;
    ++usage.Files;
  }
  return usage;
}

void TrimImageCache(const std::string& Base, uint64_t Limit) {
  std::vector<TCachedPicture> pictures = ListCachePictures(Base);
  uint64_t total = 0;
  for (const TCachedPicture& picture : pictures) total += picture.Size;
  if (total <= Limit) return;
  // Oldest first, so the least recently read pictures go first.
  std::sort(pictures.begin(), pictures.end(),
            [](const TCachedPicture& A, const TCachedPicture& B) { return A.Used < B.Used; });
  for (const TCachedPicture& picture : pictures) {
    if (total <= Limit) break;
    std::error_code ec;
    fs::remove(picture.Path, ec);
    total -= picture.Size;  // gone, whoever removed it
  }
}

TCacheUsage ClearImageCache(const std::string& Base) {
  TCacheUsage removed;
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(Base, ec), end; !ec && it != end; it.increment(ec)) {
    // Links to folders are not collected; they go through the name test like files.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      folders.push_back(it->path());
      continue;
    }
    const std::string name = it->path().filename().string();
    // Only what the cache itself writes: a cache folder chosen by mistake
    // keeps everything else.
    if (!IsCachePictureName(name) && !IsTemporaryFileName(name) && !IsRepairedPictureName(name)) continue;
    // The size is read before removal and counted only when the removal succeeds.
    const uint64_t size = it->file_size(ec);
    if (fs::remove(it->path(), ec)) {
      removed.Bytes += size;
      ++removed.Files;
    }
    ec.clear();
  }
  // Deepest first, so that a folder emptied by its subfolders goes too.
  std::sort(folders.begin(), folders.end(),
            [](const fs::path& A, const fs::path& B) { return A.string().size() > B.string().size(); });
  // Base itself is never in the list, so the cache root stays.
  for (const fs::path& folder : folders) fs::remove(folder, ec);  // only removes empty folders
  return removed;
}

}  // namespace brisolt
