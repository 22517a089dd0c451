// The geometry of a game's catalogue section, measured in a MAME layout.
//
// Views. The plain view is the first view whose name contains, without
// regard to case, the first of these that any usable view contains:
// "Background Only (No Frame)", "Backgrounds Only (No Frame)", "Background
// Only (No Shadow)", "Backgrounds Only (No Shadow)", "Background Only (No
// Reflection)", "Backgrounds Only (No Reflection)", "Background Only",
// "Backgrounds Only"; else the first usable view whose name does not name a
// unit view. A view is usable when it shows every screen with a picture
// behind it. The unit view (one-screen games only) is the first view whose
// name contains "Handheld Layout", "External Layout" or "Unit Only" (in that
// order) and that shows, besides the screen and its background, a larger
// picture around the background; else, of the other views that do, the one
// with the largest bounds. A non-empty override picks a view by name
// instead, without regard to case: the first view of exactly that name, else
// the first whose name starts with it, else the first whose name contains it.
//
// Screens are found by index; screens given by tag count as the first screen
// when the tag contains "top" or "left" (or is the view's only one), as the
// second when it contains "bottom" or "right".
//
// Pictures. A screen's background is the smallest picture (not blended
// multiply) that covers the screen's centre and is at least a quarter of the
// screen's size; the segment-colour picture is the first picture blended
// multiply that covers the screen's centre. The unit picture is the largest
// picture that contains the background and is larger than it.
//
// Coordinates. Rectangles are in pixels of the background picture: layout
// units × picture width / background width, rounded to nearest. In the plain
// layout of a one-screen game whose view states its own bounds, the view is
// those bounds. Otherwise it is the background's bounds, widened where drawn
// parts of the screen's SVG lie beyond them (an empty margin of the SVG stays
// cut); each screen of a two-screen game has its own. The view is translated
// to 0,0, so the screen may start left of or above it. In the unit layout the
// view is the unit view's bounds (stated, else what it shows), translated to
// 0,0.
//
// Screens. The SVG is drawn into the screen's bitmap (the driver's screen
// size, else the SVG's own) scaled uniformly from the top-left corner by the
// larger factor that fits both sides; the bitmap fills the screen's bounds.
// The screen rectangle of the catalogue is where the SVG itself lies.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/GameRecords.h"
#include "mame/LayoutFile.h"

namespace brisolt {

// A picture of the artwork set: its catalogue entry and pixel size.
struct TSetPicture {
  TMameFile File;
  int Width = 0;
  int Height = 0;
};

// Finds the picture of an image component: the file it names (relative to
// the layout's folder) or the picture it holds inline. Returns nullopt when
// the set has no such file; raises Exception when it cannot be read, is not
// a picture or cannot be named by the catalogue.
using TPictureLookup = std::function<std::optional<TSetPicture>(const TLayImage& Image)>;

struct TViewOverrides {
  std::string Plain;  // the plain view's name, its start or a part of it; empty: the heuristic
  std::string Unit;   // the unit view's name, its start or a part of it; empty: the heuristic
};

struct TLayoutGeometry {
  std::vector<TMameScreen> Screens;  // pictures and rectangles; FileSegments left empty
  int32_t ScreenType = 0;            // 2 with a segment-colour picture for every screen, else 0
  int32_t ScreenRotate = 0;          // 1 when the first screen's plain view is taller than wide
  std::string PlainView, UnitView;   // names of the views used; UnitView empty: no unit layout
  std::vector<std::string> Notes;    // what was left out, and why
};

// What is known of a screen's SVG. Sizes of 0 are unknown.
struct TScreenSvg {
  int Width = 0, Height = 0;              // the SVG's own size
  int ScreenWidth = 0, ScreenHeight = 0;  // the driver's screen size; 0: the SVG's own
  // The drawn parts of the SVG (segments included), as fractions of its size
  // (0..1 from its top-left corner); nullopt: not measured or nothing drawn.
  std::optional<TLayRect> Ink;
};

// Measures the layout for ScreenCount screens (1 or 2). Svgs gives what is
// known of each screen's SVG (missing entries: nothing). Raises Exception
// with the reason when it cannot, e.g. "layout with no screen".
TLayoutGeometry MeasureLayout(const TLayout& Layout, int ScreenCount, const TPictureLookup& Pictures,
                              const TViewOverrides& Overrides, const std::vector<TScreenSvg>& Svgs = {});

}  // namespace brisolt
