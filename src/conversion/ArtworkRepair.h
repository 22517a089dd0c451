// Artwork repairs: the pictures "image1.png", "image2.png" and "image3.png"
// that two games ("gnw_cgrab" and "gnw_ssparky") need, composed from layers of
// their MAME artwork, and the pixel operations that compose them.
//
// The pixel operations work on 8-bit TPngImage values of any colour type. A
// grey byte counts as equal red, green and blue. An operation that combines a
// grey first image with a colour second image turns the first image into RGB
// (keeping its alpha) before it changes it; a grey first image with a grey
// second image stays grey. All formulas are exact integer arithmetic; "div"
// truncates toward zero.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/LogEvent.h"
#include "common/PngImage.h"
#include "conversion/FileChecks.h"

namespace brisolt {

// 255 for a value above 255, 0 for a negative value, the value otherwise.
uint8_t ClampToByte(int Value);

// Every colour byte a of A := (a × b) div 255. B's alpha is not used.
// B must be at least as wide and as high as A.
void PngMultiply(TPngImage& A, const TPngImage& B);

// Every colour byte a of A := ClampToByte(a + (b × αB) div 255).
// B must be at least as large as A and have an alpha channel.
void PngAddWeighted(TPngImage& A, const TPngImage& B);

// Every colour byte a of A := (b × αB + a × (255 − αB)) div 255; A's own alpha
// stays unchanged. B must be at least as large as A and have an alpha channel.
void PngBlendOver(TPngImage& A, const TPngImage& B);

// Sets every colour byte to 0; the alpha stays unchanged.
void PngClearRgb(TPngImage& Image);

// Every colour byte a := (a × α + c × (255 − α)) div 255, with α the image's
// own alpha (255 without alpha) and c the matching byte of Colour (its A is
// not used). Afterwards the image is plain RGB (colour type 2) without alpha.
void PngFlatten(TPngImage& Image, TBgra Colour);

// A new 8-bit RGB image without alpha, Left + width + Right pixels wide and
// Top + height + Bottom high: Image's colour rows framed by black. Image is
// released. Raises Exception for a missing image or a negative border.
std::unique_ptr<TPngImage> PngAddBorder(std::unique_ptr<TPngImage> Image, int Left, int Top, int Right, int Bottom);

// Where the repaired pictures of artwork read from an archive were written.
struct TRepairedPictures {
  std::string Archive;  // the archive standing in for the artwork folder; empty: no such pictures
  std::string Folder;   // the folder holding "image1.png", "image2.png", "image3.png"
  // Why a repair that the driver name calls for was not applied (an input
  // missing or not the one the repair was written for); empty otherwise.
  std::string Skipped;
};

// True for the name of one of the three repaired pictures, without regard to case.
bool IsRepairedPictureName(const std::string& FileName);

// True for a driver whose artwork RepairArtwork repairs.
bool HasArtworkRepair(const std::string& DriverName);

// For "gnw_cgrab" and "gnw_ssparky" (exact names): checks the game's six
// artwork inputs in InputFolder + DriverName (existence and fixed CRC-32, on
// every call), then builds each of "image1.png", "image2.png", "image3.png"
// that is missing there. Each output is written to a temporary file in the
// same folder and renamed into place, so an interrupted repair never leaves a
// partial picture behind. Any other driver name does nothing. OnLog receives
// the imaging steps of the frame scaling.
//
// A repair applies only to the artwork it was written for, which one artwork
// collection has: when an input is missing, or its CRC-32 differs and no
// OnHashMismatch is set, nothing is built and the result's Skipped says why
// (the first such input in checking order, with its path, and both CRC-32
// texts for a changed one). When OnHashMismatch is set a changed input is
// handed to it instead ("File hash mismatch." naming the file as an "artwork
// repair input") and the repair goes on.
//
// When no artwork folder of that name exists and a zip archive stands in for
// it (see ResolveInputFile), the inputs are read from the archive and the
// outputs are looked for, and built, in DerivedFolder instead (created when
// missing): nothing is ever written into an archive. The result names the
// archive and DerivedFolder then; it is empty for a plain artwork folder and
// for other drivers. An archive with no DerivedFolder given raises Exception.
TRepairedPictures RepairArtwork(const std::string& DriverName, const std::string& InputFolder, const TLogEvent& OnLog,
                                const std::string& DerivedFolder = "", const THashMismatchEvent& OnHashMismatch = {});

}  // namespace brisolt
