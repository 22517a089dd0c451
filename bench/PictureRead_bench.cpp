// Reading a picture at the size of real artwork (2000 x 1500, fine noise in
// every pixel so that it packs as scanned artwork does), RGB and RGBA: the
// imaging library's PNG read (into its pixel cache of 16 bytes a pixel)
// against libpng's decode alone to 8 bits (TPngImage), the floor of any read.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "common/PngImage.h"
#include "imaging/ImageMagickLoader.h"
#include "imaging/MagickWand.h"
#include "platform/Platform.h"

namespace brisolt {
namespace {

// Set up as the front ends do, before the first picture.
const bool kAllocatorTuned = (TuneAllocatorForPictures(), true);

std::vector<uint8_t> NoisyPng(bool Alpha) {
  TPngImage image(Alpha ? COLOR_RGBALPHA : COLOR_RGB, 8, 2000, 1500);
  uint32_t state = 30;
  for (int y = 0; y < image.Height(); ++y) {
    uint8_t* row = image.Scanline(y);
    for (int x = 0; x < image.Width() * 3; ++x) {
      state = state * 1664525u + 1013904223u;
      row[x] = static_cast<uint8_t>((x / 3 + y) / 16 ^ (state >> 29));
    }
    if (Alpha)
      for (int x = 0; x < image.Width(); ++x) image.AlphaScanline(y)[x] = static_cast<uint8_t>(x < 1000 ? 255 : x);
  }
  return image.SaveToMemory();
}

void ReadByLibrary(benchmark::State& State, bool Alpha) {
  LoadImageMagick();
  const std::vector<uint8_t> png = NoisyPng(Alpha);
  for (auto _ : State) {
    TMagickWand wand;
    wand.ReadImageBlob(png.data(), png.size(), "picture.png");
    benchmark::DoNotOptimize(wand.GetImageWidth());
  }
}

void DecodeByLibpng(benchmark::State& State, bool Alpha) {
  const std::vector<uint8_t> png = NoisyPng(Alpha);
  for (auto _ : State) {
    TPngImage image;
    image.LoadFromMemory(png.data(), png.size());
    benchmark::DoNotOptimize(image.Width());
  }
}

void BM_ReadRgbLibrary(benchmark::State& State) { ReadByLibrary(State, false); }
void BM_ReadRgbLibpng(benchmark::State& State) { DecodeByLibpng(State, false); }
void BM_ReadRgbaLibrary(benchmark::State& State) { ReadByLibrary(State, true); }
void BM_ReadRgbaLibpng(benchmark::State& State) { DecodeByLibpng(State, true); }

BENCHMARK(BM_ReadRgbLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRgbLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRgbaLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRgbaLibpng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brisolt
