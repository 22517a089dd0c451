// TOptions: the rendering and output options of a conversion or preview build,
// as real values. Their defaults are the member initialisers below; the
// option table (runs/OptionTable.h) offers them to the front ends.
#pragma once

#include <cstdint>
#include <string>

namespace brisolt {

// Colours of the game file's screen pictures.
enum class TPictureColours {
  Colours32K,  // 16-bit 5-6-5 pixels ("32K")
  Colours256,  // a palette of 256 colours with 8-bit indices ("256")
};

// Default size bound of the image cache.
inline constexpr uint64_t kDefaultCacheLimit = uint64_t{1} << 30;  // 1 GiB

struct TOptions {
  std::string PathInput;        // input folder of artwork and ROMs
  std::string PathOutput;       // output folder of game files and thumbnails
  std::string PathCache;        // base folder of the image cache; empty: the user's cache folder
  bool WithUnit = false;        // "With Unit"
  bool NoBorders = false;       // "Remove Borders"
  bool Stretch = false;         // "Fullscreen"
  bool Despeckle = false;       // smooth the noise of the screen pictures
  bool RemoveGradient = false;  // "Remove Gradient": repaint the background's gradient colours
  TPictureColours PictureColours = TPictureColours::Colours32K;
  int SegmentBits = 4;                       // bits of a segment pixel's alpha: 4, 3, 2 or 1
  int JpegQuality = 90;                      // quality of the thumbnail, 1 … 100
  bool UseCache = true;                      // "Use Image Cache"
  uint64_t CacheLimit = kDefaultCacheLimit;  // bytes the image cache keeps; the least recently used go first
  bool LogDebug = false;                     // "Debug": every imaging call is logged
  bool IgnoreCrc = false;                    // "Ignore CRC Mismatches": a mismatch is a warning line
  bool UseResizeFilter = false;              // scale with Filter instead of the default filter
  int Filter = 0;                            // resize filter ordinal 0–31
  int Jobs = 0;                              // threads of a conversion, 0 … 256; 0: one per core
  int ColorSpace = 0;                        // colour-space ordinal 0–37
};

// Colour count of the screen pictures: 32768 or 256.
// Raises "colors layer 1 error" for a value outside the enumeration.
int PictureColourCount(const TOptions& Options);

// Options.SegmentBits; raises "colors layer 2 error" unless it is 1 … 4.
int CheckedSegmentBits(const TOptions& Options);

}  // namespace brisolt
