/*
 * Derives the cache and output names and folders: it makes a title usable in a file name, picks
 * the cache folder, recognises output file names and creates folders.
 */
#include "conversion/OutputFiles.h"

#include <cstdlib>
#include <filesystem>

#include "common/Error.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace brisolt {

std::string SegmentCacheName(const std::string& Title) {
  std::string out = Title;
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    // For example the title "a.b/c" gives "a-b_c".
    if (c == '.')
      c = '-';
    else if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F)
      c = '_';
  }
  return out;
}

TCacheFolder ResolveCacheFolder(const std::string& Chosen) {
  auto withSeparator = [](std::string Folder) {
    // Never given an empty string: Chosen and base are checked for that before the call.
    if (Folder.back() != '/') Folder += '/';
    return Folder;
  };
  if (!Chosen.empty()) return {withSeparator(Chosen), "", false};
  if (const std::string base = UserBaseFolder(TUserFolder::Cache); !base.empty())
    return {withSeparator(base) + "brisolt/", "", true};
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  // When the temporary folder cannot be found, "/tmp" is used.
  const std::string folder = withSeparator((ec ? fs::path("/tmp") : temp).string()) + UserScopedName("brisolt-cache");
  const std::string problem = EnsurePrivateFolder(folder);
  // No folder with a problem means the caller turns the cache off.
  if (!problem.empty()) return {"", problem, false};
  return {withSeparator(folder), "", true};
}

bool IsGameOutputFileName(const std::string& Name) {
  if (!Name.ends_with(".bin") && !Name.ends_with(".jpg")) return false;
  // Both extensions have four characters, so the driver name is what remains after them.
  return IsValidDriverName(Name.substr(0, Name.size() - 4));
}

void ForceDirectoriesQuietly(const std::string& Folder) {
  std::error_code ec;
  fs::create_directories(Folder, ec);
}

}  // namespace brisolt
