// An exclusive lock held through a lock file, shared by the threads of this
// process and by other processes: one holder at a time.
//
// The lock file is created when the lock is taken and removed when it is
// released, so it exists only while someone holds or waits for it. A holder
// that was killed leaves it behind; the next holder takes it over and removes
// it. The file is opened without following a link and without waiting at the
// open, so nothing put in its place can hang the taker or redirect it: a
// folder, link, FIFO, device or file that cannot be opened at the lock's name
// raises Exception naming it and what to do. Where the file system offers no
// locks, or no lock file can be created (an output folder that cannot be
// written), the holder goes on without the lock (what it then writes in that
// folder fails on its own with the system's reason).
#pragma once

#include <string>

#include "platform/Platform.h"

namespace brisolt {

class TFileLock {
 public:
  // Waits until the lock of Path is free and takes it.
  explicit TFileLock(std::string Path);
  // Removes the lock file and releases the lock.
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  // Whether the lock is held (false where it could not be taken; see above).
  bool Held() const { return FFile.IsOpen(); }

 private:
  std::string FPath;
  TFileHandle FFile;  // the locked lock file
};

}  // namespace brisolt
