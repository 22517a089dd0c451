#include "conversion/SegmentRaster.h"

#include <filesystem>

#include "common/Error.h"
#include "common/MemoryStream.h"
#include "conversion/Compositing.h"
#include "conversion/FileChecks.h"
#include "conversion/FitSize.h"
#include "conversion/OutputFiles.h"
#include "conversion/WandFactory.h"
#include "gamefile/GameData.h"
#include "gamefile/SegmentBitmap.h"
#include "imaging/MagickWand.h"
#include "imaging/PixelWand.h"
#include "svg/SvgDocument.h"

namespace brisolt {

void RenderSegmentsToStage(const TConversionEnv& Env, const TScreenBuild& Build, TMagickWand& Wand,
                           TPixelWand& Transparent, const std::string& SvgText) {
  const TMameRect& s = Build.Layout.SegmentRect;
  const TMameRect& v = Build.Layout.ViewRect;
  if (s.W <= 0 || s.H <= 0) throw Exception("Invalid segment rectangle.");
  if (v.W <= 0 || v.H <= 0) throw Exception("Invalid view rectangle.");
  Wand.SetBackgroundColor(Transparent);
  Wand.SetSize(s.W, 0);
  Wand.ReadImageBlob(SvgText.data(), SvgText.size());
  ResizeToOptions(Wand, Env.Options, s.W, s.H);
  Wand.ExtentImage(s.X + s.W, s.Y + s.H, -s.X, -s.Y);
  Wand.ExtentImage(v.W, v.H, v.X, v.Y);
  const bool portrait = Env.Game.ScreenRotate != 0;
  const TFitSize fit = GetWandFitSize(Wand, portrait ? 480 : 640, portrait ? 640 : 480, false);
  ResizeToOptions(Wand, Env.Options, fit.W, fit.H);
  if (Env.Game.ScreenRotate == 1) Wand.RotateImage(Transparent, 90);
}

TScreenPlacement FitStageToScreen(const TConversionEnv& Env, const TScreenBuild& Build, TMagickWand& Wand,
                                  TPixelWand& Transparent) {
  const TCropRect& crop = Build.Layout.Crop;
  Wand.SetImageBackgroundColor(Transparent);
  const int64_t cw = static_cast<int64_t>(Wand.GetImageWidth()) - crop.L - crop.R;
  const int64_t ch = static_cast<int64_t>(Wand.GetImageHeight()) - crop.T - crop.B;
  if (cw <= 0 || ch <= 0) throw Exception("Crop leaves no picture.");
  Wand.ExtentImage(static_cast<uint32_t>(cw), static_cast<uint32_t>(ch), crop.L, crop.T);
  const TFitSize screen = GetWandFitSize(Wand, 320, 240, Env.Options.Stretch);
  Wand.ScaleImage(screen.W, screen.H);
  return {CentreX(static_cast<int>(Wand.GetImageWidth())), CentreY(static_cast<int>(Wand.GetImageHeight()))};
}

void DrawSegmentByMode(const TConversionEnv& Env, const TPngImage* ColourPicture, int X, int Y,
                       const TPngImage& Segment) {
  switch (Env.Game.ScreenType) {
    case 0:
      DrawSegment(*Env.Canvas, X, Y, Segment);
      break;
    case 1:
    case 2:
      if (ColourPicture)
        DrawSegmentOverlay(*Env.Canvas, CentreX(ColourPicture->Width()), CentreY(ColourPicture->Height()),
                           *ColourPicture, X, Y, Segment);
      break;
    default:
      break;  // other drawing modes show nothing
  }
}

std::string ReadSegmentSvg(const TInputFile& File, const std::string& Hash, const std::string& Role,
                           const THashMismatchEvent& OnMismatch) {
  const std::vector<uint8_t> bytes = ReadInputFile(File, Hash, Role, OnMismatch);
  return std::string(bytes.begin(), bytes.end());
}

std::unique_ptr<TSvgDocument> LoadSegmentSvg(const TInputFile& File, const std::string& Hash, const std::string& Role,
                                             const THashMismatchEvent& OnMismatch) {
  return ParseSvg(ReadSegmentSvg(File, Hash, Role, OnMismatch));
}

namespace {

bool CacheUsable(const TConversionEnv& Env, const std::string& CacheFile) {
  std::error_code ec;
  return Env.Options.UseCache && std::filesystem::exists(CacheFile, ec);
}

}  // namespace

void RasteriseSegments(const TConversionEnv& Env, const TScreenBuild& Build, const TPngImage* ColourPicture,
                       TGameData& GameData) {
  const TMameFile& svgFile = Build.Layout.Screen.FileSegments;
  const std::string svgText = ReadSegmentSvg(Build.InputFile(svgFile.Name), svgFile.Hash,
                                             ScreenFileRole("segment SVG", Env), Env.HashMismatchWarning());
  const std::vector<std::string> titles = ListSegments(*ParseSvg(svgText));
  const int bits = ColorsToBits(GetColorsLayer2(Env.Options));
  TMemoryStream segments;

  const int total = static_cast<int>(titles.size());
  for (int i = 0; i < total; ++i) {
    const std::string& title = titles[i];
    if (Env.Abort && Env.Abort->load()) throw EAbort();
    Env.DebugLog("# SEGMENT " + title + " #");
    Env.DebugLog("");
    auto wand = NewLoggedWand(Env);
    TPixelWand transparent;
    transparent.SetColor("transparent");
    const std::string cacheFile = Build.CacheFile("image-3-seg-" + SegmentCacheName(title));

    if (CacheUsable(Env, cacheFile)) {
      CheckFileExists(cacheFile);
      ReadPicture(*wand, cacheFile);
    } else {
      auto document = ParseSvg(svgText);  // every segment starts from a fresh document
      IsolateSegment(*document, Env.Game.DriverName, title);
      RenderSegmentsToStage(Env, Build, *wand, transparent, SaveSvgToString(*document));
      if (Env.Options.UseCache) WriteCachePicture(*wand, cacheFile);
    }

    const TScreenPlacement place = FitStageToScreen(Env, Build, *wand, transparent);
    auto picture = wand->CreatePngImage();
    const TAlphaBounds bounds = GetAlphaBounds(*picture);
    auto segment = CropPngImage(*picture, bounds);
    AlignStream(segments, 4, 0);
    GameData.AddSegmentInfo(title, bounds.Left, bounds.Top, static_cast<uint32_t>(segments.Position()));
    WriteSegmentBitmap(*segment, static_cast<uint8_t>(bits), segments);
    ReduceSegmentAlpha(*segment, bits);
    DrawSegmentByMode(Env, ColourPicture, place.X + bounds.Left, place.Y + bounds.Top, *segment);

    if (Env.OnSegmentProgress) Env.OnSegmentProgress(i + 1, total);
    if (Env.ProcessMessages) Env.ProcessMessages();
  }
  GameData.SetSegmentBitmaps(segments.Data(), segments.Size());
}

}  // namespace brisolt
