// The image cache: keys that cover everything that shapes a picture, cache
// files that are checked before use (also for the key they were stored
// under, and for what lies at their name), the folder's tag and the only
// removals the cache makes, the size bound, and conversions whose result with
// a warm cache is exactly what they give without one, whatever changed in
// between.
#include "imagecache/ImageCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CacheFiles.h"
#include "RecordingReporter.h"
#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/GameRecords.h"
#include "common/Error.h"
#include "common/PngImage.h"
#include "common/PreviewCanvas.h"
#include "conversion/CacheFolder.h"
#include "imagecache/CachePicture.h"
#include "conversion/Conversion.h"
#include "conversion/OutputFiles.h"
#include "imagecache/SegmentCuts.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kInput = kDemo + "/input/";

// ---------------------------------------------------------------------------
// Keys and cache files.

// The fields of one key; each variant below changes one of them.
struct TKeyFields {
  std::string Stage = "stage";
  std::string Content = "picture bytes";
  std::string Text = "black";
  TMameRect Rect{1, 2, 3, 4};
  int64_t Number = 7;

  std::string Hex() const {
    TCacheKey key(Stage);
    key.AddContent(Content.data(), Content.size()).Add(Text).Add(Rect).Add(Number);
    return key.Hex();
  }
};

TEST(CacheKeyTest, EveryFieldChangesTheKey) {
  const std::vector<std::pair<const char*, std::function<void(TKeyFields&)>>> variants = {
      {"stage", [](TKeyFields& f) { f.Stage = "other stage"; }},
      {"content", [](TKeyFields& f) { f.Content = "picture bytez"; }},
      {"text", [](TKeyFields& f) { f.Text = "transparent"; }},
      {"rectangle",
       [](TKeyFields& f) {
         f.Rect = {1, 2, 4, 3};
       }},
      {"number", [](TKeyFields& f) { f.Number = 8; }},
  };
  const std::string hex = TKeyFields().Hex();
  EXPECT_EQ(hex, TKeyFields().Hex());
  EXPECT_EQ(hex.size(), 32u);
  std::set<std::string> seen{hex};
  for (const auto& [name, change] : variants) {
    TKeyFields fields;
    change(fields);
    EXPECT_TRUE(seen.insert(fields.Hex()).second) << name;
  }
  // Fields are delimited: moving a boundary between two texts is a change.
  TCacheKey ab("stage"), bc("stage");
  ab.Add("ab").Add("c");
  bc.Add("a").Add("bc");
  EXPECT_NE(ab.Hex(), bc.Hex());
}

TEST(CacheFileTest, ReadsWhatWasWrittenAndRefusesEveryDamage) {
  TempDir dir;
  const TCacheKey key("x");
  const std::string file = dir.folder() + "c1-image-1." + key.Hex() + ".pix";
  const std::vector<uint8_t> png = test::ReadFile(kInput + "demo_fishing/artwork/Fishing_Background.png");
  ASSERT_EQ(WriteCacheFile(file, key.Digest(), png), "");
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadCacheFile(file, key.Digest(), back));
  EXPECT_EQ(back, png);
  // Under any other key the same file is a miss.
  EXPECT_FALSE(ReadCacheFile(file, TCacheKey("y").Digest(), back));
  const std::vector<uint8_t> stored = test::ReadFile(file);

  const std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> damages = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
      {"last byte lost", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"bit flipped in the picture", [](std::vector<uint8_t>& b) { b[b.size() / 3] ^= 0x10; }},
      {"bit flipped in the stored key", [](std::vector<uint8_t>& b) { b[b.size() - 20] ^= 0x01; }},
      {"bit flipped in the digest", [](std::vector<uint8_t>& b) { b[b.size() - 3] ^= 0x01; }},
      {"plain PNG without trailer", [&](std::vector<uint8_t>& b) { b = png; }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = stored;
    damage(bytes);
    test::WriteFile(file, std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(ReadCacheFile(file, key.Digest(), back));
  }
  // The stored key and the digest both change with the key: a file written
  // under another key, its trailer then given this key's bytes, is no hit.
  const TCacheKey other("y");
  ASSERT_EQ(WriteCacheFile(file, other.Digest(), png), "");
  std::vector<uint8_t> forged = test::ReadFile(file);
  const std::string digest = key.Digest();
  std::copy(digest.begin(), digest.end(), forged.end() - 32);
  test::WriteFile(file, std::string(forged.begin(), forged.end()));
  EXPECT_FALSE(ReadCacheFile(file, key.Digest(), back));
  fs::remove(file);
  EXPECT_FALSE(ReadCacheFile(file, key.Digest(), back));
}

