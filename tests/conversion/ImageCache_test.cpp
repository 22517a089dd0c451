// The image cache: keys that cover everything that shapes a picture, cache
// files that are checked before use, the size bound, and conversions whose
// result with a warm cache is exactly what they give without one, whatever
// changed in between.
#include "conversion/ImageCache.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RecordingReporter.h"
#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/GameRecords.h"
#include "common/Error.h"
#include "common/PngImage.h"
#include "common/PreviewCanvas.h"
#include "conversion/CachePicture.h"
#include "conversion/Conversion.h"
#include "conversion/OutputFiles.h"
#include "conversion/SegmentCuts.h"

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
  const std::string file = dir.folder() + "c1-image-1." + TCacheKey("x").Hex() + ".pix";
  const std::vector<uint8_t> png = test::ReadFile(kInput + "demo_fishing/artwork/Fishing_Background.png");
  ASSERT_EQ(WriteCacheFile(file, png), "");
  std::vector<uint8_t> back;
  ASSERT_TRUE(ReadCacheFile(file, back));
  EXPECT_EQ(back, png);
  const std::vector<uint8_t> stored = test::ReadFile(file);

  const std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> damages = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"truncated", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
      {"last byte lost", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"bit flipped in the picture", [](std::vector<uint8_t>& b) { b[b.size() / 3] ^= 0x10; }},
      {"bit flipped in the trailer", [](std::vector<uint8_t>& b) { b[b.size() - 3] ^= 0x01; }},
      {"plain PNG without trailer", [&](std::vector<uint8_t>& b) { b = png; }},
  };
  for (const auto& [name, damage] : damages) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> bytes = stored;
    damage(bytes);
    test::WriteFile(file, std::string(bytes.begin(), bytes.end()));
    EXPECT_FALSE(ReadCacheFile(file, back));
  }
  fs::remove(file);
  EXPECT_FALSE(ReadCacheFile(file, back));
}

TEST(CacheFileTest, PictureNamesAreTellFromOtherFiles) {
  const std::string key = TCacheKey("x").Hex();
  TCacheSlot slot("/cache/game/c1-image-1", std::make_shared<TCacheWriter>());
  EXPECT_EQ(slot.FileFor(TCacheKey("x")), "/cache/game/c1-image-1." + key + ".pix");
  // The pictures of this build and the ".png" ones of earlier builds.
  for (const std::string& name : {"c1-image-1." + key + ".pix", "p2-b-image-3-seg-0-1-0." + key + ".pix",
                                  "c1-image-1." + key + ".png", "p2-b-image-3-seg-0-1-0." + key + ".png"})
    EXPECT_TRUE(IsCachePictureName(name)) << name;
  for (const std::string& name :
       {std::string("c1-image-1.png"), std::string("c1-image-1.pix"), std::string("image1.png"), "." + key + ".png",
        "." + key + ".pix", "c1-image-1." + key + ".png~12-abc.partial", "c1-image-1." + key + ".pix~12-abc.partial",
        "c1-image-1." + key.substr(1) + ".pix", "c1-image-1." + key + ".jpg", "c1-image-1." + key + ".pixx"})
    EXPECT_FALSE(IsCachePictureName(name)) << name;
}

// Cache pictures of Size bytes, the first the least recently used; the
// second, fifth, … named as the ".png" pictures of earlier builds, which the
// bound and the clearing remove just the same.
std::vector<std::string> SeedPictures(const TempDir& Dir, int Count, size_t Size) {
  std::vector<std::string> files;
  const auto now = fs::file_time_type::clock::now();
  for (int i = 0; i < Count; ++i) {
    const std::string name = "game" + std::to_string(i % 2) + "/c1-image-" + std::to_string(i) + "." +
                             TCacheKey(std::to_string(i)).Hex() + (i % 3 == 1 ? ".png" : ".pix");
    test::WriteFile(Dir.folder() + name, std::string(Size, 'x'));
    fs::last_write_time(Dir.folder() + name, now - std::chrono::hours(Count - i));
    files.push_back(name);
  }
  return files;
}

