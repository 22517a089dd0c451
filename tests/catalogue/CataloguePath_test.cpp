// Catalogue paths under the input folder: separators, case, refusal of names
// that leave the folder, zip archives standing in for missing folders.
#include "catalogue/CataloguePath.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "archive/ZipArchive.h"
#include "common/Error.h"

namespace brisolt {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(IncludeTrailingPathDelimiter, AddsOneSlashWhenMissing) {
  EXPECT_EQ(IncludeTrailingPathDelimiter("/data/input"), "/data/input/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/data/input/"), "/data/input/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("input"), "input/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/"), "/");
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
}

class CataloguePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(FDir.file("gnw_dkjr/background.png"), "bg");
    WriteFile(FDir.file("gnw_dkjr/Art/Segments.SVG"), "svg");
    WriteFile(FDir.file("ROMS/DKJR.bin"), "rom");
    WriteFile(FDir.file("twice/a.png"), "lower");
    WriteFile(FDir.file("twice/A.png"), "upper");
    WriteFile(FDir.file("twice/B.PNG"), "upper b");
    WriteFile(FDir.file("twice/b.png"), "lower b");
  }
  std::string Resolve(const std::string& Name) { return ResolveInputPath(FDir.folder(), Name); }
  TempDir FDir;
};

TEST_F(CataloguePathTest, ResolvesWindowsNamesToExistingFiles) {
  struct {
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"gnw_dkjr\\background.png", "gnw_dkjr/background.png"},
      {"gnw_dkjr/background.png", "gnw_dkjr/background.png"},
      {"GNW_DKJR\\BACKGROUND.PNG", "gnw_dkjr/background.png"},
      {"gnw_dkjr\\art\\segments.svg", "gnw_dkjr/Art/Segments.SVG"},
      {"roms\\dkjr.BIN", "ROMS/DKJR.bin"},
      {".\\gnw_dkjr\\\\background.png", "gnw_dkjr/background.png"},
      // an exact name wins over other spellings
      {"twice\\a.png", "twice/a.png"},
      {"twice\\A.png", "twice/A.png"},
      // several spellings, none exact: the first in byte order
      {"twice\\b.Png", "twice/B.PNG"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Resolve(c.Name), FDir.folder() + c.Expected) << c.Name;
  }
}

TEST_F(CataloguePathTest, KeepsUnmatchedPartsAsWritten) {
  struct {
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"gnw_dkjr\\missing.png", "gnw_dkjr/missing.png"},
      {"GNW_DKJR\\Missing\\Deeper.png", "gnw_dkjr/Missing/Deeper.png"},
      {"nowhere\\BACKGROUND.PNG", "nowhere/BACKGROUND.PNG"},
      // a file cannot hold further parts
      {"roms\\dkjr.bin\\inner", "ROMS/DKJR.bin/inner"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Resolve(c.Name), FDir.folder() + c.Expected) << c.Name;
  }
}

TEST_F(CataloguePathTest, EmptyNameGivesTheInputFolder) {
  EXPECT_EQ(Resolve(""), FDir.folder());
  EXPECT_EQ(ResolveInputPath(FDir.path().string(), ""), FDir.folder());
  EXPECT_EQ(ResolveInputPath(FDir.path().string(), "gnw_dkjr\\background.png"),
            FDir.folder() + "gnw_dkjr/background.png");
}

TEST_F(CataloguePathTest, RefusesNamesThatLeaveTheInputFolder) {
  for (const std::string name :
       {"..\\secret.bin", "../secret.bin", "gnw_dkjr\\..\\..\\secret.bin", "gnw_dkjr\\..", "..", "\\etc\\passwd",
        "/etc/passwd", "\\\\server\\share\\file.bin", "C:\\games\\file.bin", "c:file.bin"}) {
    try {
      Resolve(name);
      ADD_FAILURE() << "accepted " << name;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "File name leaves the input folder.\r\n\r\n" + name);
    }
  }
}

