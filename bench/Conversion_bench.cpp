// Converting the largest demo game (demo_fishing, 167 segments) into its game
// file and thumbnail: straight from the artwork with the image cache off,
// while filling the image cache, and from a warm image cache.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "catalogue/Catalogue.h"
#include "common/PreviewCanvas.h"
#include "conversion/Conversion.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;

const std::string kDemo = BRISOLT_DEMO_DIR;

// A fresh output folder below the system's temporary folder, removed afterwards.
class TOutputFolder {
 public:
  TOutputFolder() {
    std::random_device rd;
    do {
      FPath = fs::temp_directory_path() / ("brisolt-bench-" + std::to_string(rd()) + std::to_string(rd()));
    } while (!fs::create_directory(FPath));
  }
  ~TOutputFolder() {
    std::error_code ec;
    fs::remove_all(FPath, ec);
  }
  std::string Folder() const { return FPath.string() + "/"; }

 private:
  fs::path FPath;
};

TConversionEnv FishingEnv(TPreviewCanvas& Canvas, const std::string& Output, bool UseCache) {
  TConversionEnv env;
  LoadGame(kDemo + "/games.ini", "demo_fishing", env.Game);
  env.Options.PathInput = kDemo + "/input/";
  env.Options.PathOutput = Output;
  env.Options.UseCache = UseCache;
  env.Canvas = &Canvas;
  return env;
}

void BM_ConvertFishingWithoutCache(benchmark::State& State) {
  TOutputFolder out;
  TPreviewCanvas canvas;
  const TConversionEnv env = FishingEnv(canvas, out.Folder(), false);
  for (auto _ : State) ConvertGame(env);
  State.counters["segments"] = 167;
}
BENCHMARK(BM_ConvertFishingWithoutCache)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first conversion with the cache on: every stage picture is also written.
void BM_ConvertFishingFillingCache(benchmark::State& State) {
  TOutputFolder out;
  TPreviewCanvas canvas;
  const TConversionEnv env = FishingEnv(canvas, out.Folder(), true);
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove_all(out.Folder() + "cache");
    State.ResumeTiming();
    ConvertGame(env);
  }
  State.counters["segments"] = 167;
}
BENCHMARK(BM_ConvertFishingFillingCache)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ConvertFishingWarmCache(benchmark::State& State) {
  TOutputFolder out;
  TPreviewCanvas canvas;
  const TConversionEnv env = FishingEnv(canvas, out.Folder(), true);
  ConvertGame(env);  // fills the cache
  for (auto _ : State) ConvertGame(env);
  State.counters["segments"] = 167;
}
BENCHMARK(BM_ConvertFishingWarmCache)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace brisolt
