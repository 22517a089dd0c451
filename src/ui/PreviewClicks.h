// TPreviewClicks: what mouse clicks on the preview ask for. Releases of a
// mouse button over the preview are counted; the second release is a double
// click and is acted on at once, a single click once the double-click time
// has passed without a second one (the window's timer). A left double click
// enlarges the preview, a left click reloads the game from the catalogue, a
// right click shows the other screen of a two-screen game. A right double
// click, or a left click followed by a right one, does nothing, nor does any
// other button.
#pragma once

#include <cstdint>

namespace brisolt {

enum class TPreviewButton { Left, Right, Other };

enum class TPreviewClick {
  None,
  Enlarge,     // a left double click
  ReloadGame,  // a left click
  NextScreen,  // a right click
};

class TPreviewClicks {
 public:
  // Counts a release of Button; true when the clicks are to be acted on at
  // once (the second release), false when after the double-click time.
  bool Release(TPreviewButton Button);
  // What the counted clicks ask for; the count starts again.
  TPreviewClick Take();

 private:
  TPreviewButton FButton = TPreviewButton::Other;  // of the latest release
  uint32_t FCount = 0;                             // releases not yet acted on
};

}  // namespace brisolt
