// The live preview of the selected screen: background, segment colours and all
// segments lit together, built with the preview's own cache files.
#include <filesystem>

#include "common/Error.h"
#include "conversion/Compositing.h"
#include "conversion/Conversion.h"
#include "conversion/FileChecks.h"
#include "conversion/ScreenBuild.h"
#include "conversion/SegmentRaster.h"
#include "conversion/WandFactory.h"
#include "gamefile/BitmapEncoding.h"
#include "gamefile/SegmentBitmap.h"
#include "imaging/PixelWand.h"
#include "svg/SvgDocument.h"

namespace brisolt {

namespace {

void BuildPreview(const TConversionEnv& Env) {
  const TMameGame& game = Env.Game;
  TScreenBuild build = PrepareScreenBuild(Env, /*ForPreview=*/true);
  Env.Canvas->Clear();
  RepairScreenBuildArtwork(Env, build);

  Env.DebugLog("# BACKGROUND #");
  Env.DebugLog("");
  std::unique_ptr<TPngImage> picture;
  if (game.ScreenType == 0 || game.ScreenType == 2) {
    picture = BuildBackgroundPicture(Env, build);
    ReduceColors565(*picture);
    Env.Canvas->Draw(*picture, CentreX(picture->Width()), CentreY(picture->Height()));
  }
  if (game.ScreenType == 1 || game.ScreenType == 2) {
    picture.reset();
    picture = BuildSegmentColourPicture(Env, build);
    ReduceColors565(*picture);
  }

  Env.DebugLog("# SEGMENTS #");
  Env.DebugLog("");
  TPixelWand transparent;
  transparent.SetColor("transparent");
  const std::string cacheFile = build.CacheFile("image-3");
  std::unique_ptr<TMagickWand> wand;
  std::error_code ec;
  if (Env.Options.UseCache && std::filesystem::exists(cacheFile, ec)) {
    wand = ReadCachedStagePicture(Env, cacheFile, "");
  } else {
    const TMameFile& svgFile = build.Layout.Screen.FileSegments;
    auto document = LoadSegmentSvg(build.InputFile(svgFile.Name), svgFile.Hash, ScreenFileRole("segment SVG", Env),
                                   Env.HashMismatchWarning());
    IsolateSegment(*document, game.DriverName, "");  // keeps every segment, black and opaque
    auto render = NewLoggedWand(Env);
    RenderSegmentsToStage(Env, build, *render, transparent, SaveSvgToString(*document));
    wand = ReadStagePicture(Env, SettleStagePicture(Env, *render, cacheFile), "");
  }
  const TScreenPlacement place = FitStageToScreen(Env, build, *wand, transparent);
  auto segments = wand->CreatePngImage();
  ReduceSegmentAlpha(*segments, ColorsToBits(GetColorsLayer2(Env.Options)));
  DrawSegmentByMode(Env, picture.get(), place.X, place.Y, *segments);
}

}  // namespace

void RefreshPreview(const TConversionEnv& Env) {
  if (!Env.Canvas) throw Exception("No preview canvas.");
  if (Env.Game.ScreenCount == 1 || Env.Game.ScreenCount == 2) BuildPreview(Env);
}

}  // namespace brisolt
