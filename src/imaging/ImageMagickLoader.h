// Start-up and shut-down of the imaging library.
//
// The library is started lazily, before the first wand is created, and
// stopped once at the end. This start-up state is the imaging adapter's only
// process-wide state; it is guarded, so any thread may ask.
#pragma once

namespace brisolt {

// Starts the library if it is not started yet; true when it is ready. The
// library is linked when the system is built, so this only fails if the
// library's own start-up fails.
bool LoadImageMagick();

// Limits the threads each operation of the library may use (at least 1), so
// that several conversion threads together do not use more than the cores.
// Starts the library first when needed.
void LimitImagingThreads(int Threads);

// Stops the library if it is started; a later LoadImageMagick starts it again.
// Every wand must have been released before.
void UnloadImageMagick();

// True while the library is started.
bool ImageMagickLoaded();

}  // namespace brisolt
