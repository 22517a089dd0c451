// TMagickWand: the logged, timed wrapper of one MagickWand.
#include "common/AsciiText.h"
#include "imaging/MagickWand.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/PngImage.h"
#include "common/PreviewCanvas.h"
#include "imaging/EnumNames.h"
#include "imaging/ImageMagickLoader.h"
#include "imaging/PixelWand.h"
#include "imaging/PictureHeader.h"
#include "imaging/PngChunks.h"
#include "imaging/SvgRender.h"

namespace brisolt {
namespace {

// Severity codes the wand attaches to failures it detects itself; they go through FailureMessage
// just like a severity reported by the library.
constexpr int kBlobError = 435;
constexpr int kMissingDelegateError = 420;
constexpr int kCorruptImageError = 425;

// Renders an integer argument for a log line through a 32-bit signed value, so a width of 640 logs
// as "640".
std::string D(int64_t Value) { return std::to_string(static_cast<int32_t>(Value)); }

// Fixed-point with two decimals in the user's number format.
std::string F(double Value) {
  // "%.2f" rounds to two decimals, so 1.5 becomes "1.50". snprintf uses the current C locale's
  // decimal point.
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", Value);
  return buffer;
}

std::string Quoted(const std::string& Text) { return "\"" + Text + "\""; }

// Joins "<Name> failed", the severity name and the description with kMessageBreak between each
// part.
std::string FailureMessage(const std::string& Name, TExceptionType Severity, const std::string& Description) {
  std::string severity;
  // ExceptionTypeToStr raises for a code it has no name for. In that case the number itself is
  // shown, so a code of 435 with no name gives "435".
  try {
    severity = ExceptionTypeToStr(Severity);
  } catch (const Exception&) {
    severity = std::to_string(Severity);
  }
  return Name + " failed" + kMessageBreak + severity + kMessageBreak + Description;
}

// Masks every floating-point exception for its lifetime and restores the
// previous environment afterwards, also when the call raises.
class TMaskedFloatingPoint {
 public:
  // feholdexcept saves the current environment, clears the flags and enters non-stop mode. The
  // destructor's fesetenv puts the saved environment back and discards any flags raised in
  // between.
  TMaskedFloatingPoint() { std::feholdexcept(&FSaved); }
  ~TMaskedFloatingPoint() { std::fesetenv(&FSaved); }
  TMaskedFloatingPoint(const TMaskedFloatingPoint&) = delete;
  TMaskedFloatingPoint& operator=(const TMaskedFloatingPoint&) = delete;

