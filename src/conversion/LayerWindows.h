// A segment layer's chain (place the raster on the stage, turn, settle, crop,
// fit the stage to the screen) computed only on the windows its segments
// need, not on whole pictures. Every value in a window is the one the
// whole-picture chain gives there: the placement and the crop use the
// library's composition, measured once (imaging/ClearComposition), and the
// scalings are our exact box scaling (imaging/BoxScale); the turn is done on
// the small windows. Outside the windows the pictures stay clear, as the
// whole chain leaves them where no segment reaches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/PngImage.h"
#include "conversion/StageChain.h"
#include "conversion/SegmentLayers.h"
#include "imaging/SvgRender.h"

namespace brisolt {

// The sizes of a segment chain's pictures; Usable is false when the chain
// has a step that windows cannot reproduce, WholePictureReason then names it.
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
  bool CropAlways = false;            // the crop changes the stage
  int32_t CropX = 0, CropY = 0;       // cropped pixel (x, y) shows stage pixel (x + CropX, y + CropY)
  uint32_t CropW = 0, CropH = 0;      // the stage after the crop
  uint32_t ScreenW = 0, ScreenH = 0;  // the fitted screen picture
};

// The plan of Steps (a build's segment steps) for a raster of RasterW ×
// RasterH, or the reason of the first step windows cannot reproduce.
TLayerWindowPlan PlanLayerWindows(const TStageSteps& Steps, uint32_t RasterW, uint32_t RasterH);

// The settled stage (8-bit RGBA, StageW × StageH) of the rendered SVG Raster,
// computed on the windows that the screen boxes Boxes read.
std::vector<uint8_t> SettleStageWindows(const TLayerWindowPlan& Plan, const TSvgRaster& Raster,
                                        const std::vector<TPixelBox>& Boxes);

// The screen picture (ScreenW × ScreenH, with alpha) of a settled stage,
// computed on the screen boxes Boxes.
std::unique_ptr<TPngImage> ScreenPictureFromStage(const TLayerWindowPlan& Plan, const std::vector<uint8_t>& Stage,
                                                  const std::vector<TPixelBox>& Boxes);

}  // namespace brisolt
