// Writing files so that a reader never sees a partial one, and cleaning up
// after writers that were killed.
//
// A file is written under a temporary name in its own folder,
// "." + file name + "~" + writer's process id + "-" + random hex + ".partial",
// and renamed over the target once complete. A regular file that it replaces
// hands on its mode, and its owner and group where the system allows (else
// the group alone); until then the temporary file is readable by its owner
// only. A new file gets the mode that the user's file-creation mask gives.
//
// The writer holds an exclusive lock (flock) on the temporary file from its
// creation until the rename, so RemoveStaleTemporaries can tell the leftovers
// of a dead writer (lock free) from the file of a writer that is still going
// (lock held), in this process or any other, whatever happened to the process
// ids. The lock also works across machines where the file system passes locks
// on; where it offers no locks at all, temporary files are written unlocked
// and never removed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Error.h"

namespace brisolt {

// The failure of a write: Exception "Cannot write file." + break + the file
// + break + the system's reason (e.g. "No space left on device"), the last
// part left out when the system gives none. Reason() is that reason alone,
// for a caller that words the failure its own way.
class EWriteFailed : public Exception {
 public:
  EWriteFailed(const std::string& FileName, int Error);
  const std::string& Reason() const { return FReason; }

 private:
  std::string FReason;
};

// Whether a written file is flushed to the disk (file and folder entry)
// before the call returns, so that it survives a power loss whole.
enum class TSync { None, Durable };

// Writes Size bytes at Data as FileName: through a locked temporary file that
// is renamed into place. Raises EWriteFailed on failure; the temporary file
// is removed on every failing path and an existing FileName is left as it
// was.
void WriteFileAtomic(const std::string& FileName, const void* Data, size_t Size, TSync Sync = TSync::Durable);
void WriteFileAtomic(const std::string& FileName, const std::vector<uint8_t>& Bytes, TSync Sync = TSync::Durable);

// One file of a group written together.
struct TFileContent {
  std::string FileName;
  const std::vector<uint8_t>* Bytes;
};

// Writes every file of Files completely and durably under its temporary name
// before any target is replaced, then renames them into place in the given
// order and flushes their folders. A failure before the first rename leaves
// every target as it was. What remains possible: a crash or power loss
// between two renames leaves the earlier targets new and the later ones old.
void ReplaceFilesTogether(const std::vector<TFileContent>& Files);

// True for a name (without folder) that the writer above gives its temporary
// files, and for the temporary names of earlier versions of the system
// ("." + stem + "-" + digits + ".partial" + extension).
bool IsTemporaryFileName(const std::string& Name);

// What a temporary file name says: the name of the file it was to replace,
// and whether it is of the earlier, unlocked form.
struct TTemporaryName {
  std::string Target;
  bool Earlier = false;
};
// Empty Target when Name is no temporary file name.
TTemporaryName ParseTemporaryFileName(const std::string& Name);

// Removes the temporary files that writers killed before their rename left in
// Folder (not its subfolders), of those that Ours accepts: a caller names
// the files it writes there, so that another program's file of a similar
// name stays. A temporary file whose writer still holds its lock is kept; one
// of an earlier version (which took no lock) is removed only when it has not
// been written for five minutes. Returns the number of files removed;
// failures are ignored.
int RemoveStaleTemporaries(const std::string& Folder, const std::function<bool(const TTemporaryName&)>& Ours);

}  // namespace brisolt
