#include "imagecache/ImageCache.h"

#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

#include "catalogue/GameRecords.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "imaging/MagickBinding.h"
#include "imaging/SvgRender.h"
#include "platform/Platform.h"

namespace brisolt {

namespace {

// Raised whenever what a key covers, or how a cache file is laid out, changes.
constexpr std::string_view kCacheFormat = "brisolt image cache 5";
// The trailer: kTrailerMagic, the key's digest, then a digest of everything
// before it. Earlier builds ended their files in kEarlierMagic and a digest
// of the bytes before it (".pix" files), or in kPngFormMagic and that digest
// (".png" pictures); those are never read, only recognised for the bound and
// the clearing.
constexpr char kTrailerMagic[8] = {'B', 'R', 'S', 'L', 'T', 'C', 'H', '4'};
constexpr char kEarlierMagic[8] = {'B', 'R', 'S', 'L', 'T', 'C', 'H', '3'};
constexpr char kPngFormMagic[8] = {'B', 'R', 'S', 'L', 'T', 'C', 'H', '2'};
constexpr size_t kDigestSize = sizeof(XXH128_hash_t);
constexpr size_t kTrailerSize = sizeof kTrailerMagic + 2 * kDigestSize;
constexpr size_t kEarlierTrailerSize = sizeof kEarlierMagic + kDigestSize;
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// A cache picture's file name ends in its key and kPictureTail; files of
// earlier builds end in kEarlierPictureTail. Both count for the size bound
// and are cleared, but only kPictureTail is ever read.
constexpr std::string_view kPictureTail = ".pix";
constexpr std::string_view kEarlierPictureTail = ".png";

// The libraries that render and scale the pictures; fixed for the process.
const std::string& LibraryVersions() {
  static const std::string versions = binding::LibraryVersion() + "\n" + SvgRendererVersion();
  return versions;
}

void AppendCanonical(std::string& Out, XXH128_hash_t Hash) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, Hash);
  Out.append(reinterpret_cast<const char*>(canonical.digest), sizeof canonical.digest);
}

void AppendDigest(std::string& Out, const void* Data, size_t Size) { AppendCanonical(Out, XXH3_128bits(Data, Size)); }

// The digest that closes a trailer: of the stored bytes, the magic and the key.
std::string TrailerCheck(const uint8_t* Stored, size_t Size, const std::string& KeyDigest) {
  XXH3_state_t* state = XXH3_createState();
  if (!state) throw std::bad_alloc();
  XXH3_128bits_reset(state);
  XXH3_128bits_update(state, Stored, Size);
  XXH3_128bits_update(state, kTrailerMagic, sizeof kTrailerMagic);
  XXH3_128bits_update(state, KeyDigest.data(), KeyDigest.size());
  const XXH128_hash_t hash = XXH3_128bits_digest(state);
  XXH3_freeState(state);
  std::string check;
  AppendCanonical(check, hash);
  return check;
}

bool IsHex(char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'); }

}  // namespace

TCacheKey::TCacheKey(std::string_view Stage) {
  Add(kCacheFormat);
  Add(LibraryVersions());
  Add(Stage);
}

TCacheKey& TCacheKey::Add(std::string_view Text) {
  Add(static_cast<int64_t>(Text.size()));
  FFields.append(Text);
  return *this;
}

TCacheKey& TCacheKey::AddContent(const void* Data, size_t Size) {
  Add(static_cast<int64_t>(Size));
  AppendDigest(FFields, Data, Size);
  return *this;
}

TCacheKey& TCacheKey::Add(int64_t Value) {
  char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(static_cast<uint64_t>(Value) >> (8 * i));
  FFields.append(bytes, sizeof bytes);
  return *this;
}

TCacheKey& TCacheKey::Add(const TMameRect& Rect) { return Add(Rect.X).Add(Rect.Y).Add(Rect.W).Add(Rect.H); }

std::string TCacheKey::Digest() const {
  std::string digest;
  AppendDigest(digest, FFields.data(), FFields.size());
  return digest;
}

std::string TCacheKey::Hex() const {
  std::string hex;
  for (unsigned char c : Digest()) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return hex;
}

std::string TCacheSlot::FileFor(const TCacheKey& Key) const {
  return FStem + "." + Key.Hex() + std::string(kPictureTail);
}

void TCacheSlot::Store(const TCacheKey& Key, const TEncode& Encode) const {
  if (!On()) return;
  std::string problem;
  try {
    problem = WriteCacheFile(FileFor(Key), Key.Digest(), Encode());
  } catch (const Exception& e) {
    problem = e.what();
  } catch (const std::exception& e) {
    problem = e.what();  // e.g. out of memory: the cache only saves time
  }
  if (!problem.empty()) FWriter->NoteFailedWrite(std::move(problem));
}

bool TCacheSlot::Read(const TCacheKey& Key, std::vector<uint8_t>& Stored) const {
  if (!On()) return false;
  std::string unusable;
  const bool hit = ReadCacheFile(FileFor(Key), Key.Digest(), Stored, &unusable);
  if (!unusable.empty()) FWriter->NoteUnusable(std::move(unusable));
  return hit;
}