TEST_F(CataloguePathTest, DotsInsideNamesAreNotParentFolders) {
  EXPECT_EQ(Resolve("gnw_dkjr\\..background.png"), FDir.folder() + "gnw_dkjr/..background.png");
  EXPECT_EQ(Resolve("gnw_dkjr\\back...png"), FDir.folder() + "gnw_dkjr/back...png");
}

TEST_F(CataloguePathTest, WritesNothing) {
  const auto count = [&] {
    size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(FDir.path());
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      ++n;
    }
    return n;
  };
  const size_t before = count();
  Resolve("new\\folder\\file.png");
  Resolve("GNW_DKJR\\new.png");
  EXPECT_EQ(count(), before);
}

// ---------------------------------------------------------------------------
// Zip archives standing in for folders.

class InputFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteZip(FDir.file("a.zip"), {{"b/c.png", "c"}, {"B/Deep/E.PNG", "e"}, {"top.bin", "t"}});
    test::WriteZip(FDir.file("roms/GNW_Ball.ZIP"), {{"ball.svg", "svg"}, {"bl-10", "rom"}});
    test::WriteZip(FDir.file("x/y.zip"), {{"z/w.png", "w"}});
    // A folder and an archive of the same name: the folder wins.
    WriteFile(FDir.file("both/in_folder.png"), "folder");
    test::WriteZip(FDir.file("both.zip"), {{"in_folder.png", "zip"}, {"in_zip.png", "zip"}});
    // A folder whose name ends in ".zip" is no archive.
    WriteFile(FDir.file("fake.zip/inner.png"), "f");
  }
  TInputFile Resolve(const std::string& Name) { return ResolveInputFile(FDir.folder(), Name); }
  TempDir FDir;
};

TEST_F(InputFileTest, FindsMembersOfArchivesStandingInForMissingFolders) {
  struct {
    const char* Name;
    const char* Archive;  // relative to the input folder
    const char* Member;   // as stored
  } cases[] = {
      {"a\\b\\c.png", "a.zip", "b/c.png"},
      {"A\\B\\C.PNG", "a.zip", "b/c.png"},
      {"a/b/c.png", "a.zip", "b/c.png"},
      {"a\\b\\deep\\e.png", "a.zip", "B/Deep/E.PNG"},
      {"a\\top.bin", "a.zip", "top.bin"},
      {"roms\\gnw_ball\\ball.svg", "roms/GNW_Ball.ZIP", "ball.svg"},
      {"ROMS\\gnw_ball\\BL-10", "roms/GNW_Ball.ZIP", "bl-10"},
      {"x\\y\\z\\w.png", "x/y.zip", "z/w.png"},
      {".\\x\\\\y\\.\\z\\w.png", "x/y.zip", "z/w.png"},
  };
  for (const auto& c : cases) {
    const TInputFile file = Resolve(c.Name);
    ASSERT_TRUE(file.InArchive()) << c.Name;
    EXPECT_EQ(file.Path, FDir.folder() + c.Archive) << c.Name;
    EXPECT_EQ(file.Member, c.Member) << c.Name;
    EXPECT_TRUE(file.MemberFound) << c.Name;
    EXPECT_EQ(file.DisplayName(), FDir.folder() + c.Archive + ", member " + c.Member) << c.Name;
    EXPECT_EQ(file.Archive->Path(), file.Path) << c.Name;
  }
}

