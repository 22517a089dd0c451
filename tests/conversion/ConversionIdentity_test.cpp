// Conversions and previews of every demo game give the same bytes whatever
// the state of the image cache (off, being filled, or read) and whether the
// segments are rendered one at a time or together in layers.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "common/PreviewCanvas.h"
#include "conversion/Conversion.h"

namespace brisolt {
namespace {

using test::TempDir;

const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kCatalogue = kDemo + "/games.ini";
const std::string kInput = kDemo + "/input/";

// One screen of one demo game in one layout.
struct TScreenCase {
  std::string Driver;
  int Screen = 0;
  bool WithUnit = false;
};

void PrintTo(const TScreenCase& c, std::ostream* os) {
  *os << c.Driver << " screen " << c.Screen << (c.WithUnit ? " with unit" : "");
}

// Every screen of every demo game, plain, and every screen again in the unit
// layout where the game has one.
std::vector<TScreenCase> DemoScreens() {
  std::vector<TScreenCase> cases;
  for (const TGameListEntry& entry : LoadGameList(kCatalogue)) {
    TMameGame game;
    LoadGame(kCatalogue, entry.DriverName, game);
    for (int screen = 0; screen < game.ScreenCount; ++screen) {
      cases.push_back({entry.DriverName, screen, false});
      if (!game.Screen[screen].FileImageUnit.Name.empty() && game.ScreenType != 1)
        cases.push_back({entry.DriverName, screen, true});
    }
  }
  return cases;
}

// What a conversion leaves: the game file, the thumbnail and the canvas.
struct TConverted {
  std::vector<uint8_t> Bin, Jpg;
  std::vector<uint8_t> Canvas;
};

std::vector<uint8_t> CanvasBytes(const TPreviewCanvas& Canvas) { return Canvas.SaveToBmp(); }

// Option changes that move the geometry of the chain.
struct TOptionVariant {
  const char* Name;
  void (*Apply)(TOptions&);
};

TConversionRequest MakeRequest(const TScreenCase& Case, const std::string& Output, const std::string& Cache,
                               bool UseCache) {
  TConversionRequest env;
  LoadGame(kCatalogue, Case.Driver, env.Game);
  env.Screen = Case.Screen;
  env.Options.PathInput = kInput;
  env.Options.PathOutput = Output;
  env.Options.PathCache = Cache;
  env.Options.UseCache = UseCache;
  env.Options.WithUnit = Case.WithUnit;
  return env;
}

TConverted Convert(const TScreenCase& Case, const std::string& Cache, bool UseCache, bool OneAtATime = false,
                   void (*Variant)(TOptions&) = nullptr, int Jobs = 0) {
  TempDir out;
  TPreviewCanvas canvas;
  TConversionRequest env = MakeRequest(Case, out.folder(), Cache, UseCache);
  env.OneSegmentAtATime = OneAtATime;
  env.Options.Jobs = Jobs;
  if (Variant) Variant(env.Options);
  TLineCollector log;
  ConvertGame(env, canvas, log);
  return {test::ReadFile(out.file(Case.Driver + ".bin")), test::ReadFile(out.file(Case.Driver + ".jpg")),
          CanvasBytes(canvas)};
}

std::vector<uint8_t> Preview(const TScreenCase& Case, const std::string& Cache, bool UseCache) {
  TempDir out;
  TPreviewCanvas canvas;
  TLineCollector log;
  RefreshPreview(MakeRequest(Case, out.folder(), Cache, UseCache), canvas, log);
  return CanvasBytes(canvas);
}

class CacheIndependence : public ::testing::TestWithParam<TScreenCase> {};

TEST_P(CacheIndependence, PreviewCacheOffColdAndWarmGiveTheSamePicture) {
  const TScreenCase& c = GetParam();
  TempDir cache;
  std::vector<uint8_t> off, cold, warm;
  ASSERT_NO_THROW(off = Preview(c, cache.folder(), false));
  ASSERT_NO_THROW(cold = Preview(c, cache.folder(), true));
  ASSERT_NO_THROW(warm = Preview(c, cache.folder(), true));
  EXPECT_TRUE(off == cold) << "cache being filled";
  EXPECT_TRUE(off == warm) << "cache read";
}

std::string CaseName(const ::testing::TestParamInfo<TScreenCase>& Info) {
  return Info.param.Driver + "_screen" + std::to_string(Info.param.Screen) + (Info.param.WithUnit ? "_unit" : "");
}

INSTANTIATE_TEST_SUITE_P(DemoGames, CacheIndependence, ::testing::ValuesIn(DemoScreens()), CaseName);

class Batching : public ::testing::TestWithParam<TScreenCase> {};

// Cache files of a screen's cuts (written only when its segments were cut
// from layers) and one-segment cache files in a cache folder.
std::pair<int, int> CachedCutsAndSegments(const std::string& Folder) {
  int cuts = 0, segments = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder)) {
    const std::string name = entry.path().filename().string();
    if (name.find("image-3-cuts") != std::string::npos) ++cuts;
    if (name.find("image-3-seg-") != std::string::npos) ++segments;
  }
  return {cuts, segments};
}

