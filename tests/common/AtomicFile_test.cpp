// Atomic file writing and the removal of temporary files left by killed
// writers: contents, failures that leave targets alone, and the lock that
// keeps a running writer's temporary file from being removed, in this
// process, in another one, and after that process is killed.
#include "common/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "common/Error.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<uint8_t> Bytes(const std::string& Text) { return {Text.begin(), Text.end()}; }

std::string Read(const std::string& Path) {
  const std::vector<uint8_t> b = test::ReadFile(Path);
  return {b.begin(), b.end()};
}

std::set<std::string> Names(const TempDir& Dir) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(Dir.path())) out.insert(e.path().filename().string());
  return out;
}

// A temporary file name as the writer makes them, for a writer that is gone.
const std::string kDeadWriterTemporary = ".game.bin~4242-0123456789abcdef.partial";

TEST(WriteFileAtomicTest, WritesNewFilesAndReplacesOldOnesLeavingNothingElse) {
  TempDir dir;
  const std::string target = dir.file("game.bin");
  WriteFileAtomic(target, Bytes("first"));
  EXPECT_EQ(Read(target), "first");
  test::WriteFile(dir.file("other.jpg"), "keep");
  WriteFileAtomic(target, Bytes("second, longer"), TSync::None);
  WriteFileAtomic(dir.file("empty.png"), std::vector<uint8_t>{});
  EXPECT_EQ(Read(target), "second, longer");
  EXPECT_EQ(fs::file_size(dir.file("empty.png")), 0u);
  EXPECT_EQ(Names(dir), (std::set<std::string>{"game.bin", "other.jpg", "empty.png"}));
}

TEST(WriteFileAtomicTest, NamesWithFormatCharactersAreWrittenAsTheyStand) {
  TempDir dir;
  const std::vector<std::string> names = {"a%d.png", "a[0].jpg", "png:a.png", "%s%n%x.bin", "a b~1-2.partial.x"};
  for (const std::string& name : names) WriteFileAtomic(dir.file(name), Bytes(name));
  EXPECT_EQ(Names(dir), std::set<std::string>(names.begin(), names.end()));
  for (const std::string& name : names) EXPECT_EQ(Read(dir.file(name)), name);
}

TEST(WriteFileAtomicTest, FailureNamesTheFileAndLeavesTheTargetAlone) {
  TempDir dir;
  // Folder missing.
  const std::string missing = dir.file("none/game.bin");
  try {
    WriteFileAtomic(missing, Bytes("x"));
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write file.\r\n\r\n" + missing + "\r\n\r\nNo such file or directory");
  }
  // A folder in the target's place stays a folder with its content.
  fs::create_directory(dir.file("game.jpg"));
  test::WriteFile(dir.file("game.jpg/inside"), "inside");
  EXPECT_THROW(WriteFileAtomic(dir.file("game.jpg"), Bytes("x")), Exception);
  EXPECT_EQ(Read(dir.file("game.jpg/inside")), "inside");
  EXPECT_EQ(Names(dir), std::set<std::string>{"game.jpg"});
}

// The message says why the system refused the write, after the file's name.
TEST(WriteFileAtomicTest, FailureGivesTheSystemsReason) {
  TempDir dir;
  test::WriteFile(dir.file("plain"), "a file");
  fs::create_directory(dir.file("folder.bin"));
  const struct {
    std::string Target;
    const char* Reason;
  } cases[] = {
      {dir.file("none/game.bin"), "No such file or directory"},
      {dir.file("plain/game.bin"), "Not a directory"},
      {dir.file(std::string(250, 'n') + ".bin"), "File name too long"},
      {dir.file("folder.bin"), "Is a directory"},
  };
  for (const auto& c : cases) {
    try {
      WriteFileAtomic(c.Target, Bytes("x"));
      ADD_FAILURE() << "wrote " << c.Target;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "Cannot write file.\r\n\r\n" + c.Target + "\r\n\r\n" + c.Reason);
    }
  }
  EXPECT_EQ(Names(dir), (std::set<std::string>{"plain", "folder.bin"}));
}

// The user's file-creation mask, set for one scope.
class TScopedUmask {
 public:
  explicit TScopedUmask(mode_t Mask) : FOld(::umask(Mask)) {}
  ~TScopedUmask() { ::umask(FOld); }
  TScopedUmask(const TScopedUmask&) = delete;
  TScopedUmask& operator=(const TScopedUmask&) = delete;

 private:
  mode_t FOld;
};

