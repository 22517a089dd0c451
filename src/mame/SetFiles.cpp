// Sets as folders or zip archives.
#include "common/AsciiText.h"
#include "mame/SetFiles.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "archive/ZipArchive.h"
#include "common/Error.h"

namespace brisolt {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view s) { return LowerAscii(s); }

// "a\b//./c" as "a/b/c".
std::string Normalise(const std::string& Name) {
  // Both slash kinds split parts, and empty and "." parts are dropped while ".." is kept, so
  // "/x/./" gives "x".
  std::string out;
  std::string part;
  auto flush = [&] {
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    part.clear();
  };
  for (char c : Name) {
    if (c == '/' || c == '\\')
      flush();
    else
      part += c;
  }
  flush();
  return out;
}

// The check ignores case and needs more than four characters, so a file named just ".zip" is no
// set.
bool EndsWithZip(const std::string& Name) { return Name.size() > 4 && Lower(Name.substr(Name.size() - 4)) == ".zip"; }

class TFolderSet : public TSetFiles {
 public:
  // Lists regular files below Path, relative to it, with '/' separators and sorted. Symbolic links
  // are skipped, and recursion stops below depth 8. The listing ends at kSetMaxFiles names or at
  // the first iteration error, keeping what was found; only failing to open Path itself throws.
  explicit TFolderSet(const std::string& Path) : FPath(Path) {
    std::error_code ec;
    fs::recursive_directory_iterator it(Path, fs::directory_options::skip_permission_denied, ec);
    if (ec) throw Exception("Set cannot be read." + std::string(kMessageBreak) + Path);
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (it.depth() > 8) it.disable_recursion_pending();
      std::error_code sec;
      if (!it->is_regular_file(sec) || it->is_symlink(sec)) continue;
      if (FNames.size() >= kSetMaxFiles) break;
      FNames.push_back(fs::relative(it->path(), Path, sec).generic_string());
    }
    std::sort(FNames.begin(), FNames.end());
  }

  const std::vector<std::string>& Names() const override { return FNames; }
  const std::string& Path() const override { return FPath; }
  std::optional<uint64_t> Size(const std::string& Name) const override {
    std::error_code ec;
    const auto size = fs::file_size(fs::path(FPath) / Name, ec);
    if (ec) return std::nullopt;
    return size;
  }

  // The size is checked before any byte is read, so a file over kSetMaxFileSize is never loaded.
  std::vector<uint8_t> Read(const std::string& Name) const override {
    const fs::path path = fs::path(FPath) / Name;
    const std::string failure = "File cannot be read." + std::string(kMessageBreak) + path.string();
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) throw Exception(failure);
    if (size > kSetMaxFileSize) throw Exception("File is too large." + std::string(kMessageBreak) + path.string());
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception(failure);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    return bytes;
  }

 private:
  std::string FPath;
  std::vector<std::string> FNames;
};

class TZipSet : public TSetFiles {
 public:
  // The archive is opened here, so errors from opening it propagate from the constructor; Read and
  // Size defer to it.
  explicit TZipSet(const std::string& Path) : FPath(Path), FZip(Path) {
    FNames = FZip.MemberNames();
    std::sort(FNames.begin(), FNames.end());
  }

  const std::vector<std::string>& Names() const override { return FNames; }
  const std::string& Path() const override { return FPath; }
  std::vector<uint8_t> Read(const std::string& Name) const override { return FZip.ReadMember(Name); }
  std::optional<uint64_t> Size(const std::string& Name) const override { return FZip.MemberSize(Name); }

 private:
  std::string FPath;
  TZipArchive FZip;
  std::vector<std::string> FNames;
};

