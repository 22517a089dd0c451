// Segment rasterisation: renders every segment of the screen's SVG on its own
// through the screen's geometry, packs it into the segment stream, registers
// it in the segment table and draws it on the preview canvas.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "common/PngImage.h"
#include "conversion/FileChecks.h"
#include "conversion/ScreenBuild.h"

namespace brisolt {

class TGameData;
class TSvgDocument;
class TMagickWand;
class TPixelWand;

// The text of the screen's segment SVG, read once after its existence and
// hash checks (a plain file or an archive member); Role and OnMismatch as for
// ReadInputFile.
std::string ReadSegmentSvg(const TInputFile& File, const std::string& Hash, const std::string& Role = "",
                           const THashMismatchEvent& OnMismatch = {});
// The same, loaded as a document ("XML load failed", the file's DisplayName
// and the parser's reason when it is not one).
std::unique_ptr<TSvgDocument> LoadSegmentSvg(const TInputFile& File, const std::string& Hash,
                                             const std::string& Role = "", const THashMismatchEvent& OnMismatch = {});

// ColourPicture is the segment-colour picture for drawing modes 1 and 2
// (may be null otherwise). Raises EAbort ("ABORT") when the abort flag is set
// before a segment.
void RasteriseSegments(const TConversionEnv& Env, const TScreenBuild& Build, const TPngImage* ColourPicture,
                       TGameData& GameData);

// Renders an SVG document held in memory into the wand at the width of the
// segment rectangle, brings it to the rectangle's size, places it in the
// artwork space, cuts out the view, fits it into the intermediate stage and
// turns it for a portrait screen. Shared with the preview's segments picture.
void RenderSegmentsToStage(const TScreenBuild& Build, TMagickWand& Wand, TPixelWand& Transparent,
                           const std::string& SvgText);

// What shapes every segment stage picture of the screen: the placement steps
// of the segment rectangle, the segment SVG's bytes and the driver name
// (isolation keys on it). A render adds which segments it shows.
TCacheKey SegmentStageKey(const TConversionEnv& Env, const TScreenBuild& Build, const std::string& SvgBytes);

// The stage picture of a segment render: read from the image cache when it
// holds one under Key, else rendered from the SVG text that SvgText gives,
// brought to its 8-bit form and, with the cache on, stored under Key.
std::unique_ptr<TMagickWand> SegmentStagePicture(const TConversionEnv& Env, const TScreenBuild& Build,
                                                 const TCacheSlot& Cache, const TCacheKey& Key, TPixelWand& Transparent,
                                                 const std::function<std::string()>& SvgText);

// Crops the staged picture, fits it to the screen (the build's screen steps)
// and returns its placement.
struct TScreenPlacement {
  int X = 0;
  int Y = 0;
};
TScreenPlacement FitStageToScreen(const TScreenBuild& Build, TMagickWand& Wand, TPixelWand& Transparent);

// Draws a segment picture by drawing mode: black with its own alpha over the
// canvas (mode 0), or in the colours of the segment-colour picture (1, 2).
void DrawSegmentByMode(const TConversionEnv& Env, const TPngImage* ColourPicture, int X, int Y,
                       const TPngImage& Segment);

}  // namespace brisolt
