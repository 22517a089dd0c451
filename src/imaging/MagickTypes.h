// The imaging enumerations of the system, with ImageMagick 7's ordinals.
//
// Every value the system passes to or logs from the imaging library is one of
// these. The binding translates them to the installed library's own values, so
// nothing outside the imaging adapter depends on the installed version. Any int
// may be cast to these types; values outside a name table are refused when
// they are named or used.
#pragma once

namespace brisolt {
// The tables below are laid out by hand.
// clang-format off

enum class TImageType : int {
  UndefinedType = 0, BilevelType = 1, GrayscaleType = 2, GrayscaleAlphaType = 3,
  PaletteType = 4, PaletteAlphaType = 5, TrueColorType = 6, TrueColorAlphaType = 7,
  ColorSeparationType = 8, ColorSeparationAlphaType = 9, OptimizeType = 10, PaletteBilevelAlphaType = 11,
};
enum class TColorspaceType : int {
  UndefinedColorspace = 0, CMYColorspace = 1, CMYKColorspace = 2, GRAYColorspace = 3,
  HCLColorspace = 4, HCLpColorspace = 5, HSBColorspace = 6, HSIColorspace = 7,
  HSLColorspace = 8, HSVColorspace = 9, HWBColorspace = 10, LabColorspace = 11,
  LCHColorspace = 12, LCHabColorspace = 13, LCHuvColorspace = 14, LogColorspace = 15,
  LMSColorspace = 16, LuvColorspace = 17, OHTAColorspace = 18, Rec601YCbCrColorspace = 19,
  Rec709YCbCrColorspace = 20, RGBColorspace = 21, scRGBColorspace = 22, sRGBColorspace = 23,
  TransparentColorspace = 24, xyYColorspace = 25, XYZColorspace = 26, YCbCrColorspace = 27,
  YCCColorspace = 28, YDbDrColorspace = 29, YIQColorspace = 30, YPbPrColorspace = 31,
  YUVColorspace = 32, LinearGRAYColorspace = 33, JzazbzColorspace = 34, DisplayP3Colorspace = 35,
  Adobe98Colorspace = 36, ProPhotoColorspace = 37,
};
enum class TDitherMethod : int {
  UndefinedDitherMethod = 0, NoDitherMethod = 1, RiemersmaDitherMethod = 2, FloydSteinbergDitherMethod = 3,
};
enum class TFilterType : int {
  UndefinedFilter = 0, PointFilter = 1, BoxFilter = 2, TriangleFilter = 3,
  HermiteFilter = 4, HannFilter = 5, HammingFilter = 6, BlackmanFilter = 7,
  GaussianFilter = 8, QuadraticFilter = 9, CubicFilter = 10, CatromFilter = 11,
  MitchellFilter = 12, JincFilter = 13, SincFilter = 14, SincFastFilter = 15,
  KaiserFilter = 16, WelchFilter = 17, ParzenFilter = 18, BohmanFilter = 19,
  BartlettFilter = 20, LagrangeFilter = 21, LanczosFilter = 22, LanczosSharpFilter = 23,
  Lanczos2Filter = 24, Lanczos2SharpFilter = 25, RobidouxFilter = 26, RobidouxSharpFilter = 27,
  CosineFilter = 28, SplineFilter = 29, LanczosRadiusFilter = 30, CubicSplineFilter = 31,
};
enum class TCompositeOperator : int {
  UndefinedCompositeOp = 0, AlphaCompositeOp = 1, AtopCompositeOp = 2, BlendCompositeOp = 3,
  BlurCompositeOp = 4, BumpmapCompositeOp = 5, ChangeMaskCompositeOp = 6, ClearCompositeOp = 7,
  ColorBurnCompositeOp = 8, ColorDodgeCompositeOp = 9, ColorizeCompositeOp = 10, CopyBlackCompositeOp = 11,
  CopyBlueCompositeOp = 12, CopyCompositeOp = 13, CopyCyanCompositeOp = 14, CopyGreenCompositeOp = 15,
  CopyMagentaCompositeOp = 16, CopyAlphaCompositeOp = 17, CopyRedCompositeOp = 18, CopyYellowCompositeOp = 19,
  DarkenCompositeOp = 20, DarkenIntensityCompositeOp = 21, DifferenceCompositeOp = 22, DisplaceCompositeOp = 23,
  DissolveCompositeOp = 24, DistortCompositeOp = 25, DivideDstCompositeOp = 26, DivideSrcCompositeOp = 27,
  DstAtopCompositeOp = 28, DstCompositeOp = 29, DstInCompositeOp = 30, DstOutCompositeOp = 31,
  DstOverCompositeOp = 32, ExclusionCompositeOp = 33, HardLightCompositeOp = 34, HardMixCompositeOp = 35,
  HueCompositeOp = 36, InCompositeOp = 37, IntensityCompositeOp = 38, LightenCompositeOp = 39,
  LightenIntensityCompositeOp = 40, LinearBurnCompositeOp = 41, LinearDodgeCompositeOp = 42, LinearLightCompositeOp = 43,
  LuminizeCompositeOp = 44, MathematicsCompositeOp = 45, MinusDstCompositeOp = 46, MinusSrcCompositeOp = 47,
  ModulateCompositeOp = 48, ModulusAddCompositeOp = 49, ModulusSubtractCompositeOp = 50, MultiplyCompositeOp = 51,
  NoCompositeOp = 52, OutCompositeOp = 53, OverCompositeOp = 54, OverlayCompositeOp = 55,
  PegtopLightCompositeOp = 56, PinLightCompositeOp = 57, PlusCompositeOp = 58, ReplaceCompositeOp = 59,
  SaturateCompositeOp = 60, ScreenCompositeOp = 61, SoftLightCompositeOp = 62, SrcAtopCompositeOp = 63,
  SrcCompositeOp = 64, SrcInCompositeOp = 65, SrcOutCompositeOp = 66, SrcOverCompositeOp = 67,
  ThresholdCompositeOp = 68, VividLightCompositeOp = 69, XorCompositeOp = 70, StereoCompositeOp = 71,
  FreezeCompositeOp = 72, InterpolateCompositeOp = 73, NegateCompositeOp = 74, ReflectCompositeOp = 75,
  SoftBurnCompositeOp = 76, SoftDodgeCompositeOp = 77, StampCompositeOp = 78, RMSECompositeOp = 79,
};
enum class TLayerMethod : int {
  UndefinedLayer = 0, CoalesceLayer = 1, CompareAnyLayer = 2, CompareClearLayer = 3,
  CompareOverlayLayer = 4, DisposeLayer = 5, OptimizeLayer = 6, OptimizeImageLayer = 7,
  OptimizePlusLayer = 8, OptimizeTransLayer = 9, RemoveDupsLayer = 10, RemoveZeroLayer = 11,
  CompositeLayer = 12, MergeLayer = 13, FlattenLayer = 14, MosaicLayer = 15, TrimBoundsLayer = 16,
};
enum class StorageType : int {
  UndefinedPixel = 0, CharPixel = 1, DoublePixel = 2, FloatPixel = 3,
  LongPixel = 4, LongLongPixel = 5, QuantumPixel = 6, ShortPixel = 7,
};

// Severity codes of the library's exceptions (warnings from 300, errors from
// 400, fatal errors from 700); the same numbers in ImageMagick 6 and 7.
using TExceptionType = int;

// clang-format on
}  // namespace brisolt
