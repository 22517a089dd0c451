/*
 * Picks the preview's picture size and the size of the scrolling box around it.
 */
#include "ui/PreviewBox.h"

#include <algorithm>

#include "common/PreviewCanvas.h"

namespace brisolt {

TBoxSize NextPreviewSize(int Width) {
  if (Width == TPreviewCanvas::kWidth) return {640, 480};
  if (Width == 640) return {960, 720};
  return {TPreviewCanvas::kWidth, TPreviewCanvas::kHeight};
}

TBoxSize PreviewBoxSize(TBoxSize Picture, TBoxSize Room, int Bar) {
  // Room is capped at the picture plus one bar, so the box never grows beyond what the picture and
  // its bars need.
  Room.Width = std::min(Room.Width, Picture.Width + Bar);
  Room.Height = std::min(Room.Height, Picture.Height + Bar);
  bool across = Picture.Height > Room.Height;                         // a vertical bar
  const bool down = Picture.Width + (across ? Bar : 0) > Room.Width;  // a horizontal bar
  // A horizontal bar takes height, which can in turn call for a vertical bar.
  across = across || (down && Picture.Height + Bar > Room.Height);
  // Example: picture 640 × 480, room 700 × 470, bar 17: Room becomes 657 × 470, across is true,
  // down false (657 is not > 657), so the box is 657 × 470.
  TBoxSize box{std::min(Room.Width, Picture.Width + (across ? Bar : 0)),
               std::min(Room.Height, Picture.Height + (down ? Bar : 0))};
  box.Width = std::max(box.Width, static_cast<int>(TPreviewCanvas::kWidth));
  box.Height = std::max(box.Height, static_cast<int>(TPreviewCanvas::kHeight));
  return box;
}

}  // namespace brisolt