struct stat StatusOf(const std::string& Path) {
  struct stat st {};
  EXPECT_EQ(::lstat(Path.c_str(), &st), 0) << Path;
  return st;
}

// A replaced file keeps its mode, set-id bits included, and (where the
// system allows: here as root) its owner and group; a new file gets what the
// file-creation mask gives. Both writers behave alike.
TEST(WriteFileAtomicTest, ReplacedFilesKeepTheirModeAndOwner) {
  const bool root = ::geteuid() == 0;
  const struct {
    const char* Name;
    bool Exists;
    mode_t Mode;  // of the file that is there
    mode_t Umask;
    bool OtherOwner;  // the file belongs to another user and group (as root only)
    bool Together;    // written by ReplaceFilesTogether
    mode_t Expected;
  } cases[] = {
      {"new file, mask 022", false, 0, 022, false, false, 0644},
      {"new file, mask 077", false, 0, 077, false, false, 0600},
      {"new file, mask 027, together", false, 0, 027, false, true, 0640},
      {"closed file", true, 0600, 022, false, false, 0600},
      {"group file", true, 0660, 077, false, false, 0660},
      {"read-only file", true, 0444, 022, false, false, 0444},
      {"set-group-id program", true, 02755, 022, false, false, 02755},
      {"closed file, together", true, 0600, 022, false, true, 0600},
      {"another user's file", true, 0640, 022, true, false, 0640},
      {"another user's set-user-id file", true, 04750, 022, true, true, 04750},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.OtherOwner && !root) continue;  // only root may give a file away
    TempDir dir;
    const std::string target = dir.file("game.bin");
    uid_t owner = ::geteuid();
    gid_t group = ::getegid();
    if (c.Exists) {
      test::WriteFile(target, "old");
      if (c.OtherOwner) {
        owner = 4242;
        group = 4343;
        ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
      }
      ASSERT_EQ(::chmod(target.c_str(), c.Mode), 0);
    }
    const TScopedUmask mask(c.Umask);
    const std::vector<uint8_t> bytes = Bytes("new");
    if (c.Together) {
      ReplaceFilesTogether({{target, &bytes}});
    } else {
      WriteFileAtomic(target, bytes);
    }
    EXPECT_EQ(Read(target), "new");
    const struct stat now = StatusOf(target);
    EXPECT_EQ(now.st_mode & 07777, c.Expected) << std::oct << (now.st_mode & 07777);
    EXPECT_EQ(now.st_uid, owner);
    EXPECT_EQ(now.st_gid, group);
    EXPECT_EQ(Names(dir), std::set<std::string>{"game.bin"});
  }
}

TEST(ReplaceFilesTogetherTest, ReplacesEveryFileOrNone) {
  TempDir dir;
  const std::string bin = dir.file("game.bin"), jpg = dir.file("game.jpg");
  test::WriteFile(bin, "old bin");
  test::WriteFile(jpg, "old jpg");
  const std::vector<uint8_t> newBin = Bytes("new bin"), newJpg = Bytes("new jpg");
  ReplaceFilesTogether({{bin, &newBin}, {jpg, &newJpg}});
  EXPECT_EQ(Read(bin), "new bin");
  EXPECT_EQ(Read(jpg), "new jpg");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"game.bin", "game.jpg"}));

  // The second target cannot be replaced: the first is not replaced either.
  fs::remove(jpg);
  fs::create_directory(jpg);
  const std::vector<uint8_t> newerBin = Bytes("newer bin");
  try {
    ReplaceFilesTogether({{bin, &newerBin}, {jpg, &newJpg}});
    ADD_FAILURE() << "replaced a folder";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write file.\r\n\r\n" + jpg + "\r\n\r\nIs a directory");
  }
  EXPECT_EQ(Read(bin), "new bin");
  EXPECT_TRUE(fs::is_directory(jpg));
  EXPECT_EQ(Names(dir), (std::set<std::string>{"game.bin", "game.jpg"}));
}

// A symbolic link in a target's place is replaced as a link; what it points
// to, a file or a folder, is left alone.
TEST(ReplaceFilesTogetherTest, SymbolicLinksAreReplacedAsLinks) {
  TempDir dir;
  test::WriteFile(dir.file("elsewhere/file"), "linked file");
  fs::create_symlink(dir.file("elsewhere/file"), dir.file("game.bin"));
  fs::create_symlink(dir.file("elsewhere"), dir.file("game.jpg"));
  const std::vector<uint8_t> bin = Bytes("bin"), jpg = Bytes("jpg");
  ReplaceFilesTogether({{dir.file("game.bin"), &bin}, {dir.file("game.jpg"), &jpg}});
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("game.bin"))));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("game.jpg"))));
  EXPECT_EQ(Read(dir.file("game.bin")), "bin");
  EXPECT_EQ(Read(dir.file("game.jpg")), "jpg");
  EXPECT_EQ(Read(dir.file("elsewhere/file")), "linked file");
  EXPECT_EQ(Names(dir), (std::set<std::string>{"elsewhere", "game.bin", "game.jpg"}));
}

