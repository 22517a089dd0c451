// The binding over the installed MagickWand library (ImageMagick 6 or 7).
#include "imaging/MagickBinding.h"

#if __has_include(<MagickWand/MagickWand.h>)
#include <MagickWand/MagickWand.h>
#else
#include <wand/MagickWand.h>
#endif

#include <cstring>

#include "common/Error.h"
#include "imaging/EnumNames.h"
#include "imaging/StopSignal.h"

#if MagickLibVersion >= 0x700
// MagickLibVersion is a hexadecimal version number; at 0x700 or above the headers are version 7's,
// and every signature difference in this file branches on this flag.
#define BRISOLT_IM7 1
#else
#define BRISOLT_IM7 0
#endif

// Functions that only some versions offer.
#if BRISOLT_IM7
#define BRISOLT_HAVE_KUWAHARA 1
#if MagickLibVersion >= 0x70B
// The k-means call is compiled in only when the version 7 headers report at least 0x70B; below
// that HasEntry reports false for it.
#define BRISOLT_HAVE_KMEANS 1
#else
#define BRISOLT_HAVE_KMEANS 0
#endif
#else
// Under version 6 neither call is compiled in, so HasEntry reports both as missing and their
// wrappers raise "<name> missing".
#define BRISOLT_HAVE_KUWAHARA 0
#define BRISOLT_HAVE_KMEANS 0
#endif

