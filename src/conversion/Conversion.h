// Converting one game into its game file and thumbnail, and building the live
// preview of its screen. Both draw on the caller's preview canvas and report
// through the caller's reporter.
#pragma once

#include "common/PreviewCanvas.h"
#include "conversion/ConversionRequest.h"
#include "common/Reporter.h"

namespace brisolt {

// Converts the selected screen of Request.Game (ScreenCount 1 or 2) into its
// game file and thumbnail in the output folder. Both are built in memory, the
// game file read back and checked, then written and put in place together; on
// any failure, a cancel included, the previous files stay as they were.
// Raises Exception on any failure, EAbort when the reporter cancels.
void ConvertGame(const TConversionRequest& Request, TPreviewCanvas& Canvas, TReporter& Reporter);

// Draws the preview of the selected screen on Canvas when ScreenCount is 1 or
// 2; leaves the canvas alone otherwise. Raises as ConvertGame does.
void RefreshPreview(const TConversionRequest& Request, TPreviewCanvas& Canvas, TReporter& Reporter);

}  // namespace brisolt
