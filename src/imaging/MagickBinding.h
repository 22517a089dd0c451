// The binding: the one place that knows the installed ImageMagick.
//
// Each function here is one MagickWand call expressed in ImageMagick 7's
// vocabulary (its enumeration ordinals and signatures). The binding maps the
// ordinals to the installed library's values by name, absorbs the signature
// differences between versions 6 and 7, and reports image types and colour
// spaces as ImageMagick 7 would. Callers see no MagickWand header.
//
// The functions return the library's success value as a bool. A value the
// installed library cannot express (an operator or colour space that only
// newer versions know) raises Exception with the wrapper's failure layout
// ("<name> failed", break, "OptionError", break, detail). Functions the
// installed library lacks report false from HasEntry and raise
// "<name> missing" when called.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/MagickTypes.h"

struct _MagickWand;
struct _PixelWand;

namespace brisolt {

using PMagickWand = ::_MagickWand*;
using PPixelWand = ::_PixelWand*;

class TStopSignal;

namespace binding {

// Version text of the installed library, e.g. "ImageMagick 6.9.11-60 Q16 ...".
std::string LibraryVersion();
// False for a MagickWand function (by its C name) that the installed library lacks.
bool HasEntry(const std::string& Name);
// Raises "<Name> missing" when HasEntry(Name) is false.
void RequireEntry(const std::string& Name);

void MagickWandGenesis();
// Largest number of threads the library's own operations use.
bool MagickSetThreadLimit(uint64_t Threads);
uint64_t MagickGetThreadLimit();
// The resources whose use the library bounds.
enum class TResource { Memory, Map, Disk, Area, Width, Height };
// Sets the library's limit of a resource (bytes; pixels for Area, Width and
// Height). The library caps it at a value its policy file names.
bool MagickSetResourceLimit(TResource Resource, uint64_t Limit);
uint64_t MagickGetResourceLimit(TResource Resource);
void MagickWandTerminus();

PMagickWand NewMagickWand();
void DestroyMagickWand(PMagickWand Wand);
PPixelWand NewPixelWand();
void DestroyPixelWand(PPixelWand Wand);
bool PixelSetColor(PPixelWand Wand, const char* Color);

// The wand's pending exception: ImageMagick 7 severity code and description.
struct TWandException {
  TExceptionType Severity = 0;
  std::string Description;
};
TWandException MagickGetException(PMagickWand Wand);

// Queries.
uint32_t MagickGetImageWidth(PMagickWand Wand);
uint32_t MagickGetImageHeight(PMagickWand Wand);
TImageType MagickGetImageType(PMagickWand Wand);
uint32_t MagickGetImageDepth(PMagickWand Wand);
TColorspaceType MagickGetImageColorspace(PMagickWand Wand);
uint32_t MagickGetImageColors(PMagickWand Wand);
void MagickGetSize(PMagickWand Wand, uint32_t& Columns, uint32_t& Rows);

// Creating, reading, writing, settings.
bool MagickNewImage(PMagickWand Wand, uint32_t Columns, uint32_t Rows, PPixelWand Background);
bool MagickReadImageBlob(PMagickWand Wand, const void* Data, size_t Size);
// Adds an image built from straight (not premultiplied) 8-bit RGBA pixels, as
// a read would: the new image takes the wand's background colour.
bool ConstituteRgbaImage(PMagickWand Wand, uint32_t Columns, uint32_t Rows, const uint8_t* Rgba);
// The current image encoded in its format (MagickSetImageFormat) into Blob.
bool MagickGetImageBlob(PMagickWand Wand, std::vector<uint8_t>& Blob);
// The library asks Signal, while an operation on a picture the wand reads or
// makes afterwards runs, whether to stop; a stopped operation fails.
void MagickSetStopSignal(PMagickWand Wand, const TStopSignal* Signal);
bool MagickSetSize(PMagickWand Wand, uint32_t Columns, uint32_t Rows);
bool MagickSetBackgroundColor(PMagickWand Wand, PPixelWand Color);
bool MagickSetImageBackgroundColor(PMagickWand Wand, PPixelWand Color);
bool MagickSetImageCompressionQuality(PMagickWand Wand, uint32_t Quality);
bool MagickSetOption(PMagickWand Wand, const char* Key, const char* Value);
bool MagickSetImageProperty(PMagickWand Wand, const char* Key, const char* Value);
bool MagickSetImageType(PMagickWand Wand, TImageType Type);
bool MagickSetType(PMagickWand Wand, TImageType Type);
bool MagickSetImageDepth(PMagickWand Wand, uint32_t Depth);
bool MagickSetImageFormat(PMagickWand Wand, const char* Format);
bool MagickSetImageColorspace(PMagickWand Wand, TColorspaceType Colorspace);
bool MagickSetImageColormapColor(PMagickWand Wand, uint32_t Index, PPixelWand Color);
bool MagickSetSamplingFactors(PMagickWand Wand, uint32_t NumberFactors, const double* Factors);

// Transforms.
bool MagickScaleImage(PMagickWand Wand, uint32_t Columns, uint32_t Rows);
bool MagickResizeImage(PMagickWand Wand, uint32_t Columns, uint32_t Rows, TFilterType Filter);
bool MagickSampleImage(PMagickWand Wand, uint32_t Columns, uint32_t Rows);
bool MagickResampleImage(PMagickWand Wand, double XRes, double YRes, TFilterType Filter);
bool MagickExtentImage(PMagickWand Wand, uint32_t Width, uint32_t Height, int32_t X, int32_t Y);
bool MagickCropImage(PMagickWand Wand, uint32_t Width, uint32_t Height, int32_t X, int32_t Y);
bool MagickRotateImage(PMagickWand Wand, PPixelWand Background, double Degrees);
bool MagickCompositeImage(PMagickWand Wand, PMagickWand Source, TCompositeOperator Compose, uint32_t ClipToSelf,
                          uint32_t X, uint32_t Y);
bool MagickQuantizeImage(PMagickWand Wand, uint32_t NumberColors, TColorspaceType Colorspace, uint32_t TreeDepth,
                         TDitherMethod Dither, uint32_t MeasureError);
bool MagickRemapImage(PMagickWand Wand, PMagickWand Remap, TDitherMethod Method);
bool MagickPosterizeImage(PMagickWand Wand, uint32_t Levels, TDitherMethod Dither);
bool MagickKmeansImage(PMagickWand Wand, uint32_t NumberColors, uint32_t MaxIterations, double Tolerance);
bool MagickDespeckleImage(PMagickWand Wand);
bool MagickOpaquePaintImage(PMagickWand Wand, PPixelWand Target, PPixelWand Fill, double Fuzz, uint32_t Invert);
bool MagickBlurImage(PMagickWand Wand, double Radius, double Sigma);
bool MagickKuwaharaImage(PMagickWand Wand, double Radius, double Sigma);
bool MagickEnhanceImage(PMagickWand Wand);
bool MagickEqualizeImage(PMagickWand Wand);
bool MagickTrimImage(PMagickWand Wand, double Fuzz);
bool MagickFlipImage(PMagickWand Wand);
bool MagickFlopImage(PMagickWand Wand);
bool MagickAddImage(PMagickWand Wand, PMagickWand Add);
// Returns the merged wand, or nullptr on failure.
PMagickWand MagickMergeImageLayers(PMagickWand Wand, TLayerMethod Method);

// Pixel transfer.
bool MagickExportImagePixels(PMagickWand Wand, int32_t X, int32_t Y, uint32_t Columns, uint32_t Rows, const char* Map,
                             StorageType Storage, void* Pixels);
bool MagickImportImagePixels(PMagickWand Wand, int32_t X, int32_t Y, uint32_t Columns, uint32_t Rows, const char* Map,
                             StorageType Storage, const void* Pixels);

}  // namespace binding
}  // namespace brisolt
