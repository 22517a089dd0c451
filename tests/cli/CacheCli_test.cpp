// The image cache seen from the command line: the cache command, and a cache
// folder that fills up or cannot be written, which must cost a warning line
// and nothing else.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "TestSupport.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::RunCli;
using test::TCliResult;
using test::TempDir;

const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kDemoCatalogue = kDemo + "/games.ini";
const std::string kDemoInput = kDemo + "/input/";

std::vector<std::string> ConvertArgs(const std::string& Output, const std::string& CacheDir) {
  std::vector<std::string> args{"convert", "--game",   "demo_kitchen", "--catalogue", kDemoCatalogue,
                                "--input", kDemoInput, "--output",     Output};
  if (CacheDir.empty())
    args.push_back("--no-cache");
  else
    args.insert(args.end(), {"--cache-dir", CacheDir});
  return args;
}

// Runs brisolt-cli through the shell with Prefix before it (limits, another
// user); returns its exit code and what it printed.
TCliResult RunCliThroughShell(const std::string& Prefix, const std::vector<std::string>& Args) {
  TempDir logs;
  std::string command = Prefix + " '" + std::string(BRISOLT_CLI) + "'";
  for (const std::string& arg : Args) command += " '" + arg + "'";
  command += " >'" + logs.folder() + "out' 2>'" + logs.folder() + "err'";
  const int status = std::system(("bash -c \"" + command + "\"").c_str());
  TCliResult result;
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::vector<uint8_t> out = test::ReadFile(logs.folder() + "out");
  const std::vector<uint8_t> err = test::ReadFile(logs.folder() + "err");
  result.Out.assign(out.begin(), out.end());
  result.Err.assign(err.begin(), err.end());
  return result;
}

// A picture as earlier versions stored it: a PNG followed by their trailer.
std::string EarlierPicture() {
  std::string bytes = "\x89PNG\r\n\x1a\n an earlier version's picture";
  bytes += "BRSLTCH2";
  bytes.append(16, 'd');
  return bytes;
}

// Every file below Folder with its content, and every folder.
std::map<std::string, std::string> Tree(const std::string& Folder) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(Folder)) {
    const std::string name = fs::relative(e.path(), Folder).generic_string();
    const std::vector<uint8_t> bytes = e.is_directory() ? std::vector<uint8_t>() : test::ReadFile(e.path().string());
    tree[name + (e.is_directory() ? "/" : "")] = std::string(bytes.begin(), bytes.end());
  }
  return tree;
}

// A user's files with names like those the cache gives its files: pictures
// named after a digest, the repairs' names, leftovers' names, an empty
// folder, a repository.
void PlantUsersFiles(const std::string& Folder) {
  for (const char* f : {"image1.png", "photo.0123456789abcdef0123456789abcdef.png", ".x-1.partial", "repo/.git/HEAD",
                        "repo/.git/objects/ab/cdef0123456789abcdef0123456789abcdef01", "demo_kitchen/image1.png",
                        "demo_kitchen/c1-image-5.0123456789abcdef0123456789abcdef.png", "demo_kitchen/.x-1.partial"})
    test::WriteFile(Folder + f, "the user's " + std::string(f));
  fs::create_directories(Folder + "empty");
  fs::create_directories(Folder + "repo/.git/refs/heads");
}

int CountLinesStartingWith(const std::string& Text, const std::string& Start) {
  int count = 0;
  for (size_t at = 0; at < Text.size();) {
    const size_t end = Text.find('\n', at);
    if (Text.compare(at, Start.size(), Start) == 0) ++count;
    at = end == std::string::npos ? Text.size() : end + 1;
  }
  return count;
}

void ExpectSameOutputs(const std::string& A, const std::string& B) {
  for (const char* name : {"demo_kitchen.bin", "demo_kitchen.jpg"}) {
    EXPECT_TRUE(test::ReadFile(A + name) == test::ReadFile(B + name)) << name << " differs";
  }
}

