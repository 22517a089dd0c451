#include "conversion/OutputFiles.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "common/Error.h"

namespace fs = std::filesystem;

namespace brisolt {

void CheckDriverName(const std::string& DriverName) {
  bool bad = DriverName.empty() || DriverName == "." || DriverName == "..";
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

std::string CacheBaseFolder(const std::string& Chosen) {
  auto withSeparator = [](std::string Folder) {
    if (Folder.back() != '/') Folder += '/';
    return Folder;
  };
  if (!Chosen.empty()) return withSeparator(Chosen);
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  if (xdg && xdg[0] == '/') return withSeparator(xdg) + "brisolt/";
  const char* home = std::getenv("HOME");
  if (home && home[0] != '\0') return withSeparator(home) + ".cache/brisolt/";
  std::error_code ec;
  const fs::path temp = fs::temp_directory_path(ec);
  return withSeparator((ec ? fs::path("/tmp") : temp).string()) + "brisolt-cache/";
}

namespace {

std::string TemporarySibling(const std::string& FileName) {
  const fs::path target(FileName);
  std::random_device rd;
  const std::string tag = std::to_string(rd()) + std::to_string(rd());
  fs::path tmp = target.parent_path() / ("." + target.stem().string() + "-" + tag + ".partial" +
                                        target.extension().string());
  return tmp.string();
}

void RenameIntoPlace(const std::string& From, const std::string& To) {
  std::error_code ec;
  fs::rename(From, To, ec);
  if (ec) {
    fs::remove(From, ec);
    throw Exception("Cannot write file." + std::string(kMessageBreak) + To);
  }
}

}  // namespace

void ReplaceFileAtomic(const std::string& FileName, const std::function<void(const std::string&)>& Write) {
  const std::string tmp = TemporarySibling(FileName);
  try {
    Write(tmp);
  } catch (...) {
    std::error_code ec;
    fs::remove(tmp, ec);
    throw;
  }
  RenameIntoPlace(tmp, FileName);
}

void WriteFileAtomic(const std::string& FileName, const std::vector<uint8_t>& Bytes) {
  ReplaceFileAtomic(FileName, [&](const std::string& tmp) {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (out) out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
    if (out) out.flush();
    if (!out) throw Exception("Cannot write file." + std::string(kMessageBreak) + FileName);
  });
}

void DeleteFileQuietly(const std::string& FileName) {
  std::error_code ec;
  const auto status = fs::symlink_status(FileName, ec);
  if (ec || fs::is_directory(status)) return;  // a real folder is not deleted
  fs::remove(FileName, ec);
}

void ForceDirectoriesQuietly(const std::string& Folder) {
  std::error_code ec;
  fs::create_directories(Folder, ec);
}

}  // namespace brisolt
