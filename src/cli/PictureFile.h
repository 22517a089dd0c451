// The picture file of `preview`: written in the format its name says.
#pragma once

#include <string>

namespace brisolt {
class TPreviewCanvas;
}

namespace brisolt::cli {

enum class TPictureFormat { Png, Jpeg, Bmp };

// The format FileName's extension names (.png, .jpg or .jpeg, .bmp, in any
// letter case). Raises UsageError for any other name.
TPictureFormat PictureFormatOf(const std::string& FileName);

// Writes Canvas as FileName in Format (JPEG at quality 90), replacing the
// file only once it is complete.
void SavePicture(const TPreviewCanvas& Canvas, const std::string& FileName, TPictureFormat Format);

}  // namespace brisolt::cli
