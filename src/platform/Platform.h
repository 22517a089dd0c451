// What the system needs from the operating system, in one place: a port to
// another system replaces PlatformPosix.cpp by its own implementation of
// these functions and touches nothing else.
#pragma once

namespace brisolt {

// The processor cores this process may run on (its affinity, where the
// system restricts it), at least 1.
int UsableCoreCount();

// Keeps blocks of up to 64 MiB (a stage picture in the imaging library's
// floating-point pixels is about 5 MiB) in the heap for reuse, instead of
// mapping fresh pages for every picture and returning them at once: each new
// picture then costs page faults and zeroing of all its memory, a fifth of a
// conversion's time. Free memory above 128 MiB is still given back. A front
// end calls this once at start.
void TuneAllocatorForPictures();

// The id of this process, as temporary file names carry it.
long ProcessId();

}  // namespace brisolt
