// A segment layer's chain (place the raster on the stage, fit the stage to
// the screen) computed only on the windows its segments need, not on whole
// pictures. Every value in a window is the one the whole-picture chain
// (PlaceOnStage, settling, FitStageToScreen) gives there: the placement uses
// the library's composition, measured once (imaging/ClearComposition), and
// the scalings are our exact box scaling (imaging/BoxScale). Outside the windows the pictures stay clear,
// as the whole chain leaves them where no segment reaches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/PngImage.h"
#include "conversion/ConversionEnv.h"
#include "conversion/ScreenBuild.h"
#include "conversion/SegmentLayers.h"
#include "imaging/SvgRender.h"

namespace brisolt {

// The sizes of the chain's pictures for a build; Usable is false when the
// chain has a step that windows cannot reproduce (a resize filter, a
// placement off the artwork's origin, a scaled raster, a crop, or a library
// whose scaling differs from ours).
struct TLayerWindowPlan {
  bool Usable = false;
  std::string WholePictureReason;     // why not, when not Usable (for the debug log)
  uint32_t RasterW = 0, RasterH = 0;  // the rendered SVG
  uint32_t ViewW = 0, ViewH = 0;      // after placing it in the view
  uint32_t FitW = 0, FitH = 0;        // the view fitted to the stage, before turning
  bool Turn = false;                  // a portrait screen turns the stage by 90 degrees
  bool PlaceAlways = false;           // the placement changes the picture
  int32_t OffsetX = 0, OffsetY = 0;   // view pixel (x, y) shows raster pixel (x + OffsetX, y + OffsetY)
  uint32_t StageW = 0, StageH = 0;    // the settled stage
  uint32_t ScreenW = 0, ScreenH = 0;  // the fitted screen picture
};

TLayerWindowPlan PlanLayerWindows(const TConversionEnv& Env, const TScreenBuild& Build, uint32_t RasterW,
                                  uint32_t RasterH);

// The settled stage (8-bit RGBA, StageW × StageH) of the rendered SVG Raster,
// computed on the windows that the screen boxes Boxes read.
std::vector<uint8_t> SettleStageWindows(const TLayerWindowPlan& Plan, const TSvgRaster& Raster,
                                        const std::vector<TPixelBox>& Boxes);

// The screen picture (ScreenW × ScreenH, with alpha) of a settled stage,
// computed on the screen boxes Boxes.
std::unique_ptr<TPngImage> ScreenPictureFromStage(const TLayerWindowPlan& Plan, const std::vector<uint8_t>& Stage,
                                                  const std::vector<TPixelBox>& Boxes);

}  // namespace brisolt