TEST(CacheBoundTest, LeastRecentlyUsedPicturesGoFirst) {
  TempDir dir;
  std::vector<std::string> files = SeedPictures(dir, 5, 1000);
  // A real picture read from the cache counts as used now.
  const std::string used = "game1/c1-image-used." + TCacheKey("used").Hex() + ".pix";
  ASSERT_EQ(WriteCacheFile(dir.folder() + used, std::vector<uint8_t>(976, 'y')), "");
  fs::last_write_time(dir.folder() + used, fs::file_time_type::clock::now() - std::chrono::hours(10));
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadCacheFile(dir.folder() + used, bytes));
  test::WriteFile(dir.folder() + "game0/image1.png", std::string(5000, 'r'));  // a repaired picture stays

  EXPECT_EQ(MeasureImageCache(dir.folder()).Files, 6u);
  EXPECT_EQ(MeasureImageCache(dir.folder()).Bytes, 6000u);
  TrimImageCache(dir.folder(), 2500);
  std::set<std::string> kept;
  for (const std::string& f : files)
    if (fs::exists(dir.folder() + f)) kept.insert(f);
  EXPECT_EQ(kept, (std::set<std::string>{files[4]}));
  EXPECT_TRUE(fs::exists(dir.folder() + used));
  EXPECT_TRUE(fs::exists(dir.folder() + "game0/image1.png"));
  EXPECT_EQ(MeasureImageCache(dir.folder()).Bytes, 2000u);

  TrimImageCache(dir.folder(), 1 << 20);  // within the bound: nothing goes
  EXPECT_EQ(MeasureImageCache(dir.folder()).Files, 2u);
}

TEST(CacheBoundTest, ClearRemovesOnlyWhatTheCacheWrote) {
  TempDir dir;
  SeedPictures(dir, 3, 100);
  test::WriteFile(dir.folder() + "game0/image2.png", "repaired");
  test::WriteFile(dir.folder() + "game1/.c1-image-1." + TCacheKey("t").Hex() + ".png~1-0123456789abcdef.partial",
                  "left by a killed writer");
  test::WriteFile(dir.folder() + "notes.txt", "the user's own file");
  const TCacheUsage removed = ClearImageCache(dir.folder());
  EXPECT_EQ(removed.Files, 5u);
  EXPECT_FALSE(fs::exists(dir.folder() + "game0"));
  EXPECT_FALSE(fs::exists(dir.folder() + "game1"));
  EXPECT_TRUE(fs::exists(dir.folder() + "notes.txt"));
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
                 bool OneAtATime = false) {
  TempDir out;
  TConversionRequest request;
  request.Game = Game;
  request.Options.PathInput = Input;
  request.Options.PathOutput = out.folder();
  request.Options.PathCache = Cache;
  request.Options.UseCache = UseCache;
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
};
void PrintTo(const TChangeCase& c, std::ostream* os) { *os << c.Name; }

class CacheChangeTest : public ::testing::TestWithParam<TChangeCase> {};

TEST_P(CacheChangeTest, WarmCacheGivesWhatNoCacheGives) {
  const TChangeCase& c = GetParam();
  TempDir input, other, cache;
  fs::copy(kInput + c.Driver, input.path() / c.Driver, fs::copy_options::recursive);
  TMameGame game = DemoGame(c.Driver);
  const TOutcome first = Convert(game, input.folder(), cache.folder(), true);
  ASSERT_EQ(first.Error, "");
  ASSERT_GT(MeasureImageCache(cache.folder()).Files, 0u);

  const std::string next = c.Change(game, input, other);
  const TOutcome cached = Convert(game, next, cache.folder(), true);
  const TOutcome fresh = Convert(game, next, "", false);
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
      if (e.is_regular_file()) files.push_back(e.path());
    ASSERT_GE(files.size(), 4u);
    for (size_t i = 0; i < files.size(); ++i) {
      if (i % 4 == 3) {
        // A sound file holding the PNG form of earlier builds (another
        // picture): never taken for a picture of this build.
        const std::vector<uint8_t> white(640 * 480 * 4, 0xff);
        ASSERT_EQ(WriteCacheFile(files[i].string(), EncodeRgbaPng(white.data(), 640, 480)), "");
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
          ReadCacheFile(file.string(), stored) &&
          (name.find("lz4-block") != std::string::npos ? true
           : name.find("image-3-cuts") != std::string::npos
               ? DecodeSegmentCuts(stored.data(), stored.size(), cuts)
               : DecodeCachePicture(stored.data(), stored.size(), width, height, rgba));
      EXPECT_TRUE(sound) << file << " not rebuilt";
    }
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
