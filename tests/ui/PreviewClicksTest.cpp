// What clicks on the preview ask for, and the sizes of the preview and its
// box, without a window.
#include <gtest/gtest.h>

#include <vector>

#include "ui/PreviewBox.h"
#include "ui/PreviewClicks.h"

namespace brisolt {
namespace {

using B = TPreviewButton;

struct TClickCase {
  const char* Name;
  std::vector<TPreviewButton> Releases;
  bool AtOnce;  // the last release is acted on at once
  TPreviewClick Action;
};

TEST(PreviewClicks, ReleasesBecomeOneAction) {
  const TClickCase cases[] = {
      {"left click", {B::Left}, false, TPreviewClick::ReloadGame},
      {"right click", {B::Right}, false, TPreviewClick::NextScreen},
      {"middle click", {B::Other}, false, TPreviewClick::None},
      {"left double click", {B::Left, B::Left}, true, TPreviewClick::Enlarge},
      {"right double click", {B::Right, B::Right}, true, TPreviewClick::None},
      {"left then right", {B::Left, B::Right}, true, TPreviewClick::None},
      {"right then left", {B::Right, B::Left}, true, TPreviewClick::Enlarge},
  };
  for (const TClickCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPreviewClicks clicks;
    bool atOnce = false;
    for (TPreviewButton button : c.Releases) atOnce = clicks.Release(button);
    EXPECT_EQ(atOnce, c.AtOnce);
    EXPECT_EQ(clicks.Take(), c.Action);
    // The count starts again: a single click now is one.
    EXPECT_FALSE(clicks.Release(B::Left));
    EXPECT_EQ(clicks.Take(), TPreviewClick::ReloadGame);
    EXPECT_EQ(clicks.Take(), TPreviewClick::None) << "taken once";
  }
}

TEST(PreviewBox, EnlargingCyclesThroughThreeSizes) {
  EXPECT_EQ(NextPreviewSize(320), (TBoxSize{640, 480}));
  EXPECT_EQ(NextPreviewSize(640), (TBoxSize{960, 720}));
  EXPECT_EQ(NextPreviewSize(960), (TBoxSize{320, 240}));
  EXPECT_EQ(NextPreviewSize(500), (TBoxSize{320, 240}));
}

struct TBoxCase {
  const char* Name;
  TBoxSize Picture, Room, Box;
};

// Scroll bars 15 pixels wide.
TEST(PreviewBox, TheBoxScrollsOnlyWhereThePictureDoesNotFit) {
  const TBoxCase cases[] = {
      {"room for all", {640, 480}, {2000, 2000}, {640, 480}},
      {"too low: a vertical bar beside the whole width", {960, 720}, {2000, 600}, {975, 600}},
      {"too narrow: a horizontal bar below the whole height", {960, 720}, {800, 2000}, {800, 735}},
      {"too small both ways", {960, 720}, {800, 600}, {800, 600}},
      // Room for the width, not for the width and a vertical bar: both bars.
      {"the vertical bar makes it too narrow", {640, 480}, {650, 400}, {650, 400}},
      {"never smaller than the plain picture", {960, 720}, {100, 100}, {320, 240}},
  };
  for (const TBoxCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(PreviewBoxSize(c.Picture, c.Room, 15), c.Box);
  }
}

}  // namespace
}  // namespace brisolt
