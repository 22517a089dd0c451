// How the library's extent composes a picture over a clear canvas: for every
// 8-bit colour value and alpha value, the pixel it stores. Measured once on
// the installed library (one extent of a picture holding every pair), so the
// values are the library's own whatever its version computes.
#pragma once

#include <array>
#include <cstdint>

#include "imaging/BoxScale.h"

namespace brisolt {

class TClearComposition {
 public:
  // The table of the installed library; null when it could not be measured
  // or its channels do not compose alike. The library must be started.
  static const TClearComposition* Measured();

  // Straight 8-bit RGBA composed over the clear canvas.
  TQuantumPixel Compose(const uint8_t* Rgba) const {
    const uint8_t a = Rgba[3];
    return {FChannel[a][Rgba[0]], FChannel[a][Rgba[1]], FChannel[a][Rgba[2]], FOpacity[a]};
  }
  // A canvas pixel that no picture pixel covers.
  const TQuantumPixel& Canvas() const { return FCanvas; }

 private:
  std::array<std::array<float, 256>, 256> FChannel{};  // [alpha][value]
  std::array<float, 256> FOpacity{};
  TQuantumPixel FCanvas;
  static bool Measure(TClearComposition& Table);
};

}  // namespace brisolt
