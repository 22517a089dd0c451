// Listing a large catalogue as "list" does it: one reading of the file, the
// game list, then every game's definition. Catalogues of 25 MB and 50 MB
// (generated into a temporary folder from the demo's two-screen section) show
// that the time grows with the size of the file and no faster; the old way,
// opening the file for every game, is measured on small catalogues beside the
// same sizes read once.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include "catalogue/Catalogue.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;

// The demo's "Twin Bridge" section without its header line.
std::string SectionBody() {
  std::ifstream in(std::string(BRISOLT_DEMO_DIR) + "/games.ini", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const size_t start = text.find("[demo_twinbridge]");
  const size_t body = text.find('\n', start) + 1;
  const size_t end = text.find("\n[", body);
  return text.substr(body, end == std::string::npos ? std::string::npos : end + 1 - body);
}

// A catalogue of about Bytes bytes in a temporary folder, removed at exit.
class TGeneratedCatalogue {
 public:
  explicit TGeneratedCatalogue(size_t Bytes) {
    std::random_device random;
    FFolder = fs::temp_directory_path() / ("brisolt-bench-" + std::to_string(random()));
    fs::create_directories(FFolder);
    FFile = (FFolder / "games.ini").string();
    const std::string body = SectionBody();
    std::ofstream out(FFile, std::ios::binary);
    size_t written = 0;
    for (int i = 0; written < Bytes; ++i) {
      const std::string header = "[gnw_game" + std::to_string(i) + "]\n000=Game " + std::to_string(i) + "\n";
      out << header << body;
      written += header.size() + body.size();
      ++FSections;
    }
  }
  ~TGeneratedCatalogue() {
    std::error_code ec;
    fs::remove_all(FFolder, ec);
  }
  const std::string& File() const { return FFile; }
  int Sections() const { return FSections; }

 private:
  fs::path FFolder;
  std::string FFile;
  int FSections = 0;
};

const TGeneratedCatalogue& Catalogue(size_t Bytes) {
  static std::map<size_t, std::unique_ptr<TGeneratedCatalogue>> made;
  auto& slot = made[Bytes];
  if (!slot) slot = std::make_unique<TGeneratedCatalogue>(Bytes);
  return *slot;
}

// One reading, then every game: what "list", "check" and "convert --all" do.
void BM_ListReadOnce(benchmark::State& State) {
  const TGeneratedCatalogue& file = Catalogue(static_cast<size_t>(State.range(0)) * 1024);
  for (auto _ : State) {
    const TCatalogue catalogue = TCatalogue::ReadFile(file.File());
    int32_t screens = 0;
    for (const TGameListEntry& entry : catalogue.GameList()) {
      TMameGame game;
      catalogue.LoadGame(entry.DriverName, game);
      screens += game.ScreenCount;
    }
    benchmark::DoNotOptimize(screens);
  }
  State.counters["sections"] = file.Sections();
}

// The file opened afresh for every game.
void BM_ListReadPerGame(benchmark::State& State) {
  const TGeneratedCatalogue& file = Catalogue(static_cast<size_t>(State.range(0)) * 1024);
  for (auto _ : State) {
    int32_t screens = 0;
    for (const TGameListEntry& entry : LoadGameList(file.File())) {
      TMameGame game;
      LoadGame(file.File(), entry.DriverName, game);
      screens += game.ScreenCount;
    }
    benchmark::DoNotOptimize(screens);
  }
  State.counters["sections"] = file.Sections();
}

// Sizes in KiB.
BENCHMARK(BM_ListReadOnce)
    ->Arg(160)
    ->Arg(320)
    ->Arg(25 * 1024)
    ->Arg(50 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ListReadPerGame)
    ->Arg(160)
    ->Arg(320)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace brisolt
