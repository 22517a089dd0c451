// Converting the selected game into its game file and thumbnail, and building
// the live preview of its screen. Both draw on the caller's preview canvas.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "catalogue/GameRecords.h"
#include "common/PreviewCanvas.h"
#include "conversion/Options.h"

namespace brisolt {

// Everything one conversion or preview build reads, and where it reports.
struct TConversionEnv {
  TMameGame Game;                                   // FMameGame
  int MultiScreen = 0;                              // FMultiScreen: screen of a two-screen game
  TOptions Options;
  TPreviewCanvas* Canvas = nullptr;                 // the preview bitmap; required
  std::function<void(const std::string&)> AddLog;   // lines always written
  std::function<void()> ProcessMessages;            // called after every segment; may be empty
  const std::atomic<bool>* Abort = nullptr;         // FAbort, checked before each segment
  // Optional progress report: segment Done of Total of the current screen.
  std::function<void(int Done, int Total)> OnSegmentProgress;
  // Renders every segment on its own, the reference that the batched
  // rendering of segments that cannot meet reproduces byte for byte.
  bool OneSegmentAtATime = false;

  // Writes Text through AddLog when "Debug" is on.
  void DebugLog(const std::string& Text) const {
    if (Options.LogDebug && AddLog) AddLog(Text);
  }

  // What the input checks do with a hash mismatch: empty (the mismatch fails
  // the work) unless "Ignore CRC Mismatches" is on; then the mismatch becomes
  // the log line "WARNING => " + the flattened message and the work goes on.
  std::function<void(const std::string&)> HashMismatchWarning() const;
};

// The role of a screen's file in messages, e.g. "segment SVG of screen 2".
std::string ScreenFileRole(const std::string& What, const TConversionEnv& Env);

// Converts the selected screen of Env.Game (ScreenCount 1 or 2) into its game
// file and thumbnail in the output folder. Both are built in memory, the game
// file read back and checked, then written and put in place together; on any
// failure, abort included, the previous files stay as they were. Raises
// Exception on any failure.
void ConvertGame(const TConversionEnv& Env);

// Draws the preview of the selected screen on Env.Canvas when ScreenCount is
// 1 or 2; leaves the canvas alone otherwise. Raises Exception on any failure.
void RefreshPreview(const TConversionEnv& Env);

}  // namespace brisolt
