// The process's memory allocator set up for pictures: a front end calls this
// once at start.
#pragma once

namespace brisolt {

// Keeps blocks of up to 64 MiB (a stage picture in the imaging library's
// floating-point pixels is about 5 MiB) in the heap for reuse, instead of
// mapping fresh pages for every picture and returning them at once: each new
// picture then costs page faults and zeroing of all its memory, a fifth of a
// conversion's time. Free memory above 128 MiB is still given back.
void TuneAllocatorForPictures();

}  // namespace brisolt
