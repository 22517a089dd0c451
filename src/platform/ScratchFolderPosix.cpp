// Scratch folders on POSIX systems: mkdtemp for the folder, flock on a file
// inside for "the owner is alive".
#include "platform/ScratchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

namespace brisolt {
namespace {

constexpr const char* kLockName = "owner.lock";

std::string Prefix(const std::string& Stem) { return Stem + "-" + std::to_string(geteuid()) + "-"; }

// Opens the lock file of Folder without following a link or blocking; -1 when
// it cannot be opened.
int OpenLock(const std::string& Folder, bool Create) {
  const std::string path = Folder + "/" + kLockName;
  return ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (Create ? O_CREAT | O_EXCL : 0), 0600);
}

void RemoveTree(const std::string& Folder) {
  std::error_code ec;
  std::filesystem::remove_all(Folder, ec);  // removes links, never what they point at
}

}  // namespace

std::string TemporaryFolder() {
  std::string folder;
  if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') folder = tmp;
  if (folder.empty()) folder = "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

TScratchFolder::TScratchFolder(const std::string& Stem) {
  std::string folder = TemporaryFolder() + "/" + Prefix(Stem) + "XXXXXX";
  if (!::mkdtemp(folder.data())) return;  // mkdtemp makes it 0700
  TFileHandle lock(OpenLock(folder, true));
  if (!lock.IsOpen() || !LockOpenFile(lock, false)) {
    lock.Close();
    RemoveTree(folder);
    return;
  }
  FPath = folder;
  FLock = std::move(lock);
}

TScratchFolder::~TScratchFolder() {
  if (FPath.empty()) return;
  RemoveTree(FPath);
  FLock.Close();  // the lock goes with the descriptor
}

int RemoveAbandonedScratchFolders(const std::string& Stem) {
  const std::string base = TemporaryFolder();
  const std::string prefix = Prefix(Stem);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), ::closedir);
  if (!dir) return 0;
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0) candidates.push_back(name);
  }
  int removed = 0;
  for (const std::string& name : candidates) {
    const std::string folder = base + "/" + name;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    // A folder without its lock file is either being made right now or was
    // left between the two steps; it holds nothing, so it stays.
    const TFileHandle lock(OpenLock(folder, false));
    if (!lock.IsOpen()) continue;
    struct stat lockStat {};
    const bool ours =
        ::fstat(lock.Descriptor(), &lockStat) == 0 && S_ISREG(lockStat.st_mode) && lockStat.st_uid == geteuid();
    if (ours && LockOpenFile(lock, false)) {
      RemoveTree(folder);
      ++removed;
    }
  }
  return removed;
}

}  // namespace brisolt
