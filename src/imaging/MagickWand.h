// TMagickWand: owner of one MagickWand (the imaging library's image
// container), through which every picture operation of the system passes.
//
// Every operation follows one protocol, reported through OnLog (the wand is
// the Sender): the command line (the library function's name and its
// arguments), then "skip" for a geometry operation that would change nothing,
// or the call's duration "=> N ms"; after an operation that changes the
// image, the summary "Width [%d] Height [%d] Colorspace [%s] Type [%s]
// Depth [%d]"; and the empty text. A wand without OnLog is silent and gives
// the same results. A failed call raises Exception "<function> failed",
// CR LF CR LF, the severity name, CR LF CR LF, the library's description.
//
// Enumerated arguments are ImageMagick 7 ordinals (MagickTypes.h), whatever
// library is installed. Reads accept PNG, BMP and JPEG pictures and SVG
// documents; SVG is rendered with librsvg at the size given by SetSize (one
// side 0 follows the drawing's aspect ratio, both 0 give the document's own
// size), on a transparent background. A file is SVG by its ".svg" extension,
// a blob by its content (first element <svg>). Every other kind of input is
// refused, so untrusted files never reach the library's script-like coders.
// A raster picture above kPictureMaxFileSize is refused unread, one whose
// header declares more pixels than kPictureMaxPixels undecoded
// (PictureHeader.h), and a PNG's compressed side chunks are kept from
// inflating without bound (PngChunks.h).
// Files are read and written by the system itself and handed over as bytes:
// the library never sees a file name, so none is interpreted. Writes encode
// PNG, JPEG or BMP by the file's extension and go through WriteFileAtomic.
//
// The imaging library must be started (LoadImageMagick) before a wand is
// created.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/LogEvent.h"
#include "common/PngImage.h"
#include "imaging/MagickBinding.h"
#include "imaging/MagickTypes.h"

namespace brisolt {

class TPixelWand;
class TPreviewCanvas;

// Largest picture file a wand reads, in bytes; artwork pictures are a few
// megabytes.
inline constexpr uint64_t kPictureMaxFileSize = uint64_t{64} * 1024 * 1024;
// The first bytes of a picture, which tell its format.
inline constexpr size_t kPictureSignatureSize = 8;

// Raises Exception("Picture file is too large (<Size> bytes, at most
// <kPictureMaxFileSize>)." + break + FileName) when Size is above the bound.
void CheckPictureFileSize(uint64_t Size, const std::string& FileName);

// Raises the error ReadImage(FileName) gives for a format it does not read,
// judging by Head, the picture's first kPictureSignatureSize bytes (all of a
// shorter picture). A FileName ending in ".svg" is read as SVG text and passes.
void CheckPictureFormat(const uint8_t* Head, size_t Size, const std::string& FileName);

class TMagickWand {
 public:
  // Raises "NewMagickWand missing" when the library is not started and
  // "NewMagickWand failed" when no wand results.
  TMagickWand();
  virtual ~TMagickWand();
  TMagickWand(const TMagickWand&) = delete;
  TMagickWand& operator=(const TMagickWand&) = delete;

  PMagickWand Handle() const { return FHandle; }
  TLogEvent OnLog;

  // Operations on the pictures the wand reads or makes from now on ask Signal
  // as they go and fail once it says stop. Signal must outlive those pictures.
  void SetStopSignal(const TStopSignal* Signal);

  // Queries: no log, no timing.
  uint32_t GetImageWidth();
  uint32_t GetImageHeight();
  TImageType GetImageType();
  uint32_t GetImageDepth();
  TColorspaceType GetImageColorspace();
  void LogImageInfo();

  // Creating, reading, writing, settings.
  void NewImage(uint32_t Columns, uint32_t Rows, const TPixelWand& Background);
  void ReadImage(const std::string& FileName);
  void ReadImageBlob(const void* Data, size_t Size);
  // Reads Size bytes at Data that are the content of the file FileName (an
  // archive member, for instance) exactly as ReadImage(FileName) would read
  // that file: same log line, SVG by FileName's extension, same messages.
  void ReadImageBlob(const void* Data, size_t Size, const std::string& FileName);
  // A new image of Columns × Rows pixels from 8-bit RGBA bytes, row by row
  // (the wand's background colour becomes the image's, as for a read).
  // Logged as the read of FileName when the pixels are that file's content.
  void ReadRgbaPixels(uint32_t Columns, uint32_t Rows, const uint8_t* Rgba, const std::string& FileName = "");
  void WriteImage(const std::string& FileName);
  // The current image encoded in memory in the format set before with
  // SetImageFormat; no file name is involved. Logged as "MagickGetImageBlob".
  std::vector<uint8_t> GetImageBlob();
  void SetSize(uint32_t Columns, uint32_t Rows);
  void SetBackgroundColor(const TPixelWand& PixelWand);
  void SetImageBackgroundColor(const TPixelWand& Background);
  void SetImageCompressionQuality(uint32_t Quality);
  void SetImageProperty(const std::string& Key, const std::string& Attribute);
  // An option of the wand's coders, e.g. "png:compression-level" "0".
  void SetOption(const std::string& Key, const std::string& Value);
  void SetImageType(TImageType ImageType);
  // The image type the wand's next write uses (an encoder may otherwise pick
  // a smaller one, e.g. greyscale JPEG for a grey picture).
  void SetType(TImageType ImageType);
  void SetImageDepth(uint32_t Depth);
  void SetImageFormat(const std::string& Format);
  void SetImageColorspace(TColorspaceType Colorspace);
  void SetImageColormapColor(uint32_t Index, const TPixelWand& Color);
  void SetSamplingFactors(uint32_t NumberFactors, const double* SamplingFactors);

