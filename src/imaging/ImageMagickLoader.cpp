// Start-up state of the imaging library.
#include "imaging/ImageMagickLoader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

#include "imaging/MagickBinding.h"
#include "platform/Platform.h"
#include "platform/ScratchFolder.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;

// A policy file of the process's own, in a fresh private folder, put first
// on the library's configuration path while the library starts. The folder
// goes and the path is restored when the object goes.
class TStartUpPolicy {
 public:
  explicit TStartUpPolicy(const std::string& ScratchFolder) {
    std::error_code ec;
    const fs::path temporary = fs::temp_directory_path(ec);
    if (!ec) FFolder = CreateUniqueFolder((temporary / "brisolt-imaging-").string());
    if (FFolder.empty()) return;  // then the system policy alone caps the limits
    std::ofstream out(FFolder + "/policy.xml");
    const TImagingLimits& l = kImagingLimits;
    out << "<policymap>\n"
        << Resource("memory", l.Memory) << Resource("map", l.Map) << Resource("disk", l.Disk)
        << Resource("area", l.Area) << Resource("width", l.Width) << Resource("height", l.Height);
    if (!ScratchFolder.empty()) out << Resource("temporary-path", ScratchFolder);
    out << "</policymap>\n";
    out.close();
    if (!out) return;
    if (const char* previous = std::getenv(kPathVariable)) FPrevious = previous;
    SetEnvironmentVariable(kPathVariable, FPrevious ? FFolder + ":" + *FPrevious : FFolder);
    FPathSet = true;
  }
  ~TStartUpPolicy() {
    if (FPathSet) SetEnvironmentVariable(kPathVariable, FPrevious);
    std::error_code ec;
    if (!FFolder.empty()) fs::remove_all(FFolder, ec);
  }
  TStartUpPolicy(const TStartUpPolicy&) = delete;
  TStartUpPolicy& operator=(const TStartUpPolicy&) = delete;

 private:
  static constexpr const char* kPathVariable = "MAGICK_CONFIGURE_PATH";
  static std::string Resource(const char* Name, uint64_t Value) { return Resource(Name, std::to_string(Value)); }
  static std::string Resource(const char* Name, const std::string& Value) {
    return std::string("  <policy domain=\"resource\" name=\"") + Name + "\" value=\"" + Value + "\"/>\n";
  }
  std::string FFolder;
  std::optional<std::string> FPrevious;
  bool FPathSet = false;
};

void SetResourceLimits() {
  const TImagingLimits& l = kImagingLimits;
  binding::MagickSetResourceLimit(binding::TResource::Memory, l.Memory);
  binding::MagickSetResourceLimit(binding::TResource::Map, l.Map);
  binding::MagickSetResourceLimit(binding::TResource::Disk, l.Disk);
  binding::MagickSetResourceLimit(binding::TResource::Area, l.Area);
  binding::MagickSetResourceLimit(binding::TResource::Width, l.Width);
  binding::MagickSetResourceLimit(binding::TResource::Height, l.Height);
  // One thread per operation until a run sets its budget: the callers' own
  // threads do the parallel work.
  binding::MagickSetThreadLimit(1);
}

std::mutex& LoaderMutex() {
  static std::mutex mutex;
  return mutex;
}

bool& LoadedFlag() {
  static bool loaded = false;
  return loaded;
}

// The folder of this process for the library's scratch files; it lives as
// long as the process, so the library's files of a killed process can be
// told apart and removed by the next start.
constexpr const char* kScratchStem = "brisolt-imaging-scratch";

const TScratchFolder& ProcessScratchFolder() {
  static const TScratchFolder folder = [] {
    RemoveAbandonedScratchFolders(kScratchStem);
    return TScratchFolder(kScratchStem);
  }();
  return folder;
}

}  // namespace

bool LoadImageMagick() {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  if (LoadedFlag()) return true;
  {
    const TStartUpPolicy policy(ProcessScratchFolder().Path());
    binding::MagickWandGenesis();
  }
  SetResourceLimits();
  LoadedFlag() = true;
  return true;
}

void LimitImagingThreads(int Threads) {
  LoadImageMagick();
  std::lock_guard<std::mutex> lock(LoaderMutex());
  binding::MagickSetThreadLimit(static_cast<uint64_t>(Threads < 1 ? 1 : Threads));
}

int ImagingThreadLimit() {
  LoadImageMagick();
  std::lock_guard<std::mutex> lock(LoaderMutex());
  return static_cast<int>(binding::MagickGetThreadLimit());
}

void UnloadImageMagick() {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  if (!LoadedFlag()) return;
  binding::MagickWandTerminus();
  LoadedFlag() = false;
}

TImagingLimits ImagingLimits() {
  using binding::MagickGetResourceLimit;
  using binding::TResource;
  return {MagickGetResourceLimit(TResource::Memory), MagickGetResourceLimit(TResource::Map),
          MagickGetResourceLimit(TResource::Disk),   MagickGetResourceLimit(TResource::Area),
          MagickGetResourceLimit(TResource::Width),  MagickGetResourceLimit(TResource::Height)};
}

bool ImageMagickLoaded() {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  return LoadedFlag();
}

}  // namespace brisolt
