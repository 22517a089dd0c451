// Lock files taken with flock: POSIX calls open, flock, fstat, unlink.
#include "common/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace brisolt {

namespace {

bool SameFile(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

}  // namespace

TFileLock::TFileLock(std::string Path) : FPath(std::move(Path)) {
  // A holder removes the file before it releases the lock: a waiter that then
  // gets the lock holds it on a name that is gone (or names a newer file), and
  // opens the name again.
  for (;;) {
    const int fd = ::open(FPath.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {  // no locks on this file system
      ::close(fd);
      ::unlink(FPath.c_str());
      return;
    }
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) == 0 && ::lstat(FPath.c_str(), &named) == 0 && SameFile(opened, named)) {
      FFd = fd;
      return;
    }
    ::close(fd);
  }
}

TFileLock::~TFileLock() {
  if (FFd < 0) return;
  ::unlink(FPath.c_str());
  ::close(FFd);
}

}  // namespace brisolt
