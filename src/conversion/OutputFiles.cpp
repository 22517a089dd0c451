#include "conversion/OutputFiles.h"

#include <filesystem>

#include "common/Error.h"

namespace fs = std::filesystem;

namespace brisolt {

void CheckDriverName(const std::string& DriverName) {
  // A leading "." would hide the outputs and could make them look like the
  // temporary files that a run removes.
  bool bad = DriverName.empty() || DriverName[0] == '.';
  for (unsigned char c : DriverName) {
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) bad = true;
  }
  if (bad) throw Exception("Invalid driver name." + std::string(kMessageBreak) + "\"" + DriverName + "\"");
}

std::string SegmentCacheName(const std::string& Title) {
  std::string out = Title;
  for (char& c : out) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '.') c = '-';
    else if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) c = '_';
  }
  return out;
}

void ForceDirectoriesQuietly(const std::string& Folder) {
  std::error_code ec;
  fs::create_directories(Folder, ec);
}

}  // namespace brisolt
