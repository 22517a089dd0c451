#include "conversion/CacheFolder.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "catalogue/DriverName.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "conversion/ArtworkRepair.h"
#include "imagecache/ImageCache.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace brisolt {

namespace {

// The tag's first line is the one backup tools look for; the second is what
// tells Brisolt's tag from another program's.
constexpr std::string_view kTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";
constexpr std::string_view kTagOwnLine = "# This file is a cache directory tag created by Brisolt for its image cache.";
constexpr std::string_view kTagText =
    "Signature: 8a477f597d28d172789f06886806bc55\n"
    "# This file is a cache directory tag created by Brisolt for its image cache.\n"
    "# Brisolt removes only the files it wrote here. For cache directory tags, see:\n"
    "#\thttps://bford.info/cachedir/\n";
constexpr uint64_t kMaxTagSize = 4096;

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::string Joined(const std::string& Folder, const std::string& Name) {
  return !Folder.empty() && Folder.back() == '/' ? Folder + Name : Folder + "/" + Name;
}

bool StartsWithPngSignature(const TFileHandle& File) {
  uint8_t start[sizeof kPngSignature];
  return File.Size() >= sizeof start && File.ReadAt(0, start, sizeof start) &&
         std::memcmp(start, kPngSignature, sizeof start) == 0;
}

bool IsRepairedPictureHere(const std::string& Driver, const std::string& Name) {
  return (Name == "image1.png" || Name == "image2.png" || Name == "image3.png") && HasArtworkRepair(Driver);
}

// Whether the file Path in the folder of Driver is one the cache wrote: its
// name and its content both say so.
bool IsCacheFile(const std::string& Driver, const fs::path& Path, uint64_t& Size) {
  const std::string name = Path.filename().string();
  const bool picture = IsCachePictureName(name);
  if (!picture && !IsRepairedPictureHere(Driver, name)) return false;
  TFileHandle file;
  if (file.OpenRegular(Path.string()) != TPathKind::File) return false;
  Size = file.Size();
  return picture ? CarriesCacheFileMark(file, name.ends_with(".png")) : StartsWithPngSignature(file);
}

// The game folders in Base: real folders (not links) named as a driver.
std::vector<fs::path> GameFolders(const std::string& Base) {
  std::vector<fs::path> folders;
  std::error_code ec;
  for (fs::directory_iterator it(Base, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (it->symlink_status(sec).type() == fs::file_type::directory && IsValidDriverName(it->path().filename().string()))
      folders.push_back(it->path());
  }
  return folders;
}

struct TCachedPicture {
  fs::path Path;
  std::string Driver;
  uint64_t Size = 0;
  fs::file_time_type Used;
};

// The regular files in the game folders of Base named as cached pictures;
// their content is not looked at yet.
std::vector<TCachedPicture> ListPictureNames(const std::string& Base) {
  std::vector<TCachedPicture> pictures;
  for (const fs::path& folder : GameFolders(Base)) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code fec;
      if (it->symlink_status(fec).type() != fs::file_type::regular ||
          !IsCachePictureName(it->path().filename().string()))
        continue;
      TCachedPicture picture{it->path(), folder.filename().string(), it->file_size(fec), it->last_write_time(fec)};
      if (!fec) pictures.push_back(std::move(picture));
    }
  }
  return pictures;
}

std::string WriteTag(const std::string& Folder) {
  const std::string tag = Joined(Folder, kCacheTagName);
  try {
    WriteFileAtomic(tag, kTagText.data(), kTagText.size(), TSync::None);
    return "";
  } catch (const Exception& e) {
    return "cannot mark " + Folder + " as the image cache (" + OneLineMessage(e.what()) +
           "); make the folder writable or choose another one";
  }
}

bool IsTagWrite(const TTemporaryName& Name) { return !Name.Earlier && Name.Target == kCacheTagName; }

// True for a folder that holds nothing, or only the tag being written (by
// another process that makes the folder the cache's at the same time) or
// left half-written by a killed writer.
bool HoldsOnlyTagWrites(const std::string& Folder) {
  std::error_code ec;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec))
    if (!IsTagWrite(ParseTemporaryFileName(it->path().filename().string()))) return false;
  return !ec;
}

}  // namespace