  // Transforms.
  void ScaleImage(uint32_t Columns, uint32_t Rows);
  void ResizeImage(uint32_t Columns, uint32_t Rows, TFilterType Filter);
  void SampleImage(uint32_t Columns, uint32_t Rows);
  void ResampleImage(double XRes, double YRes, TFilterType Filter);
  // Canvas pixel (x, y) shows picture pixel (x + X, y + Y), composed over the
  // background colour. Unless Always, a same-size extent at 0, 0 is left out.
  void ExtentImage(uint32_t Width, uint32_t Height, int32_t X, int32_t Y, bool Always = false);
  void CropImage(uint32_t Width, uint32_t Height, int32_t X, int32_t Y);
  void RotateImage(const TPixelWand& Background, double Degrees);
  void CompositeImage(const TMagickWand& SourceWand, TCompositeOperator Compose, uint32_t ClipToSelf, uint32_t X,
                      uint32_t Y);
  void QuantizeImage(uint32_t NumberColors, TColorspaceType Colorspace, uint32_t TreeDepth, TDitherMethod Dither,
                     uint32_t MeasureError);
  void RemapImage(const TMagickWand& RemapWand, TDitherMethod Method);
  void PosterizeImage(uint32_t Levels, TDitherMethod Dither);
  void KmeansImage(uint32_t NumberColors, uint32_t MaxIterations, double Tolerance);
  void DespeckleImage();
  void OpaquePaintImage(const TPixelWand& Target, const TPixelWand& Fill, double Fuzz, uint32_t Invert);
  void BlurImage(double Radius, double Sigma);
  void KuwaharaImage(double Radius, double Sigma);
  void EnhanceImage();
  void EqualizeImage();
  void TrimImage(double Fuzz);
  void FlipImage();
  void FlopImage();
  void AddImage(const TMagickWand& AddWand);
  // Replaces the handle with the merged wand; the old one is destroyed.
  void MergeImageLayers(TLayerMethod Method);
  uint32_t GetImageColors();

  // Pixel transfer.
  void ExportImagePixels(int32_t X, int32_t Y, uint32_t Columns, uint32_t Rows, const std::string& Map,
                         StorageType Storage, void* Pixels);
  void ImportImagePixels(int32_t X, int32_t Y, uint32_t Columns, uint32_t Rows, const std::string& Map,
                         StorageType Storage, const void* Pixels);

  // The current image as a new PNG image: grey (type 0 or 4) or RGB (2 or 6)
  // by the image type. Only the GRAY and sRGB colour spaces are accepted
  // ("Colorspace %s not supported"), and only grey, palette and true-colour
  // types ("ImageType %s not supported"). The wand is not changed.
  std::unique_ptr<TPngImage> CreatePngImage();
  // A 24-bit picture (PNG colour type 2) of an sRGB true-colour-with-alpha
  // image; the alpha channel is not carried over.
  std::unique_ptr<TPngImage> CreateBitmap();
  // Draws the current image on Canvas with its top-left corner at (X, Y).
  void Draw(TPreviewCanvas& Canvas, int X, int Y);

 private:
  enum class TKind { Image, Timed, Quick };
  template <class TCall>
  void Operation(const char* Name, const std::string& Arguments, TKind Kind, bool Skippable, uint32_t Width,
                 uint32_t Height, bool Offset, TCall&& Call);
  void DoLog(const std::string& Text);
  [[noreturn]] void RaiseWandException(const std::string& Name);
  void ProfileStart();
  void ProfileStop();
  bool ReadEncoded(const std::string& Name, const uint8_t* Data, size_t Size, bool Svg, const std::string& FileName);

  PMagickWand FHandle = nullptr;
  uint32_t FProfileTickCount1 = 0;
  uint32_t FProfileTickCount2 = 0;
};

// The millisecond tick of a monotonic clock, truncated to 32 bits.
uint32_t GetPerformanceTickCount();

}  // namespace brisolt
