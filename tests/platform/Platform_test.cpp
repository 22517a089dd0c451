// What the system takes from the operating system: cores, the user's
// folders and folders closed to other users.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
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

}  // namespace
}  // namespace brisolt