bool ReadCacheFile(const std::string& FileName, std::string_view KeyDigest, std::vector<uint8_t>& Stored,
                   std::string* Unusable) {
  TFileHandle file;
  const TPathKind kind = file.OpenRegular(FileName);
  if (kind == TPathKind::Missing) return false;
  if (kind != TPathKind::File) {
    if (Unusable)
      *Unusable =
          FileName +
          (kind == TPathKind::Unknown ? " cannot be opened" : " is " + PathKindName(kind) + ", not a cache file") +
          "; remove it to let the cache use the name";
    return false;
  }
  if (file.Size() > kMaxCacheFileSize) {
    if (Unusable)
      *Unusable = FileName + " has " + std::to_string(file.Size()) + " bytes, more than a cache file's " +
                  std::to_string(kMaxCacheFileSize) + "; remove it to let the cache use the name";
    return false;
  }
  if (file.Size() < kTrailerSize) return false;
  // The trailer first: a file of another key or layout costs only its end.
  const size_t size = static_cast<size_t>(file.Size()) - kTrailerSize;
  uint8_t trailer[kTrailerSize];
  const std::string key(KeyDigest);
  if (key.size() != kDigestSize || !file.ReadAt(size, trailer, kTrailerSize) ||
      std::memcmp(trailer, kTrailerMagic, sizeof kTrailerMagic) != 0 ||
      std::memcmp(trailer + sizeof kTrailerMagic, key.data(), kDigestSize) != 0)
    return false;
  std::vector<uint8_t> bytes(size);
  if (!file.ReadAt(0, bytes.data(), size)) return false;
  const std::string check = TrailerCheck(bytes.data(), size, key);
  if (std::memcmp(trailer + sizeof kTrailerMagic + kDigestSize, check.data(), kDigestSize) != 0) return false;
  Stored = std::move(bytes);
  file.MarkModifiedNow();  // marks the picture as recently used; a failure only ages it
  return true;
}

std::string WriteCacheFile(const std::string& FileName, std::string_view KeyDigest, std::vector<uint8_t> Stored) {
  if (Stored.size() > kMaxCacheFileSize - kTrailerSize)
    return "Cannot store " + std::to_string(Stored.size()) + " bytes in the image cache (at most " +
           std::to_string(kMaxCacheFileSize - kTrailerSize) + "): " + FileName;
  if (KeyDigest.size() != kDigestSize) return "Cannot store a picture without its key: " + FileName;
  const std::string key(KeyDigest);
  const std::string check = TrailerCheck(Stored.data(), Stored.size(), key);
  std::vector<uint8_t> bytes = std::move(Stored);
  bytes.insert(bytes.end(), kTrailerMagic, kTrailerMagic + sizeof kTrailerMagic);
  bytes.insert(bytes.end(), key.begin(), key.end());
  bytes.insert(bytes.end(), check.begin(), check.end());
  try {
    WriteFileAtomic(FileName, bytes, TSync::None);  // the cache only saves time
    return "";
  } catch (const Exception& e) {
    return e.what();
  }
}

namespace {

// The start of every name the cache gives its files: a build's prefix
// (ScreenCachePrefix) and the part ("image-…" or "lz4-block-…").
bool HasCacheNameStart(std::string_view Name) {
  if (Name.size() < 3 || (Name[0] != 'c' && Name[0] != 'p') || (Name[1] != '1' && Name[1] != '2') || Name[2] != '-')
    return false;
  Name.remove_prefix(3);
  if (Name.starts_with("t-") || Name.starts_with("b-")) Name.remove_prefix(2);
  return Name.starts_with("image-") || Name.starts_with("lz4-block-");
}

}  // namespace

bool IsCachePictureName(const std::string& Name) {
  constexpr size_t kHex = 32;
  const std::string_view name = Name;
  if (!HasCacheNameStart(name)) return false;
  for (const std::string_view tail : {kPictureTail, kEarlierPictureTail}) {
    if (name.size() < 1 + kHex + tail.size() + 1 || !name.ends_with(tail)) continue;
    const size_t start = name.size() - tail.size() - kHex;
    if (name[start - 1] == '.' && std::all_of(name.begin() + start, name.begin() + start + kHex, IsHex)) return true;
  }
  return false;
}

bool CarriesCacheFileMark(const TFileHandle& File, bool PngForm) {
  const auto magicAt = [&File](uint64_t FromEnd, const char* Magic) {
    char bytes[8];
    return File.Size() >= FromEnd && File.ReadAt(File.Size() - FromEnd, bytes, sizeof bytes) &&
           std::memcmp(bytes, Magic, sizeof bytes) == 0;
  };
  if (PngForm) {
    uint8_t start[sizeof kPngSignature];
    return File.Size() >= sizeof kPngSignature + kEarlierTrailerSize && File.ReadAt(0, start, sizeof start) &&
           std::memcmp(start, kPngSignature, sizeof start) == 0 && magicAt(kEarlierTrailerSize, kPngFormMagic);
  }
  return magicAt(kTrailerSize, kTrailerMagic) || magicAt(kEarlierTrailerSize, kEarlierMagic);
}

}  // namespace brisolt
