// TGameFileReader: opens a game file, checks every rule of its format, decodes
// its pictures and segment bitmaps, and renders the emulator's screen.
//
// A file that breaks a rule raises Exception naming the rule and where it
// failed (blob, record or byte offset); every size is checked before bytes are
// read, and no allocation exceeds what the file's own size and limits allow.
// Blob presence that does not match the drawing mode is legal to write, so it
// is reported in Warnings() rather than refused.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/PngImage.h"
#include "common/PreviewCanvas.h"
#include "gamefile/GameFormat.h"

namespace brisolt {

// A screen picture (format 0 or 1) decoded to one colour word per pixel.
struct TGameFilePicture {
  TGnwBitmapHeader Header;
  std::vector<uint16_t> Palette;  // format 1 only
  std::vector<uint16_t> Words;    // Width × Height colour words, rows from the top
  // A new RGB image with each word widened to 8-bit components.
  std::unique_ptr<TPngImage> ToPngImage() const;
};

// One segment: its record and its decoded bitmap.
struct TGameFileSegment {
  TGnwSegmentInfo Info;
  TGnwBitmapHeader Header;      // Width, Height, Bits
  std::vector<uint8_t> Levels;  // Width × Height levels, rows from the top
  // A new RGBA image, black, each level's preview opacity as alpha.
  std::unique_ptr<TPngImage> ToPngImage() const;
  std::string Title() const;  // "a.b.c"
};

class TGameFileReader {
 public:
  // The largest game file read (a real one is well under 1 MB).
  static constexpr uint64_t kMaxFileSize = 64u * 1024u * 1024u;

  // Read and check a file; errors carry the file name after the message.
  void LoadFromFile(const std::string& FileName);
  void LoadFromMemory(const uint8_t* Data, size_t Size);

  const TGnwFileHeader& Header() const { return FHeader; }
  uint64_t FileSize() const { return FFileSize; }
  // A blob's content after decompression (empty when absent).
  const std::vector<uint8_t>& Blob(int Index) const { return FBlobs[Index]; }
  const std::optional<TGameFilePicture>& Background() const { return FBackground; }
  const std::optional<TGameFilePicture>& SegmentColors() const { return FSegmentColors; }
  const std::vector<TGameFileSegment>& Segments() const { return FSegments; }
  const std::vector<std::string>& Warnings() const { return FWarnings; }

  // Clears Canvas and draws the screen as the emulator shows it with every
  // segment lit: the pictures centred on the 320×240 screen, segments placed
  // relative to the screen picture (the background, else the segment-colour
  // picture); mode 0 draws segments black over the background, mode 1 in the
  // segment colours over black, mode 2 in the segment colours over the
  // background.
  void Render(TPreviewCanvas& Canvas) const;

  // A few lines describing the file: header, blobs, pictures, segments, warnings.
  std::string Summary() const;

 private:
  void Parse(const uint8_t* Data, size_t Size);
  void ParseSegments();

  TGnwFileHeader FHeader;
  uint64_t FFileSize = 0;
  std::array<std::vector<uint8_t>, kBlobCount> FBlobs;
  std::optional<TGameFilePicture> FBackground;
  std::optional<TGameFilePicture> FSegmentColors;
  std::vector<TGameFileSegment> FSegments;
  std::vector<std::string> FWarnings;
};

}  // namespace brisolt
