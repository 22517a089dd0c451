/*
 * Turns the screen's segment SVG into the game file's segment bitmaps and draws each segment on
 * the preview canvas. RasteriseSegments reads and parses the SVG once and first tries the batched
 * path. That path takes cached cuts, or plans layers of segments whose traced boxes never meet,
 * renders each layer on parallel threads and cuts every segment out by its last box. When batching
 * is off or cannot reproduce the reference exactly, every segment is rendered alone instead. Both
 * paths pack segments in list order through PackSegment, and layer logs are held back and written
 * in layer order.
 */
#include "conversion/SegmentRaster.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "common/Error.h"
#include "common/ParallelFor.h"
#include "common/MemoryStream.h"
#include "conversion/Compositing.h"
#include "conversion/FileChecks.h"
#include "conversion/FitSize.h"
#include "conversion/LayerWindows.h"
#include "conversion/OutputFiles.h"
#include "conversion/RenderRevision.h"
#include "imagecache/ImageCache.h"
#include "imagecache/SegmentCuts.h"
#include "conversion/SegmentLayers.h"
#include "conversion/WandFactory.h"
#include "gamefile/GameData.h"
#include "gamefile/SegmentBitmap.h"
#include "imaging/ImageMagickLoader.h"
#include "imaging/MagickWand.h"
#include "imaging/PixelWand.h"
#include "imaging/SvgRender.h"
#include "svg/SegmentSet.h"
#include "svg/SvgDocument.h"

