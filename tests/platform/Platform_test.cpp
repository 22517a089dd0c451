// What the system takes from the operating system: cores, the user's
// folders, folders closed to other users, input files opened once, regular
// files opened without waiting or following a link, new files written and
// examined, locks and lock files, terminals and the user's interrupt.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TScopedEnv;

TEST(Platform, UsableCoresAreAtLeastOneAndAtMostTheMachines) {
  EXPECT_GE(UsableCoreCount(), 1);
  const int machine = static_cast<int>(std::thread::hardware_concurrency());
  if (machine > 0) {
    EXPECT_LE(UsableCoreCount(), machine);
  }
}

struct TFolderCase {
  const char* Xdg;   // the kind's XDG variable; nullptr: unset
  const char* Home;  // nullptr: unset
  std::string Config, Cache, Data;
};

TEST(Platform, UserBaseFoldersFollowTheXdgRules) {
  const TFolderCase cases[] = {
      {nullptr, "/home/u", "/home/u/.config", "/home/u/.cache", "/home/u/.local/share"},
      {nullptr, "/home/u/", "/home/u/.config", "/home/u/.cache", "/home/u/.local/share"},
      {"/x/base/", "/home/u", "/x/base", "/x/base", "/x/base"},
      {"relative/base", "/home/u", "/home/u/.config", "/home/u/.cache", "/home/u/.local/share"},
      {"/x/base", nullptr, "/x/base", "/x/base", "/x/base"},
      {nullptr, "", "", "", ""},
      {nullptr, nullptr, "", "", ""},
  };
  for (const TFolderCase& c : cases) {
    SCOPED_TRACE(std::string("XDG ") + (c.Xdg ? c.Xdg : "unset") + ", HOME " + (c.Home ? c.Home : "unset"));
    TScopedEnv home("HOME", c.Home);
    TScopedEnv config("XDG_CONFIG_HOME", c.Xdg), cache("XDG_CACHE_HOME", c.Xdg), data("XDG_DATA_HOME", c.Xdg);
    EXPECT_EQ(UserBaseFolder(TUserFolder::Config), c.Config);
    EXPECT_EQ(UserBaseFolder(TUserFolder::Cache), c.Cache);
    EXPECT_EQ(UserBaseFolder(TUserFolder::Data), c.Data);
    EXPECT_EQ(HomeFolder(), c.Home ? c.Home : "");
  }
}

TEST(Platform, PrivateFolderIsMadeClosedAndRefusedWhenOpenOrALink) {
  TempDir dir;
  const std::string folder = dir.file("mine");
  EXPECT_EQ(EnsurePrivateFolder(folder), "");
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(EnsurePrivateFolder(folder), "") << "an existing private folder is fit";

  ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  EXPECT_EQ(EnsurePrivateFolder(folder), folder + " is open to other users");
  ASSERT_EQ(chmod(folder.c_str(), 0700), 0);

  fs::create_directory_symlink(folder, dir.file("link"));
  EXPECT_EQ(EnsurePrivateFolder(dir.file("link")), dir.file("link") + " is not a folder of its own (a link or a file)");
  EXPECT_NE(EnsurePrivateFolder(dir.file("no/parent")).find("cannot create"), std::string::npos);
  EXPECT_EQ(UserScopedName("brisolt-cache"), "brisolt-cache-" + std::to_string(geteuid()));
}

// A program runs with its own environment changes, its output collected up
// to a bound (a program that writes on and on is stopped there), and one
// that cannot start is told apart.
TEST(Platform, ProgramsRunWithBoundedOutput) {
  const std::string shell = FindProgram("sh");
  ASSERT_FALSE(shell.empty());
  EXPECT_TRUE(FindProgram("brisolt-no-such-program").empty());
  EXPECT_EQ(FindProgram(shell), shell);

  auto run = RunProgram(shell, {"-c", "printf '%s' \"$BRISOLT_X\"; echo err >&2; exit 3"}, {{"BRISOLT_X", "y z"}}, 100);
  ASSERT_TRUE(run);
  EXPECT_EQ(run->Output, "y z");
  EXPECT_EQ(run->ExitCode, 3);
  EXPECT_FALSE(run->Truncated);

  run = RunProgram(shell, {"-c", "while :; do echo 0123456789; done"}, {}, 1000);
  ASSERT_TRUE(run);
  EXPECT_TRUE(run->Truncated);
  EXPECT_EQ(run->Output.size(), 1000u);

  EXPECT_FALSE(RunProgram("/nonexistent/program", {}, {}, 100));
}