 private:
  std::fenv_t FSaved;
};

// The raster formats a read accepts, by their signatures.
bool IsAcceptedRaster(const uint8_t* Data, size_t Size) {
  // Each signature is compared as a prefix of the data. A buffer shorter than a signature,
  // including an empty one, cannot match that signature.
  static const std::string_view kSignatures[] = {
      std::string_view("\x89PNG\r\n\x1a\n", 8),  // PNG
      std::string_view("BM", 2),                 // BMP
      std::string_view("\xFF\xD8\xFF", 3),       // JPEG
  };
  const std::string_view data(reinterpret_cast<const char*>(Data), Size);
  for (std::string_view signature : kSignatures)
    if (data.substr(0, signature.size()) == signature) return true;
  return false;
}

// Why the picture in Data cannot be decoded, for a read the library refused
// without saying why (its PNG reader reports nothing for a truncated file or
// a bad chunk CRC): a PNG is decoded once more through libpng, whose message
// names the fault.
std::string DecoderReason(const uint8_t* Data, size_t Size) {
  // Only data that starts with the eight-byte PNG signature is decoded a second time. Data that is
  // not PNG, or that libpng loads without error, gets the generic text.
  if (Size >= 8 && std::memcmp(Data, "\x89PNG\r\n\x1a\n", 8) == 0) {
    try {
      TPngImage png;
      png.LoadFromMemory(Data, Size);
    } catch (const Exception& e) {
      return e.what();
    }
  }
  return "the picture cannot be decoded";
}

bool HasSvgExtension(const std::string& FileName) {
  // Compares the last four characters without regard to case: "Logo.SVG" passes, while a name
  // shorter than four characters never does.
  if (FileName.size() < 4) return false;
  return LowerAscii(FileName.substr(FileName.size() - 4)) == ".svg";
}

// The encoder a written file's extension selects; empty for any other.
std::string FormatOfExtension(const std::string& FileName) {
  // A dot inside a directory part does not count. "out.d/picture" has its last dot before the last
  // slash, so it yields empty, as does a name with no dot. "Cover.JPEG" yields "JPEG".
  const size_t dot = FileName.rfind('.');
  const size_t slash = FileName.find_last_of("/\\");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  const std::string extension = LowerAscii(FileName.substr(dot + 1));
  if (extension == "png") return "PNG";
  if (extension == "jpg" || extension == "jpeg") return "JPEG";
  if (extension == "bmp") return "BMP";
  return "";
}

// An empty FileName (a read from a blob) is named "blob" in the message.
std::string MissingDelegate(const std::string& Name, const std::string& FileName) {
  return FailureMessage(
      Name, kMissingDelegateError,
      "no decode delegate for this image format `" + (FileName.empty() ? std::string("blob") : FileName) + "'");
}

}  // namespace

void CheckPictureFileSize(uint64_t Size, const std::string& FileName) {
  // A file of exactly kPictureMaxFileSize bytes still passes; only larger sizes raise.
  if (Size <= kPictureMaxFileSize) return;
  throw Exception("Picture file is too large (" + std::to_string(Size) + " bytes, at most " +
                  std::to_string(kPictureMaxFileSize) + ")." + kMessageBreak + FileName);
}

void CheckPictureFormat(const uint8_t* Head, size_t Size, const std::string& FileName) {
  // The SVG test uses the name only, so an ".svg" file passes whatever its first bytes are. A
  // raster must begin with an accepted signature, which a Size of 0 never does.
  if (HasSvgExtension(FileName) || IsAcceptedRaster(Head, Size)) return;
  throw Exception(MissingDelegate("MagickReadImage", FileName));
}

uint32_t GetPerformanceTickCount() {
  // The cast to 32 bits wraps about every 49.7 days. ProfileStop's unsigned subtraction still
  // gives the right span across a wrap: a start of 4294967290 and a stop of 5 give 11 ms.
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

TMagickWand::TMagickWand() {
  // Before start-up the library offers no functions at all.
  if (!ImageMagickLoaded()) throw Exception("NewMagickWand missing");
  // The handle is owned by this object and released once, in the destructor. Copying is deleted so
  // that no two objects destroy the same handle.
  FHandle = binding::NewMagickWand();
  if (!FHandle) throw Exception("NewMagickWand failed");
}

TMagickWand::~TMagickWand() {
  if (FHandle) binding::DestroyMagickWand(FHandle);
  FHandle = nullptr;
}

void TMagickWand::DoLog(const std::string& Text) { Log(OnLog, this, Text); }

void TMagickWand::SetStopSignal(const TStopSignal* Signal) {
  // Unlike the operations, installing the stop signal writes no log line and is not timed.
  binding::RequireEntry("MagickSetProgressMonitor");
  binding::MagickSetStopSignal(FHandle, Signal);
}

void TMagickWand::RaiseWandException(const std::string& Name) {
  binding::RequireEntry("MagickGetException");
  // Declared noreturn, this method always throws, so any code after a call to it runs only when
  // the call succeeded.
  const binding::TWandException exception = binding::MagickGetException(FHandle);
  throw Exception(FailureMessage(Name, exception.Severity, exception.Description));
}

// The start tick is kept in a field, so ProfileStop always measures from the most recent
// ProfileStart on this wand.
void TMagickWand::ProfileStart() { FProfileTickCount1 = GetPerformanceTickCount(); }

void TMagickWand::ProfileStop() {
  FProfileTickCount2 = GetPerformanceTickCount();
  DoLog("=> " + std::to_string(static_cast<uint32_t>(FProfileTickCount2 - FProfileTickCount1)) + " ms");
}

template <class TCall>
void TMagickWand::Operation(const char* Name, const std::string& Arguments, TKind Kind, bool Skippable, uint32_t Width,
                            uint32_t Height, bool AtOrigin, TCall&& Call) {
  // The command line is logged first, so a failure's exception always follows its command in the
  // log.
  DoLog(Arguments.empty() ? std::string(Name) : std::string(Name) + " " + Arguments);
  // The current size is queried only for a skippable call. ScaleImage(640, 480) on a 640 × 480
  // image logs "skip" and never calls the library.
  const bool skip = Skippable && Width == GetImageWidth() && Height == GetImageHeight() && AtOrigin;
  if (skip) {
    DoLog("skip");
  } else {
    // RequireEntry is given the same Name that the log line and the failure message use.
    binding::RequireEntry(Name);
    if (Kind != TKind::Quick) ProfileStart();
    // When Call returns false, RaiseWandException throws. The timing, the summary and the closing
    // empty line are then never logged, and the same holds for an exception thrown inside Call.
    if (!Call()) RaiseWandException(Name);
    if (Kind != TKind::Quick) ProfileStop();
  }
  // Image-kind operations log the summary even after a skip, so the log always shows the size that
  // results.
  if (Kind == TKind::Image) LogImageInfo();
  // The empty line closes each operation's block in the log.
  DoLog("");
}

// Shorthands for operations that are never skipped.
#define BRISOLT_OPERATION(Name, Arguments, Kind, Call) \
  Operation(Name, Arguments, TKind::Kind, false, 0, 0, false, [&] { return Call; })

uint32_t TMagickWand::GetImageWidth() {
  binding::RequireEntry("MagickGetImageWidth");
  return binding::MagickGetImageWidth(FHandle);
}

uint32_t TMagickWand::GetImageHeight() {
  binding::RequireEntry("MagickGetImageHeight");
  return binding::MagickGetImageHeight(FHandle);
}

TImageType TMagickWand::GetImageType() {
  binding::RequireEntry("MagickGetImageType");
  return binding::MagickGetImageType(FHandle);
}

uint32_t TMagickWand::GetImageDepth() {
  binding::RequireEntry("MagickGetImageDepth");
  return binding::MagickGetImageDepth(FHandle);
}

TColorspaceType TMagickWand::GetImageColorspace() {
  binding::RequireEntry("MagickGetImageColorspace");
  return binding::MagickGetImageColorspace(FHandle);
}

// Returns before querying anything when no listener is set, so a silent wand makes none of these
// five library calls.
void TMagickWand::LogImageInfo() {
  if (!OnLog) return;
  const uint32_t width = GetImageWidth();
  const uint32_t height = GetImageHeight();
  const std::string colorspace = ColorspaceTypeToStr(GetImageColorspace());
  const std::string type = ImageTypeToStr(GetImageType());
  const uint32_t depth = GetImageDepth();
  DoLog("Width [" + D(width) + "] Height [" + D(height) + "] Colorspace [" + colorspace + "] Type [" + type +
        "] Depth [" + D(depth) + "]");
}

void TMagickWand::NewImage(uint32_t Columns, uint32_t Rows, const TPixelWand& Background) {
  // The background pixel wand is logged as the literal "PW", not as its colour.
  BRISOLT_OPERATION("MagickNewImage", D(Columns) + " " + D(Rows) + " PW", Image,
                    binding::MagickNewImage(FHandle, Columns, Rows, Background.Handle()));
}

bool TMagickWand::ReadEncoded(const std::string& Name, const uint8_t* Data, size_t Size, bool Svg,
                              const std::string& FileName) {
  // SVG is rendered outside the library at the size set by SetSize, and the RGBA result is then
  // constituted as the image. This branch applies no file-size or pixel-count check.
  if (Svg) {
    uint32_t columns = 0, rows = 0;
    binding::MagickGetSize(FHandle, columns, rows);
    TSvgRaster raster;
    TSvgError error;
    if (!RenderSvg(Data, Size, columns, rows, FileName, raster, error))
      throw Exception(FailureMessage(Name, error.Severity, error.Description));
    return binding::ConstituteRgbaImage(FHandle, raster.Width, raster.Height, raster.Rgba.data());
  }
  // The checks run in the order size, signature, declared pixels, so a file that is too large is
  // refused before its header is parsed.
  CheckPictureFileSize(Size, FileName.empty() ? std::string("blob") : FileName);
  if (!IsAcceptedRaster(Data, Size)) throw Exception(MissingDelegate(Name, FileName));
  CheckPicturePixels(Data, Size, FileName);
  // A picture whose side chunks would inflate beyond bounds is decoded without them.
  const std::optional<std::vector<uint8_t>> bounded = WithoutOversizedPngChunks(Data, Size);
  if (bounded) {
    Data = bounded->data();
    Size = bounded->size();
  }
  // On failure the wand's exception is read here directly rather than through RaiseWandException,
  // so that an empty description can be filled in.
  if (binding::MagickReadImageBlob(FHandle, Data, Size)) return true;
  // The description gives the decoder's reason and names the file.
  binding::RequireEntry("MagickGetException");
  const binding::TWandException exception = binding::MagickGetException(FHandle);
  TExceptionType severity = exception.Severity;
  std::string description = exception.Description;
  // Only an empty description is replaced, and only then is a zero severity turned into
  // kCorruptImageError. A non-empty description keeps the library's severity unchanged.
  if (description.empty()) {
    description = DecoderReason(Data, Size);
    if (severity == 0) severity = kCorruptImageError;  // the library named no severity
  }
  // The name is appended as " `name'" only when the description does not already contain it, so it
  // never appears twice.
  if (!FileName.empty() && description.find(FileName) == std::string::npos) description += " `" + FileName + "'";
  throw Exception(FailureMessage(Name, severity, description));
}

void TMagickWand::ReadImage(const std::string& FileName) {
  // The macro wraps this call in its own lambda, so the file is opened, checked and read inside
  // Operation. That happens after the command line and within the timing, and any exception leaves
  // Operation as a failure does.
  BRISOLT_OPERATION("MagickReadImage", Quoted(FileName), Image, [&] {
    // The file is read here and handed over as a blob: the library never
    // interprets the name (format prefixes, frame suffixes) or the content
    // of formats the system does not read.
    // Its size and its first bytes are checked before the rest is read.
    std::ifstream in(FileName, std::ios::binary);
    // The reason text comes from strerror on errno as set by the failed open.
    if (!in)
      throw Exception(FailureMessage("MagickReadImage", kBlobError,
                                     "unable to open image `" + FileName + "': " + std::strerror(errno)));
    const auto unreadable = [&] {
      return Exception(FailureMessage("MagickReadImage", kBlobError, "unable to read image `" + FileName + "'"));
    };
    // The size is found by seeking to the end. A negative tellg or a stream in a failed state
    // makes the file unreadable.
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0 || !in) throw unreadable();
    // SVG files skip the byte bound here, and ReadEncoded's SVG branch skips it as well.
    if (!HasSvgExtension(FileName)) CheckPictureFileSize(static_cast<uint64_t>(size), FileName);
    std::vector<uint8_t> data(static_cast<size_t>(size));
    const auto readInto = [&](size_t From, size_t To) {
      in.read(reinterpret_cast<char*>(data.data() + From), static_cast<std::streamsize>(To - From));
      // Comparing gcount with the expected count means a file that shrank after its size was taken
      // raises "unable to read".
      if (in.gcount() != static_cast<std::streamsize>(To - From)) throw unreadable();
    };
    // At most kPictureSignatureSize bytes are read first. An empty file (head 0) or one in a
    // refused format therefore fails in CheckPictureFormat before the rest is read, and a shorter
    // file is checked whole.
    const size_t head = std::min(data.size(), kPictureSignatureSize);
    readInto(0, head);
    CheckPictureFormat(data.data(), head, FileName);
    readInto(head, data.size());
    // Passing the SVG flag by extension follows the same rule as CheckPictureFormat. For a raster,
    // the size check runs once more inside ReadEncoded.
    return ReadEncoded("MagickReadImage", data.data(), data.size(), HasSvgExtension(FileName), FileName);
  }());
}

void TMagickWand::ReadImageBlob(const void* Data, size_t Size) {
  const auto* bytes = static_cast<const uint8_t*>(Data);
  // A blob without a name is judged SVG by its content and reports "blob" wherever a file name
  // would appear.
  BRISOLT_OPERATION("MagickReadImageBlob", std::to_string(Size), Image,
                    ReadEncoded("MagickReadImageBlob", bytes, Size, LooksLikeSvg(Data, Size), ""));
}

void TMagickWand::ReadImageBlob(const void* Data, size_t Size, const std::string& FileName) {
  const auto* bytes = static_cast<const uint8_t*>(Data);
  // Logged and reported as "MagickReadImage" with the file name, so reading an archive member
  // gives the same log line and messages as reading that file from disk.
  BRISOLT_OPERATION("MagickReadImage", Quoted(FileName), Image,
                    ReadEncoded("MagickReadImage", bytes, Size, HasSvgExtension(FileName), FileName));
}

void TMagickWand::WriteImage(const std::string& FileName) {
  BRISOLT_OPERATION("MagickWriteImage", Quoted(FileName), Timed, [&] {
    // Encoded in memory in the format the extension names and written by
    // the system's own writer: the library never interprets the name
    // ("%d" scene numbers, "[0]" frames, "png:" prefixes), and an
    // interrupted write leaves no partial file under it.
    const std::string format = FormatOfExtension(FileName);
    // An unknown or missing extension fails before the library is touched, with the
    // missing-delegate severity.
    if (format.empty())
      throw Exception(FailureMessage("MagickWriteImage", kMissingDelegateError,
                                     "no encode delegate for this image format `" + FileName + "'"));
    std::vector<uint8_t> blob;
    // Setting the format also changes the image's format on the wand. False from either call makes
    // Operation raise the wand's stored exception.
    if (!binding::MagickSetImageFormat(FHandle, format.c_str()) || !binding::MagickGetImageBlob(FHandle, blob))
      return false;
    // The file is written only after encoding has succeeded, so a failed encode leaves any
    // existing file as it was.
    WriteFileAtomic(FileName, blob);
    return true;
  }());
}

std::vector<uint8_t> TMagickWand::GetImageBlob() {
  std::vector<uint8_t> blob;
  // Uses whatever format the image currently has. The lambda fills blob by reference, and it is
  // returned only when the call succeeded.
  BRISOLT_OPERATION("MagickGetImageBlob", "", Timed, binding::MagickGetImageBlob(FHandle, blob));
  return blob;
}

void TMagickWand::SetSize(uint32_t Columns, uint32_t Rows) {
  BRISOLT_OPERATION("MagickSetSize", D(Columns) + " " + D(Rows), Quick, binding::MagickSetSize(FHandle, Columns, Rows));
}

void TMagickWand::SetBackgroundColor(const TPixelWand& PixelWand) {
  BRISOLT_OPERATION("MagickSetBackgroundColor", "", Quick,
                    binding::MagickSetBackgroundColor(FHandle, PixelWand.Handle()));
}

void TMagickWand::SetImageBackgroundColor(const TPixelWand& Background) {
  BRISOLT_OPERATION("MagickSetImageBackgroundColor", "PW", Quick,
                    binding::MagickSetImageBackgroundColor(FHandle, Background.Handle()));
}

void TMagickWand::SetImageCompressionQuality(uint32_t Quality) {
  BRISOLT_OPERATION("MagickSetImageCompressionQuality", D(Quality), Quick,
                    binding::MagickSetImageCompressionQuality(FHandle, Quality));
}

void TMagickWand::SetImageProperty(const std::string& Key, const std::string& Attribute) {
  BRISOLT_OPERATION("MagickSetImageProperty", Key + " " + Attribute, Quick,
                    binding::MagickSetImageProperty(FHandle, Key.c_str(), Attribute.c_str()));
}

void TMagickWand::SetOption(const std::string& Key, const std::string& Value) {
  BRISOLT_OPERATION("MagickSetOption", Key + " " + Value, Quick,
                    binding::MagickSetOption(FHandle, Key.c_str(), Value.c_str()));
}

void TMagickWand::SetImageType(TImageType ImageType) {
  // SetImageType is Image-kind and logs the resulting summary. SetType below only sets the wand's
  // type for the next write and is Quick: no timing and no summary.
  BRISOLT_OPERATION("MagickSetImageType", ImageTypeToStr(ImageType), Image,
                    binding::MagickSetImageType(FHandle, ImageType));
}

void TMagickWand::SetType(TImageType ImageType) {
  BRISOLT_OPERATION("MagickSetType", ImageTypeToStr(ImageType), Quick, binding::MagickSetType(FHandle, ImageType));
}

void TMagickWand::SetImageDepth(uint32_t Depth) {
  BRISOLT_OPERATION("MagickSetImageDepth", D(Depth), Image, binding::MagickSetImageDepth(FHandle, Depth));
}

void TMagickWand::SetImageFormat(const std::string& Format) {
  BRISOLT_OPERATION("MagickSetImageFormat", Format, Image, binding::MagickSetImageFormat(FHandle, Format.c_str()));
}

void TMagickWand::SetImageColorspace(TColorspaceType Colorspace) {
  BRISOLT_OPERATION("MagickSetImageColorspace", ColorspaceTypeToStr(Colorspace), Image,
                    binding::MagickSetImageColorspace(FHandle, Colorspace));
}

void TMagickWand::SetImageColormapColor(uint32_t Index, const TPixelWand& Color) {
  BRISOLT_OPERATION("MagickSetImageColormapColor", D(Index) + " PW", Quick,
                    binding::MagickSetImageColormapColor(FHandle, Index, Color.Handle()));
}

void TMagickWand::SetSamplingFactors(uint32_t NumberFactors, const double* SamplingFactors) {
  BRISOLT_OPERATION("MagickSetSamplingFactors",
                    D(NumberFactors) + " " + SamplingFactorsToStr(SamplingFactors, NumberFactors), Quick,
                    binding::MagickSetSamplingFactors(FHandle, NumberFactors, SamplingFactors));
}

void TMagickWand::ScaleImage(uint32_t Columns, uint32_t Rows) {
  // Scale, resize and sample are skipped when Columns × Rows already equals the image size. Having
  // no offset, they always pass true for the origin test.
  Operation("MagickScaleImage", D(Columns) + " " + D(Rows), TKind::Image, true, Columns, Rows, true,
            [&] { return binding::MagickScaleImage(FHandle, Columns, Rows); });
}

void TMagickWand::ResizeImage(uint32_t Columns, uint32_t Rows, TFilterType Filter) {
  Operation("MagickResizeImage", D(Columns) + " " + D(Rows) + " " + FilterTypeToStr(Filter), TKind::Image, true,
            Columns, Rows, true, [&] { return binding::MagickResizeImage(FHandle, Columns, Rows, Filter); });
}

void TMagickWand::SampleImage(uint32_t Columns, uint32_t Rows) {
  Operation("MagickSampleImage", D(Columns) + " " + D(Rows), TKind::Image, true, Columns, Rows, true,
            [&] { return binding::MagickSampleImage(FHandle, Columns, Rows); });
}

void TMagickWand::ResampleImage(double XRes, double YRes, TFilterType Filter) {
  BRISOLT_OPERATION("MagickResampleImage", F(XRes) + " " + F(YRes) + " " + FilterTypeToStr(Filter), Image,
                    binding::MagickResampleImage(FHandle, XRes, YRes, Filter));
}

void TMagickWand::ExtentImage(uint32_t Width, uint32_t Height, int32_t X, int32_t Y, bool Always) {
  // Always turns Skippable off, so even a same-size extent at 0, 0 reaches the library.
  Operation("MagickExtentImage", D(Width) + " " + D(Height) + " " + D(X) + " " + D(Y), TKind::Image, !Always, Width,
            Height, X == 0 && Y == 0, [&] { return binding::MagickExtentImage(FHandle, Width, Height, X, Y); });
}

void TMagickWand::CropImage(uint32_t Width, uint32_t Height, int32_t X, int32_t Y) {
  // A crop of the current size at 0, 0 is skipped; any other offset runs even when the size is
  // unchanged.
  Operation("MagickCropImage", D(Width) + " " + D(Height) + " " + D(X) + " " + D(Y), TKind::Image, true, Width, Height,
            X == 0 && Y == 0, [&] { return binding::MagickCropImage(FHandle, Width, Height, X, Y); });
}

void TMagickWand::RotateImage(const TPixelWand& Background, double Degrees) {
  BRISOLT_OPERATION("MagickRotateImage", "PW " + F(Degrees), Image,
                    binding::MagickRotateImage(FHandle, Background.Handle(), Degrees));
}

void TMagickWand::CompositeImage(const TMagickWand& SourceWand, TCompositeOperator Compose, uint32_t ClipToSelf,
                                 uint32_t X, uint32_t Y) {
  BRISOLT_OPERATION("MagickCompositeImage",
                    "MW " + CompositeOperatorToStr(Compose) + " " + D(ClipToSelf) + " " + D(X) + " " + D(Y), Image,
                    binding::MagickCompositeImage(FHandle, SourceWand.Handle(), Compose, ClipToSelf, X, Y));
}

void TMagickWand::QuantizeImage(uint32_t NumberColors, TColorspaceType Colorspace, uint32_t TreeDepth,
                                TDitherMethod Dither, uint32_t MeasureError) {
  BRISOLT_OPERATION("MagickQuantizeImage",
                    D(NumberColors) + " " + ColorspaceTypeToStr(Colorspace) + " " + D(TreeDepth) + " " +
                        DitherMethodToStr(Dither) + " " + D(MeasureError),
                    Image,
                    binding::MagickQuantizeImage(FHandle, NumberColors, Colorspace, TreeDepth, Dither, MeasureError));
}

void TMagickWand::RemapImage(const TMagickWand& RemapWand, TDitherMethod Method) {
  BRISOLT_OPERATION("MagickRemapImage", DitherMethodToStr(Method), Image,
                    binding::MagickRemapImage(FHandle, RemapWand.Handle(), Method));
}

void TMagickWand::PosterizeImage(uint32_t Levels, TDitherMethod Dither) {
  BRISOLT_OPERATION("MagickPosterizeImage", D(Levels) + " " + DitherMethodToStr(Dither), Image,
                    binding::MagickPosterizeImage(FHandle, Levels, Dither));
}

void TMagickWand::KmeansImage(uint32_t NumberColors, uint32_t MaxIterations, double Tolerance) {
  BRISOLT_OPERATION("MagickKmeansImage", D(NumberColors) + " " + D(MaxIterations) + " " + F(Tolerance), Image,
                    binding::MagickKmeansImage(FHandle, NumberColors, MaxIterations, Tolerance));
}

void TMagickWand::DespeckleImage() {
  BRISOLT_OPERATION("MagickDespeckleImage", "", Image, binding::MagickDespeckleImage(FHandle));
}

void TMagickWand::OpaquePaintImage(const TPixelWand& Target, const TPixelWand& Fill, double Fuzz, uint32_t Invert) {
  BRISOLT_OPERATION("MagickOpaquePaintImage", "PW PW " + F(Fuzz) + " " + D(Invert), Image,
                    binding::MagickOpaquePaintImage(FHandle, Target.Handle(), Fill.Handle(), Fuzz, Invert));
}

void TMagickWand::BlurImage(double Radius, double Sigma) {
  BRISOLT_OPERATION("MagickBlurImage", F(Radius) + " " + F(Sigma), Image, [&] {
    // Floating-point exceptions are masked only around the library call. The saved environment
    // returns when masked leaves scope, before Operation raises any failure.
    TMaskedFloatingPoint masked;
    return binding::MagickBlurImage(FHandle, Radius, Sigma);
  }());
}

void TMagickWand::KuwaharaImage(double Radius, double Sigma) {
  BRISOLT_OPERATION("MagickKuwaharaImage", F(Radius) + " " + F(Sigma), Image, [&] {
    // Uses the same masking as BlurImage, scoped to the library call.
    TMaskedFloatingPoint masked;
    return binding::MagickKuwaharaImage(FHandle, Radius, Sigma);
  }());
}

void TMagickWand::EnhanceImage() {
  BRISOLT_OPERATION("MagickEnhanceImage", "", Image, binding::MagickEnhanceImage(FHandle));
}

void TMagickWand::EqualizeImage() {
  BRISOLT_OPERATION("MagickEqualizeImage", "", Image, binding::MagickEqualizeImage(FHandle));
}

void TMagickWand::TrimImage(double Fuzz) {
  BRISOLT_OPERATION("MagickTrimImage", F(Fuzz), Image, binding::MagickTrimImage(FHandle, Fuzz));
}

void TMagickWand::FlipImage() { BRISOLT_OPERATION("MagickFlipImage", "", Image, binding::MagickFlipImage(FHandle)); }

void TMagickWand::FlopImage() { BRISOLT_OPERATION("MagickFlopImage", "", Image, binding::MagickFlopImage(FHandle)); }

void TMagickWand::AddImage(const TMagickWand& AddWand) {
  BRISOLT_OPERATION("MagickAddImage", "", Timed, binding::MagickAddImage(FHandle, AddWand.Handle()));
}

void TMagickWand::MergeImageLayers(TLayerMethod Method) {
  BRISOLT_OPERATION("MagickMergeImageLayers", "", Timed, [&] {
    // The old handle is destroyed only after a merged wand has come back. On failure FHandle still
    // holds the old wand, whose exception is then reported. A pointer taken from Handle() before a
    // successful merge no longer refers to this wand.
    const PMagickWand merged = binding::MagickMergeImageLayers(FHandle, Method);
    if (!merged) return false;
    binding::DestroyMagickWand(FHandle);
    FHandle = merged;
    return true;
  }());
}

uint32_t TMagickWand::GetImageColors() {
  uint32_t colors = 0;
  // The comma expression always yields true, so this count never raises through Operation.
  BRISOLT_OPERATION("MagickGetImageColors", "", Timed, (colors = binding::MagickGetImageColors(FHandle), true));
  return colors;
}

void TMagickWand::ReadRgbaPixels(uint32_t Columns, uint32_t Rows, const uint8_t* Rgba, const std::string& FileName) {
  // With a FileName, the construction is logged as the read of that file. Neither branch applies
  // ReadEncoded's size, format or pixel checks.
  if (!FileName.empty()) {
    BRISOLT_OPERATION("MagickReadImage", Quoted(FileName), Image,
                      binding::ConstituteRgbaImage(FHandle, Columns, Rows, Rgba));
    return;
  }
  BRISOLT_OPERATION("MagickConstituteImage", D(Columns) + " " + D(Rows) + " RGBA", Image,
                    binding::ConstituteRgbaImage(FHandle, Columns, Rows, Rgba));
}

void TMagickWand::ExportImagePixels(int32_t X, int32_t Y, uint32_t Columns, uint32_t Rows, const std::string& Map,
                                    StorageType Storage, void* Pixels) {
  // As a Timed operation the duration is logged but no summary, since exporting does not change
  // the image.
  BRISOLT_OPERATION("MagickExportImagePixels", D(X) + " " + D(Y) + " " + D(Columns) + " " + D(Rows) + " " + Map, Timed,
                    binding::MagickExportImagePixels(FHandle, X, Y, Columns, Rows, Map.c_str(), Storage, Pixels));
}

void TMagickWand::ImportImagePixels(int32_t X, int32_t Y, uint32_t Columns, uint32_t Rows, const std::string& Map,
                                    StorageType Storage, const void* Pixels) {
  BRISOLT_OPERATION("MagickImportImagePixels", D(X) + " " + D(Y) + " " + D(Columns) + " " + D(Rows) + " " + Map, Timed,
                    binding::MagickImportImagePixels(FHandle, X, Y, Columns, Rows, Map.c_str(), Storage, Pixels));
}

std::unique_ptr<TPngImage> TMagickWand::CreatePngImage() {
  // The colour space is checked before the image type, so an image that fails both checks reports
  // its colour space.
  const TColorspaceType colorspace = GetImageColorspace();
  if (colorspace != TColorspaceType::GRAYColorspace && colorspace != TColorspaceType::sRGBColorspace)
    throw Exception("Colorspace " + ColorspaceTypeToStr(colorspace) + " not supported");
  const TImageType type = GetImageType();
  int colorType;
  // Palette types become RGB or RGBA, and grey types export one intensity byte per pixel.
  switch (type) {
    case TImageType::GrayscaleType:
      colorType = COLOR_GRAYSCALE;
      break;
    case TImageType::GrayscaleAlphaType:
      colorType = COLOR_GRAYSCALEALPHA;
      break;
    case TImageType::PaletteType:
    case TImageType::TrueColorType:
      colorType = COLOR_RGB;
      break;
    case TImageType::PaletteAlphaType:
    case TImageType::TrueColorAlphaType:
      colorType = COLOR_RGBALPHA;
      break;
    default:
      throw Exception("ImageType " + ImageTypeToStr(type) + " not supported");
  }
  const uint32_t width = GetImageWidth();
  const uint32_t height = GetImageHeight();
  auto image = std::make_unique<TPngImage>(colorType, 8, static_cast<int>(width), static_cast<int>(height));
  // One buffer serves every pass.
  std::vector<uint8_t> buffer(static_cast<size_t>(width) * height * 3, 0);
  auto copyRows = [&](size_t bytesPerPixel, bool alpha) {
    // rowBytes is width times bytesPerPixel: a 100-pixel-wide RGB image has 300-byte colour rows
    // and 100-byte alpha rows.
    const size_t rowBytes = width * bytesPerPixel;
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = alpha ? image->AlphaScanline(static_cast<int>(y)) : image->Scanline(static_cast<int>(y));
      std::memcpy(row, buffer.data() + y * rowBytes, rowBytes);
    }
  };
  // Colour is exported with the "BGR" map, three bytes per pixel, and copied row by row into the
  // scanlines.
  if (colorType == COLOR_RGB || colorType == COLOR_RGBALPHA) {
    ExportImagePixels(0, 0, width, height, "BGR", StorageType::CharPixel, buffer.data());
    copyRows(3, false);
  } else {
    ExportImagePixels(0, 0, width, height, "I", StorageType::CharPixel, buffer.data());
    copyRows(1, false);
  }
  // The alpha pass runs when the new PNG image reports an alpha channel. It reuses the buffer for
  // the "A" export and fills the separate alpha scanlines.
  if (image->HasAlpha()) {
    ExportImagePixels(0, 0, width, height, "A", StorageType::CharPixel, buffer.data());
    copyRows(1, true);
  }
  return image;
}

