/*
 * Computes the size at which a picture fits a box, either stretched to the box or scaled with its
 * aspect ratio kept. In the scaled case the limiting side takes the box's value and the other side
 * is scaled and rounded. GetWandFitSize only reads the wand's dimensions and hands them to
 * GetFitSize.
 */
#include "conversion/FitSize.h"

#include <cmath>

#include "imaging/MagickWand.h"

namespace brisolt {

namespace {

// Integer product, floating-point quotient, rounded half to even.
uint32_t ScaledSide(uint32_t a, uint32_t b, uint32_t divisor) {
  // The product is taken in 64 bits, so 70000 × 70000 does not wrap before the division.
  const double q = static_cast<double>(static_cast<uint64_t>(a) * b) / divisor;
  return static_cast<uint32_t>(std::nearbyint(q));  // default rounding mode: to nearest, ties to even
}

}  // namespace

TFitSize GetFitSize(uint32_t SrcW, uint32_t SrcH, uint32_t MaxW, uint32_t MaxH, bool Stretch) {
  if (Stretch) return {MaxW, MaxH};
  if (SrcW == 0 || SrcH == 0 || MaxH == 0) return {0, 0};
  const double boxRatio = static_cast<double>(MaxW) / MaxH;
  const double srcRatio = static_cast<double>(SrcW) / SrcH;
  if (boxRatio > srcRatio) return {ScaledSide(SrcW, MaxH, SrcH), MaxH};
  // A 16×9 source in a 100×100 box takes this branch, since 1 < 1.78; it yields 100 × 56.25,
  // rounded to 56.
  return {MaxW, ScaledSide(SrcH, MaxW, SrcW)};
}

TFitSize GetWandFitSize(TMagickWand& Wand, uint32_t MaxW, uint32_t MaxH, bool Stretch) {
  const uint32_t h = Wand.GetImageHeight();
  const uint32_t w = Wand.GetImageWidth();
  return GetFitSize(w, h, MaxW, MaxH, Stretch);
}

}  // namespace brisolt
