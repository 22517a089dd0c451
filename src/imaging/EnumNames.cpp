// Name tables of the imaging enumerations.
#include "imaging/EnumNames.h"

#include <cstdio>

#include "common/Error.h"

namespace brisolt {
namespace {

// An enumerator's value is its name's position in the table, so an order change here changes every
// name.
constexpr const char* kImageTypeNames[] = {
    "Undefined", "Bilevel",        "Grayscale",       "GrayscaleAlpha",       "Palette",  "PaletteAlpha",
    "TrueColor", "TrueColorAlpha", "ColorSeparation", "ColorSeparationAlpha", "Optimize", "PaletteBilevelAlpha",
};
constexpr const char* kColorspaceNames[] = {
    "Undefined",   "CMY",        "CMYK",   "GRAY",        "HCL",         "HCLp",     "HSB",   "HSI",
    "HSL",         "HSV",        "HWB",    "Lab",         "LCH",         "LCHab",    "LCHuv", "Log",
    "LMS",         "Luv",        "OHTA",   "Rec601YCbCr", "Rec709YCbCr", "RGB",      "scRGB", "sRGB",
    "Transparent", "xyY",        "XYZ",    "YCbCr",       "YCC",         "YDbDr",    "YIQ",   "YPbPr",
    "YUV",         "LinearGRAY", "Jzazbz", "DisplayP3",   "Adobe98",     "ProPhoto",
};
constexpr const char* kDitherMethodNames[] = {
    "Undefined",
    "No",
    "Riemersma",
    "FloydSteinberg",
};
constexpr const char* kFilterTypeNames[] = {
    "Undefined", "Point",         "Box",      "Triangle",      "Hermite",  "Hann",     "Hamming",       "Blackman",
    "Gaussian",  "Quadratic",     "Cubic",    "Catrom",        "Mitchell", "Jinc",     "Sinc",          "SincFast",
    "Kaiser",    "Welch",         "Parzen",   "Bohman",        "Bartlett", "Lagrange", "Lanczos",       "LanczosSharp",
    "Lanczos2",  "Lanczos2Sharp", "Robidoux", "RobidouxSharp", "Cosine",   "Spline",   "LanczosRadius", "CubicSpline",
};
constexpr const char* kCompositeOperatorNames[] = {
    "Undefined",
    "Alpha",
    "Atop",
    "Blend",
    "Blur",
    "Bumpmap",
    "ChangeMask",
    "Clear",
    "ColorBurn",
    "ColorDodge",
    "Colorize",
    "CopyBlack",
    "CopyBlue",
    "Copy",
    "CopyCyan",
    "CopyGreen",
    "CopyMagenta",
    "CopyAlpha",
    "CopyRed",
    "CopyYellow",
    "Darken",
    "DarkenIntensity",
    "Difference",
    "Displace",
    "Dissolve",
    "Distort",
    "DivideDst",
    "DivideSrc",
    "DstAtop",
    "Dst",
    "DstIn",
    "DstOut",
    "DstOver",
    "Exclusion",
    "HardLight",
    "HardMix",
    "Hue",
    "In",
    "Intensity",
    "Lighten",
    "LightenIntensity",
    "LinearBurn",
    "LinearDodge",
    "LinearLight",
    "Luminize",
    "Mathematics",
    "MinusDst",
    "MinusSrc",
    "Modulate",
    "ModulusAdd",
    "ModulusSubtract",
    "Multiply",
    "No",
    "Out",
    "Over",
    "Overlay",
    "PegtopLight",
    "PinLight",
    "Plus",
    "Replace",
    "Saturate",
    "Screen",
    "SoftLight",
    "SrcAtop",
    "Src",
    "SrcIn",
    "SrcOut",
    "SrcOver",
    "Threshold",
    "VividLight",
    "Xor",
    "Stereo",
    "Freeze",
    "Interpolate",
    "Negate",
    "Reflect",
    "SoftBurn",
    "SoftDodge",
    "Stamp",
    "RMSE",
};

// N is taken from the array, so both bounds follow the table's size. Negative values and values ≥
// N throw Message.
template <size_t N>
std::string Lookup(const char* const (&Names)[N], int Value, const char* Message) {
  if (Value < 0 || static_cast<size_t>(Value) >= N) throw Exception(Message);
  return Names[Value];
}

// A code is a severity base plus a category offset.
struct TExceptionCategory {
  const char* Name;
  int Offset;
};

// The offsets are uneven (Filter 52, Policy 99), so codes are matched by search rather than by
// arithmetic.
constexpr TExceptionCategory kExceptionCategories[] = {
    {"ResourceLimit", 0}, {"Type", 5},      {"Option", 10},  {"Delegate", 15}, {"MissingDelegate", 20},
    {"CorruptImage", 25}, {"FileOpen", 30}, {"Blob", 35},    {"Stream", 40},   {"Cache", 45},
    {"Coder", 50},        {"Filter", 52},   {"Module", 55},  {"Draw", 60},     {"Image", 65},
    {"Wand", 70},         {"Random", 75},   {"XServer", 80}, {"Monitor", 85},  {"Registry", 90},
    {"Configure", 95},    {"Policy", 99},
};

}  // namespace

std::string ImageTypeToStr(TImageType Value) {
  return Lookup(kImageTypeNames, static_cast<int>(Value), "ImageType error");
}

std::string ColorspaceTypeToStr(TColorspaceType Value) {
  return Lookup(kColorspaceNames, static_cast<int>(Value), "ColorspaceType error");
}

std::string DitherMethodToStr(TDitherMethod Value) {
  return Lookup(kDitherMethodNames, static_cast<int>(Value), "DitherMethod error");
}

std::string FilterTypeToStr(TFilterType Value) {
  return Lookup(kFilterTypeNames, static_cast<int>(Value), "FilterType error");
}

std::string CompositeOperatorToStr(TCompositeOperator Value) {
  return Lookup(kCompositeOperatorNames, static_cast<int>(Value), "CompositeOperator error");
}

// For example, 400 + 30 = 430 gives "FileOpenError", and 0 gives "UndefinedException". A code
// matching no pair, such as 301, throws.
std::string ExceptionTypeToStr(TExceptionType Value) {
  if (Value == 0) return "UndefinedException";
  struct TSeverity {
    int Base;
    const char* Suffix;
  };
  static constexpr TSeverity kSeverities[] = {{300, "Warning"}, {400, "Error"}, {700, "FatalError"}};
  for (const TSeverity& severity : kSeverities)
    for (const TExceptionCategory& category : kExceptionCategories)
      if (Value == severity.Base + category.Offset) return std::string(category.Name) + severity.Suffix;
  throw Exception("ExceptionType error");
}

// Count 0 gives an empty text.
std::string SamplingFactorsToStr(const double* Factors, size_t Count) {
  std::string text;
  for (size_t i = 0; i < Count; ++i) {
    // A blank goes before every factor except the first.
    if (!text.empty()) text += ' ';
    char buffer[64];
    // %.15g writes 2 as "2" and 0.5 as "0.5".
    std::snprintf(buffer, sizeof buffer, "%.15g", Factors[i]);
    // The user's locale may use another decimal separator; this text always uses ".".
    for (char* p = buffer; *p; ++p)
      if (*p == ',') *p = '.';
    text += buffer;
  }
  return text;
}

}  // namespace brisolt
