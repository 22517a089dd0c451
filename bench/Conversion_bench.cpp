// Conversion speed, measured as ratios of variants within one run:
// - demo_fishing (167 segments): one segment at a time, segments in layers on
//   one thread, layers on every core; and with the image cache being filled
//   and warm;
// - Convert All of the demo catalogue: one at a time on one thread against
//   layers on every core;
// - synthetic screens of 100, 1,000 and 3,000 segments, flat (every segment a
//   titled path below one layer group) and grouped (titled groups of paths in
//   nested groups), in layers on every core;
// - a preview rebuild after an option change, with a warm image cache; and at
//   the size of real artwork (scripts/realsize-inputs.py), after a change of
//   the segments' depth, the colours or the JPEG quality, against a preview
//   built from nothing;
// - how soon a Convert All ends once asked to stop.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "catalogue/Catalogue.h"
#include "common/PreviewCanvas.h"
#include "conversion/Conversion.h"
#include "runs/ConvertAll.h"
#include "conversion/SegmentLayers.h"
#include "platform/Platform.h"

namespace brisolt {
namespace {

// Set up as the front ends do, before the first picture.
const bool kAllocatorTuned = (TuneAllocatorForPictures(), true);

namespace fs = std::filesystem;

const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kCatalogue = kDemo + "/games.ini";

// A fresh folder below the system's temporary folder, removed afterwards.
class TTempFolder {
 public:
  TTempFolder() {
    std::random_device rd;
    do {
      FPath = fs::temp_directory_path() / ("brisolt-bench-" + std::to_string(rd()) + std::to_string(rd()));
    } while (!fs::create_directory(FPath));
  }
  ~TTempFolder() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  std::string Folder() const { return FPath.string() + "/"; }

