// TOptions: the values of the window's option controls, which the conversion,
// the preview and the settings file read. The lists are held as item indices,
// as the window's lists hold them.
#pragma once

#include <string>

namespace brisolt {

struct TOptions {
  std::string PathInput;          // EditPathInput
  std::string PathOutput;         // EditPathOutput
  std::string PathCache;          // base folder of the image cache; empty: the user's cache folder
  bool WithUnit = false;          // CheckBoxWithUnit, "With Unit"
  bool NoBorders = false;         // CheckBoxNoBorders, "Remove Borders"
  bool Stretch = false;           // CheckBoxStretch, "Fullscreen"
  bool Despeckle = false;         // CheckBoxDespeckle
  bool OpaquePaint = false;       // CheckBoxOpaquePaint, "Remove Gradient"
  int ColorsLayer1 = 0;           // ComboBoxColorsLayer1: 0 "32K", 1 "256"; -1 no selection
  int ColorsLayer2 = 0;           // ComboBoxColorsLayer2: 0 "4-bit" … 3 "1-bit"; -1 no selection
  int ThumbnailQuality = 10;      // 100 − the JPEG quality shown (SpinBoxThumbnailQuality, 1 … 100)
  bool UseCache = true;           // CheckBoxUseCache, "Use Image Cache"
  bool LogDebug = false;          // CheckBoxLogDebug (not shown)
  bool IgnoreCrc = false;         // CheckBoxIgnoreCrc, "Ignore CRC Mismatches": a mismatch is a warning line
  bool UseResizeFilter = false;   // CheckBoxUseResizeFilter (not shown)
  int Filter = 0;                 // ComboBoxFilter item index = filter ordinal 0–31 (not shown)
  int Jobs = 0;                   // threads of a conversion; 0: one per core
  int ColorSpace = 0;             // ComboBoxColorSpace item index = colour-space ordinal 0–37 (not shown)

  // The JPEG quality shown: 100 − ThumbnailQuality.
  int JpegQuality() const { return 100 - ThumbnailQuality; }
};

// Colour count of the screen pictures: 32768 ("32K") or 256.
// Raises "colors layer 1 error" for any other selection.
int GetColorsLayer1(const TOptions& Options);

// Alpha levels of the segment bitmaps: 16, 8, 4 or 2.
// Raises "colors layer 2 error" for any other selection.
int GetColorsLayer2(const TOptions& Options);

}  // namespace brisolt
