/*
 * Chooses the picture format from the output name's extension and writes the preview canvas in
 * that format. PNG is written by the canvas itself and BMP as the canvas's BMP bytes. JPEG passes
 * those same BMP bytes through ImageMagick. Each path ends in an atomic write.
 */
#include "cli/PictureFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "common/AsciiText.h"
#include "cli/CliCommon.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "common/PreviewCanvas.h"
#include "imaging/ImageMagickLoader.h"
#include "imaging/MagickWand.h"

namespace brisolt::cli {

TPictureFormat PictureFormatOf(const std::string& FileName) {
  // "Shot.JPEG" gives ".JPEG", lowered to ".jpeg"; a name with no extension gives an empty one and
  // reaches the usage error.
  const std::string extension = LowerAscii(std::filesystem::path(FileName).extension().string());
  if (extension == ".png") return TPictureFormat::Png;
  if (extension == ".jpg" || extension == ".jpeg") return TPictureFormat::Jpeg;
  if (extension == ".bmp") return TPictureFormat::Bmp;
  throw UsageError("--out " + FileName + ": name a .png, .jpg or .bmp file; its extension chooses the format.");
}

void SavePicture(const TPreviewCanvas& Canvas, const std::string& FileName, TPictureFormat Format) {
  switch (Format) {
    case TPictureFormat::Png:
      Canvas.SaveToPngFile(FileName);
      return;
    case TPictureFormat::Bmp:
      WriteFileAtomic(FileName, Canvas.SaveToBmp(), TSync::None);
      return;
    case TPictureFormat::Jpeg: {
      // ImageMagick is loaded only for JPEG; if that fails, nothing is written.
      if (!LoadImageMagick()) throw Exception("ImageMagick initialization failed");
      TMagickWand wand;
      const std::vector<uint8_t> bmp = Canvas.SaveToBmp();
      wand.ReadImageBlob(bmp.data(), bmp.size());
      wand.SetImageCompressionQuality(90);
      wand.SetImageColorspace(TColorspaceType::sRGBColorspace);
      wand.SetType(TImageType::TrueColorType);
      wand.SetImageFormat("JPEG");
      // TSync::None replaces the file only once complete, without flushing it to disk first.
      WriteFileAtomic(FileName, wand.GetImageBlob(), TSync::None);
      return;
    }
  }
}

}  // namespace brisolt::cli