 private:
  fs::path FPath;
};

TConversionRequest MakeRequest(const std::string& Catalogue, const std::string& Driver, const std::string& Input,
                               const std::string& Output, bool UseCache, bool OneAtATime, int Jobs) {
  TConversionRequest env;
  LoadGame(Catalogue, Driver, env.Game);
  env.Options.PathInput = Input;
  env.Options.PathOutput = Output;
  env.Options.PathCache = Output + "cache/";
  env.Options.UseCache = UseCache;
  env.Options.Jobs = Jobs;
  env.OneSegmentAtATime = OneAtATime;
  return env;
}

// Range(0): 0 one segment at a time, 1 layers on one thread, 2 layers on every core.
void BM_ConvertFishing(benchmark::State& State) {
  const int variant = static_cast<int>(State.range(0));
  TTempFolder out;
  TPreviewCanvas canvas;
  TLineCollector log;
  const TConversionRequest env = MakeRequest(kCatalogue, "demo_fishing", kDemo + "/input/", out.Folder(), false,
                                             variant == 0, variant == 1 ? 1 : 0);
  for (auto _ : State) ConvertGame(env, canvas, log);
  State.SetLabel(variant == 0 ? "one at a time" : variant == 1 ? "layers, 1 thread" : "layers, every core");
}
BENCHMARK(BM_ConvertFishing)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first conversion with the cache on, in layers: every stage picture is also written.
void BM_ConvertFishingFillingCache(benchmark::State& State) {
  TTempFolder out;
  TPreviewCanvas canvas;
  TLineCollector log;
  const TConversionRequest env =
      MakeRequest(kCatalogue, "demo_fishing", kDemo + "/input/", out.Folder(), true, false, 0);
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove_all(out.Folder() + "cache");
    State.ResumeTiming();
    ConvertGame(env, canvas, log);
  }
}
BENCHMARK(BM_ConvertFishingFillingCache)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ConvertFishingWarmCache(benchmark::State& State) {
  TTempFolder out;
  TPreviewCanvas canvas;
  TLineCollector log;
  const TConversionRequest env =
      MakeRequest(kCatalogue, "demo_fishing", kDemo + "/input/", out.Folder(), true, false, 0);
  ConvertGame(env, canvas, log);  // fills the cache
  for (auto _ : State) ConvertGame(env, canvas, log);
}
BENCHMARK(BM_ConvertFishingWarmCache)->Unit(benchmark::kMillisecond)->Iterations(3);

// "Convert All" of the demo catalogue, cache off: every game, its first
// screen. Range(0): 0 one segment at a time on one thread (the reference);
// 1 layers batched, one thread; 2 layers and games sharing every core by the
// run's thread budget.
void BM_ConvertAllDemo(benchmark::State& State) {
  const int variant = static_cast<int>(State.range(0));
  TTempFolder out;
  const TCatalogue catalogue = TCatalogue::ReadFile(kCatalogue);
  TConversionRequest base;
  base.Options.PathInput = kDemo + "/input/";
  base.Options.PathOutput = out.Folder();
  base.Options.UseCache = false;
  base.Options.Jobs = variant == 2 ? 0 : 1;
  base.OneSegmentAtATime = variant == 0;
  for (auto _ : State) {
    TLineCollector log;
    if (ConvertGames(catalogue, catalogue.GameList(), base, log) != 0) State.SkipWithError("a game failed");
  }
  State.SetLabel(variant == 0   ? "one at a time, 1 thread"
                 : variant == 1 ? "layers, 1 thread"
                                : "layers and games on every core");
}
BENCHMARK(BM_ConvertAllDemo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// How soon "Convert All" (cache off, every core) ends once it is asked to
// stop: the time from the stop request to the run's return, the latency the
// window's "Abort" adds to. Range(0): milliseconds into the run when the stop
// comes (early in the first game, among its segments, later games). The
// target is 200 ms; the window's tests only bound it loosely.
class TStopAfter : public TReporter {
 public:
  void Log(const std::string&) override {}
  bool Cancelled() const override { return FStop.load(); }
  void Stop() { FStop = true; }

 private:
  std::atomic<bool> FStop{false};
};

void BM_AbortLatency(benchmark::State& State) {
  const auto delay = std::chrono::milliseconds(State.range(0));
  TTempFolder out;
  const TCatalogue catalogue = TCatalogue::ReadFile(kCatalogue);
  TConversionRequest base;
  base.Options.PathInput = kDemo + "/input/";
  base.Options.PathOutput = out.Folder();
  base.Options.UseCache = false;
  base.Options.Jobs = 0;
  for (auto _ : State) {
    TStopAfter reporter;
    std::chrono::steady_clock::time_point stopped;
    std::thread run([&] { ConvertGames(catalogue, catalogue.GameList(), base, reporter); });
    std::this_thread::sleep_for(delay);
    stopped = std::chrono::steady_clock::now();
    reporter.Stop();
    run.join();
    State.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count());
  }
}
BENCHMARK(BM_AbortLatency)->Arg(0)->Arg(40)->Arg(120)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(5)->UseManualTime();

// A synthetic game: demo_fishing's artwork with a generated segment SVG of
// Count small squares on a grid. Grouped: ten layer groups, each segment a
// titled group holding two paths.
class TSyntheticGame {
 public:
  TSyntheticGame(int Count, bool Grouped) {
    fs::create_directories(FRoot.Folder() + "input/demo_fishing");
    fs::copy(kDemo + "/input/demo_fishing", FRoot.Folder() + "input/demo_fishing", fs::copy_options::recursive);
    std::ostringstream svg;
    svg << R"(<?xml version="1.0" encoding="UTF-8"?>)"
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="1200" height="860" viewBox="0 0 1200 860">)";
    const int columns = Count <= 100 ? 10 : Count <= 1000 ? 40 : 75;
    const int rows = (Count + columns - 1) / columns;
    const double cellW = 1200.0 / columns, cellH = 860.0 / rows;
    for (int i = 0; i < Count; ++i) {
      if (Grouped && i % ((Count + 9) / 10) == 0) svg << (i ? "</g>" : "") << "<g>";
      const double x = (i % columns) * cellW, y = (i / columns) * cellH;
      const std::string title = std::to_string(i / 100) + "." + std::to_string(i / 10 % 10) + "." +
                                std::to_string(i % 10) + (i >= 1000 ? "." + std::to_string(i / 1000) : "");
      std::ostringstream square;
      square << "M " << x + cellW * 0.15 << "," << y + cellH * 0.15 << " h " << cellW * 0.7 << " v " << cellH * 0.7
             << " h " << -cellW * 0.7 << " Z";
      if (Grouped)
        svg << "<g><title>" << title << "</title><path style=\"fill:#000000\" d=\"" << square.str()
            << "\"/><path style=\"fill:#000000;fill-opacity:0.5\" d=\"" << square.str() << "\"/></g>";
      else
        svg << "<path style=\"fill:#000000\" d=\"" << square.str() << "\"><title>" << title << "</title></path>";
    }
    if (Grouped) svg << "</g>";
    svg << "</svg>";
    std::ofstream(FRoot.Folder() + "input/demo_fishing/grid.svg") << svg.str();

    std::ifstream in(kCatalogue);
    std::stringstream text;
    text << in.rdbuf();
    std::string section = text.str();
    section = section.substr(section.find("[demo_fishing]"));
    section = section.substr(0, section.find("\n[", 1) + 1);
    section.replace(section.find("fishing.svg"), 11, "grid.svg");
    const size_t hash = section.find("\n103=") + 5;
    section.erase(hash, section.find('\n', hash) - hash);  // no hash to check
    std::ofstream(FRoot.Folder() + "games.ini") << section;
  }
  std::string Catalogue() const { return FRoot.Folder() + "games.ini"; }
  std::string Input() const { return FRoot.Folder() + "input/"; }

