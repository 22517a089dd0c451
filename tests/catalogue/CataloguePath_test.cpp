// Catalogue paths under the input folder: separators, case, refusal of names
// that leave the folder.
#include "catalogue/CataloguePath.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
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
       {"..\\secret.bin", "../secret.bin", "gnw_dkjr\\..\\..\\secret.bin", "gnw_dkjr\\..", "..",
        "\\etc\\passwd", "/etc/passwd", "\\\\server\\share\\file.bin", "C:\\games\\file.bin", "c:file.bin"}) {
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

}  // namespace
}  // namespace brisolt