TEST_F(InputFileTest, FoldersWinAndMissingFilesStayPlainOrUnfound) {
  // A folder of that name exists: its file, even when only the archive has it.
  for (const auto& [name, path] : std::vector<std::pair<std::string, std::string>>{
           {"both\\in_folder.png", "both/in_folder.png"},
           {"both\\in_zip.png", "both/in_zip.png"},
           {"fake\\inner.png", "fake/inner.png"},      // no fake/ folder, and fake.zip is a folder
           {"a", "a"},                                 // a single part names no member
           {"nowhere\\file.png", "nowhere/file.png"},  // neither folder nor archive
           {"a.zip", "a.zip"}}) {                      // the archive itself, as a plain file
    const TInputFile file = Resolve(name);
    EXPECT_FALSE(file.InArchive()) << name;
    EXPECT_EQ(file.Path, ResolveInputPath(FDir.folder(), name)) << name;
    EXPECT_EQ(file.DisplayName(), file.Path) << name;
  }
  // An archive without the member: the name as written, for the existence check to report.
  const TInputFile missing = Resolve("A\\b\\Missing.png");
  ASSERT_TRUE(missing.InArchive());
  EXPECT_FALSE(missing.MemberFound);
  EXPECT_EQ(missing.Path, FDir.folder() + "a.zip");
  EXPECT_EQ(missing.Member, "b/Missing.png");
}

TEST_F(InputFileTest, RefusalsApplyToNamesLeadingIntoArchives) {
  for (const std::string name : {"a\\..\\..\\secret.bin", "a\\b\\..\\..\\..\\x", "\\a\\b\\c.png", "C:\\a\\b\\c.png"}) {
    try {
      Resolve(name);
      ADD_FAILURE() << "accepted " << name;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), "File name leaves the input folder.\r\n\r\n" + name);
    }
  }
}

TEST_F(InputFileTest, ArchiveThatCannotBeReadIsReportedByName) {
  WriteFile(FDir.file("broken.zip"), "not an archive");
  try {
    Resolve("broken\\b.png");
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("Archive is damaged.\r\n\r\n" + FDir.folder() + "broken.zip", 0), 0u)
        << e.what();
  }
}

TEST_F(InputFileTest, SymbolicLinksToFoldersAndArchivesAreFollowed) {
  TempDir elsewhere;
  test::WriteZip(elsewhere.file("set.zip"), {{"m.png", "m"}});
  test::WriteZip(elsewhere.file("sub/inner.zip"), {{"n.png", "n"}});
  std::filesystem::create_directory_symlink(elsewhere.path() / "sub", FDir.path() / "linked");
  std::filesystem::create_symlink(elsewhere.path() / "set.zip", FDir.path() / "Set.zip");

  const TInputFile viaArchiveLink = Resolve("set\\M.png");
  ASSERT_TRUE(viaArchiveLink.InArchive());
  EXPECT_EQ(viaArchiveLink.Path, FDir.folder() + "Set.zip");
  EXPECT_EQ(viaArchiveLink.Member, "m.png");
  EXPECT_EQ(viaArchiveLink.Archive->ReadMember("m.png"), std::vector<uint8_t>{'m'});

  const TInputFile viaFolderLink = Resolve("linked\\inner\\n.png");
  ASSERT_TRUE(viaFolderLink.InArchive());
  EXPECT_EQ(viaFolderLink.Path, FDir.folder() + "linked/inner.zip");
  EXPECT_TRUE(viaFolderLink.MemberFound);
}

}  // namespace
}  // namespace brisolt

