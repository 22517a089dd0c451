/*
 * Builds a screen picture from up to two artwork layers. Every layer's bytes are read, checked and
 * fed into a cache key. The stacked stage then comes from the cache; failing that, from the PNGs'
 * rows when every layer is opaque and covers the stage; failing that, from compositing the layers
 * with the imaging library. A newly built stage passes through SettledStage, which loads its 8-bit
 * RGBA pixels into a wand and stores their ink box in the cache. The stage is then fitted to the
 * screen, optionally cleaned, and colour-reduced.
 */
#include "conversion/Compositing.h"

#include <algorithm>
#include <filesystem>

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "imagecache/CachePicture.h"
#include "conversion/FileChecks.h"
#include "conversion/RenderRevision.h"
#include "conversion/OutputFiles.h"
#include "conversion/StageRows.h"
#include "conversion/WandFactory.h"
#include "imaging/GradientRemoval.h"
#include "imaging/MagickWand.h"
#include "imaging/PictureHeader.h"
#include "imaging/PixelWand.h"
#include "imaging/PngChunks.h"
#include "imaging/PngRows.h"

namespace brisolt {

namespace {

std::unique_ptr<TMagickWand> NewStageWand(const TConversionEnv& Env, const std::string& Background) {
  auto wand = NewLoggedWand(Env);
  // An empty Background leaves the wand's background colour as NewLoggedWand set it.
  if (!Background.empty()) {
    TPixelWand pixel;
    pixel.SetColor(Background);
    wand->SetBackgroundColor(pixel);
  }
  return wand;
}

}  // namespace

namespace {

// A new wand of the settled stage Rgba; stored in the cache when it is on.
std::unique_ptr<TMagickWand> SettledStage(const TConversionEnv& Env, std::vector<uint8_t> rgba, uint32_t width,
                                          uint32_t height, const TCacheSlot& Cache, const TCacheKey& Key,
                                          const std::string& Background) {
  auto settled = NewStageWand(Env, Background);
  settled->ReadRgbaPixels(width, height, rgba.data());
  if (Cache.On()) {
    // The pixels are moved into CutInkBox only after the wand has read them, so rgba is not
    // touched again here.
    const TInkedPicture inked = CutInkBox(std::move(rgba), static_cast<int>(width), static_cast<int>(height));
    Cache.Store(Key, [&inked] { return EncodeCachePicture(inked); });
  }
  return settled;
}

}  // namespace

std::unique_ptr<TMagickWand> SettleStagePicture(const TConversionEnv& Env, TMagickWand& Wand, const TCacheSlot& Cache,
                                                const TCacheKey& Key, const std::string& Background) {
  const uint32_t width = Wand.GetImageWidth();
  const uint32_t height = Wand.GetImageHeight();
  // Width is widened to size_t before multiplying, so the product of two 32-bit sizes cannot wrap;
  // at 4 bytes a pixel, 320×240 needs 307200 bytes.
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  Wand.ExportImagePixels(0, 0, width, height, "RGBA", StorageType::CharPixel, rgba.data());
  return SettledStage(Env, std::move(rgba), width, height, Cache, Key, Background);
}

std::unique_ptr<TMagickWand> ReadCachedStagePicture(const TConversionEnv& Env, const TCacheSlot& Cache,
                                                    const TCacheKey& Key, const std::string& Background) {
  if (!Cache.On()) return nullptr;
  std::vector<uint8_t> stored, rgba;
  int width = 0, height = 0;
  // A missing cache file and one that does not decode are both a miss; the caller then builds the
  // stage and stores it anew.
  if (!Cache.Read(Key, stored) ||
      !DecodeCachePicture(stored.data(), stored.size(), width, height, rgba))
    return nullptr;
  try {
    auto wand = NewStageWand(Env, Background);
    wand->ReadRgbaPixels(static_cast<uint32_t>(width), static_cast<uint32_t>(height), rgba.data(), Cache.FileFor(Key));
    return wand;
  } catch (const Exception&) {
    // A cancellation gets its chance to surface here before the library's failure is swallowed as
    // a miss.
    Env.CheckCancelled();
    return nullptr;  // not taken in: built anew and stored again
  }
}

namespace {

// Runs Read; a failure whose message does not name the file gets Name as its detail.
template <typename TRead>
void ReadNamed(const std::string& Name, TRead Read) {
  try {
    Read();
  } catch (const Exception& e) {
    const std::string message = e.what();
    // A message that already names the file is rethrown unchanged, so the name is never added
    // twice.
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

// Reads and checks the file of one layer.
std::vector<uint8_t> ReadLayer(const TConversionEnv& Env, const TCreatePreviewImageLayer& Layer) {
  // The content is read and checked against its hash before the rectangle is looked at, so a bad
  // file is reported ahead of a bad rectangle.
  std::vector<uint8_t> bytes =
      ReadInputPicture(Layer.File, Layer.FileImage.Hash, Layer.Role, Env.HashMismatchWarning());
  const TMameRect& bg = Layer.Background;
  if (bg.W <= 0 || bg.H <= 0)
    throw Exception("Invalid picture rectangle." + std::string(kMessageBreak) + Layer.File.DisplayName());
  return bytes;
}

// Places one layer's picture in the artwork space, cuts out the view, fits it
// into the intermediate stage, turns it for a portrait screen and stacks it.
void AddLayer(const TConversionEnv& Env, const TStageChain& Chain, TMagickWand& Result, TPixelWand& Pixel,
              const TCreatePreviewImageLayer& Layer, const std::vector<uint8_t>& Bytes) {
  Env.CheckCancelled();
  auto wand = NewLoggedWand(Env);
  // Transparent surroundings let the layers below show wherever this picture does not reach after
  // placement.
  Pixel.SetColor("transparent");
  wand->SetBackgroundColor(Pixel);
  ReadPicture(*wand, Layer.File, Bytes);
  Chain.PlaceOnStage(*wand, Pixel, Layer.Background);
  // Drawn source-over at the stage's origin, so the transparent pixels of this layer leave the
  // layers below visible.
  Result.CompositeImage(*wand, TCompositeOperator::SrcOverCompositeOp, 0, 0, 0);
}

// The settled stage of the layers computed from their PNGs' rows, when every
// layer is an opaque picture that covers the view (a higher one then hides
// the lower ones wholly, but each is drawn, so a broken file fails as on the
// library's path); empty with WhyNot set otherwise. Pictures the library
// would refuse unread go that way too, for its messages.
std::vector<uint8_t> StageFromRows(const TConversionEnv& Env, const TStageChain& Chain,
                                   const TCreatePreviewImageLayers& Layers, const std::vector<std::vector<uint8_t>>& Bytes,
                                   int Count, std::string& WhyNot) {
  // With no layers there are no rows to draw; the library path then gives the plain black canvas.
  if (Count <= 0) {
    WhyNot = "no picture is stacked";
    return {};
  }
  const TFitSize canvas = Chain.StageCanvas();
  std::vector<uint8_t> stage;
  for (int i = 0; i < Count; ++i) {
    const std::vector<uint8_t>& bytes = Bytes[i];
    // Files over the size limit, and those WithoutOversizedPngChunks flags, are left to the
    // library so that its own checks and messages apply.
    if (bytes.size() > kPictureMaxFileSize || WithoutOversizedPngChunks(bytes.data(), bytes.size())) {
      WhyNot = "the picture needs the imaging library's checks";
      return {};
    }
    std::unique_ptr<TPngRows> rows = OpenPngRows(bytes.data(), bytes.size(), WhyNot);
    if (!rows) return {};
    if (!PictureWithinBounds(rows->Width(), rows->Height(), /*Interlaced=*/false)) {
      WhyNot = "the picture needs the imaging library's checks";
      return {};
    }
    const TStageRowsPlan plan =
        PlanStageRows(Chain.PlaceSteps(Layers[i].Background), rows->Width(), rows->Height());
    if (!plan.Usable) {
      WhyNot = plan.WholePictureReason;
      return {};
    }
    // Every layer must fill the whole canvas. Because each one draws over the shared stage, the
    // top layer's pixels are what remain, yet the lower layers are still decoded so that a broken
    // file fails.
    if (plan.StageW() != canvas.W || plan.StageH() != canvas.H) {
      WhyNot = "the picture does not cover the stage";
      return {};
    }
    // A reader that fails part way, or whose Finish fails after the last row, sends the whole
    // stage to the library path, with the reader's error as the reason.
    if (!DrawStageRows(plan, *rows, stage, [&Env] { Env.CheckCancelled(); }) || !rows->Finish()) {
      WhyNot = "the PNG's rows cannot be read (" + rows->Error() + ")";
      return {};
    }
  }
  return stage;
}

bool Overlaps(const TMameRect& A, const TMameRect& B) {
  // Half-open rectangles are compared in 64 bits so that X + W cannot overflow int. Rectangles
  // that only touch do not overlap: X 0 W 10 and X 10 W 5 give false.
  return int64_t{A.X} < int64_t{B.X} + B.W && int64_t{B.X} < int64_t{A.X} + A.W && int64_t{A.Y} < int64_t{B.Y} + B.H &&
         int64_t{B.Y} < int64_t{A.Y} + A.H;
}

}  // namespace

std::unique_ptr<TPngImage> CreatePreviewImage(const TConversionEnv& Env, const TCacheSlot& Cache,
                                              const TStageChain& Chain, const TCreatePreviewImageLayers& Layers,
                                              int LayerCount, const std::string& OpaquePaintParams) {
  const TMameRect& View = Chain.View();
  if (View.W <= 0 || View.H <= 0) throw Exception("Invalid view rectangle.");
  // The count is clamped to 0..2, so a bad LayerCount never indexes past Layers.
  const int count = std::clamp(LayerCount, 0, static_cast<int>(Layers.size()));
  // Every input is read and checked, whether the cache holds the picture or not.
  std::vector<std::vector<uint8_t>> bytes;
  // The key holds the canvas, the layer count, and each layer's bytes, colour and placement; a
  // change to any of them misses the cache.
  TCacheKey key = RenderCacheKey("screen picture");
  Chain.AddStageCanvas(key);
  key.Add(count);
  for (int i = 0; i < count; ++i) {
    bytes.push_back(ReadLayer(Env, Layers[i]));
    key.AddContent(bytes.back().data(), bytes.back().size()).Add(Layers[i].BackgroundColor);
    Chain.AddPlacement(key, Layers[i].Background);
  }
  // Black is the background on every stage path, so wands from the cache, the rows and the library
  // are set alike.
  std::unique_ptr<TMagickWand> result = ReadCachedStagePicture(Env, Cache, key, "black");
  std::string wholeReason;
  if (!result) {
    std::vector<uint8_t> rows = StageFromRows(Env, Chain, Layers, bytes, count, wholeReason);
    // An empty result means the rows path declined, and wholeReason says why.
    if (!rows.empty()) {
      Env.DebugLog("Stage picture of " + std::to_string(count) + " layer(s) computed from the pictures' rows");
      const TFitSize canvas = Chain.StageCanvas();
      result = SettledStage(Env, std::move(rows), canvas.W, canvas.H, Cache, key, "black");
    } else {
      Env.DebugLog("Stage picture computed on whole pictures: " + wholeReason);
    }
  }
  if (!result) {
    auto stage = NewLoggedWand(Env);
    TPixelWand pixel;
    pixel.SetColor("black");
    stage->SetBackgroundColor(pixel);
    const TFitSize canvas = Chain.StageCanvas();
    stage->NewImage(canvas.W, canvas.H, pixel);
    bool covered = false;
    for (int i = 0; i < count; ++i) {
      AddLayer(Env, Chain, *stage, pixel, Layers[i], bytes[i]);
      // covered only records whether some layer's rectangle meets the view; with no layers the
      // black canvas is kept and not refused.
      covered = covered || Overlaps(Layers[i].Background, View);
    }
    // A view that no picture reaches would become a black screen.
    if (count > 0 && !covered) throw Exception("View rectangle lies outside every picture.");
    result = SettleStagePicture(Env, *stage, Cache, key, "black");
  }

  Env.CheckCancelled();
  Chain.FitToScreen(*result);
  if (Env.Options.Despeckle) result->DespeckleImage();
  if (Env.Options.RemoveGradient && !OpaquePaintParams.empty()) RemoveGradient(*result, OpaquePaintParams);
  const int colors = PictureColourCount(Env.Options);
  // Colours are reduced, without dithering, only for 256 or fewer; a larger count keeps the
  // picture's colours.
  if (colors <= 256)
    result->QuantizeImage(colors, static_cast<TColorspaceType>(Env.Options.ColorSpace), 0,
                          TDitherMethod::NoDitherMethod, 0);
  return result->CreatePngImage();
}

}  // namespace brisolt
