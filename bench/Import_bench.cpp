// Finding the sets of a full ROM folder: 10,000 small ROM zips without
// artwork (each opened to look for an SVG) and two handheld sets (the demo's
// MAME sets), imported into a new catalogue. The folder is generated once
// into a temporary folder; each iteration imports into a fresh catalogue.
#include <benchmark/benchmark.h>

#include <zip.h>

#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

#include "mame/Import.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;

// A zip with one small program ROM, written with libzip.
void WriteRomZip(const std::string& Path) {
  int error = 0;
  zip_t* archive = zip_open(Path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("cannot create " + Path);
  static const char kProgram[] = "program bytes of a small ROM";
  zip_source_t* source = zip_source_buffer(archive, kProgram, sizeof kProgram - 1, 0);
  if (source == nullptr || zip_file_add(archive, "r-1", source, ZIP_FL_OVERWRITE) < 0 || zip_close(archive) != 0) {
    throw std::runtime_error("cannot write " + Path);
  }
}

class TRomFolder {
 public:
  explicit TRomFolder(int RomSets) {
    std::random_device random;
    FFolder = fs::temp_directory_path() / ("brisolt-bench-import-" + std::to_string(random()));
    for (const char* kind : {"roms", "artwork"}) {
      fs::create_directories(FFolder / "mame" / kind);
      for (const auto& e : fs::directory_iterator(std::string(BRISOLT_DEMO_DIR) + "/mame/" + kind)) {
        fs::copy_file(e.path(), FFolder / "mame" / kind / e.path().filename());
      }
    }
    const fs::path first = FFolder / "mame" / "roms" / "gnw_rom0.zip";
    WriteRomZip(first.string());
    for (int i = 1; i < RomSets; ++i)
      fs::copy_file(first, FFolder / "mame" / "roms" / ("gnw_rom" + std::to_string(i) + ".zip"));
  }
  ~TRomFolder() {
    std::error_code ec;
    fs::remove_all(FFolder, ec);
  }
  std::string Input() const { return (FFolder / "mame").string(); }
  std::string Catalogue() const { return (FFolder / "games.ini").string(); }

 private:
  fs::path FFolder;
};

void BM_ImportFullRomFolder(benchmark::State& State) {
  static const TRomFolder folder(static_cast<int>(State.range(0)));
  TImportRequest request;
  request.InputFolder = folder.Input();
  request.CatalogueFile = folder.Catalogue();
  for (auto _ : State) {
    State.PauseTiming();
    fs::remove(folder.Catalogue());
    State.ResumeTiming();
    const auto results = ImportMameFolder(request);
    if (results.size() != 2) State.SkipWithError("the two handheld sets were not imported");
    benchmark::DoNotOptimize(results);
  }
  State.counters["sets"] = static_cast<double>(State.range(0) + 2);
}
BENCHMARK(BM_ImportFullRomFolder)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace brisolt
