// The sizes of the preview: the picture cycles through 320 × 240, 640 × 480
// and 960 × 720, and the box that shows it takes what the screen leaves. A
// picture larger than its room is scrolled: a scroll bar is added only in the
// direction the picture does not fit, and the box grows by the bar's width
// where there is room, so that the bar takes no room from the other
// direction. The box is never smaller than the plain 320 × 240 picture.
#pragma once

namespace brisolt {

struct TBoxSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const TBoxSize&) const = default;
};

// The next size of the picture after Width: 320 → 640 × 480 → 960 × 720 →
// 320 × 240 (any other width goes back to 320 × 240).
TBoxSize NextPreviewSize(int Width);

// The box for a picture of size Picture in Room (the most the box may take),
// with scroll bars Bar pixels wide.
TBoxSize PreviewBoxSize(TBoxSize Picture, TBoxSize Room, int Bar);

}  // namespace brisolt
