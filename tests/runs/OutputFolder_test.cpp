// The output folder of a run: where it is when none is named, and the check
// made before a run (created when missing, refused with the system's reason
// when it cannot be created or written).
#include "runs/OutputFolder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "TestSupport.h"
#include "common/Error.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string MessageOf(const std::string& Folder) {
  try {
    CheckOutputFolder(Folder);
  } catch (const Exception& e) {
    return e.what();
  }
  return "";
}

TEST(DefaultOutputFolder, IsBrisoltInTheHomeFolderElseOutputInTheCurrentOne) {
  struct TCase {
    const char* Home;  // nullptr: HOME unset
    std::string Expected;
  };
  const TCase cases[] = {
      {"/home/user", "/home/user/Brisolt/"},
      {"/home/user/", "/home/user/Brisolt/"},
      {"/", "/Brisolt/"},
      {"", "output/"},
      {nullptr, "output/"},
  };
  for (const TCase& c : cases) {
    test::TScopedEnv home("HOME", c.Home);
    EXPECT_EQ(DefaultOutputFolder(), c.Expected) << (c.Home ? c.Home : "HOME unset");
  }
}

TEST(CheckOutputFolder, CreatesMissingFoldersAndLeavesNothingBehind) {
  TempDir dir;
  const std::string folder = dir.folder() + "a/b/c/";
  EXPECT_EQ(MessageOf(folder), "");
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder)) << "the probe file is removed";
  EXPECT_EQ(MessageOf(folder), "") << "an existing folder is fine";
}

TEST(CheckOutputFolder, RefusesWhatCannotHoldFilesWithTheReason) {
  TempDir dir;
  test::WriteFile(dir.file("file"), "x");
  struct TCase {
    std::string Folder;
    std::string Headline;
  };
  std::vector<TCase> cases = {
      {dir.file("file") + "/", "Output folder cannot be created."},      // a file stands there
      {dir.file("file") + "/sub/", "Output folder cannot be created."},  // a file in the way
      {"/proc/brisolt-none/", "Output folder cannot be created."},       // a file system without room for it
      {"/proc/self/", "Output folder cannot be written."},               // exists, takes no new files
  };
  if (geteuid() != 0) {
    fs::create_directory(dir.folder() + "locked");
    fs::permissions(dir.folder() + "locked", fs::perms::owner_read | fs::perms::owner_exec);
    cases.push_back({dir.folder() + "locked/", "Output folder cannot be written."});
  }
  for (const TCase& c : cases) {
    const std::string message = MessageOf(c.Folder);
    const std::string start = c.Headline + "\r\n\r\n" + c.Folder + "\r\n\r\n";
    EXPECT_EQ(message.rfind(start, 0), 0u) << message;
    EXPECT_GT(message.size(), start.size()) << "the reason follows: " << message;
  }
}

}  // namespace
}  // namespace brisolt