// What lies at a cache file's name is looked at before anything is read:
// anything but a regular file within the bound is a miss that says what it
// is, without waiting (a FIFO without a writer) or reading (a 1 GiB file).
TEST(CacheFileTest, OnlyRegularFilesWithinTheBoundAreRead) {
  TempDir dir;
  const TCacheKey key("x");
  const std::string file = dir.folder() + "c1-image-1." + key.Hex() + ".pix";
  const std::vector<std::pair<const char*, std::function<void()>>> planted = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0); }},
      {"a folder", [&] { fs::create_directory(file); }},
      {"a symbolic link",
       [&] {
         ASSERT_EQ(WriteCacheFile(dir.folder() + "sound", key.Digest(), {1, 2, 3}), "");
         fs::create_symlink(dir.folder() + "sound", file);
       }},
      {"more than a cache file's",
       [&] {
         const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);  // sparse: takes no room
         ::close(fd);
       }},
  };
  for (const auto& [what, plant] : planted) {
    SCOPED_TRACE(what);
    fs::remove_all(file);
    plant();
    std::vector<uint8_t> back;
    std::string unusable;
    EXPECT_FALSE(ReadCacheFile(file, key.Digest(), back, &unusable));
    EXPECT_NE(unusable.find(file), std::string::npos) << unusable;
    EXPECT_NE(unusable.find(what), std::string::npos) << unusable;
    EXPECT_NE(unusable.find("remove it"), std::string::npos) << unusable;
  }
  std::vector<uint8_t> back;
  std::string unusable;
  EXPECT_FALSE(ReadCacheFile("/dev/zero", key.Digest(), back, &unusable));
  EXPECT_NE(unusable.find("a device"), std::string::npos) << unusable;
  // A file that is missing or damaged is a plain miss: nothing to report.
  for (const bool damaged : {false, true}) {
    fs::remove_all(file);
    if (damaged) test::WriteFile(file, "not a cache file");
    std::vector<uint8_t> back;
    std::string unusable;
    EXPECT_FALSE(ReadCacheFile(file, key.Digest(), back, &unusable));
    EXPECT_EQ(unusable, "");
  }
}

TEST(CacheFileTest, PictureNamesAreTellFromOtherFiles) {
  const std::string key = TCacheKey("x").Hex();
  TCacheSlot slot("/cache/game/c1-image-1", std::make_shared<TCacheWriter>());
  EXPECT_EQ(slot.FileFor(TCacheKey("x")), "/cache/game/c1-image-1." + key + ".pix");
  // The pictures of this build and the ".png" ones of earlier builds.
  for (const std::string& name : {"c1-image-1." + key + ".pix", "p2-b-image-3-seg-0-1-0." + key + ".pix",
                                  "c1-lz4-block-3." + key + ".pix", "c1-image-1." + key + ".png",
                                  "p2-b-image-3-seg-0-1-0." + key + ".png"})
    EXPECT_TRUE(IsCachePictureName(name)) << name;
  for (const std::string& name :
       {std::string("c1-image-1.png"), std::string("c1-image-1.pix"), std::string("image1.png"), "." + key + ".png",
        "." + key + ".pix", "c1-image-1." + key + ".png~12-abc.partial", "c1-image-1." + key + ".pix~12-abc.partial",
        "c1-image-1." + key.substr(1) + ".pix", "c1-image-1." + key + ".jpg", "c1-image-1." + key + ".pixx",
        // A user's pictures named after their digest.
        "holiday." + key + ".png", "x1-image-1." + key + ".png", "c3-image-1." + key + ".png"})
    EXPECT_FALSE(IsCachePictureName(name)) << name;
}

// The ".png" form of earlier builds: a PNG followed by their trailer.
std::string EarlierPngForm(size_t Size) {
  std::string bytes = "\x89PNG\r\n\x1a\n";
  bytes.resize(Size - 24, 'p');
  bytes += "BRSLTCH2";
  bytes.resize(Size, 'd');
  return bytes;
}

// Cache pictures of Size bytes in a marked cache folder, the first the least
// recently used; the second, fifth, … in the ".png" form of earlier builds,
// which the bound and the clearing remove just the same.
std::vector<std::string> SeedPictures(const TempDir& Dir, int Count, size_t Size) {
  EXPECT_EQ(PrepareCacheFolder(Dir.folder(), false), "");
  std::vector<std::string> files;
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < Count; ++i) {
    const std::string name = "game" + std::to_string(i % 2) + "/c1-image-" + std::to_string(i) + "." +
                             TCacheKey(std::to_string(i)).Hex() + (i % 3 == 1 ? ".png" : ".pix");
    fs::create_directories(Dir.folder() + "game" + std::to_string(i % 2));
    if (i % 3 == 1)
      test::WriteFile(Dir.folder() + name, EarlierPngForm(Size));
    else
      EXPECT_EQ(test::WriteNamedCacheFile(Dir.folder() + name, std::vector<uint8_t>(Size - 40, 'x')), "");
    fs::last_write_time(Dir.folder() + name, now - std::chrono::hours(Count - i));
    files.push_back(name);
  }
  return files;
}

