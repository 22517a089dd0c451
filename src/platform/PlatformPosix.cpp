// The operating-system functions on POSIX systems (Linux: CPU affinity and
// glibc's allocator tuning where they exist).
#include "platform/Platform.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace brisolt {

int UsableCoreCount() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void TuneAllocatorForPictures() {
#if defined(M_MMAP_THRESHOLD)
  mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
#if defined(M_ARENA_MAX)
  mallopt(M_ARENA_MAX, 1);
#endif
}

long ProcessId() { return static_cast<long>(::getpid()); }

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home ? std::string(home) : std::string();
}

std::string UserBaseFolder(TUserFolder Kind) {
  const char* variable = Kind == TUserFolder::Config  ? "XDG_CONFIG_HOME"
                         : Kind == TUserFolder::Cache ? "XDG_CACHE_HOME"
                                                      : "XDG_DATA_HOME";
  const char* below = Kind == TUserFolder::Config  ? "/.config"
                      : Kind == TUserFolder::Cache ? "/.cache"
                                                   : "/.local/share";
  std::string base;
  if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    base = HomeFolder();
    if (base.empty()) return base;
    while (!base.empty() && base.back() == '/') base.pop_back();
    base += below;
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

std::string EnsurePrivateFolder(const std::string& Folder) {
  if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot create " + Folder + ": " + std::strerror(errno);
  struct stat st {};
  if (lstat(Folder.c_str(), &st) != 0) return "cannot examine " + Folder + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return Folder + " is not a folder of its own (a link or a file)";
  if (st.st_uid != geteuid()) return Folder + " belongs to another user";
  if ((st.st_mode & 077) != 0) return Folder + " is open to other users";
  return "";
}

std::string UserScopedName(const std::string& Stem) { return Stem + "-" + std::to_string(geteuid()); }

namespace {

bool IsExecutableFile(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(Path.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgram(const std::string& Name, const std::vector<std::string>& Extra) {
  if (Name.empty()) return {};
  if (Name.find('/') != std::string::npos) return IsExecutableFile(Name) ? Name : std::string();
  std::vector<std::string> folders;
  if (const char* path = std::getenv("PATH")) {
    std::string list = path;
    size_t start = 0;
    while (start <= list.size()) {
      const size_t colon = std::min(list.find(':', start), list.size());
      if (colon > start) folders.push_back(list.substr(start, colon - start));
      start = colon + 1;
    }
  }
  folders.insert(folders.end(), Extra.begin(), Extra.end());
  for (const std::string& folder : folders) {
    const std::string candidate = folder + "/" + Name;
    if (!folder.empty() && folder[0] == '/' && IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

std::optional<TProgramOutput> RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                                         const std::vector<std::pair<std::string, std::string>>& Environment,
                                         size_t MaxOutput) {
  // Everything the child needs is built before it starts.
  std::vector<std::string> args{Program};
  args.insert(args.end(), Arguments.begin(), Arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    const bool replaced = std::any_of(Environment.begin(), Environment.end(),
                                      [&](const auto& kv) { return kv.first == name; });
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [name, value] : Environment) env.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, Program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    return std::nullopt;
  }
  TProgramOutput result;
  char block[1 << 16];
  while (true) {
    const ssize_t n = ::read(pipeFds[0], block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (result.Output.size() + static_cast<size_t>(n) > MaxOutput) {
      result.Output.append(block, MaxOutput - result.Output.size());
      result.Truncated = true;
      ::kill(pid, SIGKILL);
      break;
    }
    result.Output.append(block, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string FileIdentity(const std::string& Path) {
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) return {};
  return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

TFileHandle::~TFileHandle() {
  if (FDescriptor >= 0) ::close(FDescriptor);
}

TFileHandle& TFileHandle::operator=(TFileHandle&& Other) noexcept {
  if (this != &Other) {
    if (FDescriptor >= 0) ::close(FDescriptor);
    FDescriptor = Other.Release();
  }
  return *this;
}

int TFileHandle::Release() {
  const int descriptor = FDescriptor;
  FDescriptor = -1;
  return descriptor;
}

TFileHandle OpenInputForReading(const std::string& File, int& Error) {
  int descriptor;
  do {
    descriptor = ::open(File.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (descriptor < 0 && errno == EINTR);
  Error = descriptor < 0 ? errno : 0;
  return TFileHandle(descriptor);
}

bool StatusOfOpenFile(const TFileHandle& File, TOpenFileStatus& Status, int& Error) {
  struct stat st {};
  if (::fstat(File.Descriptor(), &st) != 0) {
    Error = errno;
    return false;
  }
  Status.Regular = S_ISREG(st.st_mode);
  Status.Size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  Error = 0;
  return true;
}

namespace {

// Whether Path names the file that Descriptor is open on.
bool NamesOpenFile(const std::string& Path, int Descriptor) {
  struct stat named {}, opened {};
  if (::stat(Path.c_str(), &named) != 0 || ::fstat(Descriptor, &opened) != 0) return false;
  return named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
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

bool SameFile(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

// Opens for reading without following a link at the last step and without
// waiting for a FIFO's writer or a device.
constexpr int kQuietReadFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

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

TRegularFile::~TRegularFile() { Close(); }

TRegularFile::TRegularFile(TRegularFile&& Other) noexcept
    : FFd(std::exchange(Other.FFd, -1)), FSize(std::exchange(Other.FSize, 0)) {}

TRegularFile& TRegularFile::operator=(TRegularFile&& Other) noexcept {
  if (this != &Other) {
    Close();
    FFd = std::exchange(Other.FFd, -1);
    FSize = std::exchange(Other.FSize, 0);
  }
  return *this;
}

void TRegularFile::Close() {
  if (FFd >= 0) ::close(FFd);
  FFd = -1;
  FSize = 0;
}

TPathKind TRegularFile::Open(const std::string& Path) {
  Close();
  // Looked at first, so that a device or FIFO is never opened at all.
  const TPathKind named = PathKindOf(Path);
  if (named != TPathKind::File) return named;
  int fd;
  while ((fd = ::open(Path.c_str(), kQuietReadFlags)) < 0 && errno == EINTR) {
  }
  if (fd < 0) {
    if (errno == ELOOP) return TPathKind::Link;
    return errno == ENOENT || errno == ENOTDIR ? TPathKind::Missing : TPathKind::Unknown;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    ::close(fd);
    return TPathKind::Unknown;
  }
  const TPathKind kind = KindOfMode(opened.st_mode);  // what was opened, if the name was swapped
  if (kind != TPathKind::File) {
    ::close(fd);
    return kind;
  }
  FFd = fd;
  FSize = static_cast<uint64_t>(opened.st_size);
  return TPathKind::File;
}

bool TRegularFile::ReadAt(uint64_t Offset, void* Out, size_t Bytes) const {
  if (FFd < 0) return false;
  auto* p = static_cast<char*>(Out);
  while (Bytes > 0) {
    const ssize_t n = ::pread(FFd, p, Bytes, static_cast<off_t>(Offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    Offset += static_cast<uint64_t>(n);
    Bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool TRegularFile::MarkModifiedNow() const { return FFd >= 0 && ::futimens(FFd, nullptr) == 0; }

TLockFileResult TakeLockFile(const std::string& Path) {
  for (;;) {
    // Something other than a file is refused before it is opened at all.
    if (const TPathKind named = PathKindOf(Path); named != TPathKind::File && named != TPathKind::Missing)
      return {TLockTaken::NotLockFile, -1, named, ""};
    const int fd = ::open(Path.c_str(), kQuietReadFlags | O_CREAT, 0666);
    if (fd < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      const TPathKind named = PathKindOf(Path);
      if (named == TPathKind::Missing) return {TLockTaken::NotCreated, -1, named, std::strerror(error)};
      if (named == TPathKind::File && error == ENOENT) continue;  // removed by a holder in between
      return {TLockTaken::NotLockFile, -1, error == ELOOP ? TPathKind::Link : named, std::strerror(error)};
    }
    struct stat opened {
    }, named{};
    if (::fstat(fd, &opened) != 0) {
      const int error = errno;
      ::close(fd);
      return {TLockTaken::NotLockFile, -1, TPathKind::Unknown, std::strerror(error)};
    }
    if (!S_ISREG(opened.st_mode)) {  // swapped after the look above
      ::close(fd);
      return {TLockTaken::NotLockFile, -1, KindOfMode(opened.st_mode), ""};
    }
    int locked;
    while ((locked = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
      ::close(fd);
      ::unlink(Path.c_str());
      return {TLockTaken::NoLocks, -1, TPathKind::File, ""};
    }
    if (::lstat(Path.c_str(), &named) == 0 && SameFile(opened, named))
      return {TLockTaken::Held, fd, TPathKind::File, ""};
    ::close(fd);  // the holder before removed the name: open it anew
  }
}

void ReleaseLockFile(const std::string& Path, int Fd) {
  ::unlink(Path.c_str());
  ::close(Fd);
}

}  // namespace brisolt
