// What the system takes from the operating system: cores, the user's
// folders, folders closed to other users, regular files opened without
// waiting or following a link, and lock files.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>
#include <thread>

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
    TRegularFile file;
    EXPECT_EQ(file.Open(path), c.Kind);
    EXPECT_EQ(file.IsOpen(), c.Kind == TPathKind::File);
    if (c.Kind != TPathKind::File) continue;
    ASSERT_EQ(file.Size(), 7u);
    char bytes[4] = {};
    ASSERT_TRUE(file.ReadAt(3, bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "tent");
    EXPECT_FALSE(file.ReadAt(4, bytes, 4)) << "a read past the end is short";
  }
  TRegularFile device;
  EXPECT_EQ(device.Open("/dev/null"), TPathKind::Device);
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
    const TLockFileResult taken = TakeLockFile(path);
    const bool usable = c.Kind == TPathKind::File || c.Kind == TPathKind::Missing;
    EXPECT_EQ(taken.Outcome, usable ? TLockTaken::Held : TLockTaken::NotLockFile);
    if (usable) {
      EXPECT_GE(taken.Fd, 0);
      ReleaseLockFile(path, taken.Fd);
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