// Files every test below plants among the cache's: a user's own, with names
// like the cache's, the leftovers' and the repairs' (relative paths; a
// trailing "/" is an empty folder).
const std::vector<std::string> kUsersFiles = {
    "notes.txt",
    "image1.png",
    "holiday.0123456789abcdef0123456789abcdef.png",
    ".x-1.partial",
    "empty/",
    "repo/.git/HEAD",
    "repo/.git/objects/ab/cdef0123456789abcdef0123456789abcdef01",
    "repo/.git/refs/heads/",
    "game0/image1.png",  // not a game with artwork repairs
    "game1/c1-image-9.0123456789abcdef0123456789abcdef.png",
    "game1/c1-image-8.0123456789abcdef0123456789abcdef.pix",
    "game1/.x-1.partial",
    "game1/.c1-image-9.png~1-0123456789abcdef.partial",
    "game1/keep/",
    "gnw_cgrab/image1.png",  // a repair's name, but no picture
};

void PlantUsersFiles(const TempDir& Dir) {
  for (const std::string& f : kUsersFiles) {
    if (f.ends_with("/")) {
      fs::create_directories(Dir.folder() + f);
    } else {
      fs::create_directories(fs::path(Dir.folder() + f).parent_path());
      test::WriteFile(Dir.folder() + f, "the user's " + f);
      fs::last_write_time(Dir.folder() + f, fs::file_time_type::clock::now() - std::chrono::hours(100));
    }
  }
}

void ExpectUsersFilesKept(const TempDir& Dir) {
  for (const std::string& f : kUsersFiles) {
    if (f.ends_with("/")) {
      EXPECT_TRUE(fs::is_directory(Dir.folder() + f)) << f;
    } else {
      const std::vector<uint8_t> bytes = test::ReadFile(Dir.folder() + f);
      EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the user's " + f);
    }
  }
}

TEST(CacheBoundTest, LeastRecentlyUsedPicturesGoFirst) {
  TempDir dir;
  std::vector<std::string> files = SeedPictures(dir, 5, 1000);
  PlantUsersFiles(dir);
  // A real picture read from the cache counts as used now.
  const std::string used = "game1/c1-image-used." + TCacheKey("used").Hex() + ".pix";
  ASSERT_EQ(test::WriteNamedCacheFile(dir.folder() + used, std::vector<uint8_t>(960, 'y')), "");
  fs::last_write_time(dir.folder() + used, fs::file_time_type::clock::now() - std::chrono::hours(10));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(test::ReadNamedCacheFile(dir.folder() + used, bytes));

  EXPECT_EQ(MeasureImageCache(dir.folder()).Files, 6u);
  EXPECT_EQ(MeasureImageCache(dir.folder()).Bytes, 6000u);
  TrimImageCache(dir.folder(), 2500);
  std::set<std::string> kept;
  for (const std::string& f : files)
    if (fs::exists(dir.folder() + f)) kept.insert(f);
  EXPECT_EQ(kept, (std::set<std::string>{files[4]}));
  EXPECT_TRUE(fs::exists(dir.folder() + used));
  ExpectUsersFilesKept(dir);
  EXPECT_EQ(MeasureImageCache(dir.folder()).Bytes, 2000u);

  TrimImageCache(dir.folder(), 1 << 20);  // within the bound: nothing goes
  EXPECT_EQ(MeasureImageCache(dir.folder()).Files, 2u);
}

// Every file below Dir with its content, and every folder.
std::map<std::string, std::string> Tree(const TempDir& Dir) {
  std::map<std::string, std::string> tree;
  for (const auto& e : fs::recursive_directory_iterator(Dir.path())) {
    const std::string name = fs::relative(e.path(), Dir.path()).generic_string();
    if (e.is_directory()) {
      tree[name + "/"] = "";
    } else {
      const std::vector<uint8_t> bytes = test::ReadFile(e.path().string());
      tree[name] = std::string(bytes.begin(), bytes.end());
    }
  }
  return tree;
}

TEST(CacheBoundTest, ClearRemovesOnlyWhatTheCacheWrote) {
  TempDir dir;
  SeedPictures(dir, 3, 100);
  PlantUsersFiles(dir);
  fs::create_directories(dir.folder() + "gnw_ssparky");
  test::WriteFile(dir.folder() + "gnw_ssparky/image2.png", "\x89PNG\r\n\x1a\n a repaired picture");
  const std::string leftover =
      "game0/.c1-image-1." + TCacheKey("t").Hex() + ".pix~1-0123456789abcdef.partial";  // a killed writer's
  test::WriteFile(dir.folder() + leftover, "left by a killed writer");
  // A game folder that is a link to somewhere else is not followed.
  TempDir elsewhere;
  fs::create_directories(elsewhere.folder() + "game2");
  const std::string theirs = "game2/c1-image-1." + TCacheKey("1").Hex() + ".pix";
  ASSERT_EQ(test::WriteNamedCacheFile(elsewhere.folder() + theirs, {1, 2, 3}), "");
  fs::create_directory_symlink(elsewhere.folder() + "game2", dir.folder() + "game2");

  const TCacheUsage removed = ClearImageCache(dir.folder());
  EXPECT_EQ(removed.Files, 5u);
  EXPECT_FALSE(fs::exists(dir.folder() + "gnw_ssparky"));  // emptied by the clearing
  EXPECT_FALSE(fs::exists(dir.folder() + leftover));
  EXPECT_TRUE(fs::is_directory(dir.folder() + "game0"));  // holds the user's image1.png
  ExpectUsersFilesKept(dir);
  EXPECT_TRUE(fs::exists(elsewhere.folder() + theirs));
  EXPECT_TRUE(IsMarkedCacheFolder(dir.folder()));
  EXPECT_EQ(MeasureImageCache(dir.folder()).Files, 0u);
}

