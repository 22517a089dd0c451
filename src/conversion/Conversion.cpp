#include "conversion/Conversion.h"

#include <algorithm>
#include <filesystem>

#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/FileLock.h"
#include "common/MemoryStream.h"
#include "imagecache/BlockCache.h"
#include "conversion/FileChecks.h"
#include "conversion/OutputFiles.h"
#include "conversion/ScreenBuild.h"
#include "conversion/ScreenGeometry.h"
#include "conversion/SegmentRaster.h"
#include "conversion/WandFactory.h"
#include "gamefile/BitmapEncoding.h"
#include "gamefile/GameData.h"

namespace brisolt {

namespace {

TLogEvent DebugLogEvent(const TConversionEnv& Env) {
  return [&Env](const void*, const std::string& Text) { Env.DebugLog(Text); };
}

// The thumbnail: the preview canvas scaled to 256×192, encoded as JPEG in memory.
std::vector<uint8_t> EncodeThumbnail(const TConversionEnv& Env) {
  auto wand = NewLoggedWand(Env);
  const std::vector<uint8_t> bmp = Env.Canvas->SaveToBmp();
  wand->ReadImageBlob(bmp.data(), bmp.size());
  wand->ScaleImage(kThumbnailWidth, kThumbnailHeight);
  wand->SetImageCompressionQuality(static_cast<uint32_t>(Env.Options.JpegQuality));
  wand->SetImageProperty("jpeg:sampling-factor", "2x2,1x1,1x1");
  // Every reader of the game file expects a three-component colour JPEG; the
  // encoder would write a grey or black screen as a one-component greyscale one.
  wand->SetImageColorspace(TColorspaceType::sRGBColorspace);
  wand->SetType(TImageType::TrueColorType);
  wand->SetImageFormat("JPEG");
  return wand->GetImageBlob();
}

// A ROM's content, checked against its hash; one above the ROM size limit is
// refused, a plain file before it is read.
std::vector<uint8_t> ReadRomFile(const TConversionEnv& Env, const TInputFile& File, const std::string& Hash,
                                 const std::string& Role) {
  if (!File.InArchive()) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(File.Path, ec);
    if (!ec) TGameData::CheckRomSize(File.DisplayName(), size);
  }
  std::vector<uint8_t> bytes = ReadInputFile(File, Hash, Role, Env.HashMismatchWarning());
  TGameData::CheckRomSize(File.DisplayName(), bytes.size());
  return bytes;
}

void ConvertGameScreen(const TConversionEnv& Env) {
  const TMameGame& game = Env.Game;
  TScreenBuild build = PrepareScreenBuild(Env, /*ForPreview=*/false);
  ForceDirectoriesQuietly(build.OutputFolder);
  RemoveStaleTemporaries(build.OutputFolder, [](const TTemporaryName& T) { return IsGameOutputFileName(T.Target); });
  const std::string gameFile = build.OutputFolder + game.DriverName + ".bin";
  const std::string thumbnail = build.OutputFolder + game.DriverName + ".jpg";
  // The previous game file and thumbnail stay until both new ones are
  // complete: a conversion that fails or is stopped leaves them as they were.

  Env.Canvas->Clear();
  RepairScreenBuildArtwork(Env, build);

  TGameData data;
  data.SetOnLog(DebugLogEvent(Env));
  data.SetDrawMode(static_cast<uint8_t>(game.ScreenType & 0xFF));  // the low byte of the drawing mode
  data.SetBlobCompressor(
      CachedBlobCompressor([&build](int Blob) { return build.CacheSlot("lz4-block-" + std::to_string(Blob)); }));
  data.SetCompressionThreads(std::max(1, Env.LayerThreads));
  if (!game.FileRomProgram.Name.empty()) {
    const auto bytes =
        ReadRomFile(Env, build.InputFile(game.FileRomProgram.Name), game.FileRomProgram.Hash, "program ROM");
    data.SetRomProgram(bytes.data(), bytes.size());
  }
  if (!game.FileRomMelody.Name.empty()) {
    const auto bytes =
        ReadRomFile(Env, build.InputFile(game.FileRomMelody.Name), game.FileRomMelody.Hash, "melody ROM");
    data.SetRomMelody(bytes.data(), bytes.size());
  }

  TScreenPictures pictures = BuildScreenPictures(Env, build);
  if (pictures.Background) {
    TMemoryStream stream;
    EncodeScreenPicture(Env, *pictures.Background, stream);
    data.SetBitmapBackground(stream.Data(), stream.Size());
  }
  if (pictures.SegmentColours) {
    TMemoryStream stream;
    EncodeScreenPicture(Env, *pictures.SegmentColours, stream);
    data.SetBitmapSegments(stream.Data(), stream.Size());
  }
  ShowScreenPictures(Env, pictures);

  Env.DebugLog("# SEGMENTS #");
  Env.DebugLog("");
  RasteriseSegments(Env, build, pictures.SegmentColours.get(), data);
  pictures = {};

  Env.CheckCancelled();
  TMemoryStream file;
  SaveCheckedToStream(data, file);

  const std::vector<uint8_t> jpeg = EncodeThumbnail(Env);
  {
    // One writer at a time per game and output folder, in this process or
    // another: the game file and thumbnail on disk always come from one
    // conversion. Held only while the finished pair is put in place.
    const TFileLock writer(build.OutputFolder + "." + game.DriverName + ".lock");
    Env.CheckCancelled();  // the last moment at which the previous files stay
    ReplaceFilesTogether({{gameFile, &file.Bytes()}, {thumbnail, &jpeg}});
  }
  // Sizes are reported once both files are in place.
  Env.AddLog(game.DriverName + ".bin => " + std::to_string(file.Size()) + " bytes");
  Env.AddLog(game.DriverName + ".jpg => " + std::to_string(jpeg.size()) + " bytes");
  FinishScreenBuildCache(Env, build);
}

}  // namespace

void ConvertGame(const TConversionRequest& Request, TPreviewCanvas& Canvas, TReporter& Reporter) {
  const TConversionEnv Env(Request, Canvas, Reporter);
  if (Env.Game.DriverName.empty()) throw Exception("No game selected.");
  // A game whose screen count the game record cannot hold would otherwise
  // "convert" into nothing and be reported as done.
  if (Env.Game.ScreenCount != 1 && Env.Game.ScreenCount != 2)
    throw Exception("ScreenCount " + std::to_string(Env.Game.ScreenCount) + " not supported");
  RunCancellable(Env, [&] { ConvertGameScreen(Env); });
}

}  // namespace brisolt
