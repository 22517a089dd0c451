// Locked temporary files renamed into place, and removal of dead writers'
// leftovers. POSIX file calls: open, flock, fsync, rename.
#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <set>

#include "common/Error.h"
#include "platform/Platform.h"

namespace fs = std::filesystem;

namespace brisolt {

namespace {

constexpr const char* kTemporarySuffix = ".partial";
// How long a temporary file of an earlier version (which took no lock) must
// lie untouched before it counts as left behind.
constexpr auto kUnlockedTemporaryAge = std::chrono::minutes(5);

// "Cannot write file.", the file, and the system's reason when Error gives one.
[[noreturn]] void CannotWrite(const std::string& FileName, int Error) {
  std::string message = "Cannot write file." + std::string(kMessageBreak) + FileName;
  if (Error != 0) message += kMessageBreak + std::string(std::strerror(Error));
  throw Exception(message);
}

std::string FolderOf(const std::string& FileName) {
  const fs::path parent = fs::path(FileName).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

std::string RandomHex() {
  std::random_device rd;
  char text[17];
  std::snprintf(text, sizeof text, "%08x%08x", static_cast<unsigned>(rd()), static_cast<unsigned>(rd()));
  return text;
}

std::string TemporaryNameFor(const std::string& FileName) {
  const fs::path target(FileName);
  const std::string name =
      "." + target.filename().string() + "~" + std::to_string(ProcessId()) + "-" + RandomHex() + kTemporarySuffix;
  return (target.parent_path() / name).string();
}

bool SameFile(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

// Flushes a folder's entries (renames, new names) to the disk; failures are
// ignored, as some file systems refuse to sync a folder.
void SyncFolder(const std::string& Folder) {
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// One temporary file, created and locked, holding the content of one target
// until it is renamed into place. Removed on destruction unless committed.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string Target) : FTarget(std::move(Target)) {
    // A remover that probed the new file between its creation and the lock
    // may have taken it for a dead writer's and removed it: try a new name.
    for (int attempt = 0; attempt < 8; ++attempt) {
      FName = TemporaryNameFor(FTarget);
      FFd = ::open(FName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (FFd < 0) {
        if (errno == EEXIST) continue;
        CannotWrite(FTarget, errno);
      }
      // On a file system without locks the file is written unlocked; a
      // remover cannot lock it there either, and so keeps it.
      while (::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
      }
      struct stat opened {
      }, named{};
      if (::fstat(FFd, &opened) == 0 && ::lstat(FName.c_str(), &named) == 0 && SameFile(opened, named)) return;
      ::close(FFd);
      FFd = -1;
    }
    CannotWrite(FTarget, 0);
  }
  ~TTemporaryFile() {
    if (FFd >= 0) {
      if (!FCommitted) ::unlink(FName.c_str());
      ::close(FFd);
    }
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  void Write(const void* Data, size_t Size, TSync Sync) {
    const auto* p = static_cast<const uint8_t*>(Data);
    while (Size > 0) {
      const ssize_t n = ::write(FFd, p, Size);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) CannotWrite(FTarget, n < 0 ? errno : EIO);
      p += n;
      Size -= static_cast<size_t>(n);
    }
    if (Sync == TSync::Durable && ::fsync(FFd) != 0) CannotWrite(FTarget, errno);
  }

  // Renames the file over its target; the lock goes with the descriptor.
  void Commit() {
    if (::rename(FName.c_str(), FTarget.c_str()) != 0) CannotWrite(FTarget, errno);
    FCommitted = true;
    ::close(FFd);
    FFd = -1;
  }

  const std::string& Target() const { return FTarget; }

 private:
  std::string FTarget;
  std::string FName;
  int FFd = -1;
  bool FCommitted = false;
};

bool AllOf(const std::string& Text, size_t From, size_t To, bool (*Accept)(char)) {
  if (From >= To) return false;
  for (size_t i = From; i < To; ++i)
    if (!Accept(Text[i])) return false;
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f'); }
bool IsAlnum(char c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "." + name + "~" + digits + "-" + 16 hex digits + ".partial"
bool IsLockedTemporaryName(const std::string& Name) {
  const size_t suffixLength = std::string(kTemporarySuffix).size();
  if (Name.size() < 2 + 1 + 1 + 1 + 16 + suffixLength || Name[0] != '.') return false;
  const size_t suffix = Name.size() - suffixLength;
  if (Name.compare(suffix, std::string::npos, kTemporarySuffix) != 0) return false;
  const size_t hex = suffix - 16;
  if (!AllOf(Name, hex, suffix, IsHexDigit) || Name[hex - 1] != '-') return false;
  const size_t tilde = Name.rfind('~', hex - 1);
  return tilde != std::string::npos && tilde > 1 && AllOf(Name, tilde + 1, hex - 1, IsDigit);
}

// "." + stem + "-" + digits + ".partial" + optional extension: written by
// earlier versions without a lock.
bool IsUnlockedTemporaryName(const std::string& Name) {
  if (Name.size() < 2 || Name[0] != '.') return false;
  const size_t partial = Name.rfind(kTemporarySuffix);
  if (partial == std::string::npos) return false;
  const size_t rest = partial + std::string(kTemporarySuffix).size();
  if (rest < Name.size() && !(Name[rest] == '.' && AllOf(Name, rest + 1, Name.size(), IsAlnum))) return false;
  const size_t dash = Name.rfind('-', partial);
  return dash != std::string::npos && dash > 1 && AllOf(Name, dash + 1, partial, IsDigit);
}

// Removes Path when no writer holds its lock; true when removed.
bool RemoveIfUnlocked(const std::string& Path) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  bool removed = false;
  struct stat opened {
  }, named{};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 && ::lstat(Path.c_str(), &named) == 0 &&
      SameFile(opened, named) && S_ISREG(named.st_mode)) {
    removed = ::unlink(Path.c_str()) == 0;
  }
  ::close(fd);
  return removed;
}

bool UntouchedFor(const fs::path& Path, fs::file_time_type::duration Age) {
  std::error_code ec;
  const auto written = fs::last_write_time(Path, ec);
  return !ec && fs::file_time_type::clock::now() - written > Age;
}

}  // namespace

void WriteFileAtomic(const std::string& FileName, const void* Data, size_t Size, TSync Sync) {
  TTemporaryFile file(FileName);
  file.Write(Data, Size, Sync);
  file.Commit();
  if (Sync == TSync::Durable) SyncFolder(FolderOf(FileName));
}

void WriteFileAtomic(const std::string& FileName, const std::vector<uint8_t>& Bytes, TSync Sync) {
  WriteFileAtomic(FileName, Bytes.data(), Bytes.size(), Sync);
}

void ReplaceFilesTogether(const std::vector<TFileContent>& Files) {
  // A folder in a target's place would refuse the rename only after the
  // targets before it were replaced: refuse it before touching any.
  for (const TFileContent& f : Files) {
    struct stat st {};
    if (::lstat(f.FileName.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) CannotWrite(f.FileName, EISDIR);
  }
  std::vector<std::unique_ptr<TTemporaryFile>> written;
  for (const TFileContent& f : Files) {
    written.push_back(std::make_unique<TTemporaryFile>(f.FileName));
    written.back()->Write(f.Bytes->data(), f.Bytes->size(), TSync::Durable);
  }
  for (auto& file : written) file->Commit();
  std::set<std::string> folders;
  for (const TFileContent& f : Files) folders.insert(FolderOf(f.FileName));
  for (const std::string& folder : folders) SyncFolder(folder);
}

bool IsTemporaryFileName(const std::string& Name) {
  return IsLockedTemporaryName(Name) || IsUnlockedTemporaryName(Name);
}

TTemporaryName ParseTemporaryFileName(const std::string& Name) {
  if (IsLockedTemporaryName(Name)) {
    // "." + target + "~" + digits + "-" + 16 hex digits + ".partial"
    const size_t tilde = Name.rfind('~', Name.size() - std::string(kTemporarySuffix).size() - 17);
    return {Name.substr(1, tilde - 1), false};
  }
  if (IsUnlockedTemporaryName(Name)) {
    // "." + stem + "-" + digits + ".partial" + extension
    const size_t partial = Name.rfind(kTemporarySuffix);
    const size_t dash = Name.rfind('-', partial);
    return {Name.substr(1, dash - 1) + Name.substr(partial + std::string(kTemporarySuffix).size()), true};
  }
  return {};
}

int RemoveStaleTemporaries(const std::string& Folder, const std::function<bool(const TTemporaryName&)>& Ours) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string path = it->path().string();
    const TTemporaryName temporary = ParseTemporaryFileName(name);
    if (temporary.Target.empty() || !Ours(temporary)) continue;
    if (!temporary.Earlier || UntouchedFor(it->path(), kUnlockedTemporaryAge)) {
      if (RemoveIfUnlocked(path)) ++removed;
    }
  }
  return removed;
}

}  // namespace brisolt
