// The sizes every build works at, and the drawing modes of a screen.
#pragma once

#include "common/PreviewCanvas.h"

namespace brisolt {

// The emulator's screen, which the preview canvas shows one to one.
constexpr int kScreenWidth = TPreviewCanvas::kWidth;    // 320
constexpr int kScreenHeight = TPreviewCanvas::kHeight;  // 240

// The intermediate stage every screen picture is fitted into before it is
// cropped and fitted to the screen; a portrait screen's stage is turned.
constexpr int kStageWidth = 640;
constexpr int kStageHeight = 480;
inline int StageWidth(bool Portrait) { return Portrait ? kStageHeight : kStageWidth; }
inline int StageHeight(bool Portrait) { return Portrait ? kStageWidth : kStageHeight; }

// The thumbnail beside the game file.
constexpr int kThumbnailWidth = 256;
constexpr int kThumbnailHeight = 192;

// Top-left corner that centres a picture of the given size on the screen.
inline int CentreX(int Width) { return (kScreenWidth - Width) / 2; }
inline int CentreY(int Height) { return (kScreenHeight - Height) / 2; }

// Drawing modes, a game's ScreenType: what lies under the segments.
enum TDrawMode : int {
  kDrawBlackOnBackground = 0,     // black segments over the background picture
  kDrawColoured = 1,              // segments in the colours of the segment-colour picture
  kDrawColouredOnBackground = 2,  // both pictures
};
inline bool DrawsBackground(int ScreenType) {
  return ScreenType == kDrawBlackOnBackground || ScreenType == kDrawColouredOnBackground;
}
inline bool DrawsSegmentColours(int ScreenType) {
  return ScreenType == kDrawColoured || ScreenType == kDrawColouredOnBackground;
}

}  // namespace brisolt
