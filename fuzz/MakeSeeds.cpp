// Seeds for the fuzzers, made from the demo's files: small game files in the
// three drawing modes (demo ROMs, a corner of a demo picture as background
// and segment colours, a few segments) and that corner as PNG in every
// colour type.
//
//   fuzz_make_seeds <demo folder> <game-file seed folder> <png seed folder>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/Error.h"
#include "common/MemoryStream.h"
#include "common/PngImage.h"
#include "gamefile/BitmapEncoding.h"
#include "gamefile/GameData.h"
#include "gamefile/SegmentBitmap.h"

namespace {

using namespace brisolt;

// Binary mode, so the bytes land in the file exactly as given.
void Write(const std::filesystem::path& Path, const uint8_t* Data, size_t Size) {
  std::ofstream out(Path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Size));
}

// The top-left W × H pixels of Source in colour type Type.
TPngImage Corner(const TPngImage& Source, int Type, int W, int H) {
  TPngImage image(Type, 8, W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // The modulo tiles the source when a corner is larger than it: with a source 50 pixels wide,
      // x = 60 reads column 10.
      TBgra p = Source.Pixel(x % Source.Width(), y % Source.Height());
      // Alpha is replaced by a pattern so that seeds with an alpha channel hold varied values; for
      // x = 60, y = 2 it is (2220 + 22) & 0xFF = 194.
      p.A = static_cast<uint8_t>((x * 37 + y * 11) & 0xFF);
      image.SetPixel(x, y, p);
    }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s DEMO GAMEFILE-SEEDS PNG-SEEDS\n", argv[0]);
    return 2;
  }
  const std::filesystem::path demo = argv[1], games = argv[2], pngs = argv[3];
  std::filesystem::create_directories(games);
  std::filesystem::create_directories(pngs);
  try {
    TPngImage source;
    source.LoadFromFile((demo / "input/demo_juggler/juggler_bg.png").string());
    int n = 0;
    // Four colour types times three sizes give twelve files, corner0.png to corner11.png; the 1 ×
    // 1 and 61 × 3 sizes give a one-pixel picture and an odd width.
    for (int type : {COLOR_GRAYSCALE, COLOR_RGB, COLOR_GRAYSCALEALPHA, COLOR_RGBALPHA}) {
      for (const auto& [w, h] : {std::pair{24, 16}, std::pair{1, 1}, std::pair{61, 3}}) {
        const std::vector<uint8_t> png = Corner(source, type, w, h).SaveToMemory();
        Write(pngs / ("corner" + std::to_string(n++) + ".png"), png.data(), png.size());
      }
    }

    const TPngImage background = Corner(source, COLOR_RGB, 40, 30);
    // Three drawing modes times two segment depths give six game files, named like mode2-4bit.bin.
    for (int mode = 0; mode < 3; ++mode) {
      for (int bits : {1, 4}) {
        TGameData data;
        data.SetDrawMode(static_cast<uint8_t>(mode));
        data.SetRomProgram((demo / "input/demo_juggler/juggler.bin").string());
        data.SetRomMelody((demo / "input/demo_juggler/juggler_melody.bin").string());
        TMemoryStream picture;
        // The picture writer follows the segment depth, so the six files cover both picture
        // encodings.
        if (bits == 1)
          WriteBitmap16(background, picture);
        else
          WriteBitmapPalette(background, 8, picture);
        // Mode 0 gets only a background, mode 1 only a segment picture, mode 2 both.
        if (mode != 1) data.SetBitmapBackground(picture.Data(), picture.Size());
        if (mode != 0) data.SetBitmapSegments(picture.Data(), picture.Size());
        TMemoryStream segments;
        for (int s = 0; s < 3; ++s) {
          const TPngImage segment = Corner(source, COLOR_RGBALPHA, 5 + s, 4 + s);
          // Aligned before the position is taken, so the offset stored at the next step points at
          // the segment's first byte.
          AlignStream(segments, 4, 0);
          // For s = 2 this records "0.2.1" with 6 and 4 and the offset, and the segment picture
          // made above is 7 × 6 pixels.
          data.AddSegmentInfo("0." + std::to_string(s) + ".1", 3 * s, 2 * s,
                              static_cast<uint32_t>(segments.Position()));
          WriteSegmentBitmap(segment, static_cast<uint8_t>(bits), segments);
        }
        data.SetSegmentBitmaps(segments.Data(), segments.Size());
        TMemoryStream file;
        data.SaveToStream(file);
        Write(games / ("mode" + std::to_string(mode) + "-" + std::to_string(bits) + "bit.bin"), file.Data(),
              file.Size());
      }
    }
  } catch (const Exception& e) {
    // Failures exit with 1, kept apart from 2 for a wrong argument count.
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
