// What a conversion and a preview build share: the paths of one build, the
// selected layout, and the two screen pictures built from the artwork.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "catalogue/CataloguePath.h"
#include "catalogue/Layout.h"
#include "common/PngImage.h"
#include "conversion/ArtworkRepair.h"
#include "conversion/ConversionEnv.h"
#include "imagecache/ImageCache.h"
#include "conversion/ScreenGeometry.h"
#include "conversion/StageChain.h"

namespace brisolt {

class TMemoryStream;

// Folders and layout of one build of the selected screen.
struct TScreenBuild {
  std::string InputFolder;   // with trailing separator
  std::string OutputFolder;  // with trailing separator
  std::string CacheBase;     // the image cache's folder; empty when there is no safe one
  std::string CacheFolder;   // CacheBase + driver name + "/"; empty with CacheBase
  bool CacheOn = false;      // "Use Image Cache" on and its folder made
  TScreenLayout Layout;
  TStageChain Chain;        // the geometry every screen picture of the build takes
  std::string CachePrefix;  // the start of the build's cache file names (ScreenCachePrefix)
  // Where the artwork repairs wrote their pictures for artwork read from an
  // archive (into the cache folder); empty otherwise.
  TRepairedPictures Repaired;

  // The input file the catalogue name Name stands for. A repaired picture
  // that the repaired archive lacks is taken from Repaired.Folder.
  TInputFile InputFile(const std::string& Name) const;
  // Where the build caches the pictures of Part (e.g. "image-1"); off when the cache is.
  TCacheSlot CacheSlot(const std::string& Part) const;

  // Stores the build's cache pictures, shared by the build's threads.
  std::shared_ptr<TCacheWriter> CacheWriter = std::make_shared<TCacheWriter>();
};

// The start of the cache file names of a build: "c" for a conversion or "p"
// for a preview, then "1-" for the plain layout or "2-" for the unit layout,
// then "t-" or "b-" for the first or second screen of a two-screen game;
// e.g. "c1-", "p2-", "c1-t-", "p2-b-".
std::string ScreenCachePrefix(const TMameGame& Game, int MultiScreen, bool UnitLayout, bool ForPreview);

// Starts the imaging library, checks the driver name, builds the folders
// (creating the cache folder only when the cache is on, and clearing it of
// temporary files that killed writers left) and selects the layout. A cache
// folder that cannot be made turns the cache off for the build, with one
// warning line.
TScreenBuild PrepareScreenBuild(const TConversionEnv& Env, bool ForPreview);

// Waits until the build's pictures are in the cache, reports a failed write
// (one warning line) and keeps the cache within its size bound.
void FinishScreenBuildCache(const TConversionEnv& Env, const TScreenBuild& Build);

// Runs the artwork repairs of the game and records where they wrote for
// artwork read from an archive.
void RepairScreenBuildArtwork(const TConversionEnv& Env, TScreenBuild& Build);

// The background picture ("image-1"): the layout's background with the unit
// picture over it in the unit layout; gradient removal in the plain layout.
std::unique_ptr<TPngImage> BuildBackgroundPicture(const TConversionEnv& Env, const TScreenBuild& Build);

// The segment-colour picture ("image-2") from FileImage2.
std::unique_ptr<TPngImage> BuildSegmentColourPicture(const TConversionEnv& Env, const TScreenBuild& Build);

// The screen pictures of the drawing mode, as the game file holds them: the
// background for modes 0 and 2, the segment-colour picture for modes 1 and 2.
struct TScreenPictures {
  std::unique_ptr<TPngImage> Background;
  std::unique_ptr<TPngImage> SegmentColours;
};
TScreenPictures BuildScreenPictures(const TConversionEnv& Env, const TScreenBuild& Build);

// Brings both pictures to the 5-6-5 colours the emulator shows and draws the
// background on the canvas; the segments are drawn over it later.
void ShowScreenPictures(const TConversionEnv& Env, TScreenPictures& Pictures);

// Encodes a screen picture as the game file holds it: palette with 8-bit
// indices for 256 colours, 16-bit 5-6-5 for 32768; "invalid colors" otherwise.
void EncodeScreenPicture(const TConversionEnv& Env, const TPngImage& Picture, TMemoryStream& Stream);

}  // namespace brisolt