// A folder the cache did not make (no tag of Brisolt's, or another program's
// tag): refused by name, nothing in it removed or counted.
TEST(CacheBoundTest, FolderNotMarkedIsLeftAlone) {
  for (const bool otherTag : {false, true}) {
    SCOPED_TRACE(otherTag ? "another program's tag" : "no tag");
    TempDir dir;
    SeedPictures(dir, 3, 100);
    PlantUsersFiles(dir);
    fs::remove(dir.folder() + kCacheTagName);
    if (otherTag) test::WriteFile(dir.folder() + kCacheTagName, "Signature: 8a477f597d28d172789f06886806bc55\n");
    ASSERT_FALSE(IsMarkedCacheFolder(dir.folder()));
    const auto before = Tree(dir);
    try {
      ClearImageCache(dir.folder());
      ADD_FAILURE() << "cleared a folder that is not the cache's";
    } catch (const Exception& e) {
      const std::string message = OneLineMessage(e.what());
      EXPECT_NE(message.find(dir.folder()), std::string::npos) << message;
      EXPECT_NE(message.find(kCacheTagName), std::string::npos) << message;
    }
    TrimImageCache(dir.folder(), 0);
    EXPECT_EQ(MeasureImageCache(dir.folder()).Files, 0u);
    EXPECT_EQ(Tree(dir), before);
  }
  // A folder that does not exist holds nothing to clear.
  TempDir dir;
  EXPECT_EQ(ClearImageCache(dir.folder() + "missing/").Files, 0u);
}

// Which folders a build may take for its cache, marking them.
TEST(CacheFolderTest, OnlyNewEmptyOrDefaultFoldersBecomeTheCache) {
  TempDir dir;
  const struct {
    const char* Name;
    std::function<void(const std::string&)> Make;
    bool Named;
    bool Taken;
  } cases[] = {
      {"missing, with its parents", [](const std::string&) {}, false, true},
      {"empty", [](const std::string& F) { fs::create_directories(F); }, false, true},
      {"holding the user's files", [](const std::string& F) { test::WriteFile(F + "notes.txt", "mine"); }, false,
       false},
      {"holding a tag half written by a killed writer",
       [](const std::string& F) { test::WriteFile(F + ".CACHEDIR.TAG~1-0123456789abcdef.partial", "Signa"); }, false,
       true},
      {"the default folder of an earlier version",
       [](const std::string& F) { test::WriteFile(F + "game/c1-image-1.0123456789abcdef0123456789abcdef.png", "x"); },
       true, true},
      {"with another program's tag",
       [](const std::string& F) { test::WriteFile(F + kCacheTagName, "Signature: 8a477f597d28d172789f06886806bc55\n"); },
       true, false},
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string folder = dir.folder() + std::to_string(i++) + "/below/";
    if (std::string(c.Name).find("missing") == std::string::npos) fs::create_directories(folder);
    c.Make(folder);
    const std::string problem = PrepareCacheFolder(folder, c.Named);
    EXPECT_EQ(problem.empty(), c.Taken) << problem;
    EXPECT_EQ(IsMarkedCacheFolder(folder), c.Taken);
    if (!c.Taken) {
      EXPECT_NE(problem.find(folder), std::string::npos) << problem;
      EXPECT_NE(problem.find("choose a new or empty folder"), std::string::npos) << problem;
      continue;
    }
    // The standard tag that backup tools skip a folder by.
    const std::vector<uint8_t> tag = test::ReadFile(folder + kCacheTagName);
    EXPECT_EQ(std::string(tag.begin(), tag.end()).rfind("Signature: 8a477f597d28d172789f06886806bc55\n", 0), 0u);
    EXPECT_EQ(PrepareCacheFolder(folder, false), "");  // found again as it is
    EXPECT_FALSE(fs::exists(folder + ".CACHEDIR.TAG~1-0123456789abcdef.partial"));
  }
}

