// Locked temporary files renamed into place, and removal of dead writers'
// leftovers, over the platform's file calls.
#include "common/AtomicFile.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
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

[[noreturn]] void CannotWrite(const std::string& FileName, int Error) { throw EWriteFailed(FileName, Error); }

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

// The permissions a file is created with while it is written, before it
// takes the mode of the file it replaces: its owner's alone, so that nobody
// reads the new content of a file closed to them.
constexpr uint32_t kReplacingPermissions = 0600;
// A new file's permissions, less the user's file-creation mask.
constexpr uint32_t kNewFilePermissions = 0666;

// One temporary file, created and locked, holding the content of one target
// until it is renamed into place. Removed on destruction unless committed.
// A regular file at the target's name hands on its mode and owner; a new
// file gets the mode the user's file-creation mask gives.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(std::string Target) : FTarget(std::move(Target)) {
    int error = 0;
    TFileStatus old;
    if (StatusOfPath(FTarget, false, old, error) && old.Kind == TPathKind::File) FReplaced = old;
    // A remover that probed the new file between its creation and the lock
    // may have taken it for a dead writer's and removed it: try a new name.
    for (int attempt = 0; attempt < 8; ++attempt) {
      FName = TemporaryNameFor(FTarget);
      FFile = CreateNewFile(FName, FReplaced ? kReplacingPermissions : kNewFilePermissions, error);
      if (!FFile.IsOpen()) {
        if (error == EEXIST) continue;
        CannotWrite(FTarget, error);
      }
      // On a file system without locks the file is written unlocked; a
      // remover cannot lock it there either, and so keeps it.
      LockOpenFile(FFile, true);
      if (PathNamesOpenFile(FName, FFile)) return;
      FFile.Close();
    }
    CannotWrite(FTarget, 0);
  }
  ~TTemporaryFile() {
    if (FFile.IsOpen() && !FCommitted) {
      std::error_code ec;
      fs::remove(FName, ec);
    }
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;

  void Write(const void* Data, size_t Size, TSync Sync) {
    int error = 0;
    if (!WriteOpenFile(FFile, Data, Size, error)) CannotWrite(FTarget, error);
    if (FReplaced && !TakeModeAndOwner(FFile, *FReplaced, error)) CannotWrite(FTarget, error);
    if (Sync == TSync::Durable && !SyncOpenFile(FFile, error)) CannotWrite(FTarget, error);
  }

  // Renames the file over its target; the lock goes with the descriptor.
  void Commit() {
    std::error_code ec;
    fs::rename(FName, FTarget, ec);
    if (ec) CannotWrite(FTarget, ec.value());
    FCommitted = true;
    FFile.Close();
  }

  const std::string& Target() const { return FTarget; }

 private:
  std::string FTarget;
  std::string FName;
  std::optional<TFileStatus> FReplaced;  // the file at the target's name when it was opened
  TFileHandle FFile;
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
  int error = 0;
  const TFileHandle file = OpenInputForReading(Path, error);
  if (!file.IsOpen()) return false;
  TFileStatus status;
  if (!LockOpenFile(file, false) || !StatusOfOpenFile(file, status, error) || !PathNamesOpenFile(Path, file) ||
      status.Kind != TPathKind::File) {
    return false;
  }
  std::error_code ec;
  return fs::remove(Path, ec);
}

bool UntouchedFor(const fs::path& Path, fs::file_time_type::duration Age) {
  std::error_code ec;
  const auto written = fs::last_write_time(Path, ec);
  return !ec && fs::file_time_type::clock::now() - written > Age;
}

}  // namespace

EWriteFailed::EWriteFailed(const std::string& FileName, int Error)
    : Exception("Cannot write file.", Error != 0 ? FileName + kMessageBreak + std::strerror(Error) : FileName),
      FReason(Error != 0 ? std::strerror(Error) : "") {}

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
    if (PathKindOf(f.FileName) == TPathKind::Folder) CannotWrite(f.FileName, EISDIR);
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