namespace brisolt::binding {
namespace {

// Only MagickTrue counts as success; any other value the library returns reads as false.
bool IsTrue(MagickBooleanType Value) { return Value == MagickTrue; }

// Builds the header's failure layout, e.g. "MagickResizeImage failed", break, "OptionError",
// break, "Filter Jinc is not supported by " plus the version text. It never returns, which lets
// ToStorage end without a return statement.
[[noreturn]] void RaiseUnsupported(const std::string& Function, const std::string& What) {
  throw Exception(Function + " failed" + kMessageBreak + "OptionError" + kMessageBreak + What +
                  " is not supported by " + LibraryVersion());
}

// The installed library's value of an enumeration value given by its
// ImageMagick 7 name, looked up in the library's own option tables. Older
// releases spell a few names differently; those are tried next. -1 when the
// installed library has no such value.
ssize_t InstalledValue(CommandOption Option, const std::string& Name) {
  // MagickFalse asks for a single name rather than a list; the library answers -1 for a name its
  // table lacks.
  ssize_t value = ParseCommandOption(Option, MagickFalse, Name.c_str());
  if (value >= 0) return value;
  // Each modern name has one older spelling, tried only after the direct lookup fails; e.g. "Hann"
  // under version 6 is looked up as "Hanning".
  static const struct {
    const char* Modern;
    const char* Older;
  } kAliases[] = {{"No", "None"}, {"CopyAlpha", "CopyOpacity"}, {"Hann", "Hanning"}, {"Welch", "Welsh"}};
  // The older lookup's answer is returned as it is, so it is still -1 when that spelling is
  // unknown too; names without an alias go straight to -1.
  for (const auto& alias : kAliases)
    if (Name == alias.Modern) return ParseCommandOption(Option, MagickFalse, alias.Older);
  return -1;
}

// Translates by name rather than ordinal, because the two versions number colour spaces
// differently. A colour space the installed table lacks raises before the library is called.
ColorspaceType ToColorspace(TColorspaceType Value, const std::string& Function) {
  const std::string name = ColorspaceTypeToStr(Value);
  const ssize_t value = InstalledValue(MagickColorspaceOptions, name);
  if (value < 0) RaiseUnsupported(Function, "Colorspace " + name);
  return static_cast<ColorspaceType>(value);
}

// Reverse lookup: tries every modern value from 0 through ProPhotoColorspace (38 names) and
// returns the first whose installed value matches, so each query may cost up to 38 table lookups.
TColorspaceType FromColorspace(ColorspaceType Value) {
  for (int i = 0; i <= static_cast<int>(TColorspaceType::ProPhotoColorspace); ++i) {
    const auto modern = static_cast<TColorspaceType>(i);
    if (InstalledValue(MagickColorspaceOptions, ColorspaceTypeToStr(modern)) == Value) return modern;
  }
  // ImageMagick 6's luma colour spaces are grey images to ImageMagick 7.
  const char* name = CommandOptionToMnemonic(MagickColorspaceOptions, Value);
  // The mnemonic can be null for a value outside the installed table, hence the check before
  // comparing.
  if (name && (std::strcmp(name, "Rec601Luma") == 0 || std::strcmp(name, "Rec709Luma") == 0))
    return TColorspaceType::GRAYColorspace;
  // Any installed colour space with no modern counterpart reports as undefined rather than
  // raising.
  return TColorspaceType::UndefinedColorspace;
}

#if BRISOLT_IM7
using InstalledFilter = ::FilterType;
using InstalledLayerMethod = ::LayerMethod;
#else
using InstalledFilter = ::FilterTypes;
using InstalledLayerMethod = ::ImageLayerMethod;
#endif

// Same name-based translation as colour spaces; e.g. WelchFilter falls back to "Welsh" on
// libraries that only know that spelling.
InstalledFilter ToFilter(TFilterType Value, const std::string& Function) {
  const std::string name = FilterTypeToStr(Value);
  const ssize_t value = InstalledValue(MagickFilterOptions, name);
  if (value < 0) RaiseUnsupported(Function, "Filter " + name);
  return static_cast<InstalledFilter>(value);
}

::CompositeOperator ToCompose(TCompositeOperator Value, const std::string& Function) {
  // Operators only newer libraries know raise here, naming the calling function.
  const std::string name = CompositeOperatorToStr(Value);
  const ssize_t value = InstalledValue(MagickComposeOptions, name);
  if (value < 0) RaiseUnsupported(Function, "CompositeOperator " + name);
  return static_cast<::CompositeOperator>(value);
}

::DitherMethod ToDither(TDitherMethod Value, const std::string& Function) {
  // The name is taken first, so a value outside the name table is refused even when it is the
  // undefined method.
  const std::string name = DitherMethodToStr(Value);
  // The undefined method is passed through directly without consulting the option table, so it
  // never raises as unsupported.
  if (Value == TDitherMethod::UndefinedDitherMethod) return ::UndefinedDitherMethod;
  const ssize_t value = InstalledValue(MagickDitherOptions, name);
  if (value < 0) RaiseUnsupported(Function, "DitherMethod " + name);
  return static_cast<::DitherMethod>(value);
}

// Image types have the same ordinals in both versions; only the names of the
// alpha variants differ ("Matte" in 6).
::ImageType ToImageType(TImageType Value) {
  (void)ImageTypeToStr(Value);  // refuses values outside the table
  // Safe only because the ordinals match in both versions; the name call above has already refused
  // out-of-table values.
  return static_cast<::ImageType>(Value);
}

::StorageType ToStorage(StorageType Value, const std::string& Function) {
  // Storage types are mapped by meaning, not ordinal, since the two versions order and name them
  // differently.
  switch (Value) {
    case StorageType::CharPixel:
      return ::CharPixel;
    case StorageType::DoublePixel:
      return ::DoublePixel;
    case StorageType::FloatPixel:
      return ::FloatPixel;
    case StorageType::QuantumPixel:
      return ::QuantumPixel;
    case StorageType::ShortPixel:
      return ::ShortPixel;
#if BRISOLT_IM7
    case StorageType::LongPixel:
      return ::LongPixel;
    case StorageType::LongLongPixel:
      return ::LongLongPixel;
#else
    // 32-bit and 64-bit unsigned values: "Integer" and "Long" in ImageMagick 6.
    case StorageType::LongPixel:
      // Version 6's 32-bit storage is called IntegerPixel.
      return ::IntegerPixel;
    case StorageType::LongLongPixel:
      // Version 6's LongPixel is an unsigned long, so it only stands for 64-bit values where
      // unsigned long is 8 bytes; elsewhere 64-bit storage falls through to the error below.
      if (sizeof(unsigned long) == 8) return ::LongPixel;
      break;
#endif
    // UndefinedPixel and any int cast outside the enumeration end up here.
    default:
      break;
  }
  // The message carries the ordinal, e.g. "StorageType 0" for UndefinedPixel.
  RaiseUnsupported(Function, "StorageType " + std::to_string(static_cast<int>(Value)));
}

// Only a range check is needed since the order is shared; e.g. -1 or 17 raises "LayerMethod 17".
InstalledLayerMethod ToLayerMethod(TLayerMethod Value, const std::string& Function) {
  const int value = static_cast<int>(Value);
  if (value < 0 || value > static_cast<int>(TLayerMethod::TrimBoundsLayer))
    RaiseUnsupported(Function, "LayerMethod " + std::to_string(value));
  return static_cast<InstalledLayerMethod>(value);  // same order in 6 and 7
}

}  // namespace

// GetMagickVersion also fills a numeric version, which is discarded here.
std::string LibraryVersion() {
  size_t number = 0;
  return GetMagickVersion(&number);
}

// Only the two optional calls can be missing; any other name, even one not bound here, reports
// true.
bool HasEntry(const std::string& Name) {
  if (Name == "MagickKmeansImage") return BRISOLT_HAVE_KMEANS;
  if (Name == "MagickKuwaharaImage") return BRISOLT_HAVE_KUWAHARA;
  return true;
}

// Used by the optional wrappers so that calling a missing function raises instead of silently
// failing.
void RequireEntry(const std::string& Name) {
  if (!HasEntry(Name)) throw Exception(Name + " missing");
}

void MagickWandGenesis() { ::MagickWandGenesis(); }
// The thread limit is set through the library's general resource limits, using its thread
// resource.
bool MagickSetThreadLimit(uint64_t Threads) {
  return IsTrue(::MagickSetResourceLimit(::ThreadResource, static_cast<MagickSizeType>(Threads)));
}
uint64_t MagickGetThreadLimit() { return ::MagickGetResourceLimit(::ThreadResource); }
namespace {

// Every enumerator is handled; the trailing undefined value only catches ints cast into TResource
// from outside its range.
ResourceType ToResourceType(TResource Resource) {
  switch (Resource) {
    case TResource::Memory:
      return MemoryResource;
    case TResource::Map:
      return MapResource;
    case TResource::Disk:
      return DiskResource;
    case TResource::Area:
      return AreaResource;
    case TResource::Width:
      return WidthResource;
    case TResource::Height:
      return HeightResource;
  }
  return UndefinedResource;
}

}  // namespace

// The requested limit goes to the library, which may cap it at its policy's value, so read back
// with MagickGetResourceLimit to see what is in force.
bool MagickSetResourceLimit(TResource Resource, uint64_t Limit) {
  return IsTrue(::MagickSetResourceLimit(ToResourceType(Resource), static_cast<MagickSizeType>(Limit)));
}
uint64_t MagickGetResourceLimit(TResource Resource) {
  const ResourceType type = ToResourceType(Resource);
  // An out-of-range resource answers 0 without asking the library.
  return type == UndefinedResource ? 0 : ::MagickGetResourceLimit(type);
}
void MagickWandTerminus() { ::MagickWandTerminus(); }

PMagickWand NewMagickWand() { return ::NewMagickWand(); }
void DestroyMagickWand(PMagickWand Wand) { ::DestroyMagickWand(Wand); }
PPixelWand NewPixelWand() { return ::NewPixelWand(); }
void DestroyPixelWand(PPixelWand Wand) { ::DestroyPixelWand(Wand); }
bool PixelSetColor(PPixelWand Wand, const char* Color) { return IsTrue(::PixelSetColor(Wand, Color)); }

// Takes the wand's pending exception and clears it, so a following call reports only later errors;
// the description is copied before its memory is returned to the library.
TWandException MagickGetException(PMagickWand Wand) {
  TWandException result;
  ::ExceptionType severity = ::UndefinedException;
  if (char* description = ::MagickGetException(Wand, &severity)) {
    result.Description = description;
    ::MagickRelinquishMemory(description);
  }
  // Severity codes share their numbers across versions, so a plain cast suffices.
  result.Severity = static_cast<TExceptionType>(severity);
  ::MagickClearException(Wand);
#if !BRISOLT_IM7
  // Calls made through MagickCore leave their exception on the image.
  if (result.Severity == 0 && ::MagickGetNumberImages(Wand) > 0) {
    // Consulted only when the wand itself reported nothing and holds an image; the current image's
    // stored exception is then reported, e.g. after QuantizeImage in MagickQuantizeImage.
    const ::Image* image = ::GetImageFromMagickWand(Wand);
    if (image && image->exception.severity != ::UndefinedException) {
      result.Severity = static_cast<TExceptionType>(image->exception.severity);
      if (image->exception.reason) result.Description = image->exception.reason;
      // The detail is appended in parentheses, giving "reason (description)".
      if (image->exception.description) result.Description += std::string(" (") + image->exception.description + ")";
    }
  }
#endif
  return result;
}

// The library's size_t results are narrowed to 32 bits.
uint32_t MagickGetImageWidth(PMagickWand Wand) { return static_cast<uint32_t>(::MagickGetImageWidth(Wand)); }
uint32_t MagickGetImageHeight(PMagickWand Wand) { return static_cast<uint32_t>(::MagickGetImageHeight(Wand)); }
uint32_t MagickGetImageDepth(PMagickWand Wand) { return static_cast<uint32_t>(::MagickGetImageDepth(Wand)); }
uint32_t MagickGetImageColors(PMagickWand Wand) { return static_cast<uint32_t>(::MagickGetImageColors(Wand)); }

// Under version 7 the library's own answer is passed through unchanged.
TImageType MagickGetImageType(PMagickWand Wand) {
#if BRISOLT_IM7
  return static_cast<TImageType>(::MagickGetImageType(Wand));
#else
  // ImageMagick 6 analyses the pixels here; 7 reports from the image's
  // attributes. Report what 7 would for the same image.
  if (::MagickGetNumberImages(Wand) == 0) return static_cast<TImageType>(::MagickGetImageType(Wand));
  const ::Image* image = ::GetImageFromMagickWand(Wand);
  // Alpha is taken from the image's matte flag, not from analysing its pixels.
  const bool alpha = image->matte != MagickFalse;
  // The checks run in order, so a CMYK image reports colour separation whatever its stored type,
  // and a grey palette image reports grayscale before the palette test is reached.
  if (image->colorspace == ::CMYKColorspace)
    return alpha ? TImageType::ColorSeparationAlphaType : TImageType::ColorSeparationType;
  // Bilevel is reported without an alpha variant, even when the matte flag is set.
  if (image->type == ::BilevelType) return TImageType::BilevelType;
  if (image->type == ::GrayscaleType || image->type == ::GrayscaleMatteType)
    return alpha ? TImageType::GrayscaleAlphaType : TImageType::GrayscaleType;
  // A palette image with more than 256 colours, e.g. 300, reports as true colour.
  if (image->storage_class == ::PseudoClass && image->colors <= 256)
    return alpha ? TImageType::PaletteAlphaType : TImageType::PaletteType;
  return alpha ? TImageType::TrueColorAlphaType : TImageType::TrueColorType;
#endif
}

TColorspaceType MagickGetImageColorspace(PMagickWand Wand) { return FromColorspace(::MagickGetImageColorspace(Wand)); }

// Reads the size set on the wand (MagickSetSize), not the current image's dimensions.
void MagickGetSize(PMagickWand Wand, uint32_t& Columns, uint32_t& Rows) {
  size_t columns = 0, rows = 0;
  ::MagickGetSize(Wand, &columns, &rows);
  Columns = static_cast<uint32_t>(columns);
  Rows = static_cast<uint32_t>(rows);
}

bool MagickNewImage(PMagickWand Wand, uint32_t Columns, uint32_t Rows, PPixelWand Background) {
  return IsTrue(::MagickNewImage(Wand, Columns, Rows, Background));
}

bool MagickReadImageBlob(PMagickWand Wand, const void* Data, size_t Size) {
  return IsTrue(::MagickReadImageBlob(Wand, Data, Size));
}

// The pixels are read as 8-bit RGBA, so Rgba must hold Columns × Rows × 4 bytes, e.g. 2 × 3 pixels
// need 24 bytes.
bool ConstituteRgbaImage(PMagickWand Wand, uint32_t Columns, uint32_t Rows, const uint8_t* Rgba) {
  if (!IsTrue(::MagickConstituteImage(Wand, Columns, Rows, "RGBA", ::CharPixel, Rgba))) return false;
  // A constituted image keeps the library's default background (opaque
  // white); a read image takes the wand's. Give it the wand's.
  ::PixelWand* background = ::MagickGetBackgroundColor(Wand);
  // False when the background cannot be fetched or set; the constituted image stays in the wand
  // either way.
  const bool ok = background && IsTrue(::MagickSetImageBackgroundColor(Wand, background));
  // The fetched background is a pixel wand the caller owns, so it is destroyed here.
  if (background) ::DestroyPixelWand(background);
  return ok;
}

namespace {

// Progress callback: answering MagickFalse makes the library abandon the running operation. Tag,
// offset and span are ignored; only the signal is asked.
MagickBooleanType AskStopSignal(const char*, const MagickOffsetType, const MagickSizeType, void* ClientData) {
  return static_cast<const TStopSignal*>(ClientData)->Stopped() ? MagickFalse : MagickTrue;
}

}  // namespace

// The const is cast away only because the library's client data is untyped; AskStopSignal reads it
// through a const pointer. Signal must stay alive for as long as the wand can run operations.
void MagickSetStopSignal(PMagickWand Wand, const TStopSignal* Signal) {
  ::MagickSetProgressMonitor(Wand, AskStopSignal, const_cast<TStopSignal*>(Signal));
}

// Blob is replaced by the encoded bytes; an empty encoding leaves Blob empty and returns false.
bool MagickGetImageBlob(PMagickWand Wand, std::vector<uint8_t>& Blob) {
  size_t length = 0;
  unsigned char* data = ::MagickGetImageBlob(Wand, &length);
  if (!data) return false;
  Blob.assign(data, data + length);
  ::MagickRelinquishMemory(data);
  return length > 0;
}
bool MagickSetSize(PMagickWand Wand, uint32_t Columns, uint32_t Rows) {
  return IsTrue(::MagickSetSize(Wand, Columns, Rows));
}
bool MagickSetBackgroundColor(PMagickWand Wand, PPixelWand Color) {
  return IsTrue(::MagickSetBackgroundColor(Wand, Color));
}
bool MagickSetImageBackgroundColor(PMagickWand Wand, PPixelWand Color) {
  return IsTrue(::MagickSetImageBackgroundColor(Wand, Color));
}
bool MagickSetImageCompressionQuality(PMagickWand Wand, uint32_t Quality) {
  return IsTrue(::MagickSetImageCompressionQuality(Wand, Quality));
}
bool MagickSetOption(PMagickWand Wand, const char* Key, const char* Value) {
  return IsTrue(::MagickSetOption(Wand, Key, Value));
}
bool MagickSetImageProperty(PMagickWand Wand, const char* Key, const char* Value) {
  return IsTrue(::MagickSetImageProperty(Wand, Key, Value));
}
bool MagickSetImageType(PMagickWand Wand, TImageType Type) {
  // ToImageType refuses a value outside the name table before the library is called.
  return IsTrue(::MagickSetImageType(Wand, ToImageType(Type)));
}
bool MagickSetType(PMagickWand Wand, TImageType Type) { return IsTrue(::MagickSetType(Wand, ToImageType(Type))); }
bool MagickSetImageDepth(PMagickWand Wand, uint32_t Depth) { return IsTrue(::MagickSetImageDepth(Wand, Depth)); }
bool MagickSetImageFormat(PMagickWand Wand, const char* Format) { return IsTrue(::MagickSetImageFormat(Wand, Format)); }
bool MagickSetImageColorspace(PMagickWand Wand, TColorspaceType Colorspace) {
  // An unsupported colour space raises before the image is touched.
  return IsTrue(::MagickSetImageColorspace(Wand, ToColorspace(Colorspace, "MagickSetImageColorspace")));
}
bool MagickSetImageColormapColor(PMagickWand Wand, uint32_t Index, PPixelWand Color) {
  return IsTrue(::MagickSetImageColormapColor(Wand, Index, Color));
}
bool MagickSetSamplingFactors(PMagickWand Wand, uint32_t NumberFactors, const double* Factors) {
  return IsTrue(::MagickSetSamplingFactors(Wand, NumberFactors, Factors));
}

bool MagickScaleImage(PMagickWand Wand, uint32_t Columns, uint32_t Rows) {
  return IsTrue(::MagickScaleImage(Wand, Columns, Rows));
}

// The filter is translated first, so an unsupported filter raises before the image changes.
bool MagickResizeImage(PMagickWand Wand, uint32_t Columns, uint32_t Rows, TFilterType Filter) {
  const InstalledFilter filter = ToFilter(Filter, "MagickResizeImage");
#if BRISOLT_IM7
  return IsTrue(::MagickResizeImage(Wand, Columns, Rows, filter));
#else
  // Version 6 takes an extra blur factor; 1.0 leaves the filter unscaled.
  return IsTrue(::MagickResizeImage(Wand, Columns, Rows, filter, 1.0));
#endif
}

bool MagickSampleImage(PMagickWand Wand, uint32_t Columns, uint32_t Rows) {
  return IsTrue(::MagickSampleImage(Wand, Columns, Rows));
}

bool MagickResampleImage(PMagickWand Wand, double XRes, double YRes, TFilterType Filter) {
  const InstalledFilter filter = ToFilter(Filter, "MagickResampleImage");
#if BRISOLT_IM7
  return IsTrue(::MagickResampleImage(Wand, XRes, YRes, filter));
#else
  return IsTrue(::MagickResampleImage(Wand, XRes, YRes, filter, 1.0));
#endif
}

bool MagickExtentImage(PMagickWand Wand, uint32_t Width, uint32_t Height, int32_t X, int32_t Y) {
  return IsTrue(::MagickExtentImage(Wand, Width, Height, X, Y));
}
bool MagickCropImage(PMagickWand Wand, uint32_t Width, uint32_t Height, int32_t X, int32_t Y) {
  return IsTrue(::MagickCropImage(Wand, Width, Height, X, Y));
}
bool MagickRotateImage(PMagickWand Wand, PPixelWand Background, double Degrees) {
  return IsTrue(::MagickRotateImage(Wand, Background, Degrees));
}

bool MagickCompositeImage(PMagickWand Wand, PMagickWand Source, TCompositeOperator Compose, uint32_t ClipToSelf,
                          uint32_t X, uint32_t Y) {
  const ::CompositeOperator compose = ToCompose(Compose, "MagickCompositeImage");
#if BRISOLT_IM7
  // ClipToSelf is passed through as the library's boolean.
  return IsTrue(::MagickCompositeImage(Wand, Source, compose, static_cast<MagickBooleanType>(ClipToSelf), X, Y));
#else
  // ImageMagick 6 always composes over the whole destination.
  (void)ClipToSelf;
  // Version 6's signature has no clip flag, so the value is dropped.
  return IsTrue(::MagickCompositeImage(Wand, Source, compose, X, Y));
#endif
}

bool MagickQuantizeImage(PMagickWand Wand, uint32_t NumberColors, TColorspaceType Colorspace, uint32_t TreeDepth,
                         TDitherMethod Dither, uint32_t MeasureError) {
  // Both translations happen before any branch, so unsupported values raise under either version.
  const ::ColorspaceType colorspace = ToColorspace(Colorspace, "MagickQuantizeImage");
  const ::DitherMethod dither = ToDither(Dither, "MagickQuantizeImage");
  const auto measure = static_cast<MagickBooleanType>(MeasureError);
#if BRISOLT_IM7
  return IsTrue(::MagickQuantizeImage(Wand, NumberColors, colorspace, TreeDepth, dither, measure));
#else
  // Version 6 takes a yes/no dither flag and then always uses Riemersma;
  // other methods go through MagickCore with the method set.
  if (dither == ::NoDitherMethod || dither == ::RiemersmaDitherMethod)
    return IsTrue(::MagickQuantizeImage(Wand, NumberColors, colorspace, TreeDepth,
                                        dither == ::NoDitherMethod ? MagickFalse : MagickTrue, measure));
  // With no image, the wand call reports its usual error instead of QuantizeImage getting no image
  // to work on.
  if (::MagickGetNumberImages(Wand) == 0)
    return IsTrue(::MagickQuantizeImage(Wand, NumberColors, colorspace, TreeDepth, MagickTrue, measure));
  ::QuantizeInfo* info = ::AcquireQuantizeInfo(nullptr);
  // The quantize settings are built by hand so that the requested dither method, e.g.
  // Floyd–Steinberg, takes effect.
  info->number_colors = NumberColors;
  info->colorspace = colorspace;
  info->tree_depth = TreeDepth;
  info->dither = MagickTrue;
  info->dither_method = dither;
  info->measure_error = measure;
  // Works on the wand's current image only; a failure is stored on that image, where
  // MagickGetException's version 6 fallback finds it.
  const bool ok = IsTrue(::QuantizeImage(info, ::GetImageFromMagickWand(Wand)));
  ::DestroyQuantizeInfo(info);
  return ok;
#endif
}

bool MagickRemapImage(PMagickWand Wand, PMagickWand Remap, TDitherMethod Method) {
  // Remap takes the method directly in both versions, so only the translation is needed.
  return IsTrue(::MagickRemapImage(Wand, Remap, ToDither(Method, "MagickRemapImage")));
}

bool MagickPosterizeImage(PMagickWand Wand, uint32_t Levels, TDitherMethod Dither) {
  const ::DitherMethod dither = ToDither(Dither, "MagickPosterizeImage");
#if BRISOLT_IM7
  return IsTrue(::MagickPosterizeImage(Wand, Levels, dither));
#else
  // Version 6 takes a yes/no flag: any method other than no dither, including undefined, turns
  // dithering on.
  return IsTrue(::MagickPosterizeImage(Wand, Levels, dither == ::NoDitherMethod ? MagickFalse : MagickTrue));
#endif
}

bool MagickKmeansImage(PMagickWand Wand, uint32_t NumberColors, uint32_t MaxIterations, double Tolerance) {
#if BRISOLT_HAVE_KMEANS
  return IsTrue(::MagickKmeansImage(Wand, NumberColors, MaxIterations, Tolerance));
#else
  (void)Wand, (void)NumberColors, (void)MaxIterations, (void)Tolerance;
  // Always raises here, since HasEntry reports this name as missing in this build.
  RequireEntry("MagickKmeansImage");
  return false;
#endif
}

bool MagickDespeckleImage(PMagickWand Wand) { return IsTrue(::MagickDespeckleImage(Wand)); }

bool MagickOpaquePaintImage(PMagickWand Wand, PPixelWand Target, PPixelWand Fill, double Fuzz, uint32_t Invert) {
  return IsTrue(::MagickOpaquePaintImage(Wand, Target, Fill, Fuzz, static_cast<MagickBooleanType>(Invert)));
}

bool MagickBlurImage(PMagickWand Wand, double Radius, double Sigma) {
  return IsTrue(::MagickBlurImage(Wand, Radius, Sigma));
}

bool MagickKuwaharaImage(PMagickWand Wand, double Radius, double Sigma) {
#if BRISOLT_HAVE_KUWAHARA
  return IsTrue(::MagickKuwaharaImage(Wand, Radius, Sigma));
#else
  (void)Wand, (void)Radius, (void)Sigma;
  // Always raises here, since HasEntry reports this name as missing in this build.
  RequireEntry("MagickKuwaharaImage");
  return false;
#endif
}

bool MagickEnhanceImage(PMagickWand Wand) { return IsTrue(::MagickEnhanceImage(Wand)); }
bool MagickEqualizeImage(PMagickWand Wand) { return IsTrue(::MagickEqualizeImage(Wand)); }
bool MagickTrimImage(PMagickWand Wand, double Fuzz) { return IsTrue(::MagickTrimImage(Wand, Fuzz)); }
bool MagickFlipImage(PMagickWand Wand) { return IsTrue(::MagickFlipImage(Wand)); }
bool MagickFlopImage(PMagickWand Wand) { return IsTrue(::MagickFlopImage(Wand)); }
bool MagickAddImage(PMagickWand Wand, PMagickWand Add) { return IsTrue(::MagickAddImage(Wand, Add)); }

PMagickWand MagickMergeImageLayers(PMagickWand Wand, TLayerMethod Method) {
  const InstalledLayerMethod method = ToLayerMethod(Method, "MagickMergeImageLayers");
  // Merge every layer of the wand, not only those from the current one on
  // (adding an image makes the added one current).
  ::MagickResetIterator(Wand);
  // The library returns a new wand the caller must destroy; the input wand keeps its images.
  return ::MagickMergeImageLayers(Wand, method);
}

// Pixels must hold Columns × Rows × the length of Map values of the storage type, e.g. 10 × 10
// "RGB" as CharPixel needs 300 bytes.
bool MagickExportImagePixels(PMagickWand Wand, int32_t X, int32_t Y, uint32_t Columns, uint32_t Rows, const char* Map,
                             StorageType Storage, void* Pixels) {
  return IsTrue(
      ::MagickExportImagePixels(Wand, X, Y, Columns, Rows, Map, ToStorage(Storage, "MagickExportImagePixels"), Pixels));
}

// The same buffer size rule applies; the storage type is translated first, so an unsupported type
// raises before any pixel is written.
bool MagickImportImagePixels(PMagickWand Wand, int32_t X, int32_t Y, uint32_t Columns, uint32_t Rows, const char* Map,
                             StorageType Storage, const void* Pixels) {
  return IsTrue(
      ::MagickImportImagePixels(Wand, X, Y, Columns, Rows, Map, ToStorage(Storage, "MagickImportImagePixels"), Pixels));
}

}  // namespace brisolt::binding