// Builds that start at once (Convert All's games) with a new cache folder:
// each finds the folder the others are making the cache's, and every one of
// them takes it, however their steps interleave.
TEST(CacheFolderTest, BuildsMarkingANewFolderAtOnceAllTakeIt) {
  TempDir dir;
  int refused = 0;
  std::string firstProblem;
  for (int round = 0; round < 1000; ++round) {
    const std::string folder = dir.folder() + std::to_string(round) + "/cache/";
    std::atomic<int> ready{0};
    std::string problems[2];
    std::thread builds[2];
    for (int b = 0; b < 2; ++b)
      builds[b] = std::thread([&, b] {
        ++ready;
        while (ready < 2) {
        }
        problems[b] = PrepareCacheFolder(folder, false);
        // What a build writes first once the folder is its cache.
        if (problems[b].empty()) test::WriteFile(folder + "game" + std::to_string(b) + "/c1-image-1.pix", "x");
      });
    for (std::thread& t : builds) t.join();
    for (const std::string& problem : problems)
      if (!problem.empty()) {
        ++refused;
        if (firstProblem.empty()) firstProblem = problem;
      }
    EXPECT_TRUE(IsMarkedCacheFolder(folder));
  }
  EXPECT_EQ(refused, 0) << firstProblem;
}

// ---------------------------------------------------------------------------
// Where the cache lives without a home folder.

using test::TScopedEnv;