 private:
  TTempFolder FRoot;
};

// Range(0): segment count; Range(1): 1 grouped, 0 flat.
void BM_ConvertSyntheticScreen(benchmark::State& State) {
  const TSyntheticGame game(static_cast<int>(State.range(0)), State.range(1) != 0);
  TTempFolder out;
  TPreviewCanvas canvas;
  TLineCollector log;
  const TConversionRequest env =
      MakeRequest(game.Catalogue(), "demo_fishing", game.Input(), out.Folder(), false, false, 0);
  for (auto _ : State) ConvertGame(env, canvas, log);
  State.SetLabel(State.range(1) ? "grouped" : "flat");
}
BENCHMARK(BM_ConvertSyntheticScreen)
    ->ArgsProduct({{100, 1000, 3000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Grouping Range(0) segments into layers: traces of eight steps, boxes of a
// few pixels spread over a 320 × 240 screen as a dense LCD places them.
void BM_GroupIntoLayers(benchmark::State& State) {
  const size_t count = static_cast<size_t>(State.range(0));
  std::mt19937 random(7);
  std::uniform_int_distribution<int64_t> x(0, 310), y(0, 230), side(2, 10);
  std::vector<TBoxTrace> traces(count);
  for (TBoxTrace& trace : traces) {
    const int64_t x0 = x(random), y0 = y(random), w = side(random), h = side(random);
    for (int step = 0; step < 8; ++step)
      trace.push_back({x0 * 2 - step, y0 * 2 - step, (x0 + w) * 2 + step, (y0 + h) * 2 + step});
  }
  size_t layers = 0;
  for (auto _ : State) layers = GroupIntoLayers(traces).size();
  State.counters["layers"] = static_cast<double>(layers);
}
BENCHMARK(BM_GroupIntoLayers)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

// A preview rebuilt after an option change (here "Despeckle"), with the image
// cache warm from an earlier build.
void BM_PreviewRebuildWarmCache(benchmark::State& State) {
  TTempFolder out;
  TPreviewCanvas canvas;
  TLineCollector log;
  TConversionRequest env = MakeRequest(kCatalogue, "demo_fishing", kDemo + "/input/", out.Folder(), true, false, 0);
  RefreshPreview(env, canvas, log);  // fills the cache
  for (auto _ : State) {
    env.Options.Despeckle = !env.Options.Despeckle;
    RefreshPreview(env, canvas, log);
  }
}
BENCHMARK(BM_PreviewRebuildWarmCache)->Unit(benchmark::kMillisecond)->Iterations(10);

// The realistic-size catalogue that scripts/realsize-inputs.py writes
// ($BRISOLT_REALSIZE_CATALOGUE, else the place realsize-figures.py uses).
std::string RealSizeCatalogue() {
  const char* chosen = std::getenv("BRISOLT_REALSIZE_CATALOGUE");
  return chosen ? chosen : (fs::temp_directory_path() / "brisolt-realsize/w2000/games.ini").string();
}

// Range(0): the option changed before each rebuild, the image cache warm
// from the first build: 0 the segments' depth, 1 the colours, 2 the JPEG
// quality; 3 no cache at all (every picture made anew), the reference.
void BM_PreviewAfterOptionChangeRealSize(benchmark::State& State) {
  const int variant = static_cast<int>(State.range(0));
  const std::string catalogue = RealSizeCatalogue();
  if (!fs::exists(catalogue)) {
    State.SkipWithError(("no realistic-size set at " + catalogue + ": python3 scripts/realsize-inputs.py").c_str());
    return;
  }
  TTempFolder out;
  TPreviewCanvas canvas;
  TLineCollector log;
  TConversionRequest env = MakeRequest(catalogue, "demo_kitchen", fs::path(catalogue).parent_path().string() + "/input/",
                                       out.Folder(), variant != 3, false, 0);
  RefreshPreview(env, canvas, log);  // the window's first picture; fills the cache
  for (auto _ : State) {
    switch (variant) {
      case 0:
        env.Options.SegmentBits = env.Options.SegmentBits == 4 ? 2 : 4;
        break;
      case 1:
        env.Options.PictureColours = env.Options.PictureColours == TPictureColours::Colours32K
                                         ? TPictureColours::Colours256
                                         : TPictureColours::Colours32K;
        break;
      case 2:
        env.Options.JpegQuality = env.Options.JpegQuality == 90 ? 50 : 90;
        break;
      default:
        break;
    }
    RefreshPreview(env, canvas, log);
  }
  State.SetLabel(variant == 0   ? "segments depth, warm cache"
                 : variant == 1 ? "colours, warm cache"
                 : variant == 2 ? "JPEG quality, warm cache"
                                : "no cache");
}
BENCHMARK(BM_PreviewAfterOptionChangeRealSize)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(6)
    ->UseRealTime();

}  // namespace
}  // namespace brisolt