TEST(TemporaryFileNameTest, RecognisesTheWritersNamesAndNothingElse) {
  struct TCase {
    std::string Name;
    bool Temporary;
  };
  const TCase cases[] = {
      {kDeadWriterTemporary, true},
      {".c1-image-3-seg-0-0-1.png~17-fedcba9876543210.partial", true},
      {".a%d.bin~1-0000000000000000.partial", true},
      // Names of earlier versions, which wrote no lock.
      {".game-123456.partial.bin", true},
      {".c1-image-1-98765.partial.png", true},
      {".game-123.partial", true},
      // Not temporaries.
      {"game.bin", false},
      {"game.bin~1-0123456789abcdef.partial", false},   // no leading dot
      {".game.bin~x-0123456789abcdef.partial", false},  // no process id
      {".game.bin~1-0123456789ABCDEF.partial", false},  // not the writer's hex
      {".game.bin~1-0123456789abcdef.partial.png", false},
      {".game-12a.partial.png", false},
      {".game-123.partial.png.bak", false},
      {".partial", false},
      {".hidden", false},
      {"c1-image-3-seg-1-2-3-%d.png", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsTemporaryFileName(c.Name), c.Temporary) << c.Name;
}

// Creates Name in Dir and holds an exclusive lock on it, as a running writer does.
class THeldTemporary {
 public:
  THeldTemporary(const TempDir& Dir, const std::string& Name) {
    FFd = ::open(Dir.file(Name).c_str(), O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(FFd, 0);
    EXPECT_EQ(::flock(FFd, LOCK_EX | LOCK_NB), 0);
  }
  ~THeldTemporary() { Release(); }
  void Release() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

 private:
  int FFd = -1;
};

// Every temporary file counts, whatever it was to replace.
bool AnyTarget(const TTemporaryName&) { return true; }

TEST(RemoveStaleTemporariesTest, TemporaryNamesSayWhatTheyWereToReplace) {
  const struct {
    const char* Name;
    const char* Target;  // empty: no temporary name
    bool Earlier;
  } cases[] = {
      {".game.bin~4243-00000000000000ff.partial", "game.bin", false},
      {".a~b.png~1-0123456789abcdef.partial", "a~b.png", false},
      {".c1-image-1-1234.partial.png", "c1-image-1.png", true},
      {".notes-7.partial", "notes", true},
      {"game.bin", "", false},
      {".game.bin~4243-00000000000000f.partial", "", false},
      {".game.bin~x-00000000000000ff.partial", "", false},
      {"x.partial", "", false},
      {".x-1.partial.p~g", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TTemporaryName parsed = ParseTemporaryFileName(c.Name);
    EXPECT_EQ(parsed.Target, c.Target);
    EXPECT_EQ(IsTemporaryFileName(c.Name), !std::string(c.Target).empty());
    if (!parsed.Target.empty()) {
      EXPECT_EQ(parsed.Earlier, c.Earlier);
    }
  }
}

// A caller names the files it writes in a folder: leftovers of other names,
// another program's files that only look like them, stay.
TEST(RemoveStaleTemporariesTest, OnlyLeftoversOfTheCallersFilesGo) {
  TempDir dir;
  const std::vector<std::string> ours = {".game.bin~1-0000000000000001.partial", ".game-12.partial.bin"};
  const std::vector<std::string> theirs = {".photo.jpg~1-0000000000000001.partial", ".photo-12.partial.jpg",
                                           ".x-1.partial"};
  for (const std::string& name : ours) test::WriteFile(dir.file(name), "left");
  for (const std::string& name : theirs) test::WriteFile(dir.file(name), "someone's");
  for (const std::string& name : ours)
    fs::last_write_time(dir.file(name), fs::file_time_type::clock::now() - std::chrono::minutes(6));
  for (const std::string& name : theirs)
    fs::last_write_time(dir.file(name), fs::file_time_type::clock::now() - std::chrono::minutes(6));
  EXPECT_EQ(RemoveStaleTemporaries(dir.folder(), [](const TTemporaryName& T) { return T.Target == "game.bin"; }), 2);
  EXPECT_EQ(Names(dir), std::set<std::string>(theirs.begin(), theirs.end()));
}

TEST(RemoveStaleTemporariesTest, RemovesLeftoversOnlyAndKeepsLockedOnes) {
  TempDir dir;
  const std::string live = ".game.jpg~4243-00000000000000ff.partial";
  const std::string oldFresh = ".c1-image-1-1234.partial.png";
  const std::string oldStale = ".c1-image-2-5678.partial.png";
  const std::vector<std::string> others = {"game.bin", "game.jpg", ".hidden", "c1-image-1.png", "x.partial"};
  for (const std::string& name : others) test::WriteFile(dir.file(name), name);
  test::WriteFile(dir.file(kDeadWriterTemporary), "dead");
  test::WriteFile(dir.file(oldFresh), "old version, still being written");
  test::WriteFile(dir.file(oldStale), "old version, left behind");
  fs::last_write_time(dir.file(oldStale), fs::file_time_type::clock::now() - std::chrono::minutes(6));
  test::WriteFile(dir.file("sub/" + kDeadWriterTemporary), "not this folder");
  THeldTemporary held(dir, live);

  EXPECT_EQ(RemoveStaleTemporaries(dir.folder(), AnyTarget), 2);
  std::set<std::string> expected(others.begin(), others.end());
  expected.insert({live, oldFresh, "sub"});
  EXPECT_EQ(Names(dir), expected);
  EXPECT_TRUE(fs::exists(dir.file("sub/" + kDeadWriterTemporary)));

  // Once its writer lets go, the file is a leftover too.
  held.Release();
  EXPECT_EQ(RemoveStaleTemporaries(dir.folder(), AnyTarget), 1);
  EXPECT_FALSE(fs::exists(dir.file(live)));
  EXPECT_EQ(RemoveStaleTemporaries(dir.folder() + "missing/", AnyTarget), 0);
}

// A writer in another process: its temporary file is kept while it runs and
// removed once it has been killed.
TEST(RemoveStaleTemporariesTest, KeepsAnotherProcessesFileUntilThatProcessIsKilled) {
  TempDir dir;
  const std::string name = ".game.bin~1-0000000000000001.partial";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(dir.file(name).c_str(), O_WRONLY | O_CREAT, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(fd, "partial", 7) != 7) ::_exit(1);
    if (::write(ready[1], "!", 1) != 1) ::_exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::close(ready[0]);

  EXPECT_EQ(RemoveStaleTemporaries(dir.folder(), AnyTarget), 0);
  EXPECT_TRUE(fs::exists(dir.file(name)));

  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(RemoveStaleTemporaries(dir.folder(), AnyTarget), 1);
  EXPECT_FALSE(fs::exists(dir.file(name)));
}

// Writers and a remover running side by side: no write loses its temporary
// file to the remover.
TEST(RemoveStaleTemporariesTest, NeverRemovesTheFileOfAWriteInProgress) {
  TempDir dir;
  std::atomic<bool> done{false};
  std::atomic<int> removed{0};
  std::thread remover([&] {
    while (!done) removed += RemoveStaleTemporaries(dir.folder(), AnyTarget);
  });
  // Large, flushed files keep every write open long enough for the remover
  // to come across it many times.
  std::vector<uint8_t> content(4 * 1024 * 1024);
  int failures = 0;
  for (int i = 0; i < 40; ++i) {
    content[0] = static_cast<uint8_t>(i);
    try {
      WriteFileAtomic(dir.file("file" + std::to_string(i % 7) + ".bin"), content, TSync::Durable);
    } catch (const Exception&) {
      ++failures;
    }
  }
  done = true;
  remover.join();
  EXPECT_EQ(failures, 0);
  // The remover may take a brand-new file in the instant before its writer
  // locks it; the writer then starts again under a new name. What counts is
  // that every target holds its last write in full and nothing else is left.
  (void)removed.load();
  EXPECT_EQ(Names(dir).size(), 7u);
  for (int k = 0; k < 7; ++k) {
    const int last = 39 - ((39 - k) % 7);
    std::ifstream in(dir.file("file" + std::to_string(k) + ".bin"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), content.size()) << "file" << k;
    EXPECT_EQ(bytes[0], static_cast<uint8_t>(last)) << "file" << k;
  }
}

}  // namespace
}  // namespace brisolt