namespace brisolt {
namespace {

// Links in the input folder: folders linked in bring their files with them;
// a link to a single file outside the input folder and the folders linked in
// is refused, naming the link and where it leads.
TEST(InputLinkTest, FileLinksMustStayInsideTheInputFolderOrAFolderLinkedIn) {
  TempDir input, elsewhere;
  namespace fs = std::filesystem;
  WriteFile(input.file("own/real.png"), "own");
  WriteFile(elsewhere.file("collection/gnw_x/bg.png"), "bg");
  WriteFile(elsewhere.file("secret.bin"), "secret");
  fs::create_symlink("/etc/passwd", input.path() / "passwd");
  fs::create_directories(input.path() / "game");
  fs::create_symlink(elsewhere.path() / "secret.bin", input.path() / "game/rom.bin");
  fs::create_symlink("../../" + elsewhere.path().filename().string() + "/secret.bin",
                     input.path() / "game/relative.bin");
  fs::create_directory_symlink(elsewhere.path() / "collection", input.path() / "linked");
  fs::create_symlink(elsewhere.path() / "secret.bin", elsewhere.path() / "collection/gnw_x/escape.bin");
  fs::create_symlink(input.path() / "own/real.png", elsewhere.path() / "collection/gnw_x/back.png");
  fs::create_symlink(input.path() / "own/real.png", input.path() / "game/alias.png");
  fs::create_symlink("bg.png", elsewhere.path() / "collection/gnw_x/sibling.png");
  fs::create_symlink(input.path() / "gone.bin", input.path() / "game/dangling.bin");

  const std::string secret = fs::canonical(elsewhere.file("secret.bin")).string();
  struct {
    const char* Name;
    std::string LinkPath;  // the link named in the refusal; empty when the file is accepted
    std::string LeadsTo;
  } cases[] = {
      {"passwd", input.folder() + "passwd", "/etc/passwd"},
      {"PASSWD", input.folder() + "passwd", "/etc/passwd"},
      {"game\\rom.bin", input.folder() + "game/rom.bin", secret},
      {"game\\relative.bin", input.folder() + "game/relative.bin", secret},
      {"linked\\gnw_x\\escape.bin", input.folder() + "linked/gnw_x/escape.bin", secret},
      {"linked\\gnw_x\\bg.png", "", ""},
      {"linked\\GNW_X\\BG.PNG", "", ""},
      {"linked\\gnw_x\\back.png", "", ""},
      {"linked\\gnw_x\\sibling.png", "", ""},
      {"game\\alias.png", "", ""},
      {"game\\dangling.bin", "", ""},
      {"linked", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (bool asInputFile : {false, true}) {
      try {
        if (asInputFile) {
          ResolveInputFile(input.folder(), c.Name);
        } else {
          ResolveInputPath(input.folder(), c.Name);
        }
        EXPECT_TRUE(c.LinkPath.empty()) << "accepted";
      } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "File lies outside the input folder.\r\n\r\n" + c.LinkPath + " -> " +
                                             c.LeadsTo +
                                             "\r\n\r\nA link to a file must stay in the input folder; link its "
                                             "folder in instead.");
      }
    }
  }
}

// A folder that cannot be listed is not taken for a missing one.
TEST(InputLinkTest, FolderThatCannotBeListedSaysWhy) {
  TempDir input;
  std::filesystem::create_symlink(input.path() / "loop", input.path() / "loop");
  for (const char* name : {"loop\\x.png", "Loop\\x.png"}) {
    SCOPED_TRACE(name);
    try {
      ResolveInputFile(input.folder(), name);
      ADD_FAILURE() << "resolved";
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()),
                "Folder cannot be read.\r\n\r\n" + input.folder() + "loop\r\n\r\nToo many levels of symbolic links");
    }
  }
}

// The input folder itself may be reached through a link.
TEST(InputLinkTest, InputFolderGivenThroughALinkKeepsItsOwnLinksInside) {
  TempDir dir;
  namespace fs = std::filesystem;
  WriteFile(dir.file("real/game/a.png"), "a");
  fs::create_symlink(dir.path() / "real/game/a.png", dir.path() / "real/game/b.png");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "input");
  EXPECT_EQ(ResolveInputPath(dir.file("input"), "game\\b.png"), dir.file("input") + "/game/b.png");
}

}  // namespace
}  // namespace brisolt