bool IsMarkedCacheFolder(const std::string& Folder) {
  TFileHandle file;
  if (file.OpenRegular(Joined(Folder, kCacheTagName)) != TPathKind::File || file.Size() > kMaxTagSize) return false;
  std::string text(static_cast<size_t>(file.Size()), '\0');
  if (!file.ReadAt(0, text.data(), text.size())) return false;
  if (!text.starts_with(kTagSignature)) return false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line == kTagOwnLine) return true;
    at = end + 1;
  }
  return false;
}

std::string PrepareCacheFolder(const std::string& Folder, bool Named) {
  std::error_code ec;
  if (fs::create_directories(Folder, ec) && !ec) return WriteTag(Folder);
  if (ec) return "cannot create " + Folder + ": " + ec.message();
  if (!IsMarkedCacheFolder(Folder)) {
    const bool tagged = PathKindOf(Joined(Folder, kCacheTagName)) != TPathKind::Missing;
    const bool takeable = !tagged && (Named || HoldsOnlyTagWrites(Folder));
    // Another build (a game of the same Convert All, another process) may
    // have marked the new folder and begun writing in it since the first
    // look: then the folder is the cache's, whatever that build wrote.
    if (!IsMarkedCacheFolder(Folder)) {
      if (!takeable)
        return Folder + " is not marked as Brisolt's image cache (it holds other files and no " + kCacheTagName +
               " written by Brisolt), so the cache stays out of it; choose a new or empty folder for the cache";
      if (const std::string problem = WriteTag(Folder); !problem.empty()) return problem;
    }
  }
  RemoveStaleTemporaries(Folder, IsTagWrite);  // of a writer killed while it marked the folder
  return "";
}

bool IsCacheFileName(const std::string& Driver, const std::string& Name) {
  return IsCachePictureName(Name) || IsRepairedPictureHere(Driver, Name);
}

TCacheUsage MeasureImageCache(const std::string& Base) {
  TCacheUsage usage;
  if (!IsMarkedCacheFolder(Base)) return usage;
  for (const TCachedPicture& picture : ListPictureNames(Base)) {
    uint64_t size = 0;
    if (!IsCacheFile(picture.Driver, picture.Path, size)) continue;
    usage.Bytes += size;
    ++usage.Files;
  }
  return usage;
}

void TrimImageCache(const std::string& Base, uint64_t Limit) {
  if (!IsMarkedCacheFolder(Base)) return;
  std::vector<TCachedPicture> pictures = ListPictureNames(Base);
  uint64_t total = 0;
  for (const TCachedPicture& picture : pictures) total += picture.Size;
  if (total <= Limit) return;
  std::sort(pictures.begin(), pictures.end(),
            [](const TCachedPicture& A, const TCachedPicture& B) { return A.Used < B.Used; });
  for (const TCachedPicture& picture : pictures) {
    if (total <= Limit) break;
    // Only the oldest are looked into: a file that is not the cache's stays,
    // and does not count.
    uint64_t size = 0;
    if (IsCacheFile(picture.Driver, picture.Path, size)) {
      std::error_code ec;
      fs::remove(picture.Path, ec);
    }
    total -= picture.Size;  // gone, whoever removed it
  }
}

TCacheUsage ClearImageCache(const std::string& Base) {
  TCacheUsage removed;
  if (!IsMarkedCacheFolder(Base)) {
    if (PathKindOf(Base) == TPathKind::Missing) return removed;
    throw Exception("Not an image cache folder." + std::string(kMessageBreak) + Base,
                    std::string("It holds no ") + kCacheTagName +
                        " written by Brisolt, so nothing in it was removed. Name the folder that conversions use "
                        "as their cache (--cache-dir), or remove the files yourself.");
  }
  for (const fs::path& folder : GameFolders(Base)) {
    const std::string driver = folder.filename().string();
    uint64_t removedHere = 0;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) files.push_back(it->path());
    for (const fs::path& file : files) {
      uint64_t size = 0;
      if (!IsCacheFile(driver, file, size)) continue;
      std::error_code rec;
      if (fs::remove(file, rec)) {
        removed.Bytes += size;
        ++removed.Files;
        ++removedHere;
      }
    }
    // Killed writers' files: only of names the cache gives its files.
    const int temporaries = RemoveStaleTemporaries(folder.string(), [&driver](const TTemporaryName& T) {
      return !T.Earlier && IsCacheFileName(driver, T.Target);
    });
    removed.Files += static_cast<uint64_t>(temporaries);
    removedHere += static_cast<uint64_t>(temporaries);
    if (removedHere > 0) fs::remove(folder, ec);  // only when nothing else is left in it
  }
  return removed;
}

}  // namespace brisolt