// Entries of Folder: sub-folders and ".zip" files as sets.
std::map<std::string, TSetLocation> ListSets(const fs::path& Folder) {
  std::map<std::string, TSetLocation> sets;
  std::map<std::string, TSetLocation> zips;
  std::error_code ec;
  for (fs::directory_iterator it(Folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code sec;
    if (it->is_directory(sec)) {
      sets.emplace(Lower(name), TSetLocation{name, it->path().string(), Folder.string()});
    } else if (it->is_regular_file(sec) && EndsWithZip(name)) {
      const std::string stem = name.substr(0, name.size() - 4);
      zips.emplace(Lower(stem), TSetLocation{stem, it->path().string(), Folder.string()});
    }
  }
  // Folders were stored first and emplace never overwrites, so a "Dkong" folder hides "dkong.zip".
  for (auto& [key, location] : zips) sets.emplace(key, std::move(location));  // a folder wins
  return sets;
}

}  // namespace

std::unique_ptr<TSetFiles> TSetFiles::Open(const std::string& Path) {
  std::error_code ec;
  // Any path that is not a directory, including a missing one, is handed to the zip reader, which
  // reports the failure.
  if (fs::is_directory(Path, ec)) return std::make_unique<TFolderSet>(Path);
  return std::make_unique<TZipSet>(Path);
}

// An exact match after normalising returns at once. Otherwise the result is the first
// case-insensitive match in Names() order. The stored member name is returned, not the normalised
// one.
std::optional<std::string> TSetFiles::Find(const std::string& Name) const {
  const std::string want = Normalise(Name);
  const std::string wantLower = Lower(want);
  std::optional<std::string> folded;
  for (const std::string& n : Names()) {
    const std::string norm = Normalise(n);
    if (norm == want) return n;
    if (!folded && Lower(norm) == wantLower) folded = n;
  }
  return folded;
}

TMameFolder ScanMameFolder(const std::string& Folder) {
  std::error_code ec;
  if (!fs::is_directory(Folder, ec)) {
    throw Exception("Input folder does not exist." + std::string(kMessageBreak) + Folder);
  }
  TMameFolder result;
  std::map<std::string, fs::path> found;
  for (fs::directory_iterator it(Folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code sec;
    if (!it->is_directory(sec)) continue;
    const std::string name = it->path().filename().string();
    const std::string lower = Lower(name);
    if (lower != "roms" && lower != "artwork") continue;
    // Of several spellings, the first in byte order.
    if (!found.count(lower) || name < found[lower].filename().string()) found[lower] = it->path();
  }
  if (found.count("roms")) {
    // Only the sub-folder's own name is stored, not its full path. A missing sub-folder leaves its
    // map empty.
    result.RomsFolder = found["roms"].filename().string();
    result.Roms = ListSets(found["roms"]);
  }
  if (found.count("artwork")) {
    result.ArtworkFolder = found["artwork"].filename().string();
    result.Artwork = ListSets(found["artwork"]);
  }
  return result;
}

TMameFolder ScanSetFolders(const std::vector<std::string>& RomFolders, const std::vector<std::string>& ArtworkFolders) {
  TMameFolder result;
  const auto scan = [](const std::vector<std::string>& Folders, std::map<std::string, TSetLocation>& Sets) {
    for (const std::string& folder : Folders) {
      std::error_code ec;
      if (!fs::is_directory(folder, ec))
        throw Exception("Folder does not exist." + std::string(kMessageBreak) + folder);
      // Folders are scanned in the given order. A missing folder throws even after earlier ones
      // have been scanned.
      for (auto& [key, set] : ListSets(folder)) Sets.emplace(key, std::move(set));  // an earlier folder wins
    }
  };
  scan(RomFolders, result.Roms);
  scan(ArtworkFolders, result.Artwork);
  return result;
}

// The list is split at ';', and empty pieces are dropped without any trimming, so "a;;b;" gives
// "a" and "b". The "<=" makes the piece after the last ';' count, and an empty list gives nothing.
std::vector<std::string> SplitFolderList(const std::string& List) {
  std::vector<std::string> folders;
  size_t start = 0;
  while (start <= List.size()) {
    size_t end = List.find(';', start);
    if (end == std::string::npos) end = List.size();
    if (end > start) folders.push_back(List.substr(start, end - start));
    start = end + 1;
  }
  return folders;
}

}  // namespace brisolt