namespace brisolt {
namespace {

namespace fs = std::filesystem;

// Replaces Path by a symbolic link to Target in one step, as an attacker
// racing the conversion would.
void SwapForLink(const std::string& Path, const std::string& Target) {
  fs::create_symlink(Target, Path + ".swap");
  fs::rename(Path + ".swap", Path);
}

// The name is resolved and checked first; what is opened later is checked
// again, on the open file: a file swapped for a link to somewhere else in
// between is refused, one swapped for a link that stays inside still reads.
TEST(InputOpenTest, FileSwappedAfterItsNameWasResolvedIsCheckedWhereItLies) {
  TempDir input, elsewhere;
  WriteFile(input.file("own/real.bin"), "own");
  WriteFile(elsewhere.file("secret.bin"), "SECRET");
  fs::create_directories(elsewhere.file("folder"));
  const std::string secret = fs::canonical(elsewhere.file("secret.bin")).string();
  struct {
    const char* Case;
    std::function<void(const std::string& Path)> Swap;
    std::string Message;  // empty: opens and reads "own"
  } cases[] = {
      {"link to a file elsewhere", [&](const std::string& p) { SwapForLink(p, secret); }, "outside"},
      {"relative link out", [&](const std::string& p) { SwapForLink(p, "../../" + elsewhere.path().filename().string() + "/secret.bin"); }, "outside"},
      {"link inside", [&](const std::string& p) { SwapForLink(p, input.file("own/real.bin")); }, ""},
      {"link to a folder", [&](const std::string& p) { SwapForLink(p, elsewhere.file("folder")); }, "File does not exist."},
      {"FIFO", [&](const std::string& p) { fs::remove(p); ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "File does not exist."},
      {"removed", [&](const std::string& p) { fs::remove(p); }, "File does not exist."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    const std::string path = input.file("game/rom.bin");
    fs::remove(path);
    WriteFile(path, "rom");
    const TInputFile file = ResolveInputFile(input.folder(), "GAME\\ROM.BIN");
    ASSERT_EQ(file.Path, path);
    c.Swap(path);
    try {
      const TFileHandle handle = OpenInputFile(file);
      char buffer[16];
      int error = 0;
      const int64_t n = ReadOpenFile(handle, buffer, sizeof buffer, error);
      EXPECT_EQ(c.Message, "") << "opened";
      EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max<int64_t>(n, 0))), "own");
    } catch (const Exception& e) {
      const std::string expected = c.Message == "outside"
                                       ? "File lies outside the input folder.\r\n\r\n" + path + " -> " + secret
                                       : c.Message + "\r\n\r\n" + path;
      EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
    }
  }
}

// A file named directly (not through the input folder) follows no link at its
// last part at all.
TEST(InputOpenTest, FileNamedDirectlyFollowsNoLink) {
  TempDir dir;
  WriteFile(dir.file("a.bin"), "a");
  fs::create_symlink(dir.file("a.bin"), dir.file("link.bin"));
  EXPECT_NO_THROW(OpenInputFile(TInputFile::PlainFile(dir.file("a.bin"))));
  try {
    OpenInputFile(TInputFile::PlainFile(dir.file("link.bin")));
    ADD_FAILURE() << "opened";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("File cannot be opened.\r\n\r\n" + dir.file("link.bin"), 0), 0u)
        << e.what();
  }
}

// An archive standing in for a folder is read from the file opened when its
// name was resolved: replacing the archive afterwards changes nothing.
TEST(InputOpenTest, ArchiveIsReadFromTheFileOpenedAtResolution) {
  TempDir input, elsewhere;
  test::WriteZip(input.file("set.zip"), {{"rom.bin", "inside"}});
  test::WriteZip(elsewhere.file("other.zip"), {{"rom.bin", "SECRET"}});
  const TInputFile file = ResolveInputFile(input.folder(), "set\\rom.bin");
  ASSERT_TRUE(file.InArchive());
  SwapForLink(input.file("set.zip"), elsewhere.file("other.zip"));
  EXPECT_EQ(file.Archive->ReadMember("rom.bin"), (std::vector<uint8_t>{'i', 'n', 's', 'i', 'd', 'e'}));
}

}  // namespace
}  // namespace brisolt