// Rendered together in layers, on one thread or two, the segments come out
// exactly as rendered one at a time; and none of it depends on the cache:
// off, being filled or read.
TEST_P(Batching, LayersGiveTheBytesOfOneSegmentAtATimeWhateverTheCacheAndThreads) {
  const TScreenCase& c = GetParam();
  TempDir oneCache, layerCache;
  std::vector<TConverted> runs(7);
  ASSERT_NO_THROW(runs[0] = Convert(c, oneCache.folder(), false, true));
  ASSERT_NO_THROW(runs[1] = Convert(c, oneCache.folder(), true, true));
  ASSERT_NO_THROW(runs[2] = Convert(c, oneCache.folder(), true, true));
  ASSERT_NO_THROW(runs[3] = Convert(c, layerCache.folder(), false, false, nullptr, 1));
  ASSERT_NO_THROW(runs[4] = Convert(c, layerCache.folder(), false, false, nullptr, 2));
  ASSERT_NO_THROW(runs[5] = Convert(c, layerCache.folder(), true, false, nullptr, 2));
  ASSERT_NO_THROW(runs[6] = Convert(c, layerCache.folder(), true, false, nullptr, 1));
  const char* names[] = {
      "one at a time",     "one at a time, cache being filled",     "one at a time, cache read",   "layers, 1 thread",
      "layers, 2 threads", "layers, 2 threads, cache being filled", "layers, 1 thread, cache read"};
  ASSERT_FALSE(runs[0].Bin.empty());
  for (size_t i = 1; i < runs.size(); ++i) {
    EXPECT_TRUE(runs[i].Bin == runs[0].Bin) << "game file: " << names[i];
    EXPECT_TRUE(runs[i].Jpg == runs[0].Jpg) << "thumbnail: " << names[i];
  }
  // The segments of the demo games were indeed cut from layers: the screen's
  // cuts were cached, and no segment was rendered on its own.
  const auto [cuts, segments] = CachedCutsAndSegments(layerCache.folder());
  EXPECT_EQ(cuts, 1);
  EXPECT_EQ(segments, 0);
  EXPECT_GT(CachedCutsAndSegments(oneCache.folder()).second, 2);
}

INSTANTIATE_TEST_SUITE_P(DemoGames, Batching, ::testing::ValuesIn(DemoScreens()), CaseName);

class BatchingOptions : public ::testing::TestWithParam<TOptionVariant> {};

// Options that change the chain's geometry and resampling: the boxes follow.
TEST_P(BatchingOptions, LayersGiveTheBytesOfOneSegmentAtATime) {
  for (const TScreenCase& c : {TScreenCase{"demo_fishing", 0, false}, TScreenCase{"demo_lighthouse", 0, false}}) {
    SCOPED_TRACE(c.Driver);
    TConverted reference, batched;
    ASSERT_NO_THROW(reference = Convert(c, "", false, true, GetParam().Apply));
    ASSERT_NO_THROW(batched = Convert(c, "", false, false, GetParam().Apply));
    EXPECT_TRUE(reference.Bin == batched.Bin) << "game file";
    EXPECT_TRUE(reference.Jpg == batched.Jpg) << "thumbnail";
  }
}

INSTANTIATE_TEST_SUITE_P(Geometry, BatchingOptions,
                         ::testing::Values(TOptionVariant{"FullscreenNoBorders",
                                                          [](TOptions& o) {
                                                            o.Stretch = true;
                                                            o.NoBorders = true;
                                                          }},
                                           TOptionVariant{"LanczosFilter",
                                                          [](TOptions& o) {
                                                            o.UseResizeFilter = true;
                                                            o.Filter = 22;
                                                          }},
                                           TOptionVariant{"TwoBitSegments", [](TOptions& o) { o.SegmentBits = 2; }}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace brisolt
