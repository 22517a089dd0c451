/*
 * Counts button releases and turns them into one preview action when taken.
 */
#include "ui/PreviewClicks.h"

namespace brisolt {

bool TPreviewClicks::Release(TPreviewButton Button) {
  FButton = Button;
  // Post-increment: true only on the second release; a third release before Take gives false, and
  // Take then returns None.
  return FCount++ == 1;
}

TPreviewClick TPreviewClicks::Take() {
  const uint32_t count = FCount;
  FCount = 0;
  if (count == 2 && FButton == TPreviewButton::Left) return TPreviewClick::Enlarge;
  if (count != 1) return TPreviewClick::None;
  if (FButton == TPreviewButton::Left) return TPreviewClick::ReloadGame;
  if (FButton == TPreviewButton::Right) return TPreviewClick::NextScreen;
  return TPreviewClick::None;
}

}  // namespace brisolt
