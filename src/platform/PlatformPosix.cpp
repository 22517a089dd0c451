// The operating-system functions on POSIX systems (Linux: CPU affinity and
// glibc's allocator tuning where they exist).
#include "platform/Platform.h"

#include <sched.h>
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

}  // namespace brisolt
