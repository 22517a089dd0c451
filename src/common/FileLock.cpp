/*
 * Takes the lock file in the constructor and releases it in the destructor, so the lock lasts
 * exactly as long as the TFileLock object.
 */
#include "common/FileLock.h"

#include <utility>

#include "common/Error.h"
#include "platform/Platform.h"

namespace brisolt {

TFileLock::TFileLock(std::string Path) : FPath(std::move(Path)) {
  TLockFileResult taken = TakeLockFile(FPath);
  if (taken.Outcome == TLockTaken::Held) {
    FFile = std::move(taken.File);
    return;
  }
  // Any other outcome leaves FFile closed: the object goes on without the lock and Held() reports
  // false.
  if (taken.Outcome != TLockTaken::NotLockFile) return;
  std::string what = taken.Found == TPathKind::File ? "It is a file that cannot be opened (" + taken.Reason + ")"
                                                    : "It is " + PathKindName(taken.Found) + ", not a lock file";
  // The headline already carries the break and the path, so the message reads headline, path, then
  // the advice as detail.
  throw Exception("Cannot take the lock file." + std::string(kMessageBreak) + FPath,
                  what + "; remove it (no conversion needs it), then convert again.");
}

TFileLock::~TFileLock() {
  // Only an open handle means the lock was taken, so an object without the lock removes no file.
  if (FFile.IsOpen()) ReleaseLockFile(FPath, std::move(FFile));
}

}  // namespace brisolt
