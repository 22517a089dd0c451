// Start-up and shut-down of the imaging library.
//
// The library is started lazily, before the first wand is created, and
// stopped once at the end. This start-up state is the imaging adapter's only
// process-wide state; it is guarded, so any thread may ask.
//
// At start-up the process sets the library's resource limits itself
// (kImagingLimits). The library caps every limit at the value its policy
// file names, so for the start-up it reads a policy of the process's own
// first, written for that moment into a private folder; the system policy's
// other rules (refused coders and paths) still apply. The same policy gives
// the library a scratch folder of the process's own for pixels that do not
// fit its memory limit (platform/ScratchFolder.h); the start-up removes the
// scratch folders of killed processes.
#pragma once

#include <cstdint>

namespace brisolt {

// What the imaging library may use: bytes of memory, of memory-mapped files
// and of disk for its pixel caches, and the largest picture in pixels (area,
// width, height). A picture at the read bound (imaging/PictureHeader.h, 16
// million pixels) takes some 260 MB of pixel cache; several conversion
// threads may hold one each.
struct TImagingLimits {
  uint64_t Memory;
  uint64_t Map;
  uint64_t Disk;
  uint64_t Area;
  uint64_t Width;
  uint64_t Height;
};
inline constexpr TImagingLimits kImagingLimits{
    uint64_t{2} << 30, uint64_t{4} << 30, uint64_t{16} << 30, uint64_t{16384} * 16384, 16384, 16384};

// The limits in force (after LoadImageMagick).
TImagingLimits ImagingLimits();

// Starts the library if it is not started yet; true when it is ready. The
// library is linked when the system is built, so this only fails if the
// library's own start-up fails.
bool LoadImageMagick();

// Limits the threads each operation of the library may use (at least 1), so
// that several conversion threads together do not use more than the cores.
// The limit is the whole process's: a run sets it once, before its work
// starts (conversion/ThreadBudget.h). The library starts at 1. Starts the
// library first when needed.
void LimitImagingThreads(int Threads);
// The library's thread limit in force. Starts the library first when needed.
int ImagingThreadLimit();

// Stops the library if it is started; a later LoadImageMagick starts it again.
// Every wand must have been released before.
void UnloadImageMagick();

// True while the library is started.
bool ImageMagickLoaded();

}  // namespace brisolt
