/*
 * Computes a window of a box (area-averaging) scaling in the library's 16-bit floating pixel
 * values, without scaling the whole picture. TBoxScaleAxis works out, for one axis, the source
 * pixels and weights of each result pixel. It flattens them into FTaps, with FFirst giving each
 * result's range. TBoxScaleRows joins a row axis and a column axis: for each result row it sums
 * alpha-weighted source rows into a scanline, then sums scanline columns and divides alpha back
 * out. BoxScaleWindow drives it over a held source window, and BoxScaleMatchesLibrary compares the
 * result with the library once per process.
 */
#include "imaging/BoxScale.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

#include "common/Error.h"
#include "imaging/MagickWand.h"

namespace brisolt {
namespace {

// Quantum values run 0 … 65535; kQuantumScale turns an opacity into a 0 … 1 fraction.
constexpr double kQuantumRange = 65535.0;
constexpr double kQuantumScale = 1.0 / kQuantumRange;
constexpr double kEpsilon = 1.0e-12;

// Reciprocal that never divides by a magnitude below kEpsilon. Such an X gives ±1e12 with X's
// sign, and 0 counts as positive, so 0 gives 1e12.
double PerceptibleReciprocal(double X) {
  const double sign = X < 0.0 ? -1.0 : 1.0;
  if (sign * X >= kEpsilon) return 1.0 / X;
  return sign / kEpsilon;
}

using TSum = TQuantumSum;

// Premultiplies colour by alpha = (65535 − Opacity) / 65535, while opacity is carried unweighted
// so it sums linearly. A clear pixel (Opacity 65535) therefore adds no colour to any sum.
TSum Weighted(const TQuantumPixel& P) {
  const double alpha = kQuantumScale * (kQuantumRange - static_cast<double>(P.Opacity));
  return {alpha * static_cast<double>(P.Red), alpha * static_cast<double>(P.Green),
          alpha * static_cast<double>(P.Blue), static_cast<double>(P.Opacity)};
}

// Divides the colour sums by the alpha of the summed opacity. When that alpha is zero, zero colour
// sums stay zero instead of dividing by zero.
TQuantumPixel Unweighted(const TSum& S) {
  const double alpha = PerceptibleReciprocal(kQuantumScale * (kQuantumRange - S.Opacity));
  return {static_cast<float>(alpha * S.Red), static_cast<float>(alpha * S.Green), static_cast<float>(alpha * S.Blue),
          static_cast<float>(S.Opacity)};
}

}  // namespace

// Builds each result's tap list in the order the library accumulates, then flattens all lists into
// FTaps and FFirst.
TBoxScaleAxis::TBoxScaleAxis(uint32_t From, uint32_t To, bool Rows) : FFrom(From), FTo(To) {
  std::vector<std::vector<TTap>> taps(To);
  // Same size, or an empty axis: each result takes its own index at weight 1. Complete only when
  // From equals To.
  if (From == To || From == 0 || To == 0) {
    for (uint32_t i = 0; i < To; ++i) taps[i].push_back({i, 1.0});
    FComplete = From == To;
  } else if (Rows) {
    // Rows are read one after another; each result row sums the rows it
    // covers, weighted by how much of it they cover.
    const double ratio = static_cast<double>(To) / static_cast<double>(From);
    uint32_t rowsRead = 0, current = 0;
    bool nextRow = true;
    double span = 1.0, scale = ratio;
    for (uint32_t y = 0; y < To; ++y) {
      // Whole remainders of source rows that fit go in as taps. For From 4 and To 3 (ratio 0.75)
      // this gives result 0 = row 0 × 0.75 + row 1 × 0.25, result 1 = row 1 × 0.5 + row 2 × 0.5,
      // and result 2 = row 2 × 0.25 + row 3 × 0.75.
      while (scale < span) {
        // After the last source row is read, current stays on it, so any further taps reuse that
        // row.
        if (nextRow && rowsRead < From) current = rowsRead++;
        taps[y].push_back({current, scale});
        span -= scale;
        scale = ratio;
        nextRow = true;
      }
      // The row that only partly fits closes this result; nextRow false keeps it current so its
      // rest opens the next result.
      if (nextRow && rowsRead < From) {
        current = rowsRead++;
        nextRow = false;
      }
      taps[y].push_back({current, span});
      scale -= span;
      // Row used up exactly: the next result starts on a fresh row with a full share.
      if (scale <= 0) {
        scale = ratio;
        nextRow = true;
      }
      span = 1.0;
    }
  } else {
    // Columns: each source column is shared out among the results it covers.
    const double ratio = static_cast<double>(To) / static_cast<double>(From);
    // pending holds the taps of result t being built. written marks the results that received
    // taps, and write() flags incompleteness if t runs past To.
    std::vector<TTap> pending;
    std::vector<char> written(To, 0);
    bool nextColumn = false;
    double span = 1.0;
    size_t t = 0;
    auto write = [&] {
      if (t < To) {
        taps[t] = pending;
        written[t] = 1;
      } else {
        FComplete = false;
      }
    };
    for (uint32_t x = 0; x < From; ++x) {
      double scale = ratio;
      // The column's remaining share fills the rest of result t, so result t is finished and
      // written. nextColumn then makes the next tap start result t + 1.
      while (scale >= span) {
        if (nextColumn) {
          pending.clear();
          ++t;
        }
        pending.push_back({x, span});
        write();
        scale -= span;
        span = 1.0;
        nextColumn = true;
      }
      // A leftover part of the column opens the next result, or adds to the open one.
      if (scale > 0) {
        if (nextColumn) {
          pending.clear();
          nextColumn = false;
          ++t;
        }
        pending.push_back({x, scale});
        span -= scale;
      }
    }
    // Fills any gap of the last result from the last column. If that result was already written,
    // the added tap only goes into pending, which is not written again.
    if (span > 0) pending.push_back({From - 1, span});
    if (!nextColumn && t < To) write();
    for (char w : written) FComplete = FComplete && w;
  }
  // FFirst[k] … FFirst[k + 1] bounds result k's taps in FTaps.
  FFirst.push_back(0);
  for (const auto& list : taps) {
    FTaps.insert(FTaps.end(), list.begin(), list.end());
    FFirst.push_back(FTaps.size());
  }
}

// Takes the minimum and maximum + 1 of the tap sources of results OutLo … OutHi, clipped at To.
void TBoxScaleAxis::SourceSpan(uint32_t OutLo, uint32_t OutHi, uint32_t& Lo, uint32_t& Hi) const {
  Lo = UINT32_MAX;
  Hi = 0;
  for (uint32_t k = OutLo; k < OutHi && k < FTo; ++k)
    for (const TTap* tap = TapsBegin(k); tap != TapsEnd(k); ++tap) {
      Lo = std::min(Lo, tap->Source);
      Hi = std::max(Hi, tap->Source + 1);
    }
  // No taps seen leaves Lo at UINT32_MAX, so the span becomes [0, 0).
  if (Lo >= Hi) Lo = Hi = 0;
}

// Source and the returned window are addressed in whole-picture coordinates. OutX0 and OutY0 are
// used as unsigned result indices.
TQuantumWindow BoxScaleWindow(const TBoxScaleAxis& Columns, const TBoxScaleAxis& Rows, const TQuantumWindow& Source,
                              int64_t OutX0, int64_t OutY0, uint32_t OutW, uint32_t OutH) {
  TQuantumWindow out(OutX0, OutY0, OutW, OutH);
  // An empty window returns at once, sized but holding no pixels.
  if (OutW == 0 || OutH == 0) return out;
  // The window's rows one after another, each read from the source window.
  TBoxScaleRows rows(Columns, Rows, static_cast<uint32_t>(OutX0), OutW);
  // Hands Row a pointer at column SourceLo, because Row indexes each source row from FLo.
  const auto sourceRow = [&](uint32_t Row) { return &Source.At(rows.SourceLo(), Row); };
  for (uint32_t y = 0; y < OutH; ++y) rows.Row(static_cast<uint32_t>(OutY0 + y), sourceRow, &out.At(OutX0, OutY0 + y));
  return out;
}

// Keeps references to both axes, which must outlive this object. The scanline gets one sum per
// source column in [FLo, FHi).
TBoxScaleRows::TBoxScaleRows(const TBoxScaleAxis& Columns, const TBoxScaleAxis& Rows, uint32_t OutX0, uint32_t OutW)
    : FColumns(Columns), FRows(Rows), FOutX0(OutX0), FOutW(OutW) {
  Columns.SourceSpan(OutX0, OutX0 + OutW, FLo, FHi);
  FScanline.resize(FHi - FLo);
}

void TBoxScaleRows::Row(uint32_t OutY, const TSourceRow& SourceRow, TQuantumPixel* Out) {
  if (FColumns.Identity() && FRows.Identity()) {
    const TQuantumPixel* source = SourceRow(OutY);
    // An identity column axis gives FLo = FOutX0, so result x reads scanline offset x.
    for (uint32_t x = 0; x < FOutW; ++x) Out[x] = source[FOutX0 + x - FLo];
    return;
  }
  // The same sums in the same order as BoxScaleWindow: the rows first, for
  // every column the results read, then the columns.
  const uint32_t span = FHi - FLo;
  TSum* scanline = FScanline.data();
  // FScanline is reused for every row, so its sums are reset before each one.
  for (uint32_t c = 0; c < span; ++c) scanline[c] = TSum{};
  for (const auto* tap = FRows.TapsBegin(OutY); tap != FRows.TapsEnd(OutY); ++tap) {
    const TQuantumPixel* source = SourceRow(tap->Source);
    for (uint32_t c = 0; c < span; ++c) scanline[c].Add(tap->Weight, Weighted(source[c]));
  }
  for (uint32_t x = 0; x < FOutW; ++x) {
    const uint32_t outX = FOutX0 + x;
    TSum sum;
    for (const auto* tap = FColumns.TapsBegin(outX); tap != FColumns.TapsEnd(outX); ++tap)
      sum.Add(tap->Weight, scanline[tap->Source - FLo]);
    Out[x] = Unweighted(sum);
  }
}

// Divides by 257 (65535 / 255) and rounds half up. NaN and values ≤ 0 give 0, and values ≥ 65535
// give 255; for example, 32896 gives 128.
uint8_t QuantumToChar(float Quantum) {
  const double q = Quantum;
  if (std::isnan(q) || q <= 0.0) return 0;
  const double value = q / 257.0;
  if (value >= 255.0) return 255;
  return static_cast<uint8_t>(value + 0.5);
}

uint8_t OpacityToAlphaChar(float Opacity) {
  return QuantumToChar(static_cast<float>(kQuantumRange - static_cast<double>(Opacity)));
}

// Multiplies by 257 so 255 maps to 65535. Opacity inverts alpha, so alpha 255 gives Opacity 0.
TQuantumPixel PixelFromRgba(const uint8_t* Rgba) {
  auto quantum = [](uint8_t C) { return static_cast<float>(257.0 * C); };
  return {quantum(Rgba[0]), quantum(Rgba[1]), quantum(Rgba[2]),
          static_cast<float>(kQuantumRange - static_cast<double>(quantum(Rgba[3])))};
}

void PixelsFromRgb(const uint8_t* Rgb, size_t Count, TQuantumPixel* Out) {
  // Built once from PixelFromRgba itself, so the results equal the per-pixel conversion.
  static const std::array<float, 256> kQuantum = [] {
    std::array<float, 256> table{};
    for (int c = 0; c < 256; ++c) {
      const uint8_t rgba[4] = {static_cast<uint8_t>(c), 0, 0, 255};
      table[c] = PixelFromRgba(rgba).Red;
    }
    return table;
  }();
  static const float opaque = PixelFromRgba(std::array<uint8_t, 4>{0, 0, 0, 255}.data()).Opacity;
  for (size_t i = 0; i < Count; ++i, Rgb += 3)
    Out[i] = {kQuantum[Rgb[0]], kQuantum[Rgb[1]], kQuantum[Rgb[2]], opaque};
}

void PixelToRgba(const TQuantumPixel& Pixel, uint8_t* Rgba) {
  Rgba[0] = QuantumToChar(Pixel.Red);
  Rgba[1] = QuantumToChar(Pixel.Green);
  Rgba[2] = QuantumToChar(Pixel.Blue);
  Rgba[3] = OpacityToAlphaChar(Pixel.Opacity);
}

namespace {

// Scales a pseudo-random picture with soft edges both ways (down to an odd
// ratio, and up) with the library and with BoxScaleWindow, and compares
// every value of one window.
bool CheckAgainstLibrary() {
  // Any library Exception counts as a mismatch.
  try {
    const uint32_t w = 53, h = 41;
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    uint32_t seed = 12345;
    for (uint8_t& v : rgba) {
      // A fixed linear congruential seed gives the same picture on every run.
      seed = seed * 1103515245u + 12345u;
      v = static_cast<uint8_t>(seed >> 16);
    }
    // Zeroes the alpha byte of every fourth pixel (16 bytes = 4 pixels).
    for (size_t i = 3; i < rgba.size(); i += 16) rgba[i] = 0;  // some clear pixels
    TQuantumWindow source(0, 0, w, h);
    for (size_t i = 0; i < source.Pixels.size(); ++i) source.Pixels[i] = PixelFromRgba(&rgba[i * 4]);
    // Tests scaling down, scaling up, and a height-only scaling whose column axis is identity.
    for (const auto& [toW, toH] : {std::pair<uint32_t, uint32_t>{37, 29}, {80, 61}, {53, 30}}) {
      TMagickWand wand;
      wand.ReadRgbaPixels(w, h, rgba.data());
      wand.ScaleImage(toW, toH);
      std::vector<float> library(static_cast<size_t>(toW) * toH * 4);
      wand.ExportImagePixels(0, 0, toW, toH, "RGBO", StorageType::QuantumPixel, library.data());
      const TBoxScaleAxis columns(w, toW, false), rows(h, toH, true);
      if (!columns.Complete() || !rows.Complete()) return false;
      // Compares an inset window, from 3 to toW − 2 across and 2 to toH − 2 down, using exact
      // float equality.
      const TQuantumWindow ours = BoxScaleWindow(columns, rows, source, 3, 2, toW - 5, toH - 4);
      for (uint32_t y = 2; y < toH - 2; ++y)
        for (uint32_t x = 3; x < toW - 2; ++x) {
          const TQuantumPixel& p = ours.At(x, y);
          const float* l = &library[(static_cast<size_t>(y) * toW + x) * 4];
          const float mine[4] = {p.Red, p.Green, p.Blue, p.Opacity};
          for (int c = 0; c < 4; ++c)
            if (mine[c] != l[c]) return false;
        }
    }
    return true;
  } catch (const Exception&) {
    return false;
  }
}

}  // namespace

bool BoxScaleMatchesLibrary() {
  // The function-local static runs the check once, even with concurrent callers.
  static const bool matches = CheckAgainstLibrary();
  return matches;
}

}  // namespace brisolt
