// Background layer compositing: builds a screen picture (the background or the
// segment-colour picture) from one or two artwork layers, cut to the view,
// fitted to the emulator's screen, cleaned up and colour-reduced.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/CataloguePath.h"
#include "catalogue/GameRecords.h"
#include "common/PngImage.h"
#include "conversion/ConversionEnv.h"
#include "conversion/StageChain.h"
#include "imagecache/ImageCache.h"

namespace brisolt {

class TMagickWand;
class TPixelWand;

// One input picture of a composed screen picture; the first is the bottom.
struct TCreatePreviewImageLayer {
  TInputFile File;              // the picture file: a plain file or an archive member
  TMameFile FileImage;          // its catalogue entry (Hash is the expected CRC-32)
  std::string BackgroundColor;  // caller's colour for the surroundings ("black", "transparent")
  TMameRect Background;         // where the picture is scaled to and placed in the artwork space
  std::string Role;             // what the picture is, for messages ("background of screen 1")
};

using TCreatePreviewImageLayers = std::array<TCreatePreviewImageLayer, 2>;

// ReadImage of an artwork or cache picture. A failure whose message does not
// name the file (the library reports some damaged pictures without any
// description) gets the path as its detail, so the user knows which file.
void ReadPicture(TMagickWand& Wand, const std::string& FileName);

// Stage pictures (placed in the artwork space, cut to the view, fitted into
// the intermediate stage, turned) go on from their 8-bit RGBA form in every
// build: the pixels the cache file holds. A build that computes a stage, one
// that fills the cache and one that reads it therefore give the same bytes.
//
// A new wand holding the 8-bit form of the wand's stage picture (Background:
// the new wand's background colour, or empty for none). When Cache is on,
// the pixels are also stored under Key.
std::unique_ptr<TMagickWand> SettleStagePicture(const TConversionEnv& Env, TMagickWand& Wand, const TCacheSlot& Cache,
                                                const TCacheKey& Key, const std::string& Background);

// A new wand holding the stage picture that Cache holds under Key, as
// SettleStagePicture gives it; null when the cache is off or misses (a damaged or
// unreadable cache file is a miss).
std::unique_ptr<TMagickWand> ReadCachedStagePicture(const TConversionEnv& Env, const TCacheSlot& Cache,
                                                    const TCacheKey& Key, const std::string& Background);

// The same for the content of an input file read beforehand, reported under
// its DisplayName.
void ReadPicture(TMagickWand& Wand, const TInputFile& File, const std::vector<uint8_t>& Bytes);

// Returns a new picture, at most 320×240, with alpha: the layers taken
// through Chain. Every layer's file is read and checked; the stacked picture
// before crop and fit comes from the cache when it holds one for these files
// and settings, and is stored there otherwise.
std::unique_ptr<TPngImage> CreatePreviewImage(const TConversionEnv& Env, const TCacheSlot& Cache,
                                              const TStageChain& Chain, const TCreatePreviewImageLayers& Layers,
                                              int LayerCount, const std::string& OpaquePaintParams);

}  // namespace brisolt
