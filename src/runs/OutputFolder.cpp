/*
 * Picks the default output folder from HOME, and checks a named folder by creating it with all
 * parents and then creating and removing a probe file in it. Each failure becomes an Exception
 * whose three parts are joined by kMessageBreak.
 */
#include "runs/OutputFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "common/Error.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace brisolt {

namespace {

[[noreturn]] void Raise(const char* Headline, const std::string& Folder, const std::string& Reason) {
  throw Exception(std::string(Headline) + kMessageBreak + Folder + kMessageBreak + Reason);
}

}  // namespace

std::string DefaultOutputFolder() {
  std::string folder = HomeFolder();
  // With HOME unset or empty, this falls back to a folder relative to the current one.
  if (folder.empty()) return "output/";
  if (folder.back() != '/') folder += '/';
  return folder + "Brisolt/";
}

void CheckOutputFolder(const std::string& Folder) {
  const fs::path folder = Folder.empty() ? fs::path(".") : fs::path(Folder);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) Raise("Output folder cannot be created.", Folder, ec.message());
    // A path that still is not a folder after creation is reported with the system's ENOTDIR text.
    if (!fs::is_directory(folder, ec)) Raise("Output folder cannot be created.", Folder, std::strerror(ENOTDIR));
  }
  std::random_device rd;
  // The random suffix keeps the probe's name clear of existing files and of the probes of other
  // runs.
  const fs::path probe = folder / (".write-probe-" + std::to_string(rd()));
  int error = 0;
  if (!CreateNewFile(probe.string(), 0600, error).IsOpen())
    Raise("Output folder cannot be written.", Folder, std::strerror(error));
  fs::remove(probe, ec);
}

}  // namespace brisolt
