// Scratch folders: private while their process lives, removed by a later
// process once their owner is gone, and nothing else removed.
#include "platform/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TScopedEnv;

constexpr const char* kStem = "brisolt-test-scratch";

// A scratch folder made by a child process that then dies without cleaning
// up, as a killed process does; its path.
std::string FolderOfAKilledProcess(const TempDir& Dir) {
  const std::string note = Dir.file("child-folder");
  const pid_t child = fork();
  if (child == 0) {
    TScratchFolder* folder = new TScratchFolder(kStem);  // never destroyed
    test::WriteFile(note, folder->Path());
    test::WriteFile(folder->Path() + "/magick-pixels", std::string(4096, 'x'));
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  const auto bytes = test::ReadFile(note);
  return std::string(bytes.begin(), bytes.end());
}

TEST(ScratchFolder, IsPrivateWhileItLivesAndGoesWithItsOwner) {
  TempDir dir;
  TScopedEnv tmp("TMPDIR", dir.folder().c_str());
  std::string path;
  {
    const TScratchFolder folder(kStem);
    path = folder.Path();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(TemporaryFolder() + "/" + kStem + "-", 0), 0u) << path;
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    test::WriteFile(path + "/pixels", "x");
    std::filesystem::create_directories(path + "/sub");
    test::WriteFile(path + "/sub/file", "x");
    // A live owner's folder is never taken for a leftover, not even by its
    // own process asking.
    EXPECT_EQ(RemoveAbandonedScratchFolders(kStem), 0);
    EXPECT_TRUE(fs::exists(path + "/pixels"));
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST(ScratchFolder, LeftoversOfGoneProcessesAreRemovedAndNothingElse) {
  TempDir dir;
  TScopedEnv tmp("TMPDIR", dir.folder().c_str());
  const std::string base = TemporaryFolder() + "/";
  const std::string leftover = FolderOfAKilledProcess(dir);
  ASSERT_FALSE(leftover.empty());
  ASSERT_TRUE(fs::exists(leftover + "/magick-pixels"));

  const TScratchFolder live(kStem);
  const std::string user = std::to_string(geteuid());
  // Things that look alike but are not a gone process's scratch folder.
  const std::string other = base + "brisolt-test-scratch-" + std::to_string(geteuid() + 1) + "-abcdef";
  const std::string noLock = base + "brisolt-test-scratch-" + user + "-nolock";
  const std::string otherStem = base + "brisolt-other-" + user + "-abcdef";
  const std::string link = base + "brisolt-test-scratch-" + user + "-linked";
  const std::string target = base + "kept";
  for (const std::string& f : {other, noLock, otherStem, target}) fs::create_directories(f);
  test::WriteFile(other + "/owner.lock", "");
  test::WriteFile(otherStem + "/owner.lock", "");
  test::WriteFile(target + "/owner.lock", "");
  test::WriteFile(target + "/precious", "keep me");
  fs::create_directory_symlink(target, link);

  EXPECT_EQ(RemoveAbandonedScratchFolders(kStem), 1);
  EXPECT_FALSE(fs::exists(leftover));
  EXPECT_TRUE(fs::exists(live.Path()));
  for (const std::string& f : {other, noLock, otherStem, target + "/precious"}) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(RemoveAbandonedScratchFolders(kStem), 0);
}

}  // namespace
}  // namespace brisolt