TEST(CacheFolderTest, WithoutHomeTheCacheIsPrivateOrOff) {
  TempDir temp;
  TScopedEnv home("HOME", nullptr), xdg("XDG_CACHE_HOME", nullptr), tmp("TMPDIR", temp.folder().c_str());
  const TCacheFolder chosen = ResolveCacheFolder("");
  ASSERT_EQ(chosen.Problem, "");
  ASSERT_FALSE(chosen.Folder.empty());
  EXPECT_EQ(chosen.Folder.rfind(temp.folder(), 0), 0u) << chosen.Folder;
  struct stat st {};
  ASSERT_EQ(stat(chosen.Folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(ResolveCacheFolder("").Folder, chosen.Folder);  // found again as it is

  const std::string folder = chosen.Folder.substr(0, chosen.Folder.size() - 1);
  const std::vector<std::pair<const char*, std::function<void()>>> planted = {
      {"a link planted by another user", [&] { fs::create_directory_symlink(temp.folder() + "elsewhere", folder); }},
      {"a folder open to others",
       [&] {
         fs::create_directory(folder);
         chmod(folder.c_str(), 0777);
       }},
      {"a file", [&] { test::WriteFile(folder, "x"); }},
  };
  fs::create_directories(temp.folder() + "elsewhere");
  for (const auto& [name, plant] : planted) {
    SCOPED_TRACE(name);
    fs::remove_all(folder);
    plant();
    const TCacheFolder refused = ResolveCacheFolder("");
    EXPECT_EQ(refused.Folder, "");
    EXPECT_NE(refused.Problem.find(folder), std::string::npos) << refused.Problem;
  }
  // Home or XDG_CACHE_HOME take precedence over the temporary folder.
  TScopedEnv home2("HOME", temp.folder().c_str());
  EXPECT_EQ(ResolveCacheFolder("").Folder, temp.folder() + ".cache/brisolt/");
  EXPECT_EQ(ResolveCacheFolder("/somewhere/else").Folder, "/somewhere/else/");
}

// ---------------------------------------------------------------------------
// Conversions: a warm cache never changes the result.

// What a conversion gave: its two files, or its error.
struct TOutcome {
  std::vector<uint8_t> Bin, Jpg;
  std::string Error;
  std::vector<std::string> Log;
};

TOutcome Convert(const TMameGame& Game, const std::string& Input, const std::string& Cache, bool UseCache,
                 bool OneAtATime = false, bool NoBorders = false) {
  TempDir out;
  TConversionRequest request;
  request.Game = Game;
  request.Options.PathInput = Input;
  request.Options.PathOutput = out.folder();
  request.Options.PathCache = Cache;
  request.Options.UseCache = UseCache;
  request.Options.NoBorders = NoBorders;
  request.OneSegmentAtATime = OneAtATime;
  TPreviewCanvas canvas;
  TRecordingReporter reporter;
  TOutcome outcome;
  try {
    ConvertGame(request, canvas, reporter);
    outcome.Bin = test::ReadFile(out.folder() + Game.DriverName + ".bin");
    outcome.Jpg = test::ReadFile(out.folder() + Game.DriverName + ".jpg");
  } catch (const Exception& e) {
    outcome.Error = e.what();
  }
  outcome.Log = reporter.Lines;
  return outcome;
}

TMameGame DemoGame(const std::string& Driver) {
  TMameGame game;
  LoadGame(kDemo + "/games.ini", Driver, game);
  return game;
}

// A picture of the same size with other pixels.
void RepaintPicture(const std::string& File) {
  TPngImage picture;
  picture.LoadFromFile(File);
  for (int y = 0; y < picture.Height(); y += 2)
    for (int x = 0; x < picture.Width(); ++x) picture.SetPixel(x, y, TBgra{200, 40, 90, 255});
  picture.SaveToFile(File);
}

void ExpectSameOutcome(const TOutcome& Cached, const TOutcome& Fresh) {
  EXPECT_EQ(Cached.Error, Fresh.Error);
  EXPECT_TRUE(Cached.Bin == Fresh.Bin) << "game files differ";
  EXPECT_TRUE(Cached.Jpg == Fresh.Jpg) << "thumbnails differ";
}

// A change between a conversion that filled the cache and the next one.
struct TChangeCase {
  const char* Name;
  const char* Driver;
  // Changes the game record and the copied input folder; returns the input
  // folder to convert from next (another one stands for another catalogue).
  std::function<std::string(TMameGame&, const TempDir& Input, const TempDir& Other)> Change;
  bool Fails;  // the changed input is refused, with or without the cache
  bool NoBorders = false;  // every conversion with "Remove Borders", so the plain layout's crop counts
};
void PrintTo(const TChangeCase& c, std::ostream* os) { *os << c.Name; }

class CacheChangeTest : public ::testing::TestWithParam<TChangeCase> {};

TEST_P(CacheChangeTest, WarmCacheGivesWhatNoCacheGives) {
  const TChangeCase& c = GetParam();
  TempDir input, other, cache;
  fs::copy(kInput + c.Driver, input.path() / c.Driver, fs::copy_options::recursive);
  TMameGame game = DemoGame(c.Driver);
  const TOutcome first = Convert(game, input.folder(), cache.folder(), true, false, c.NoBorders);
  ASSERT_EQ(first.Error, "");
  ASSERT_GT(MeasureImageCache(cache.folder()).Files, 0u);

  const std::string next = c.Change(game, input, other);
  const TOutcome cached = Convert(game, next, cache.folder(), true, false, c.NoBorders);
  const TOutcome fresh = Convert(game, next, "", false, false, c.NoBorders);
  ExpectSameOutcome(cached, fresh);
  EXPECT_EQ(!fresh.Error.empty(), c.Fails) << fresh.Error;
  if (!c.Fails) {
    EXPECT_FALSE(cached.Bin == first.Bin) << "the change did not reach the game file";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CacheChangeTest,
    ::testing::Values(TChangeCase{"EditedPicture", "demo_fishing",
                                  [](TMameGame& g, const TempDir& in, const TempDir&) {
                                    RepaintPicture(in.folder() + "demo_fishing/artwork/Fishing_Background.png");
                                    g.Screen[0].FileImage1.Hash.clear();  // a catalogue without CRCs
                                    return in.folder();
                                  },
                                  false},
                      TChangeCase{"EditedPictureAgainstItsCrc", "demo_fishing",
                                  [](TMameGame&, const TempDir& in, const TempDir&) {
                                    RepaintPicture(in.folder() + "demo_fishing/artwork/Fishing_Background.png");
                                    return in.folder();
                                  },
                                  true},
                      TChangeCase{"DeletedPicture", "demo_kitchen",
                                  [](TMameGame&, const TempDir& in, const TempDir&) {
                                    fs::remove(in.path() / "demo_kitchen/Kitchen_BG.png");
                                    return in.folder();
                                  },
                                  true},
                      TChangeCase{"DeletedSegmentSvg", "demo_kitchen",
                                  [](TMameGame&, const TempDir& in, const TempDir&) {
                                    fs::remove(in.path() / "demo_kitchen/lcd/kitchen.svg");
                                    return in.folder();
                                  },
                                  true},
                      TChangeCase{"EditedSegmentSvg", "demo_kitchen",
                                  [](TMameGame& g, const TempDir& in, const TempDir&) {
                                    // One segment (the first path after the white ground) drawn a
                                    // few pixels further on.
                                    const std::string file = in.folder() + "demo_kitchen/lcd/kitchen.svg";
                                    const std::vector<uint8_t> bytes = test::ReadFile(file);
                                    std::string svg(bytes.begin(), bytes.end());
                                    const size_t at = svg.find("<path", svg.find("<path") + 1);
                                    EXPECT_NE(at, std::string::npos);
                                    svg.insert(at + 5, " transform=\"translate(7,3)\"");
                                    test::WriteFile(file, svg);
                                    g.Screen[0].FileSegments.Hash.clear();
                                    return in.folder();
                                  },
                                  false},
                      TChangeCase{"MovedSegmentRectangle", "demo_fishing",
                                  [](TMameGame& g, const TempDir& in, const TempDir&) {
                                    g.Screen[0].Screen1.X += 37;
                                    g.Screen[0].Screen1.W -= 20;
                                    return in.folder();
                                  },
                                  false},
                      TChangeCase{"MovedBackgroundAndView", "demo_kitchen",
                                  [](TMameGame& g, const TempDir& in, const TempDir&) {
                                    g.Screen[0].Background1.Y += 25;
                                    g.Screen[0].View1.X += 10;
                                    return in.folder();
                                  },
                                  false},
                      TChangeCase{"TurnedScreen", "demo_fishing",
                                  [](TMameGame& g, const TempDir& in, const TempDir&) {
                                    g.ScreenRotate = 1;
                                    return in.folder();
                                  },
                                  false},
                      // The stage pictures stay; the crop changes only how they reach the screen.
                      TChangeCase{"OtherCrop", "demo_fishing",
                                  [](TMameGame& g, const TempDir& in, const TempDir&) {
                                    g.Screen[0].ViewCrop1.L += 40;
                                    g.Screen[0].ViewCrop1.B -= 6;
                                    return in.folder();
                                  },
                                  false, true},
                      // Another catalogue with the same driver name and other artwork.
                      TChangeCase{"SameDriverOtherCollection", "demo_kitchen",
                                  [](TMameGame& g, const TempDir&, const TempDir& other) {
                                    fs::copy(kInput + "demo_kitchen", other.path() / "demo_kitchen",
                                             fs::copy_options::recursive);
                                    fs::copy_file(kInput + "demo_juggler/juggler_bg.png",
                                                  other.path() / "demo_kitchen/Kitchen_BG.png",
                                                  fs::copy_options::overwrite_existing);
                                    g.Screen[0].FileImage1.Hash.clear();
                                    return other.folder();
                                  },
                                  false}),
    [](const auto& info) { return std::string(info.param.Name); });

// Every cache file damaged or of an earlier form: each is a miss, rebuilt and
// replaced, and the result is what no cache gives.
TEST(CacheDamageTest, DamagedCacheFilesAreRebuilt) {
  for (const bool oneAtATime : {false, true}) {
    SCOPED_TRACE(oneAtATime ? "one segment at a time" : "segment layers");
    TempDir cache;
    const TMameGame game = DemoGame("demo_kitchen");
    ASSERT_EQ(Convert(game, kInput, cache.folder(), true, oneAtATime).Error, "");
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(cache.path()))
      if (e.is_regular_file() && e.path().filename() != kCacheTagName) files.push_back(e.path());
    ASSERT_GE(files.size(), 4u);
    for (size_t i = 0; i < files.size(); ++i) {
      if (i % 4 == 3) {
        // A sound file holding the PNG form of earlier builds (another
        // picture): never taken for a picture of this build.
        const std::vector<uint8_t> white(640 * 480 * 4, 0xff);
        ASSERT_EQ(test::WriteNamedCacheFile(files[i].string(), EncodeRgbaPng(white.data(), 640, 480)), "");
        continue;
      }
      std::vector<uint8_t> bytes = test::ReadFile(files[i].string());
      switch (i % 4) {
        case 0:
          bytes.resize(bytes.size() / 2);
          break;
        case 1:
          bytes.clear();
          break;
        default:
          bytes[bytes.size() / 2] ^= 0x04;
          break;
      }
      test::WriteFile(files[i].string(), std::string(bytes.begin(), bytes.end()));
    }
    const TOutcome cached = Convert(game, kInput, cache.folder(), true, oneAtATime);
    ExpectSameOutcome(cached, Convert(game, kInput, "", false, oneAtATime));
    for (const fs::path& file : files) {
      std::vector<uint8_t> stored, rgba;
      int width = 0, height = 0;
      // Game-file blocks are checked against their blob when read (BlockCache);
      // a screen's cuts and pictures have forms of their own.
      const std::string name = file.filename().string();
      TSegmentCuts cuts;
      const bool sound =
          test::ReadNamedCacheFile(file.string(), stored) &&
          (name.find("lz4-block") != std::string::npos ? true
           : name.find("image-3-cuts") != std::string::npos
               ? DecodeSegmentCuts(stored.data(), stored.size(), cuts)
               : DecodeCachePicture(stored.data(), stored.size(), width, height, rgba));
      EXPECT_TRUE(sound) << file << " not rebuilt";
    }
  }
}

// The cache file of Part ("c1-image-1") in the game folder Folder.
std::string CacheFileOf(const std::string& Folder, const std::string& Part) {
  for (const auto& e : fs::directory_iterator(Folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(Part + ".", 0) == 0 && name.size() == Part.size() + 1 + 32 + 4) return e.path().string();
  }
  ADD_FAILURE() << "no " << Part << " in " << Folder;
  return Folder + Part;
}

// A cache file of another game put under this game's name, copied or as a
// second name of the same file: a miss, and the game gets its own picture.
TEST(CacheKeyTest, ACacheFileUnderAnotherKeysNameIsAMiss) {
  for (const bool hardLink : {false, true}) {
    SCOPED_TRACE(hardLink ? "linked" : "copied");
    TempDir cache;
    const TMameGame fishing = DemoGame("demo_fishing"), kitchen = DemoGame("demo_kitchen");
    ASSERT_EQ(Convert(kitchen, kInput, cache.folder(), true).Error, "");
    ASSERT_EQ(Convert(fishing, kInput, cache.folder(), true).Error, "");
    const std::string theirs = CacheFileOf(cache.folder() + "demo_kitchen", "c1-image-1");
    const std::string ours = CacheFileOf(cache.folder() + "demo_fishing", "c1-image-1");
    fs::remove(ours);
    if (hardLink)
      fs::create_hard_link(theirs, ours);
    else
      fs::copy_file(theirs, ours);
    const TOutcome cached = Convert(fishing, kInput, cache.folder(), true);
    ExpectSameOutcome(cached, Convert(fishing, kInput, "", false));
    for (const std::string& line : cached.Log) EXPECT_EQ(line.find("WARNING"), std::string::npos) << line;
  }
}

// Bytes this process has read so far (every read call, cached or not).
uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string field;
  uint64_t value = 0;
  while (io >> field >> value)
    if (field == "rchar:") return value;
  return 0;
}

// A FIFO, a folder or a 1 GiB sparse file where a cache file goes: the
// conversion neither waits, nor reads it, nor fails; it gives what no cache
// gives, with one warning that names the file.
TEST(CacheUnusableTest, SomethingElseAtACacheFilesNameIsAMissWithOneWarning) {
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> planted = {
      {"a FIFO", [](const std::string& F) { ASSERT_EQ(::mkfifo(F.c_str(), 0644), 0); }},
      {"a folder", [](const std::string& F) { fs::create_directories(F + "/inside"); }},
      {"more than a cache file's",
       [](const std::string& F) {
         const int fd = ::open(F.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
         ::close(fd);
       }},
  };
  const TMameGame game = DemoGame("demo_fishing");
  const TOutcome fresh = Convert(game, kInput, "", false);
  for (const auto& [what, plant] : planted) {
    SCOPED_TRACE(what);
    TempDir cache;
    ASSERT_EQ(Convert(game, kInput, cache.folder(), true).Error, "");
    const std::string file = CacheFileOf(cache.folder() + "demo_fishing", "c1-image-1");
    fs::remove(file);
    plant(file);
    const uint64_t readBefore = BytesReadSoFar();
    const TOutcome cached = Convert(game, kInput, cache.folder(), true);
    EXPECT_LT(BytesReadSoFar() - readBefore, uint64_t{256} << 20);
    ExpectSameOutcome(cached, fresh);
    std::vector<std::string> warnings;
    for (const std::string& line : cached.Log)
      if (line.rfind("WARNING", 0) == 0) warnings.push_back(line);
    ASSERT_EQ(warnings.size(), 1u) << ::testing::PrintToString(warnings);
    EXPECT_EQ(warnings[0].rfind("WARNING => Image cache file not used: " + file + " ", 0), 0u) << warnings[0];
    EXPECT_NE(warnings[0].find(what), std::string::npos) << warnings[0];
  }
}

// A cache folder that cannot be made: the conversion goes on without it,
// with one warning line.
TEST(CacheUnusableTest, UncreatableCacheFolderIsSkippedWithOneWarning) {
  TempDir dir;
  test::WriteFile(dir.folder() + "blocked", "a file where the cache folder would go");
  const TMameGame game = DemoGame("demo_fishing");
  const TOutcome cached = Convert(game, kInput, dir.folder() + "blocked/cache/", true);
  ExpectSameOutcome(cached, Convert(game, kInput, "", false));
  const auto warnings = std::count_if(cached.Log.begin(), cached.Log.end(), [](const std::string& Line) {
    return Line.rfind("WARNING => Image cache off: ", 0) == 0;
  });
  EXPECT_EQ(warnings, 1);
}

// The preview reads its inputs on every build too: a deleted segment SVG is
// refused even though the cache holds the picture of every segment.
TEST(CachePreviewTest, PreviewChecksItsInputsWithAWarmCache) {
  TempDir input, cache;
  fs::copy(kInput + "demo_fishing", input.path() / "demo_fishing", fs::copy_options::recursive);
  TConversionRequest request;
  request.Game = DemoGame("demo_fishing");
  request.Options.PathInput = input.folder();
  request.Options.PathOutput = input.folder() + "out/";
  request.Options.PathCache = cache.folder();
  TPreviewCanvas canvas;
  TRecordingReporter reporter;
  ASSERT_NO_THROW(RefreshPreview(request, canvas, reporter));
  fs::remove(input.path() / "demo_fishing/fishing.svg");
  try {
    RefreshPreview(request, canvas, reporter);
    ADD_FAILURE() << "previewed without its segment SVG";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("fishing.svg"), std::string::npos) << e.what();
  }
}

// The bound holds across a conversion: with a tiny bound the cache keeps at
// most that much, and the conversion still gives the same files.
TEST(CacheBoundTest, ConversionKeepsTheCacheWithinItsBound) {
  TempDir cache, out;
  const TMameGame game = DemoGame("demo_kitchen");
  TConversionRequest request;
  request.Game = game;
  request.Options.PathInput = kInput;
  request.Options.PathOutput = out.folder();
  request.Options.PathCache = cache.folder();
  request.Options.CacheLimit = 64 * 1024;
  TPreviewCanvas canvas;
  TRecordingReporter reporter;
  ASSERT_NO_THROW(ConvertGame(request, canvas, reporter));
  EXPECT_LE(MeasureImageCache(cache.folder()).Bytes, 64u * 1024);
  EXPECT_TRUE(test::ReadFile(out.folder() + "demo_kitchen.bin") == Convert(game, kInput, "", false).Bin);
}

}  // namespace
}  // namespace brisolt
