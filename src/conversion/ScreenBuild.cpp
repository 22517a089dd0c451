/*
 * Prepares and runs the steps that the preview and the conversion share for one screen.
 * PrepareScreenBuild resolves the folders, turns the cache on or off, and picks the layout, the
 * stage chain and the cache-name prefix. RepairScreenBuildArtwork records repaired artwork, which
 * InputFile then prefers. BuildScreenPictures draws the background and segment colours through
 * cache slots named by that prefix. FinishScreenBuildCache closes the writer, reports at most one
 * warning and trims the cache, so a TScreenBuild is prepared first and finished last.
 */
#include "conversion/ScreenBuild.h"

#include <filesystem>

#include "catalogue/CataloguePath.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/MemoryStream.h"
#include "common/ParallelFor.h"
#include "conversion/CacheFolder.h"
#include "conversion/Compositing.h"
#include "conversion/OutputFiles.h"
#include "gamefile/BitmapEncoding.h"
#include "imaging/ImageMagickLoader.h"

namespace brisolt {

// Takes the repaired copy only when the member is missing from the very archive that was repaired
// and its name is one of the repaired pictures; otherwise the original resolution stands.
TInputFile TScreenBuild::InputFile(const std::string& Name) const {
  TInputFile file = ResolveInputFile(InputFolder, Name);
  if (file.InArchive() && !file.MemberFound && !Repaired.Archive.empty() && file.Path == Repaired.Archive &&
      IsRepairedPictureName(file.Member)) {
    return ResolveInputFile(Repaired.Folder, file.Member);
  }
  return file;
}

void RepairScreenBuildArtwork(const TConversionEnv& Env, TScreenBuild& Build) {
  Build.Repaired = RepairArtwork(
      Env.Game.DriverName, Build.InputFolder, [&Env](const void*, const std::string& Text) { Env.DebugLog(Text); },
      Build.CacheFolder, Env.HashMismatchWarning());
  // Skipped repairs do not fail the game; the note says it converts from the artwork unchanged.
  if (!Build.Repaired.Skipped.empty())
    Env.AddLog("Note: " + Build.Repaired.Skipped + "; the game converts from its artwork as it is.");
}

namespace {

// Empty when the game's folder in the marked cache folder exists or was
// made, else why not.
std::string MakeCacheFolder(const TCacheFolder& Cache, const std::string& GameFolder) {
  if (const std::string problem = PrepareCacheFolder(Cache.Folder, Cache.Named); !problem.empty()) return problem;
  std::error_code ec;
  // A single level is enough, since PrepareCacheFolder has just prepared the parent.
  std::filesystem::create_directory(GameFolder, ec);
  return ec ? "cannot create " + GameFolder + ": " + ec.message() : "";
}

}  // namespace

TCacheSlot TScreenBuild::CacheSlot(const std::string& Part) const {
  // An empty slot is off, so Store on it writes nothing.
  if (!CacheOn) return {};
  // For example prefix "c1-" and part "image-1" name files starting with CacheFolder +
  // "c1-image-1".
  return TCacheSlot(CacheFolder + CachePrefix + Part, CacheWriter);
}

std::string ScreenCachePrefix(const TMameGame& Game, int MultiScreen, bool UnitLayout, bool ForPreview) {
  // Preview and conversion, plain and unit layouts, and the two screens of a two-screen game get
  // different prefixes; a preview of the second screen in a unit layout gives "p2-b-".
  std::string prefix = std::string(ForPreview ? "p" : "c") + (UnitLayout ? "2-" : "1-");
  if (Game.ScreenCount == 2) prefix += IsSecondScreen(Game, MultiScreen) ? "b-" : "t-";
  return prefix;
}

TScreenBuild PrepareScreenBuild(const TConversionEnv& Env, bool ForPreview) {
  if (!LoadImageMagick()) throw Exception("ImageMagick initialization failed");
  CheckDriverName(Env.Game.DriverName);
  TScreenBuild build;
  build.InputFolder = IncludeTrailingPathDelimiter(Env.Options.PathInput);
  build.OutputFolder = IncludeTrailingPathDelimiter(Env.Options.PathOutput);
  const TCacheFolder cache = ResolveCacheFolder(Env.Options.PathCache);
  build.CacheBase = cache.Folder;
  // CacheFolder stays empty when no cache folder was found.
  if (!cache.Folder.empty()) build.CacheFolder = cache.Folder + Env.Game.DriverName + "/";
  if (Env.Options.UseCache) {
    // A problem with the cache folder itself takes precedence; the build goes on with the cache
    // off and a warning.
    const std::string problem = cache.Problem.empty() ? MakeCacheFolder(cache, build.CacheFolder) : cache.Problem;
    if (problem.empty()) {
      build.CacheOn = true;
      // Removes only leftover temporaries whose target is a cache file of this game and that are
      // not marked Earlier.
      RemoveStaleTemporaries(build.CacheFolder, [&Env](const TTemporaryName& T) {
        return !T.Earlier && IsCacheFileName(Env.Game.DriverName, T.Target);
      });
    } else {
      Env.AddLog("WARNING => Image cache off: " + problem);
    }
  }
  build.Layout = SelectLayout(Env.Game, Env.MultiScreen, Env.Options.WithUnit, Env.Options.NoBorders);
  build.Chain = TStageChain(Env.Game, Env.Options, build.Layout);
  build.CachePrefix = ScreenCachePrefix(Env.Game, Env.MultiScreen, build.Layout.UnitLayout, ForPreview);
  return build;
}

void FinishScreenBuildCache(const TConversionEnv& Env, const TScreenBuild& Build) {
  if (!Build.CacheOn) return;
  const std::string problem = Build.CacheWriter->Finish();
  // Something else at a cache file's name usually refuses the write too:
  // the cause is the one reported.
  if (const std::string unusable = Build.CacheWriter->TakeUnusable(); !unusable.empty())
    Env.AddLog("WARNING => Image cache file not used: " + OneLineMessage(unusable));
  else if (!problem.empty())
    Env.AddLog("WARNING => Image cache not written: " + OneLineMessage(problem));
  // Trims the whole cache base after the writer has finished, so this build's files count toward
  // Limit.
  TrimImageCache(Build.CacheBase, Env.Options.CacheLimit);
}

std::unique_ptr<TPngImage> BuildBackgroundPicture(const TConversionEnv& Env, const TScreenBuild& Build) {
  const TScreenLayout& layout = Build.Layout;
  TCreatePreviewImageLayers layers;
  // The background layer lies on black; in a unit layout the unit picture is a second layer on
  // transparent.
  layers[0] = {Build.InputFile(layout.BackgroundFile.Name), layout.BackgroundFile, "black", layout.BackgroundRect,
               ScreenFileRole(layout.UnitLayout ? "unit background" : "background", Env)};
  int count = 1;
  if (layout.UnitLayout) {
    layers[1] = {Build.InputFile(layout.UnitFile.Name), layout.UnitFile, "transparent", layout.UnitRect,
                 ScreenFileRole("unit picture", Env)};
    count = 2;
  }
  return CreatePreviewImage(Env, Build.CacheSlot("image-1"), Build.Chain, layers, count, layout.OpaquePaintParams);
}

std::unique_ptr<TPngImage> BuildSegmentColourPicture(const TConversionEnv& Env, const TScreenBuild& Build) {
  const TScreenLayout& layout = Build.Layout;
  TCreatePreviewImageLayers layers;
  layers[0] = {Build.InputFile(layout.Screen.FileImage2.Name), layout.Screen.FileImage2, "black", layout.BackgroundRect,
               ScreenFileRole("segment colours", Env)};
  return CreatePreviewImage(Env, Build.CacheSlot("image-2"), Build.Chain, layers, 1, "");
}

TScreenPictures BuildScreenPictures(const TConversionEnv& Env, const TScreenBuild& Build) {
  Env.DebugLog("# BACKGROUND #");
  Env.DebugLog("");
  TScreenPictures pictures;
  // Each picture is built only for screen types that use it; the other stays null.
  if (DrawsBackground(Env.Game.ScreenType)) pictures.Background = BuildBackgroundPicture(Env, Build);
  if (DrawsSegmentColours(Env.Game.ScreenType)) pictures.SegmentColours = BuildSegmentColourPicture(Env, Build);
  return pictures;
}

void ShowScreenPictures(const TConversionEnv& Env, TScreenPictures& Pictures) {
  if (TPngImage* background = Pictures.Background.get()) {
    // Both pictures are reduced to 5-6-5 colours; only the background is drawn, centred on the
    // canvas.
    ReduceColors565(*background);
    Env.Canvas->Draw(*background, CentreX(background->Width()), CentreY(background->Height()));
  }
  if (Pictures.SegmentColours) ReduceColors565(*Pictures.SegmentColours);
}

void EncodeScreenPicture(const TConversionEnv& Env, const TPngImage& Picture, TMemoryStream& Stream) {
  switch (PictureColourCount(Env.Options)) {
    case 256:
      WriteBitmapPalette(Picture, 8, Stream);
      break;
    case 32768:
      WriteBitmap16(Picture, Stream);
      break;
    // Reached only if PictureColourCount returned a count other than its two values.
    default:
      throw Exception("invalid colors");
  }
}

}  // namespace brisolt
