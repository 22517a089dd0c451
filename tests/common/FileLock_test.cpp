// Lock files: one holder at a time among threads and processes, the file gone
// once released, the leftover of a killed holder taken over, and no lock
// where no lock file can be made.
#include "common/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "common/Error.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Whether some holder has Path locked right now, asked with a lock attempt
// that does not wait.
bool LockedElsewhere(const std::string& Path) {
  const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return busy;
}

TEST(FileLockTest, HeldWhileItLivesAndItsFileGoesWithIt) {
  TempDir dir;
  const std::string path = dir.file(".game.lock");
  {
    const TFileLock lock(path);
    EXPECT_TRUE(lock.Held());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_TRUE(LockedElsewhere(path));
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Threads that take the same lock over and over, each time removing and
// creating its file anew: never two inside at once.
TEST(FileLockTest, ThreadsTakeTurns) {
  TempDir dir;
  const std::string path = dir.file(".game.lock");
  std::atomic<int> inside{0}, mostInside{0}, entries{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 300; ++i) {
        const TFileLock lock(path);
        const int now = ++inside;
        int most = mostInside.load();
        while (now > most && !mostInside.compare_exchange_weak(most, now)) {
        }
        ++entries;
        std::this_thread::yield();
        --inside;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(entries, 1200);
  EXPECT_EQ(mostInside, 1);
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A child process that takes the lock, says so on a pipe, then holds it until
// told to let go (Release) or killed.
class THolderProcess {
 public:
  explicit THolderProcess(const std::string& Path) {
    int ready[2], release[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release), 0);
    FPid = ::fork();
    if (FPid == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      {
        const TFileLock lock(Path);
        if (!lock.Held() || ::write(ready[1], "!", 1) != 1) ::_exit(1);
        char c;
        if (::read(release[0], &c, 1) != 1) ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    FRelease = release[1];
    char c = 0;
    EXPECT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
  }
  ~THolderProcess() {
    if (FRelease >= 0) ::close(FRelease);
    if (FPid > 0) {
      ::kill(FPid, SIGKILL);
      ::waitpid(FPid, nullptr, 0);
    }
  }
  THolderProcess(const THolderProcess&) = delete;
  THolderProcess& operator=(const THolderProcess&) = delete;

  // Tells the holder to release the lock and waits until it has ended.
  void Release() {
    EXPECT_EQ(::write(FRelease, "!", 1), 1);
    int status = 0;
    ::waitpid(FPid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    FPid = -1;
  }
  void Kill() {
    ::kill(FPid, SIGKILL);
    ::waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

 private:
  pid_t FPid = -1;
  int FRelease = -1;
};

TEST(FileLockTest, AnotherProcessWaitsUntilTheHolderReleases) {
  TempDir dir;
  const std::string path = dir.file(".game.lock");
  THolderProcess holder(path);
  ASSERT_TRUE(LockedElsewhere(path));
  std::atomic<bool> taken{false};
  std::thread waiter([&] {
    const TFileLock lock(path);
    taken = lock.Held();
  });
  // The waiter cannot have the lock while the holder keeps it.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(taken);
  holder.Release();
  waiter.join();
  EXPECT_TRUE(taken);
  EXPECT_FALSE(fs::exists(path));
}

TEST(FileLockTest, LeftoverOfAKilledHolderIsTakenOverAndRemoved) {
  TempDir dir;
  const std::string path = dir.file(".game.lock");
  THolderProcess holder(path);
  holder.Kill();
  ASSERT_TRUE(fs::exists(path));
  ASSERT_FALSE(LockedElsewhere(path));
  {
    const TFileLock lock(path);
    EXPECT_TRUE(lock.Held());
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(FileLockTest, NoFolderNoLockAndNoError) {
  TempDir dir;
  const TFileLock missingFolder(dir.file("missing/.game.lock"));
  EXPECT_FALSE(missingFolder.Held());
}

// Something other than a lock file at the lock's name: never waited on (a
// FIFO), never followed (a link), never skipped; refused, naming the file,
// what lies there and what to do.
TEST(FileLockTest, SomethingElseAtTheNameIsRefusedNamingIt) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Plant;
    const char* Said;
  };
  const std::vector<TCase> cases = {
      {"FIFO", [](const std::string& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0644), 0); }, "a FIFO"},
      {"folder", [](const std::string& P) { fs::create_directory(P); }, "a folder"},
      {"link to nowhere", [](const std::string& P) { fs::create_symlink(P + ".elsewhere", P); }, "a symbolic link"},
      {"link to a file",
       [](const std::string& P) {
         test::WriteFile(P + ".target", "someone's file");
         fs::create_symlink(P + ".target", P);
       },
       "a symbolic link"},
      {"unreadable file",
       [](const std::string& P) {
         test::WriteFile(P, "");
         ::chmod(P.c_str(), 0);
       },
       "cannot be opened"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Whoever may open any file (root) can use an unreadable one.
    if (std::string(c.Name) == "unreadable file" && ::geteuid() == 0) continue;
    TempDir dir;
    const std::string path = dir.file(".game.lock");
    c.Plant(path);
    try {
      const TFileLock lock(path);
      ADD_FAILURE() << "taken: " << lock.Held();
    } catch (const Exception& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(path), std::string::npos) << message;
      EXPECT_NE(message.find(c.Said), std::string::npos) << message;
      EXPECT_NE(message.find("remove it"), std::string::npos) << message;
    }
    EXPECT_FALSE(fs::exists(path + ".elsewhere"));
    EXPECT_TRUE(fs::exists(fs::symlink_status(path)));  // left as it was
    if (fs::exists(path + ".target")) {
      const std::string kept = "someone's file";
      EXPECT_EQ(test::ReadFile(path + ".target"), std::vector<uint8_t>(kept.begin(), kept.end()));
    }
  }
}

}  // namespace
}  // namespace brisolt
