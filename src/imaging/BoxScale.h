// The library's box scaling (ScaleImage) of pictures with alpha, computed by
// us in the library's own pixel values, for a window of the result only.
//
// The values are those of ImageMagick 6 with 16-bit floating-point pixels:
// each result pixel is the same sum, in the same order, of the same weights,
// so a window of the result equals, bit for bit, that part of the library's
// whole picture. `BoxScaleMatchesLibrary` checks that once on the installed
// library; callers use the windows only when it holds and fall back to the
// library's whole-picture steps otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace brisolt {

// One pixel as the library keeps it: channels 0 … 65535, opacity 0 = opaque.
struct TQuantumPixel {
  float Red = 0, Green = 0, Blue = 0, Opacity = 65535;
};

// A pixel on its way through a scaling: colour weighted by alpha, opacity as is.
struct TQuantumSum {
  double Red = 0, Green = 0, Blue = 0, Opacity = 0;
  void Add(double Weight, const TQuantumSum& Value) {
    Red += Weight * Value.Red;
    Green += Weight * Value.Green;
    Blue += Weight * Value.Blue;
    Opacity += Weight * Value.Opacity;
  }
};

// A window of a picture: its place (X0, Y0) in the whole picture and its pixels.
struct TQuantumWindow {
  int64_t X0 = 0, Y0 = 0;
  uint32_t Width = 0, Height = 0;
  std::vector<TQuantumPixel> Pixels;  // row by row

  TQuantumWindow() = default;
  TQuantumWindow(int64_t X, int64_t Y, uint32_t W, uint32_t H)
      : X0(X), Y0(Y), Width(W), Height(H), Pixels(static_cast<size_t>(W) * H) {}
  TQuantumPixel& At(int64_t X, int64_t Y) { return Pixels[static_cast<size_t>(Y - Y0) * Width + (X - X0)]; }
  const TQuantumPixel& At(int64_t X, int64_t Y) const {
    return Pixels[static_cast<size_t>(Y - Y0) * Width + (X - X0)];
  }
};

// Which source pixels, with which weights and in which order, make each
// result pixel along one axis of a scaling from From to To pixels.
class TBoxScaleAxis {
 public:
  struct TTap {
    uint32_t Source;
    double Weight;
  };
  TBoxScaleAxis(uint32_t From, uint32_t To, bool Rows);

  uint32_t From() const { return FFrom; }
  uint32_t To() const { return FTo; }
  bool Identity() const { return FFrom == FTo; }
  // False when the library would leave a result pixel unwritten.
  bool Complete() const { return FComplete; }
  const TTap* TapsBegin(uint32_t Out) const { return FTaps.data() + FFirst[Out]; }
  const TTap* TapsEnd(uint32_t Out) const { return FTaps.data() + FFirst[Out + 1]; }
  // The source pixels [Lo, Hi) that the results [OutLo, OutHi) read.
  void SourceSpan(uint32_t OutLo, uint32_t OutHi, uint32_t& Lo, uint32_t& Hi) const;

 private:
  uint32_t FFrom, FTo;
  bool FComplete = true;
  std::vector<TTap> FTaps;
  std::vector<size_t> FFirst;  // FTaps index of each result's first tap; To + 1 entries
};

// The result window [OutX0, OutX0 + OutW) × [OutY0, OutY0 + OutH) of scaling
// a FromW × FromH picture to ToW × ToH (the axes' sizes), read from Source,
// which must hold every source pixel those results read. Both sizes equal is
// the library's copy: the source pixels as they are.
TQuantumWindow BoxScaleWindow(const TBoxScaleAxis& Columns, const TBoxScaleAxis& Rows, const TQuantumWindow& Source,
                              int64_t OutX0, int64_t OutY0, uint32_t OutW, uint32_t OutH);

// The result rows of a scaling, columns [OutX0, OutX0 + OutW), one at a
// time (BoxScaleWindow makes its window's rows with it): also for pictures
// whose rows are made one after another and never held whole. SourceRow(r) gives the
// pixels of source row r from column SourceLo() on (at least up to
// SourceHi()); rows are asked for in ascending order, a row possibly twice.
class TBoxScaleRows {
 public:
  using TSourceRow = std::function<const TQuantumPixel*(uint32_t Row)>;
  TBoxScaleRows(const TBoxScaleAxis& Columns, const TBoxScaleAxis& Rows, uint32_t OutX0, uint32_t OutW);
  uint32_t SourceLo() const { return FLo; }
  uint32_t SourceHi() const { return FHi; }
  // The source rows [Lo, Hi) that result row OutY reads.
  void RowSpan(uint32_t OutY, uint32_t& Lo, uint32_t& Hi) const { FRows.SourceSpan(OutY, OutY + 1, Lo, Hi); }
  // Result row OutY into Out (OutW pixels).
  void Row(uint32_t OutY, const TSourceRow& SourceRow, TQuantumPixel* Out);

 private:
  const TBoxScaleAxis& FColumns;
  const TBoxScaleAxis& FRows;
  uint32_t FOutX0, FOutW, FLo = 0, FHi = 0;
  std::vector<TQuantumSum> FScanline;  // the rows' sums, a column each
};

// The library's 8-bit value of a channel and of the alpha of an opacity, and
// back, as its pixel export and import compute them.
uint8_t QuantumToChar(float Quantum);
uint8_t OpacityToAlphaChar(float Opacity);
TQuantumPixel PixelFromRgba(const uint8_t* Rgba);
// Count opaque pixels of 8-bit RGB (3 bytes a pixel): the values PixelFromRgba
// gives them with alpha 255.
void PixelsFromRgb(const uint8_t* Rgb, size_t Count, TQuantumPixel* Out);
void PixelToRgba(const TQuantumPixel& Pixel, uint8_t* Rgba);

// True when the installed library scales a test picture exactly as
// BoxScaleWindow does (checked once per process).
bool BoxScaleMatchesLibrary();

}  // namespace brisolt