namespace brisolt {

namespace {

// The SVG rendered at the segment rectangle's width, on a clear ground.
void RenderSegmentRaster(const TScreenBuild& Build, TMagickWand& Wand, TPixelWand& Transparent,
                         const std::string& SvgText) {
  const TMameRect& s = Build.Layout.SegmentRect;
  const TMameRect& v = Build.Layout.ViewRect;
  // Both rectangles must have positive size; a zero or negative one throws before any SVG is read.
  if (s.W <= 0 || s.H <= 0) throw Exception("Invalid segment rectangle.");
  if (v.W <= 0 || v.H <= 0) throw Exception("Invalid view rectangle.");
  // The background is set before the read, so the ground around the ink stays transparent.
  Wand.SetBackgroundColor(Transparent);
  // The raster is sized by the segment rectangle's width alone, the same width PlanBatches
  // measures at and RasteriseLayer renders at, so the traced boxes match this raster.
  Wand.SetSize(s.W, 0);
  Wand.ReadImageBlob(SvgText.data(), SvgText.size());
}

}  // namespace

void RenderSegmentsToStage(const TScreenBuild& Build, TMagickWand& Wand, TPixelWand& Transparent,
                           const std::string& SvgText) {
  RenderSegmentRaster(Build, Wand, Transparent, SvgText);
  Build.Chain.PlaceOnStage(Wand, Transparent, Build.Chain.SegmentRect());
}

TCacheKey SegmentStageKey(const TConversionEnv& Env, const TScreenBuild& Build, const std::string& SvgBytes) {
  // The key covers the placement of the segment rectangle, the SVG's own bytes and the driver
  // name, so a change to any of them makes a new stage picture.
  TCacheKey key = RenderCacheKey("segments");
  Build.Chain.AddPlacement(key, Build.Chain.SegmentRect());
  key.AddContent(SvgBytes.data(), SvgBytes.size()).Add(Env.Game.DriverName);
  return key;
}

std::unique_ptr<TMagickWand> SegmentStagePicture(const TConversionEnv& Env, const TScreenBuild& Build,
                                                 const TCacheSlot& Cache, const TCacheKey& Key, TPixelWand& Transparent,
                                                 const std::function<std::string()>& SvgText) {
  // On a cache hit SvgText is never called, which skips the copying and isolation its callers do.
  if (auto cached = ReadCachedStagePicture(Env, Cache, Key, "")) return cached;
  auto render = NewLoggedWand(Env);
  RenderSegmentsToStage(Build, *render, Transparent, SvgText());
  // The build is checked for a cancel after the costly render and before the picture is settled
  // and stored.
  Env.CheckCancelled();
  return SettleStagePicture(Env, *render, Cache, Key, "");
}

TScreenPlacement FitStageToScreen(const TScreenBuild& Build, TMagickWand& Wand, TPixelWand& Transparent) {
  // Any area the fit adds around the picture comes out transparent.
  Wand.SetImageBackgroundColor(Transparent);
  Build.Chain.FitToScreen(Wand);
  // The fitted picture is centred on the 320×240 screen; e.g. a 300×240 result gives X = (320 −
  // 300) / 2 = 10 and Y = 0.
  return {CentreX(static_cast<int>(Wand.GetImageWidth())), CentreY(static_cast<int>(Wand.GetImageHeight()))};
}

void DrawSegmentByMode(const TConversionEnv& Env, const TPngImage* ColourPicture, int X, int Y,
                       const TPngImage& Segment) {
  switch (Env.Game.ScreenType) {
    case kDrawBlackOnBackground:
      DrawSegment(*Env.Canvas, X, Y, Segment);
      break;
    case kDrawColoured:
    case kDrawColouredOnBackground:
      // The coloured modes draw only with a colour picture, centred by its own size; without one
      // the segment is packed but not drawn.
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
  // ReadInputFile checks the bytes against Hash and reports a mismatch through OnMismatch.
  const std::vector<uint8_t> bytes = ReadInputFile(File, Hash, Role, OnMismatch);
  return std::string(bytes.begin(), bytes.end());
}

std::unique_ptr<TSvgDocument> LoadSegmentSvg(const TInputFile& File, const std::string& Hash, const std::string& Role,
                                             const THashMismatchEvent& OnMismatch) {
  return ParseSvg(ReadSegmentSvg(File, Hash, Role, OnMismatch), File.DisplayName());
}

namespace {

// Packs one segment into the stream and the table and draws it.
void PackSegment(const TConversionEnv& Env, const std::string& Title, const TPngImage* ColourPicture, int Bits,
                 const TSegmentCut& Segment, TMemoryStream& Stream, TGameData& GameData) {
  // A full-size crop gives a picture of its own, so ReduceSegmentAlpha below leaves
  // Segment.Picture as it was, which matters because RasteriseBatched encodes the cuts into the
  // cache after packing.
  auto picture = CropPngImage(*Segment.Picture, {0, 0, Segment.Picture->Width(), Segment.Picture->Height()});
  // The stream is aligned to 4 bytes before the position is recorded, so each segment's offset in
  // the table points at its aligned start.
  AlignStream(Stream, 4, 0);
  GameData.AddSegmentInfo(Title, Segment.Bounds.Left, Segment.Bounds.Top, static_cast<uint32_t>(Stream.Position()));
  // The stream gets the bitmap before the alpha is reduced; the reduced copy is only what the
  // canvas shows.
  WriteSegmentBitmap(*picture, static_cast<uint8_t>(Bits), Stream);
  ReduceSegmentAlpha(*picture, Bits);
  // The canvas position is the fitted picture's placement plus the cut's offset inside it.
  DrawSegmentByMode(Env, ColourPicture, Segment.PlaceX + Segment.Bounds.Left, Segment.PlaceY + Segment.Bounds.Top,
                    *picture);
}

// The reference: every segment isolated in a fresh copy of the document,
// rendered, cached and cut out on its own.
void RasteriseOneAtATime(const TConversionEnv& Env, const TScreenBuild& Build, const TSvgDocument& Original,
                         const TCacheKey& StageKey, const std::vector<std::string>& Titles,
                         const TPngImage* ColourPicture, int Bits, TGameData& GameData) {
  TMemoryStream segments;
  const int total = static_cast<int>(Titles.size());
  for (int i = 0; i < total; ++i) {
    const std::string& title = Titles[i];
    Env.CheckCancelled();
    Env.DebugLog("# SEGMENT " + title + " #");
    Env.DebugLog("");
    TPixelWand transparent;
    transparent.SetColor("transparent");
    // The slot name keeps at most 64 characters of the title's cache name; the key holds the full
    // title, so two titles that share a slot name still have different keys.
    const TCacheSlot cache = Build.CacheSlot("image-3-seg-" + SegmentCacheName(title).substr(0, 64));
    const TCacheKey key = TCacheKey(StageKey).Add("one segment").Add(title);

    const auto wand = SegmentStagePicture(Env, Build, cache, key, transparent, [&] {
      // IsolateSegment changes the document it is given, so each segment works on a new copy of
      // the parsed original.
      auto document = CopySvg(Original);  // every segment starts from a fresh document
      IsolateSegment(*document, Env.Game.DriverName, title);
      return SaveSvgToString(*document);
    });

    TSegmentCut segment;
    const TScreenPlacement place = FitStageToScreen(Build, *wand, transparent);
    segment.PlaceX = place.X;
    segment.PlaceY = place.Y;
    auto picture = wand->CreatePngImage();
    // The bounds come from the alpha of the whole fitted picture, which holds this segment alone.
    segment.Bounds = GetAlphaBounds(*picture);
    segment.Picture = CropPngImage(*picture, segment.Bounds);
    PackSegment(Env, title, ColourPicture, Bits, segment, segments, GameData);

    Env.ReportSegments(i + 1, total);
  }
  // The table entries were added one by one; the bitmaps are handed over once, after the last
  // segment.
  GameData.SetSegmentBitmaps(segments.Data(), segments.Size());
}

// The alpha box of a segment inside its traced box on the fitted picture.
TAlphaBounds AlphaBoundsWithin(const TPngImage& Picture, const TPixelBox& Region) {
  // The traced box may reach past the picture; e.g. X0 = −3 becomes 0 and X1 = 330 on a 320-wide
  // picture becomes 320.
  auto clamp = [](int64_t V, int Limit) { return static_cast<int>(std::clamp<int64_t>(V, 0, Limit)); };
  return GetAlphaBoundsWithin(Picture, {clamp(Region.X0, Picture.Width()), clamp(Region.Y0, Picture.Height()),
                                        clamp(Region.X1, Picture.Width()), clamp(Region.Y1, Picture.Height())});
}

// The plan of a batched rendering: the distinct titles, the box trace of each
// and the layers. Empty when the document holds something that the batched
// rendering could not reproduce exactly.
struct TBatchPlan {
  uint32_t RasterW = 0, RasterH = 0;  // the SVG's raster
  std::vector<std::string> Titles;    // distinct, in list order
  std::vector<TBoxTrace> Traces;
  std::vector<std::vector<size_t>> Layers;
};

bool PlanBatches(const TConversionEnv& Env, const TScreenBuild& Build, const TSvgDocument& Original,
                 const std::vector<std::string>& Titles, TBatchPlan& Plan) {
  std::unordered_set<std::string> distinct;
  for (const std::string& title : Titles) {
    // A repeated title is planned once, at its first place in the list.
    if (distinct.insert(title).second) Plan.Titles.push_back(title);
  }
  // What isolation keeps in every segment's picture shows in every box.
  auto common = CopySvg(Original);
  // With no titles chosen, only what isolation keeps for every segment is left; if that draws ink,
  // every segment's picture would carry it, and cutting by one segment's box could not reproduce
  // that.
  IsolateSegmentSet(*common, Env.Game.DriverName, {}, false);
  const std::string commonText = SaveSvgToString(*common);

  auto measured = CopySvg(Original);
  const TSegmentSetIsolation isolation = IsolateSegmentSet(*measured, Env.Game.DriverName, distinct, true);
  // An isolation that is not exact ends the plan, and the caller renders one segment at a time.
  if (!isolation.Exact) return false;
  const std::string measuredText = SaveSvgToString(*measured);

  const uint32_t width = static_cast<uint32_t>(Build.Layout.SegmentRect.W);
  uint32_t rasterW = 0, rasterH = 0;
  std::vector<TSvgInkBox> commonInk, inks;
  TSvgError error;
  if (!MeasureSvgInk(commonText.data(), commonText.size(), width, 0, {""}, rasterW, rasterH, commonInk, error))
    return false;
  // The common picture must have no ink at all for the plan to go on.
  if (!commonInk.front().Empty) return false;
  std::vector<std::string> ids;
  for (const TSegmentRoot& root : isolation.Roots) ids.push_back(root.Id);
  if (!MeasureSvgInk(measuredText.data(), measuredText.size(), width, 0, ids, rasterW, rasterH, inks, error))
    return false;

  std::unordered_map<std::string, TSvgInkBox> byTitle;
  // A title can own several roots; its box is the union of their non-empty ink boxes.
  for (size_t i = 0; i < isolation.Roots.size(); ++i) {
    const TSvgInkBox& ink = inks[i];
    if (ink.Empty) continue;
    TSvgInkBox& box = byTitle[isolation.Roots[i].Title];
    if (box.Empty) {
      box = ink;
    } else {
      box.X0 = std::min(box.X0, ink.X0);
      box.Y0 = std::min(box.Y0, ink.Y0);
      box.X1 = std::max(box.X1, ink.X1);
      box.Y1 = std::max(box.Y1, ink.Y1);
    }
  }
  Plan.RasterW = rasterW;
  Plan.RasterH = rasterH;
  const TStageSteps& steps = Build.Chain.SegmentSteps();
  for (const std::string& title : Plan.Titles)
    Plan.Traces.push_back(TraceInkBox(steps, rasterW, rasterH, byTitle[title]));
  Plan.Layers = GroupIntoLayers(Plan.Traces);
  return true;
}

// Renders the titles of one layer together and cuts each out by its box.
// False when the picture came out without alpha, which the reference treats
// as one opaque box.
bool RasteriseLayer(const TConversionEnv& Env, const TScreenBuild& Build, const TSvgDocument& Original,
                    const TCacheKey& StageKey, const TBatchPlan& Plan, const std::vector<size_t>& Layer,
                    std::vector<TSegmentCut>& Results) {
  std::vector<std::string> titles;
  for (size_t index : Layer) titles.push_back(Plan.Titles[index]);
  for (const std::string& title : titles) {
    Env.DebugLog("# SEGMENT " + title + " #");
    Env.DebugLog("");
  }
  TPixelWand transparent;
  transparent.SetColor("transparent");
  // The key names the count and every title of the layer, while the slot is named by the count
  // alone.
  TCacheKey key = TCacheKey(StageKey).Add("segment set").Add(static_cast<int64_t>(titles.size()));
  for (const std::string& title : titles) key.Add(title);
  const TCacheSlot cache = Build.CacheSlot("image-3-layer-" + std::to_string(titles.size()));
  auto layerSvg = [&] {
    auto document = CopySvg(Original);
    IsolateSegmentSet(*document, Env.Game.DriverName, {titles.begin(), titles.end()}, false);
    return SaveSvgToString(*document);
  };
  std::unique_ptr<TPngImage> picture;
  TScreenPlacement place;
  const TLayerWindowPlan windows = PlanLayerWindows(Build.Chain.SegmentSteps(), Plan.RasterW, Plan.RasterH);
  // With usable windows the stage is never cached; only the screen's cuts are, in
  // RasteriseBatched.
  if (windows.Usable) {
    // Only the windows of the layer's segments are computed, which costs
    // less than reading a cached stage; the screen's cuts are cached instead.
    std::vector<TPixelBox> boxes;
    for (size_t index : Layer) boxes.push_back(Plan.Traces[index].back());
    const std::string svg = layerSvg();
    TSvgRaster raster;
    TSvgError error;
    // A failed render, or a raster whose size differs from the planned windows, gives up on
    // batching.
    if (!RenderSvg(svg.data(), svg.size(), static_cast<uint32_t>(Build.Layout.SegmentRect.W), 0, "", raster, error) ||
        raster.Width != windows.RasterW || raster.Height != windows.RasterH)
      return false;  // the reference renders it again and reports what went wrong
    Env.CheckCancelled();
    Env.DebugLog("Layer of " + std::to_string(boxes.size()) + " segments computed on their windows");
    picture = ScreenPictureFromStage(windows, SettleStageWindows(windows, raster, boxes), boxes);
    place = {CentreX(static_cast<int>(windows.ScreenW)), CentreY(static_cast<int>(windows.ScreenH))};
  } else {
    Env.DebugLog("Layer of " + std::to_string(Layer.size()) + " segments computed on whole pictures: " +
                 windows.WholePictureReason);
    const auto wand = SegmentStagePicture(Env, Build, cache, key, transparent, layerSvg);
    place = FitStageToScreen(Build, *wand, transparent);
    picture = wand->CreatePngImage();
    // A picture without alpha would be cut as opaque boxes, unlike the reference, so the layer
    // reports inexact.
    if (!picture->HasAlpha()) return false;
  }
  for (size_t index : Layer) {
    TSegmentCut& segment = Results[index];
    segment.PlaceX = place.X;
    segment.PlaceY = place.Y;
    // Each segment is cut only within its own last traced box; boxes in one layer never overlap,
    // so no other segment of the layer falls inside.
    segment.Bounds = AlphaBoundsWithin(*picture, Plan.Traces[index].back());
    segment.Picture = CropPngImage(*picture, segment.Bounds);
  }
  return true;
}

// The log of one layer, kept until the layers before it have written theirs;
// a cancel of the whole build reaches it.
class TLayerLog : public TReporter {
 public:
  // Lines are kept in memory, while the cancel state is read from the build's reporter.
  explicit TLayerLog(const TReporter& Build) : FBuild(&Build) {}
  void Log(const std::string& Line) override { Lines.push_back(Line); }
  bool Cancelled() const override { return FBuild->Cancelled(); }
  std::vector<std::string> Lines;

 private:
  const TReporter* FBuild;
};

// Renders the plan's layers, on every core given, into Cuts (by title).
// False when a layer could not be rendered exactly.
bool RasteriseLayers(const TConversionEnv& Env, const TScreenBuild& Build, const TSvgDocument& Original,
                     const TCacheKey& StageKey, const TBatchPlan& Plan, TSegmentCuts& Cuts) {
  std::vector<TSegmentCut> results(Plan.Titles.size());
  const size_t layerCount = Plan.Layers.size();
  // No more threads than layers; e.g. 8 threads and 3 layers give 3 jobs.
  const int jobs = std::min(Env.LayerThreads, static_cast<int>(layerCount));

  // Every layer logs into its own list; the lists are written in layer order.
  std::vector<TLayerLog> logs;
  logs.reserve(layerCount);
  for (size_t k = 0; k < layerCount; ++k) logs.emplace_back(*Env.Reporter);
  // The flags are atomic because worker threads set them while the progress callback reads them.
  std::unique_ptr<std::atomic<bool>[]> finished(new std::atomic<bool>[layerCount]);
  for (size_t k = 0; k < layerCount; ++k) finished[k] = false;
  std::vector<char> exact(layerCount, 1);
  size_t written = 0;
  auto writeFinishedLogs = [&] {
    // Logs are written in layer order up to the first unfinished layer; e.g. with layers 0 and 2
    // finished and 1 not, only layer 0 is written, and layer 2 follows once layer 1 finishes.
    for (; written < layerCount && finished[written]; ++written)
      for (const std::string& line : logs[written].Lines) Env.AddLog(line);
  };
  const int total = static_cast<int>(Plan.Titles.size());
  ParallelFor(
      jobs, layerCount,
      [&](size_t k) {
        Env.CheckCancelled();
        const TConversionEnv local(Env, logs[k]);
        // Each layer writes only the result slots of its own titles, so the threads never share a
        // slot.
        exact[k] = RasteriseLayer(local, Build, Original, StageKey, Plan, Plan.Layers[k], results);
        finished[k] = true;
      },
      [&](size_t) {
        writeFinishedLogs();
        int done = 0;
        // Progress counts the segments of every finished layer, in whatever order the layers
        // finished.
        for (size_t k = 0; k < layerCount; ++k)
          if (finished[k]) done += static_cast<int>(Plan.Layers[k].size());
        Env.ReportSegments(done, total);
      });
  // A last pass writes the logs of layers that finished after the final progress call.
  writeFinishedLogs();
  // One inexact layer discards every layer's results, and the caller starts over one segment at a
  // time.
  if (std::find(exact.begin(), exact.end(), 0) != exact.end()) return false;
  for (size_t i = 0; i < Plan.Titles.size(); ++i) Cuts.emplace(Plan.Titles[i], std::move(results[i]));
  return true;
}

// The screen's cuts from the image cache: every title must be there.
bool ReadCachedCuts(const TCacheSlot& Cache, const TCacheKey& Key, const std::vector<std::string>& Titles,
                    TSegmentCuts& Cuts) {
  if (!Cache.On()) return false;
  std::vector<uint8_t> stored;
  // The cache must decode and hold every listed title, or the cuts are rebuilt.
  if (!Cache.Read(Key, stored) || !DecodeSegmentCuts(stored.data(), stored.size(), Cuts))
    return false;
  for (const std::string& title : Titles)
    if (!Cuts.count(title)) return false;
  return true;
}

bool RasteriseBatched(const TConversionEnv& Env, const TScreenBuild& Build, const TSvgDocument& Original,
                      const TCacheKey& StageKey, const std::vector<std::string>& Titles, const TPngImage* ColourPicture,
                      int Bits, TGameData& GameData) {
  for (const std::string& title : Titles)
    if (title.empty()) return false;  // an empty title keeps every segment in its own picture
  // The cuts depend on the stage and on how it is fitted to the screen.
  TCacheKey cutsKey = TCacheKey(StageKey).Add("segment cuts");
  // The cuts key adds how the segment stage is fitted to the screen to everything the stage key
  // already covers.
  Build.Chain.AddScreenFit(cutsKey, Build.Chain.SegmentStage());
  const TCacheSlot cutsCache = Build.CacheSlot("image-3-cuts");
  TSegmentCuts cuts;
  const bool cached = ReadCachedCuts(cutsCache, cutsKey, Titles, cuts);
  if (cached) {
    Env.DebugLog("Segments cut as the image cache holds them");
    // With cached cuts, every segment is reported done at once.
    Env.ReportSegments(static_cast<int>(cuts.size()), static_cast<int>(cuts.size()));
  } else {
    // A failed read may have left some cuts decoded; they are cleared before planning.
    cuts.clear();
    TBatchPlan plan;
    if (!PlanBatches(Env, Build, Original, Titles, plan)) return false;
    Env.CheckCancelled();
    if (!RasteriseLayers(Env, Build, Original, StageKey, plan, cuts)) return false;
  }
  TMemoryStream segments;
  // The titles are packed in list order, duplicates included, each taking the cut of its title, so
  // the table matches the one-at-a-time order.
  for (const std::string& title : Titles)
    PackSegment(Env, title, ColourPicture, Bits, cuts.at(title), segments, GameData);
  GameData.SetSegmentBitmaps(segments.Data(), segments.Size());
  // The cuts are stored only when freshly made, and are encoded only if the store asks for the
  // bytes.
  if (!cached && cutsCache.On()) cutsCache.Store(cutsKey, [&cuts] { return EncodeSegmentCuts(cuts); });
  return true;
}

}  // namespace

void RasteriseSegments(const TConversionEnv& Env, const TScreenBuild& Build, const TPngImage* ColourPicture,
                       TGameData& GameData) {
  const TMameFile& svgFile = Build.Layout.Screen.FileSegments;
  // Read, checked and parsed once per screen.
  const TInputFile svgInput = Build.InputFile(svgFile.Name);
  const std::string svg =
      ReadSegmentSvg(svgInput, svgFile.Hash, ScreenFileRole("segment SVG", Env), Env.HashMismatchWarning());
  const std::unique_ptr<TSvgDocument> original = ParseSvg(svg, svgInput.DisplayName());
  const TCacheKey stageKey = SegmentStageKey(Env, Build, svg);
  const std::vector<std::string> titles = ListSegments(*original);
  const int bits = CheckedSegmentBits(Env.Options);
  // The batched path is tried unless one segment at a time is asked for; if it returns false, the
  // reference path runs.
  if (!Env.OneSegmentAtATime &&
      RasteriseBatched(Env, Build, *original, stageKey, titles, ColourPicture, bits, GameData))
    return;
  RasteriseOneAtATime(Env, Build, *original, stageKey, titles, ColourPicture, bits, GameData);
}

}  // namespace brisolt
