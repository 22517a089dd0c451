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
    if (c == '.')
      c = '-';
    else if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F)
      c = '_';
  }
  return out;
}

TCacheFolder ResolveCacheFolder(const std::string& Chosen) {
  auto withSeparator = [](std::string Folder) {
    if (Folder.back() != '/') Folder += '/';
    return Folder;
  };
  if (!Chosen.empty()) return {withSeparator(Chosen), ""};
  if (const std::string base = UserBaseFolder(TUserFolder::Cache); !base.empty())
    return {withSeparator(base) + "brisolt/", ""};
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  const std::string folder = withSeparator((ec ? fs::path("/tmp") : temp).string()) + UserScopedName("brisolt-cache");
  const std::string problem = EnsurePrivateFolder(folder);
  if (!problem.empty()) return {"", problem};
  return {withSeparator(folder), ""};
}

void ForceDirectoriesQuietly(const std::string& Folder) {
  std::error_code ec;
  fs::create_directories(Folder, ec);
}

}  // namespace brisolt
