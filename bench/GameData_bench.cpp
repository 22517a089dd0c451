// Writing a game file: a full 320×240 background and segment-colour picture,
// a few hundred segments, both colour formats.
#include <benchmark/benchmark.h>

#include <random>

#include "gamefile/BitmapEncoding.h"
#include "gamefile/GameData.h"
#include "gamefile/SegmentBitmap.h"

namespace brisolt {
namespace {

// A picture with soft gradients and a limited number of colours, like a
// reduced LCD background.
TPngImage Screen(unsigned seed) {
  // A fixed seed makes each picture the same on every run, so the palette and 16-bit variants
  // encode identical pixels.
  std::mt19937 rng(seed);
  TPngImage image(COLOR_RGB, 8, 320, 240);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      // Bands of 20 × 15 pixels step by 8 with 0–2 of noise, at most (15 + 15) × 8 + 2 = 242, so k
      // never wraps; at x = 40, y = 30 it is 32 to 34.
      const uint8_t k = static_cast<uint8_t>((x / 20 + y / 15) * 8 + (rng() % 3));
      image.SetPixel(x, y, TBgra{k, static_cast<uint8_t>(255 - k), static_cast<uint8_t>(k / 2), 255});
    }
  return image;
}

// Records and Offsets run in parallel: entry i of each describes the same segment.
struct TInput {
  TMemoryStream Background, Colours, Segments;
  std::vector<std::pair<std::string, TAlphaBounds>> Records;
  std::vector<uint32_t> Offsets;
};

// Everything is encoded here, outside the timed loop, so BM_SaveToStream measures assembling and
// saving alone.
TInput MakeInput(int segments, bool palette) {
  TInput in;
  const auto encode = [&](const TPngImage& p, TMemoryStream& s) {
    if (palette)
      WriteBitmapPalette(p, 8, s);
    else
      WriteBitmap16(p, s);
  };
  encode(Screen(1), in.Background);
  encode(Screen(2), in.Colours);
  std::mt19937 rng(3);
  for (int i = 0; i < segments; ++i) {
    // Segment sides fall between 8 and 31 pixels.
    const int w = 8 + rng() % 24, h = 8 + rng() % 24;
    TPngImage seg(COLOR_RGBALPHA, 8, w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) seg.AlphaScanline(y)[x] = (x + y) % 5 ? 255 : static_cast<uint8_t>(rng());
    // The stream is aligned before its position is taken, so each offset points at the aligned
    // start of its bitmap.
    AlignStream(in.Segments, 4, 0);
    in.Offsets.push_back(static_cast<uint32_t>(in.Segments.Position()));
    // Names count in sixteens: i = 35 gives "2.3.0". Only Left and Top are set.
    in.Records.push_back({std::to_string(i / 16) + "." + std::to_string(i % 16) + ".0",
                          TAlphaBounds{static_cast<int>(rng() % 290), static_cast<int>(rng() % 210), 0, 0}});
    WriteSegmentBitmap(seg, 4, in.Segments);
  }
  return in;
}

void BM_SaveToStream(benchmark::State& state) {
  const TInput in = MakeInput(static_cast<int>(state.range(0)), state.range(1) != 0);
  size_t bytes = 0;
  // A fresh TGameData each iteration keeps the setter calls inside the timing along with
  // SaveToStream.
  for (auto _ : state) {
    TGameData data;
    data.SetDrawMode(2);
    data.SetBitmapBackground(in.Background.Data(), in.Background.Size());
    data.SetBitmapSegments(in.Colours.Data(), in.Colours.Size());
    for (size_t i = 0; i < in.Records.size(); ++i)
      data.AddSegmentInfo(in.Records[i].first, in.Records[i].second.Left, in.Records[i].second.Top, in.Offsets[i]);
    data.SetSegmentBitmaps(in.Segments.Data(), in.Segments.Size());
    TMemoryStream out;
    data.SaveToStream(out);
    bytes = out.Size();
    benchmark::DoNotOptimize(out.Data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  // Throughput counts the encoded input streams, not the saved file, whose size is file_bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(in.Background.Size() + in.Colours.Size() + in.Segments.Size()));
}
BENCHMARK(BM_SaveToStream)
    ->ArgNames({"segments", "palette"})
    ->Args({300, 0})
    ->Args({300, 1})
    ->Args({600, 0})
    ->Unit(benchmark::kMillisecond);

void BM_WriteBitmapPalette(benchmark::State& state) {
  const TPngImage screen = Screen(1);
  for (auto _ : state) {
    TMemoryStream s;
    WriteBitmapPalette(screen, 8, s);
    benchmark::DoNotOptimize(s.Data());
  }
}
BENCHMARK(BM_WriteBitmapPalette)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brisolt
