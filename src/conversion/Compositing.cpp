#include "conversion/Compositing.h"

#include <filesystem>

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "conversion/FileChecks.h"
#include "conversion/FitSize.h"
#include "conversion/OutputFiles.h"
#include "conversion/WandFactory.h"
#include "imaging/GradientRemoval.h"
#include "imaging/MagickWand.h"
#include "imaging/PixelWand.h"

namespace brisolt {

void ResizeToOptions(TMagickWand& Wand, const TOptions& Options, uint32_t W, uint32_t H) {
  if (Options.UseResizeFilter)
    Wand.ResizeImage(W, H, static_cast<TFilterType>(Options.Filter));
  else
    Wand.ScaleImage(W, H);
}

namespace {

std::vector<uint8_t> EncodeStage(TMagickWand& Wand) {
  Wand.SetImageFormat("PNG32");
  return Wand.GetImageBlob();
}

std::unique_ptr<TMagickWand> NewStageWand(const TConversionEnv& Env, const std::string& Background) {
  auto wand = NewLoggedWand(Env);
  if (!Background.empty()) {
    TPixelWand pixel;
    pixel.SetColor(Background);
    wand->SetBackgroundColor(pixel);
  }
  return wand;
}

}  // namespace

std::vector<uint8_t> SettleStagePicture(const TConversionEnv& Env, TMagickWand& Wand,
                                        const std::string& CacheFileName) {
  std::vector<uint8_t> bytes = EncodeStage(Wand);
  if (Env.Options.UseCache) WriteFileAtomic(CacheFileName, bytes, TSync::None);  // the cache only saves time
  return bytes;
}

std::unique_ptr<TMagickWand> ReadStagePicture(const TConversionEnv& Env, const std::vector<uint8_t>& Bytes,
                                              const std::string& Background) {
  auto wand = NewStageWand(Env, Background);
  wand->ReadImageBlob(Bytes.data(), Bytes.size());
  return wand;
}

std::unique_ptr<TMagickWand> ReadCachedStagePicture(const TConversionEnv& Env, const std::string& CacheFileName,
                                                    const std::string& Background) {
  CheckFileExists(CacheFileName);
  auto wand = NewStageWand(Env, Background);
  ReadPicture(*wand, CacheFileName);
  return wand;
}

namespace {

// Runs Read; a failure whose message does not name the file gets Name as its detail.
template <typename TRead>
void ReadNamed(const std::string& Name, TRead Read) {
  try {
    Read();
  } catch (const Exception& e) {
    const std::string message = e.what();
    if (message.find(Name) != std::string::npos) throw;
    throw Exception(message + kMessageBreak + Name);
  }
}

}  // namespace

void ReadPicture(TMagickWand& Wand, const std::string& FileName) {
  ReadNamed(FileName, [&] { Wand.ReadImage(FileName); });
}

void ReadPicture(TMagickWand& Wand, const TInputFile& File, const std::vector<uint8_t>& Bytes) {
  const std::string name = File.DisplayName();
  ReadNamed(name, [&] { Wand.ReadImageBlob(Bytes.data(), Bytes.size(), name); });
}

namespace {

// Reads one layer, places it in the artwork space, cuts out the view, fits it
// into the intermediate stage, turns it for a portrait screen and stacks it.
void AddLayer(const TConversionEnv& Env, TMagickWand& Result, TPixelWand& Pixel,
              const TCreatePreviewImageLayer& Layer, const TMameRect& View) {
  const std::vector<uint8_t> bytes =
      ReadInputFile(Layer.File, Layer.FileImage.Hash, Layer.Role, Env.HashMismatchWarning());
  const TMameRect& bg = Layer.Background;
  if (bg.W <= 0 || bg.H <= 0)
    throw Exception("Invalid picture rectangle." + std::string(kMessageBreak) + Layer.File.DisplayName());
  auto wand = NewLoggedWand(Env);
  Pixel.SetColor("transparent");
  wand->SetBackgroundColor(Pixel);
  ReadPicture(*wand, Layer.File, bytes);
  ResizeToOptions(*wand, Env.Options, bg.W, bg.H);
  wand->ExtentImage(bg.X + bg.W, bg.Y + bg.H, -bg.X, -bg.Y);
  wand->ExtentImage(View.W, View.H, View.X, View.Y);
  const bool portrait = Env.Game.ScreenRotate != 0;
  const TFitSize fit = GetWandFitSize(*wand, portrait ? 480 : 640, portrait ? 640 : 480, false);
  ResizeToOptions(*wand, Env.Options, fit.W, fit.H);
  if (Env.Game.ScreenRotate == 1) wand->RotateImage(Pixel, 90);
  Result.CompositeImage(*wand, TCompositeOperator::SrcOverCompositeOp, 0, 0, 0);
}

bool Overlaps(const TMameRect& A, const TMameRect& B) {
  return int64_t{A.X} < int64_t{B.X} + B.W && int64_t{B.X} < int64_t{A.X} + A.W &&
         int64_t{A.Y} < int64_t{B.Y} + B.H && int64_t{B.Y} < int64_t{A.Y} + A.H;
}

}  // namespace

std::unique_ptr<TPngImage> CreatePreviewImage(const TConversionEnv& Env, const std::string& CacheFileName,
                                              const TCreatePreviewImageLayers& Layers, int LayerCount,
                                              const TMameRect& View, const TCropRect& Crop,
                                              const std::string& OpaquePaintParams) {
  if (View.W <= 0 || View.H <= 0) throw Exception("Invalid view rectangle.");
  std::unique_ptr<TMagickWand> result;
  std::error_code ec;
  if (Env.Options.UseCache && std::filesystem::exists(CacheFileName, ec)) {
    result = ReadCachedStagePicture(Env, CacheFileName, "black");
  } else {
    auto stage = NewLoggedWand(Env);
    TPixelWand pixel;
    pixel.SetColor("black");
    stage->SetBackgroundColor(pixel);
    const TFitSize canvas = Env.Game.ScreenRotate == 0 ? GetFitSize(View.W, View.H, 640, 480, false)
                                                        : GetFitSize(View.H, View.W, 640, 480, false);
    stage->NewImage(canvas.W, canvas.H, pixel);
    bool covered = false;
    for (int i = 0; i < LayerCount && i < static_cast<int>(Layers.size()); ++i) {
      AddLayer(Env, *stage, pixel, Layers[i], View);
      covered = covered || Overlaps(Layers[i].Background, View);
    }
    // A view that no picture reaches would become a black screen.
    if (LayerCount > 0 && !covered) throw Exception("View rectangle lies outside every picture.");
    result = ReadStagePicture(Env, SettleStagePicture(Env, *stage, CacheFileName), "black");
  }

  const int64_t w = result->GetImageWidth();
  const int64_t h = result->GetImageHeight();
  const int64_t cw = w - Crop.L - Crop.R;
  const int64_t ch = h - Crop.T - Crop.B;
  if (cw <= 0 || ch <= 0) throw Exception("Crop leaves no picture.");
  result->ExtentImage(static_cast<uint32_t>(cw), static_cast<uint32_t>(ch), Crop.L, Crop.T);

  const TFitSize screen = GetWandFitSize(*result, 320, 240, Env.Options.Stretch);
  result->ScaleImage(screen.W, screen.H);
  if (Env.Options.Despeckle) result->DespeckleImage();
  if (Env.Options.OpaquePaint && !OpaquePaintParams.empty()) RemoveGradient(*result, OpaquePaintParams);
  const int colors = GetColorsLayer1(Env.Options);
  if (colors <= 256) result->QuantizeImage(colors, static_cast<TColorspaceType>(Env.Options.ColorSpace), 0, TDitherMethod::NoDitherMethod, 0);
  return result->CreatePngImage();
}

}  // namespace brisolt
