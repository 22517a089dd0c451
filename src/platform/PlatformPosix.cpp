// The process, the user's folders, programs and the environment on POSIX
// systems (Linux: CPU affinity and glibc's allocator tuning where they
// exist). Files are in FilePosix.cpp, the terminal in TerminalPosix.cpp.
#include "platform/Platform.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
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

// The process's current environment, which RunProgram copies entry by entry so that it can build
// the child's environment.
extern char** environ;

namespace brisolt {

// On Linux this counts the cores in the process's affinity mask, which can be fewer than the
// machine has. Elsewhere, or if that call fails, it falls back to hardware_concurrency, which may
// report 0; both paths are raised to at least 1.
int UsableCoreCount() {
#if defined(__linux__)
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

// Only takes effect where glibc's mallopt parameters are defined. Blocks under 64 MiB are served
// from the heap rather than from their own mappings, up to 128 MiB of free memory at the heap's
// top is kept instead of being returned, and all threads share a single arena.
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

// For example, with XDG_CONFIG_HOME unset and HOME="/home/u/" the result is "/home/u/.config". An
// XDG value that is relative or empty is ignored. An empty HOME gives an empty result, and
// trailing separators are stripped while a lone "/" is kept.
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

// Returns an empty string when the folder is usable, and a message otherwise. An existing folder
// is accepted, but lstat then rejects a link or a file, a folder owned by another effective user,
// and one with any group or other permission bits.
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

// For example, Stem "brisolt" run by effective user 1000 gives "brisolt-1000".
std::string UserScopedName(const std::string& Stem) { return Stem + "-" + std::to_string(geteuid()); }

namespace {

// stat follows links, so a link to a regular file passes. access checks execute permission for the
// real user id.
bool IsExecutableFile(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(Path.c_str(), X_OK) == 0;
}

}  // namespace

// A name containing "/" is only checked, never searched for. For other names the PATH folders come
// first, then Extra. In a PATH such as "/usr/bin::bin:", empty entries are dropped by the split
// and relative ones like "bin" by the absolute-path check at the candidate.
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

// Program must be a path, because posix_spawn does not search PATH. Returns nullopt only when the
// pipe or the spawn fails.
std::optional<TProgramOutput> RunProgram(const std::string& Program, const std::vector<std::string>& Arguments,
                                         const std::vector<std::pair<std::string, std::string>>& Environment,
                                         size_t MaxOutput) {
  // Everything the child needs is built before it starts.
  std::vector<std::string> args{Program};
  args.insert(args.end(), Arguments.begin(), Arguments.end());
  std::vector<char*> argv;
  // argv and envp point into the strings of args and env, so those vectors must not change after
  // this point.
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
  // Both ends are close-on-exec. The dup2 onto descriptor 1 gives the child a copy without that
  // flag, so the child keeps only its stdout end.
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
    // For example, with MaxOutput 100, 90 bytes held and a 20-byte read, only 10 more bytes are
    // appended. The child is then killed, so its status is not a normal exit and ExitCode becomes
    // -1.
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
  // A child ended by a signal, including the SIGKILL above, reports -1.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void SetEnvironmentVariable(const std::string& Name, const std::optional<std::string>& Value) {
  if (Value) {
    ::setenv(Name.c_str(), Value->c_str(), 1);
  } else {
    ::unsetenv(Name.c_str());
  }
}

// mkdtemp replaces the six X's with random characters in place. The result is empty when it fails.
std::string CreateUniqueFolder(const std::string& Prefix) {
  std::string folder = Prefix + "XXXXXX";
  return ::mkdtemp(folder.data()) ? folder : std::string();  // mkdtemp makes it 0700
}

}  // namespace brisolt
