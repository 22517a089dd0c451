/*
 * Measures how the library composes straight 8-bit RGBA over a clear canvas. It reads a 256 × 256
 * picture (row = alpha, column = grey value) over a transparent background and extends it one
 * column to the left. Exporting as quantum floats then gives the canvas pixel from column 0 and,
 * per row, the stored opacity and channel value for every grey. Measured caches the table once and
 * yields null if measuring or a consistency check fails.
 */
#include "imaging/ClearComposition.h"

#include <memory>
#include <vector>

#include "common/Error.h"
#include "imaging/MagickWand.h"
#include "imaging/PixelWand.h"

namespace brisolt {

bool TClearComposition::Measure(TClearComposition& Table) {
  try {
    // Row a, column v: grey v with alpha a, read as a rendered SVG is read
    // (a clear background colour), then extended by one clear column on the left.
    std::vector<uint8_t> rgba(256 * 256 * 4);
    for (int a = 0; a < 256; ++a)
      for (int v = 0; v < 256; ++v) {
        uint8_t* p = &rgba[(static_cast<size_t>(a) * 256 + v) * 4];
        p[0] = p[1] = p[2] = static_cast<uint8_t>(v);
        p[3] = static_cast<uint8_t>(a);
      }
    TMagickWand wand;
    TPixelWand transparent;
    transparent.SetColor("transparent");
    wand.SetBackgroundColor(transparent);
    wand.ReadRgbaPixels(256, 256, rgba.data());
    // An extent 257 wide at x = −1 shifts the picture right by one, leaving column 0 pure canvas.
    wand.ExtentImage(257, 256, -1, 0, /*Always=*/true);
    std::vector<TQuantumPixel> out(257 * 256);
    // The export writes four floats per pixel, in RGBO order, straight into TQuantumPixel's
    // fields.
    static_assert(sizeof(TQuantumPixel) == 4 * sizeof(float));
    wand.ExportImagePixels(0, 0, 257, 256, "RGBO", StorageType::QuantumPixel, out.data());
    Table.FCanvas = out[0];
    for (int a = 0; a < 256; ++a) {
      const TQuantumPixel* row = &out[static_cast<size_t>(a) * 257];
      // Every row's canvas pixel must equal the first one.
      if (row[0].Red != Table.FCanvas.Red || row[0].Opacity != Table.FCanvas.Opacity) return false;
      Table.FOpacity[a] = row[1].Opacity;
      for (int v = 0; v < 256; ++v) {
        const TQuantumPixel& p = row[1 + v];
        // Rejects the table if R, G and B compose differently, or if opacity varies with value
        // within one alpha row.
        if (p.Green != p.Red || p.Blue != p.Red || p.Opacity != Table.FOpacity[a]) return false;
        Table.FChannel[a][v] = p.Red;
      }
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}

const TClearComposition* TClearComposition::Measured() {
  // Initialised once even with concurrent callers; a failed measurement is stored as null for
  // good.
  static const std::unique_ptr<TClearComposition> table = [] {
    auto measured = std::make_unique<TClearComposition>();
    if (!Measure(*measured)) measured.reset();
    return measured;
  }();
  return table.get();
}

}  // namespace brisolt