std::unique_ptr<TPngImage> TMagickWand::CreateBitmap() {
  const TColorspaceType colorspace = GetImageColorspace();
  // Only sRGB true-colour-with-alpha images are accepted. The "BGR" export leaves alpha out, so
  // the picture has three bytes per pixel.
  if (colorspace != TColorspaceType::sRGBColorspace)
    throw Exception("Colorspace " + ColorspaceTypeToStr(colorspace) + " not supported");
  const TImageType type = GetImageType();
  if (type != TImageType::TrueColorAlphaType) throw Exception("ImageType " + ImageTypeToStr(type) + " not supported");
  const uint32_t width = GetImageWidth();
  const uint32_t height = GetImageHeight();
  auto bitmap = std::make_unique<TPngImage>(COLOR_RGB, 8, static_cast<int>(width), static_cast<int>(height));
  std::vector<uint8_t> buffer(static_cast<size_t>(width) * height * 3, 0);
  ExportImagePixels(0, 0, width, height, "BGR", StorageType::CharPixel, buffer.data());
  // width is widened to size_t before multiplying, as the buffer size above is.
  const size_t rowBytes = static_cast<size_t>(width) * 3;
  for (uint32_t y = 0; y < height; ++y)
    std::memcpy(bitmap->Scanline(static_cast<int>(y)), buffer.data() + y * rowBytes, rowBytes);
  return bitmap;
}

void TMagickWand::Draw(TPreviewCanvas& Canvas, int X, int Y) {
  // A temporary PNG image is built for each draw and freed when Draw returns, leaving the wand
  // unchanged.
  const std::unique_ptr<TPngImage> image = CreatePngImage();
  Canvas.Draw(*image, X, Y);
}

}  // namespace brisolt
