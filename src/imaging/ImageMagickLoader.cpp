// Start-up state of the imaging library.
#include "imaging/ImageMagickLoader.h"

#include <mutex>

#include "imaging/MagickBinding.h"

namespace brisolt {
namespace {

std::mutex& LoaderMutex() {
  static std::mutex mutex;
  return mutex;
}

bool& LoadedFlag() {
  static bool loaded = false;
  return loaded;
}

}  // namespace

bool LoadImageMagick() {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  if (LoadedFlag()) return true;
  binding::MagickWandGenesis();
  LoadedFlag() = true;
  return true;
}

void LimitImagingThreads(int Threads) {
  LoadImageMagick();
  std::lock_guard<std::mutex> lock(LoaderMutex());
  binding::MagickSetThreadLimit(static_cast<uint64_t>(Threads < 1 ? 1 : Threads));
}

void UnloadImageMagick() {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  if (!LoadedFlag()) return;
  binding::MagickWandTerminus();
  LoadedFlag() = false;
}

bool ImageMagickLoaded() {
  std::lock_guard<std::mutex> lock(LoaderMutex());
  return LoadedFlag();
}

}  // namespace brisolt
