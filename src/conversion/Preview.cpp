// The live preview of the selected screen: background, segment colours and all
// segments lit together, built with the preview's own cache files.
#include "common/Error.h"
#include "conversion/Conversion.h"
#include "conversion/ScreenBuild.h"
#include "conversion/SegmentRaster.h"
#include "gamefile/SegmentBitmap.h"
#include "imaging/MagickWand.h"
#include "imaging/PixelWand.h"
#include "svg/SvgDocument.h"

namespace brisolt {

namespace {

// The order matters: the canvas is cleared before drawing; the artwork is repaired before the
// pictures are built, since InputFile prefers repaired files; the background is shown before the
// segments are drawn over it.
void BuildPreview(const TConversionEnv& Env) {
  const TMameGame& game = Env.Game;
  TScreenBuild build = PrepareScreenBuild(Env, /*ForPreview=*/true);
  Env.Canvas->Clear();
  RepairScreenBuildArtwork(Env, build);
  TScreenPictures pictures = BuildScreenPictures(Env, build);
  ShowScreenPictures(Env, pictures);

  Env.DebugLog("# SEGMENTS #");
  Env.DebugLog("");
  Env.CheckCancelled();
  TPixelWand transparent;
  transparent.SetColor("transparent");
  const TMameFile& svgFile = build.Layout.Screen.FileSegments;
  const TInputFile svgInput = build.InputFile(svgFile.Name);
  const std::string svg =
      ReadSegmentSvg(svgInput, svgFile.Hash, ScreenFileRole("segment SVG", Env), Env.HashMismatchWarning());
  // The "all segments" field keeps this picture's key apart from other pictures built from the
  // same SVG.
  const TCacheKey key = TCacheKey(SegmentStageKey(Env, build, svg)).Add("all segments");
  // The lambda supplies the segment SVG text to SegmentStagePicture.
  const auto wand = SegmentStagePicture(Env, build, build.CacheSlot("image-3"), key, transparent, [&] {
    auto document = ParseSvg(svg, svgInput.DisplayName());
    IsolateSegment(*document, game.DriverName, "");  // keeps every segment, black and opaque
    return SaveSvgToString(*document);
  });
  const TScreenPlacement place = FitStageToScreen(build, *wand, transparent);
  auto segments = wand->CreatePngImage();
  // Throws when SegmentBits lies outside 1 … 4.
  ReduceSegmentAlpha(*segments, CheckedSegmentBits(Env.Options));
  DrawSegmentByMode(Env, pictures.SegmentColours.get(), place.X, place.Y, *segments);
  // Called last, so the cache writes of the whole preview are finished and reported before the
  // cache is trimmed.
  FinishScreenBuildCache(Env, build);
}

}  // namespace

void RefreshPreview(const TConversionRequest& Request, TPreviewCanvas& Canvas, TReporter& Reporter) {
  // Games with another screen count get no preview; the canvas is left as it is.
  if (Request.Game.ScreenCount != 1 && Request.Game.ScreenCount != 2) return;
  const TConversionEnv env(Request, Canvas, Reporter);
  RunCancellable(env, [&] { BuildPreview(env); });
}

}  // namespace brisolt
