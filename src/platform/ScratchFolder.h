// Private scratch folders of one process below the system's temporary
// folder, which a later process can clean up once their owner is gone.
//
// The imaging library puts the pixels of a picture that does not fit its
// memory limit into files; a killed process leaves them behind, gigabytes
// at a time. So each process gives the library a folder of its own and holds
// a lock on a file inside for as long as it lives: a folder whose lock is
// free belongs to a process that is gone.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace brisolt {

class TScratchFolder {
 public:
  // Creates "<temporary folder>/<Stem>-<user id>-XXXXXX" closed to other
  // users and takes its lock. Path() is empty when that fails (the caller
  // then goes on without a folder of its own).
  explicit TScratchFolder(const std::string& Stem);
  // Removes the folder with everything in it.
  ~TScratchFolder();
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
  TFileHandle FLock;  // the locked owner.lock inside, held while the process lives
};

// Removes the scratch folders of Stem that belong to the current user and
// whose owner is gone (their lock can be taken); folders of live processes,
// of other users, and anything that is not such a folder stay. Returns how
// many folders were removed.
int RemoveAbandonedScratchFolders(const std::string& Stem);

// The system's temporary folder ($TMPDIR, else /tmp), without a trailing
// separator.
std::string TemporaryFolder();

}  // namespace brisolt