// The whole content of an open file, read from its descriptor.
std::string ReadAll(const TFileHandle& File) {
  std::string text;
  char buffer[64];
  int error = 0;
  for (int64_t n; (n = ReadOpenFile(File, buffer, sizeof buffer, error)) > 0;) text.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(error, 0);
  return text;
}

TEST(Platform, InputOpenFollowsNoLinkAtTheLastPartAndNeverBlocks) {
  TempDir dir;
  test::WriteFile(dir.file("real/a.bin"), "inside");
  fs::create_symlink(dir.file("real/a.bin"), dir.file("link.bin"));
  fs::create_directory_symlink(dir.file("real"), dir.file("via"));
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const std::string real = fs::canonical(dir.file("real/a.bin")).string();

  struct {
    std::string Name;
    int Error;         // expected error number of the open; 0: it opens
    bool Regular;      // what the opened file's status says
    std::string Real;  // its location
  } cases[] = {
      {dir.file("real/a.bin"), 0, true, real},
      {dir.file("via/a.bin"), 0, true, real},  // a folder link on the way is followed
      {dir.file("link.bin"), ELOOP, false, ""},
      {dir.file("fifo"), 0, false, fs::canonical(dir.file("fifo")).string()},  // no writer: must not hang
      {dir.file("real"), 0, false, fs::canonical(dir.file("real")).string()},
      {dir.file("none"), ENOENT, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    int error = -1;
    const TFileHandle file = OpenInputForReading(c.Name, error);
    EXPECT_EQ(error, c.Error);
    EXPECT_EQ(file.IsOpen(), c.Error == 0);
    if (!file.IsOpen()) continue;
    EXPECT_TRUE(fcntl(file.Descriptor(), F_GETFD) & FD_CLOEXEC);
    TFileStatus status;
    ASSERT_TRUE(StatusOfOpenFile(file, status, error));
    EXPECT_EQ(status.Kind == TPathKind::File, c.Regular);
    EXPECT_EQ(LocationOfOpenFile(file, c.Name), c.Real);
    if (c.Regular) {
      EXPECT_EQ(status.Size, 6u);
      EXPECT_EQ(ReadAll(file), "inside");
    }
  }
}

// The race the open-once read closes: after the open (and the check of where
// the file lies), the name is swapped for a link to a file elsewhere. The
// descriptor still reads the file that was checked, and a second look at its
// location no longer vouches for it.
TEST(Platform, FileSwappedForALinkAfterTheOpenIsNotRead) {
  TempDir dir, elsewhere;
  test::WriteFile(dir.file("rom.bin"), "inside");
  test::WriteFile(elsewhere.file("secret"), "SECRET");
  int error = 0;
  const TFileHandle file = OpenInputForReading(dir.file("rom.bin"), error);
  ASSERT_TRUE(file.IsOpen()) << error;
  EXPECT_EQ(LocationOfOpenFile(file, dir.file("rom.bin")), fs::canonical(dir.file("rom.bin")).string());

  fs::create_symlink(elsewhere.file("secret"), dir.file("swap"));
  fs::rename(dir.file("swap"), dir.file("rom.bin"));
  EXPECT_EQ(ReadAll(file), "inside");
  EXPECT_EQ(LocationOfOpenFile(file, dir.file("rom.bin")), "") << "the checked file is gone from its place";

  // Opened again by name, the link is met at the last part and refused.
  EXPECT_FALSE(OpenInputForReading(dir.file("rom.bin"), error).IsOpen());
  EXPECT_EQ(error, ELOOP);
}

TEST(Platform, FileHandlesCloseOnceAndMoveOwnership) {
  TempDir dir;
  test::WriteFile(dir.file("a"), "a");
  int error = 0;
  TFileHandle first = OpenInputForReading(dir.file("a"), error);
  const int descriptor = first.Descriptor();
  ASSERT_GE(descriptor, 0);
  TFileHandle second = std::move(first);
  EXPECT_FALSE(first.IsOpen());
  EXPECT_EQ(second.Descriptor(), descriptor);
  { TFileHandle gone = std::move(second); }
  EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << "closed with its last owner";
  EXPECT_EQ(errno, EBADF);
}

// A new file is made only where nothing is, with the permissions asked for
// less the file-creation mask, not inherited by programs started later; what
// is written reaches the file, and its status tells kind, size, mode and
// owner, of the link itself or of what it leads to.
TEST(Platform, NewFilesAreCreatedWrittenAndExamined) {
  TempDir dir;
  const std::string path = dir.file("new.bin");
  const mode_t oldMask = ::umask(027);
  int error = -1;
  TFileHandle file = CreateNewFile(path, 0666, error);
  ::umask(oldMask);
  ASSERT_TRUE(file.IsOpen()) << error;
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(fcntl(file.Descriptor(), F_GETFD) & FD_CLOEXEC);
  ASSERT_TRUE(WriteOpenFile(file, "content", 7, error));
  ASSERT_TRUE(SyncOpenFile(file, error));
  TFileStatus status;
  ASSERT_TRUE(StatusOfOpenFile(file, status, error));
  EXPECT_EQ(status.Kind, TPathKind::File);
  EXPECT_EQ(status.Size, 7u);
  EXPECT_EQ(status.Permissions, 0640u);
  EXPECT_EQ(status.Owner, ::geteuid());
  EXPECT_EQ(status.Group, ::getegid());
  EXPECT_TRUE(PathNamesOpenFile(path, file));
  file.Close();
  EXPECT_EQ(test::ReadFile(path), std::vector<uint8_t>({'c', 'o', 'n', 't', 'e', 'n', 't'}));

  EXPECT_FALSE(CreateNewFile(path, 0666, error).IsOpen());
  EXPECT_EQ(error, EEXIST);
  EXPECT_FALSE(CreateNewFile(dir.file("none/new.bin"), 0666, error).IsOpen());
  EXPECT_EQ(error, ENOENT);

  fs::create_symlink(path, dir.file("link"));
  ASSERT_TRUE(StatusOfPath(dir.file("link"), true, status, error));
  EXPECT_EQ(status.Kind, TPathKind::File);
  EXPECT_EQ(status.Size, 7u);
  ASSERT_TRUE(StatusOfPath(dir.file("link"), false, status, error));
  EXPECT_EQ(status.Kind, TPathKind::Link);
  EXPECT_FALSE(StatusOfPath(dir.file("none"), true, status, error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_FALSE(StatusOfPath(path + "/below", true, status, error));
  EXPECT_EQ(error, ENOTDIR);
}

// A name names an open file only while it leads to that very file, and not
// through a link.
TEST(Platform, ANameNamesAnOpenFileOnlyWhileItLeadsThere) {
  TempDir dir;
  test::WriteFile(dir.file("a"), "a");
  test::WriteFile(dir.file("b"), "b");
  fs::create_symlink(dir.file("a"), dir.file("link"));
  TFileHandle file;
  ASSERT_EQ(file.OpenRegular(dir.file("a")), TPathKind::File);
  EXPECT_TRUE(PathNamesOpenFile(dir.file("a"), file));
  EXPECT_FALSE(PathNamesOpenFile(dir.file("link"), file));
  EXPECT_FALSE(PathNamesOpenFile(dir.file("b"), file));
  fs::rename(dir.file("b"), dir.file("a"));
  EXPECT_FALSE(PathNamesOpenFile(dir.file("a"), file));
}

// A lock is one holder's at a time, across descriptors: another open of the
// same file cannot take it without waiting until the holder closes.
TEST(Platform, ALockIsHeldUntilItsFileIsClosed) {
  TempDir dir;
  test::WriteFile(dir.file("lock"), "");
  TFileHandle holder, other;
  ASSERT_EQ(holder.OpenRegular(dir.file("lock")), TPathKind::File);
  ASSERT_EQ(other.OpenRegular(dir.file("lock")), TPathKind::File);
  ASSERT_TRUE(LockOpenFile(holder, false));
  EXPECT_FALSE(LockOpenFile(other, false));
  holder.Close();
  EXPECT_TRUE(LockOpenFile(other, false));
}

// The first Ctrl-C sets the flag and the process goes on; the second ends
// it as the system ends an interrupted process. Run in a child process.
TEST(Platform, TheFirstInterruptIsCaughtAndTheSecondEndsTheProcess) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<bool>& interrupted = CatchInterrupt();
    if (interrupted.load()) _exit(10);
    ::raise(SIGINT);
    if (!interrupted.load()) _exit(11);
    ::raise(SIGINT);
    _exit(12);  // not reached: the second interrupt ends the process
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// Where a child's standard output and error go: a file (no terminal, no
// width) or a pseudo-terminal 123 columns wide.
TEST(Platform, TerminalsAreToldApartFromFilesWithTheirWidth) {
  TempDir dir;
  for (const bool terminal : {false, true}) {
    SCOPED_TRACE(terminal ? "a terminal" : "a file");
    int target = -1;
    int master = -1;
    if (terminal) {
      master = posix_openpt(O_RDWR | O_NOCTTY);
      ASSERT_GE(master, 0);
      ASSERT_EQ(grantpt(master), 0);
      ASSERT_EQ(unlockpt(master), 0);
      winsize size{};
      size.ws_col = 123;
      size.ws_row = 40;
      ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
      target = ::open(ptsname(master), O_RDWR | O_NOCTTY);
    } else {
      target = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    ASSERT_GE(target, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (dup2(target, STDOUT_FILENO) < 0 || dup2(target, STDERR_FILENO) < 0) _exit(20);
      const int width = terminal ? 123 : 0;
      const bool told =
          IsTerminal(TStandardStream::Output) == terminal && IsTerminal(TStandardStream::Error) == terminal &&
          TerminalColumns(TStandardStream::Output) == width && TerminalColumns(TStandardStream::Error) == width;
      _exit(told ? 0 : 21);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ::close(target);
    if (master >= 0) ::close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

// What lies at a path, planted by Plant (Path does not exist before).
struct TPlantCase {
  const char* Name;
  std::function<void(const std::string& Path)> Plant;
  TPathKind Kind;
};

std::vector<TPlantCase> PlantCases(const TempDir& Dir) {
  const std::string target = Dir.file("target");
  return {
      {"nothing", [](const std::string&) {}, TPathKind::Missing},
      {"a file", [](const std::string& P) { test::WriteFile(P, "content"); }, TPathKind::File},
      {"a folder", [](const std::string& P) { fs::create_directory(P); }, TPathKind::Folder},
      {"a FIFO", [](const std::string& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0644), 0); }, TPathKind::Fifo},
      {"a link to a file",
       [target](const std::string& P) {
         test::WriteFile(target, "content");
         fs::create_symlink(target, P);
       },
       TPathKind::Link},
      {"a link to nowhere", [](const std::string& P) { fs::create_symlink(P + ".nowhere", P); }, TPathKind::Link},
      {"a link to a device", [](const std::string& P) { fs::create_symlink("/dev/zero", P); }, TPathKind::Link},
  };
}

// Only a regular file is opened; a FIFO is refused at once (never waited
// for), a link never followed, and what was refused is named.
TEST(Platform, OnlyRegularFilesAreOpenedAndNothingWaits) {
  TempDir dir;
  int i = 0;
  for (const TPlantCase& c : PlantCases(dir)) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.file("at" + std::to_string(i++));
    c.Plant(path);
    EXPECT_EQ(PathKindOf(path), c.Kind);
    TFileHandle file;
    EXPECT_EQ(file.OpenRegular(path), c.Kind);
    EXPECT_EQ(file.IsOpen(), c.Kind == TPathKind::File);
    if (c.Kind != TPathKind::File) continue;
    ASSERT_EQ(file.Size(), 7u);
    char bytes[4] = {};
    ASSERT_TRUE(file.ReadAt(3, bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "tent");
    EXPECT_FALSE(file.ReadAt(4, bytes, 4)) << "a read past the end is short";
  }
  TFileHandle device;
  EXPECT_EQ(device.OpenRegular("/dev/null"), TPathKind::Device);
  EXPECT_FALSE(device.IsOpen());
  EXPECT_EQ(PathKindName(TPathKind::Fifo), "a FIFO (named pipe)");
}

// A lock file is taken over where a file or nothing is, and refused where
// anything else is, without waiting and without touching what is there.
TEST(Platform, LockFilesAreTakenOnlyAsFiles) {
  TempDir dir;
  int i = 0;
  for (const TPlantCase& c : PlantCases(dir)) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.file("lock" + std::to_string(i++));
    c.Plant(path);
    TLockFileResult taken = TakeLockFile(path);
    const bool usable = c.Kind == TPathKind::File || c.Kind == TPathKind::Missing;
    EXPECT_EQ(taken.Outcome, usable ? TLockTaken::Held : TLockTaken::NotLockFile);
    if (usable) {
      EXPECT_TRUE(taken.File.IsOpen());
      ReleaseLockFile(path, std::move(taken.File));
      EXPECT_EQ(PathKindOf(path), TPathKind::Missing);
    } else {
      EXPECT_EQ(taken.Found, c.Kind);
      EXPECT_EQ(PathKindOf(path), c.Kind) << "left as it was";
    }
  }
  EXPECT_EQ(PathKindOf(dir.file("target")), TPathKind::File);
  EXPECT_EQ(TakeLockFile(dir.file("no/folder/lock")).Outcome, TLockTaken::NotCreated);
}


}  // namespace
}  // namespace brisolt
