// Files on POSIX systems: descriptors owned by TFileHandle, open(2) with
// O_NOFOLLOW and O_NONBLOCK for inputs, O_EXCL for new files, fstat/lstat for
// kinds and identities, flock for locks, fsync, fchown and fchmod.
#include "platform/Platform.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace brisolt {

namespace {

TPathKind KindOfMode(mode_t Mode) {
  if (S_ISREG(Mode)) return TPathKind::File;
  if (S_ISDIR(Mode)) return TPathKind::Folder;
  if (S_ISLNK(Mode)) return TPathKind::Link;
  if (S_ISFIFO(Mode)) return TPathKind::Fifo;
  if (S_ISCHR(Mode) || S_ISBLK(Mode)) return TPathKind::Device;
  if (S_ISSOCK(Mode)) return TPathKind::Socket;
  return TPathKind::Unknown;
}

TFileStatus StatusOf(const struct stat& St) {
  TFileStatus status;
  status.Kind = KindOfMode(St.st_mode);
  status.Size = St.st_size > 0 ? static_cast<uint64_t>(St.st_size) : 0;
  status.Permissions = static_cast<uint32_t>(St.st_mode & 07777);
  status.Owner = static_cast<uint32_t>(St.st_uid);
  status.Group = static_cast<uint32_t>(St.st_gid);
  return status;
}

bool SameFile(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

// Opens for reading without following a link at the last step and without
// waiting for a FIFO's writer or a device.
constexpr int kQuietReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// open(2), retried when a signal interrupts it.
int OpenRetrying(const char* Path, int Flags, mode_t Mode = 0) {
  int fd;
  while ((fd = ::open(Path, Flags, Mode)) < 0 && errno == EINTR) {
  }
  return fd;
}

// Whether Path names the file that Descriptor is open on, links followed.
bool NamesOpenFile(const std::string& Path, int Descriptor) {
  struct stat named {};
  struct stat opened {};
  if (::stat(Path.c_str(), &named) != 0 || ::fstat(Descriptor, &opened) != 0) return false;
  return SameFile(named, opened);
}

// The system's own name of the file open on Descriptor; empty where it keeps
// none that a process can ask for.
std::string SystemNameOfOpenFile(int Descriptor) {
#if defined(__linux__)
  const std::string link = "/proc/self/fd/" + std::to_string(Descriptor);
  std::vector<char> buffer(PATH_MAX + 1);
  const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
  if (n <= 0 || static_cast<size_t>(n) >= buffer.size()) return {};
  return std::string(buffer.data(), static_cast<size_t>(n));
#elif defined(F_GETPATH)
  char buffer[PATH_MAX];
  if (::fcntl(Descriptor, F_GETPATH, buffer) != 0) return {};
  return buffer;
#else
  (void)Descriptor;
  return {};
#endif
}

}  // namespace

std::string FileIdentity(const std::string& Path) {
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) return {};
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

TPathKind PathKindOf(const std::string& Path) {
  struct stat st {};
  if (::lstat(Path.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? TPathKind::Missing : TPathKind::Unknown;
  return KindOfMode(st.st_mode);
}

std::string PathKindName(TPathKind Kind) {
  switch (Kind) {
    case TPathKind::Missing:
      return "nothing";
    case TPathKind::File:
      return "a file";
    case TPathKind::Folder:
      return "a folder";
    case TPathKind::Link:
      return "a symbolic link";
    case TPathKind::Fifo:
      return "a FIFO (named pipe)";
    case TPathKind::Device:
      return "a device";
    case TPathKind::Socket:
      return "a socket";
    case TPathKind::Unknown:
      break;
  }
  return "something that cannot be examined";
}

TFileHandle::TFileHandle(TFileHandle&& Other) noexcept
    : FDescriptor(std::exchange(Other.FDescriptor, -1)), FSize(std::exchange(Other.FSize, 0)) {}

TFileHandle& TFileHandle::operator=(TFileHandle&& Other) noexcept {
  if (this != &Other) {
    Close();
    FDescriptor = std::exchange(Other.FDescriptor, -1);
    FSize = std::exchange(Other.FSize, 0);
  }
  return *this;
}

int TFileHandle::Release() {
  FSize = 0;
  return std::exchange(FDescriptor, -1);
}

void TFileHandle::Close() {
  if (FDescriptor >= 0) ::close(FDescriptor);
  FDescriptor = -1;
  FSize = 0;
}

TPathKind TFileHandle::OpenRegular(const std::string& Path) {
  Close();
  // Looked at first, so that a device or FIFO is never opened at all.
  const TPathKind named = PathKindOf(Path);
  if (named != TPathKind::File) return named;
  const int fd = OpenRetrying(Path.c_str(), kQuietReadFlags);
  if (fd < 0) {
    if (errno == ELOOP) return TPathKind::Link;
    return errno == ENOENT || errno == ENOTDIR ? TPathKind::Missing : TPathKind::Unknown;
  }
  TFileHandle file(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) return TPathKind::Unknown;
  const TPathKind kind = KindOfMode(opened.st_mode);  // what was opened, if the name was swapped
  if (kind != TPathKind::File) return kind;
  *this = std::move(file);
  FSize = static_cast<uint64_t>(opened.st_size);
  return TPathKind::File;
}

bool TFileHandle::ReadAt(uint64_t Offset, void* Out, size_t Bytes) const {
  if (FDescriptor < 0) return false;
  auto* p = static_cast<char*>(Out);
  while (Bytes > 0) {
    const ssize_t n = ::pread(FDescriptor, p, Bytes, static_cast<off_t>(Offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    Offset += static_cast<uint64_t>(n);
    Bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool TFileHandle::MarkModifiedNow() const { return FDescriptor >= 0 && ::futimens(FDescriptor, nullptr) == 0; }

TFileHandle OpenInputForReading(const std::string& File, int& Error) {
  const int descriptor = OpenRetrying(File.c_str(), kQuietReadFlags);
  Error = descriptor < 0 ? errno : 0;
  return TFileHandle(descriptor);
}

TFileHandle CreateNewFile(const std::string& Path, uint32_t Permissions, int& Error) {
  const int descriptor =
      OpenRetrying(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(Permissions));
  Error = descriptor < 0 ? errno : 0;
  return TFileHandle(descriptor);
}

bool StatusOfOpenFile(const TFileHandle& File, TFileStatus& Status, int& Error) {
  struct stat st {};
  if (::fstat(File.Descriptor(), &st) != 0) {
    Error = errno;
    return false;
  }
  Status = StatusOf(st);
  Error = 0;
  return true;
}

bool StatusOfPath(const std::string& Path, bool FollowLink, TFileStatus& Status, int& Error) {
  struct stat st {};
  if ((FollowLink ? ::stat(Path.c_str(), &st) : ::lstat(Path.c_str(), &st)) != 0) {
    Error = errno;
    return false;
  }
  Status = StatusOf(st);
  Error = 0;
  return true;
}

std::string LocationOfOpenFile(const TFileHandle& File, const std::string& Opened) {
  // Whatever gives the name, it counts only while it still leads to the open
  // file itself: a removed file ("... (deleted)"), a name in another mount
  // namespace or a name replaced since gives none.
  std::string location = SystemNameOfOpenFile(File.Descriptor());
  if (location.empty() || location.front() != '/') {
    char* real = ::realpath(Opened.c_str(), nullptr);
    if (real == nullptr) return {};
    location = real;
    std::free(real);
  }
  return NamesOpenFile(location, File.Descriptor()) ? location : std::string();
}

bool PathNamesOpenFile(const std::string& Path, const TFileHandle& File) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(File.Descriptor(), &opened) == 0 && ::lstat(Path.c_str(), &named) == 0 && SameFile(opened, named);
}

int64_t ReadOpenFile(const TFileHandle& File, void* Buffer, size_t Size, int& Error) {
  for (;;) {
    const ssize_t n = ::read(File.Descriptor(), Buffer, Size);
    if (n >= 0) {
      Error = 0;
      return static_cast<int64_t>(n);
    }
    if (errno != EINTR) {
      Error = errno;
      return -1;
    }
  }
}

bool WriteOpenFile(const TFileHandle& File, const void* Data, size_t Size, int& Error) {
  const auto* p = static_cast<const char*>(Data);
  while (Size > 0) {
    const ssize_t n = ::write(File.Descriptor(), p, Size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Error = n < 0 ? errno : EIO;
      return false;
    }
    p += n;
    Size -= static_cast<size_t>(n);
  }
  Error = 0;
  return true;
}

bool SyncOpenFile(const TFileHandle& File, int& Error) {
  Error = ::fsync(File.Descriptor()) == 0 ? 0 : errno;
  return Error == 0;
}

void SyncFolder(const std::string& Folder) {
  const TFileHandle folder(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.IsOpen()) ::fsync(folder.Descriptor());
}

bool TakeModeAndOwner(const TFileHandle& File, const TFileStatus& Like, int& Error) {
  // The owner first: a change of owner clears the set-id bits that the mode
  // then restores.
  const auto owner = static_cast<uid_t>(Like.Owner);
  const auto group = static_cast<gid_t>(Like.Group);
  if (owner != ::geteuid() || group != ::getegid()) {
    [[maybe_unused]] const bool kept = ::fchown(File.Descriptor(), owner, group) == 0 ||
                                       ::fchown(File.Descriptor(), static_cast<uid_t>(-1), group) == 0;
  }
  Error = ::fchmod(File.Descriptor(), static_cast<mode_t>(Like.Permissions & 07777)) == 0 ? 0 : errno;
  return Error == 0;
}

bool LockOpenFile(const TFileHandle& File, bool Wait) {
  if (!Wait) return ::flock(File.Descriptor(), LOCK_EX | LOCK_NB) == 0;
  int locked;
  while ((locked = ::flock(File.Descriptor(), LOCK_EX)) != 0 && errno == EINTR) {
  }
  return locked == 0;
}

TLockFileResult TakeLockFile(const std::string& Path) {
  for (;;) {
    // Something other than a file is refused before it is opened at all.
    if (const TPathKind named = PathKindOf(Path); named != TPathKind::File && named != TPathKind::Missing)
      return {TLockTaken::NotLockFile, {}, named, ""};
    TFileHandle file(::open(Path.c_str(), kQuietReadFlags | O_CREAT, 0666));
    if (!file.IsOpen()) {
      const int error = errno;
      if (error == EINTR) continue;
      const TPathKind named = PathKindOf(Path);
      if (named == TPathKind::Missing) return {TLockTaken::NotCreated, {}, named, std::strerror(error)};
      if (named == TPathKind::File && error == ENOENT) continue;  // removed by a holder in between
      return {TLockTaken::NotLockFile, {}, error == ELOOP ? TPathKind::Link : named, std::strerror(error)};
    }
    struct stat opened {};
    if (::fstat(file.Descriptor(), &opened) != 0)
      return {TLockTaken::NotLockFile, {}, TPathKind::Unknown, std::strerror(errno)};
    if (!S_ISREG(opened.st_mode))  // swapped after the look above
      return {TLockTaken::NotLockFile, {}, KindOfMode(opened.st_mode), ""};
    if (!LockOpenFile(file, true)) {
      file.Close();
      ::unlink(Path.c_str());
      return {TLockTaken::NoLocks, {}, TPathKind::File, ""};
    }
    if (PathNamesOpenFile(Path, file)) return {TLockTaken::Held, std::move(file), TPathKind::File, ""};
    // the holder before removed the name: open it anew
  }
}

void ReleaseLockFile(const std::string& Path, TFileHandle File) {
  ::unlink(Path.c_str());
  File.Close();
}

}  // namespace brisolt