// Clearing a cache folder that also holds a user's files removes only the
// cache's; a folder the cache did not make is refused, naming it, and keeps
// everything.
TEST(CliCache, ClearNeverRemovesTheUsersFiles) {
  TempDir out, cache, users;
  ASSERT_EQ(RunCli(ConvertArgs(out.folder(), cache.folder())).ExitCode, 0);
  PlantUsersFiles(cache.folder());
  std::map<std::string, std::string> expected;
  for (const auto& [name, content] : Tree(cache.folder()))
    if (content.rfind("the user's ", 0) == 0 || name == "CACHEDIR.TAG" || name.ends_with("/")) expected[name] = content;
  TCliResult r = RunCli({"cache", "--cache-dir", cache.folder(), "--clear"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(Tree(cache.folder()), expected);

  PlantUsersFiles(users.folder());
  test::WriteFile(users.folder() + "demo_kitchen/c1-image-1.0123456789abcdef0123456789abcdef.png", EarlierPicture());
  const auto before = Tree(users.folder());
  r = RunCli({"cache", "--cache-dir", users.folder(), "--clear"});
  EXPECT_NE(r.ExitCode, 0);
  EXPECT_NE(r.Err.find(users.folder()), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("CACHEDIR.TAG"), std::string::npos) << r.Err;
  EXPECT_EQ(Tree(users.folder()), before);
  // Conversions stay out of it as well, with one warning line.
  r = RunCli(ConvertArgs(out.folder(), users.folder()));
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(CountLinesStartingWith(r.Out, "WARNING => Image cache off: " + users.folder()), 1) << r.Out;
  EXPECT_EQ(Tree(users.folder()), before);
}

// The default cache folder of an earlier version, which wrote no tag: used
// and cleared as before, and marked from then on.
TEST(CliCache, TheDefaultFolderOfAnEarlierVersionIsMarkedAndCleared) {
  TempDir home;
  const std::string folder = home.folder() + "brisolt/";
  test::WriteFile(folder + "demo_kitchen/c1-image-1.0123456789abcdef0123456789abcdef.png", EarlierPicture());
  test::TCliSetup setup;
  setup.Environment = {{"XDG_CACHE_HOME", home.path().string()}};
  test::TCliProcess show({"cache"}, setup);
  TCliResult r = show.Wait();
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Image cache: " + folder), std::string::npos) << r.Out;
  test::TCliProcess clear({"cache", "--clear"}, setup);
  r = clear.Wait();
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Removed 1 picture"), std::string::npos) << r.Out;
  EXPECT_EQ(Tree(folder), (std::map<std::string, std::string>{{"CACHEDIR.TAG", Tree(folder)["CACHEDIR.TAG"]}}));
  EXPECT_TRUE(fs::exists(folder + "CACHEDIR.TAG"));
}

TEST(CliCache, ShowsWhereItIsAndWhatItHoldsAndClears) {
  TempDir out, cache;
  TCliResult r = RunCli({"cache", "--cache-dir", cache.folder()});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Image cache: " + cache.folder()), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("Holds 0 pictures, 0.0 MiB of at most 1024.0 MiB"), std::string::npos) << r.Out;

  ASSERT_EQ(RunCli(ConvertArgs(out.folder(), cache.folder())).ExitCode, 0);
  r = RunCli({"cache", "--cache-dir", cache.folder(), "--cache-limit", "50"});
  EXPECT_EQ(r.Out.find("Holds 0 pictures"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find("of at most 50.0 MiB"), std::string::npos) << r.Out;

  test::WriteFile(cache.folder() + "keep.txt", "not the cache's");
  // A picture in the form of earlier versions goes as well.
  test::WriteFile(cache.folder() + "demo_kitchen/c1-image-1.0123456789abcdef0123456789abcdef.png", EarlierPicture());
  r = RunCli({"cache", "--cache-dir", cache.folder(), "--clear"});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("Removed "), std::string::npos) << r.Out;
  EXPECT_NE(RunCli({"cache", "--cache-dir", cache.folder()}).Out.find("Holds 0 pictures"), std::string::npos);
  EXPECT_TRUE(fs::exists(cache.folder() + "keep.txt"));
  EXPECT_FALSE(fs::exists(cache.folder() + "demo_kitchen"));
}

// A cache folder that fills up: writes above 48 KiB fail as on a full disk.
TEST(CliCache, FullCacheFolderCostsOneWarningAndNoGame) {
  TempDir cached, plain, cache;
  const TCliResult r =
      RunCliThroughShell("trap '' XFSZ; ulimit -f 48; exec", ConvertArgs(cached.folder(), cache.folder()));
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_EQ(CountLinesStartingWith(r.Out, "WARNING => Image cache not written: "), 1) << r.Out;
  ASSERT_EQ(RunCli(ConvertArgs(plain.folder(), "")).ExitCode, 0);
  ExpectSameOutputs(cached.folder(), plain.folder());
}

// A cache folder that cannot be written to (as another user when the tests
// run as root, who may write anywhere).
TEST(CliCache, ReadOnlyCacheFolderCostsOneWarningAndNoGame) {
  TempDir cached, plain, cache;
  const bool root = geteuid() == 0;
  std::string prefix;
  if (root) {
    prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    // The other user must reach the program and the demo (a checkout below a
    // private home folder is out of its reach).
    const std::string reach =
        "bash -c \"" + prefix + " test -x '" + std::string(BRISOLT_CLI) + "' -a -r '" + kDemoCatalogue + "'\"";
    if (std::system(reach.c_str()) != 0) GTEST_SKIP() << "another user cannot reach " << BRISOLT_CLI;
    for (const TempDir* dir : {&cached, &cache}) chmod(dir->path().c_str(), 0777);
  }
  // A cache folder used before (so marked as the cache's), emptied since.
  ASSERT_EQ(RunCli(ConvertArgs(plain.folder(), cache.folder())).ExitCode, 0);
  ASSERT_EQ(RunCli({"cache", "--cache-dir", cache.folder(), "--clear"}).ExitCode, 0);
  fs::create_directories(cache.folder() + "demo_kitchen");
  chmod((cache.folder() + "demo_kitchen").c_str(), 0555);
  chmod(cache.path().c_str(), 0555);
  const TCliResult r = RunCliThroughShell(prefix, ConvertArgs(cached.folder(), cache.folder()));
  chmod(cache.path().c_str(), 0755);
  chmod((cache.folder() + "demo_kitchen").c_str(), 0755);
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_EQ(CountLinesStartingWith(r.Out, "WARNING => Image cache not written: "), 1) << r.Out;
  EXPECT_TRUE(fs::is_empty(cache.folder() + "demo_kitchen"));
  ASSERT_EQ(RunCli(ConvertArgs(plain.folder(), "")).ExitCode, 0);
  ExpectSameOutputs(cached.folder(), plain.folder());
}

}  // namespace
}  // namespace brisolt
