// Reader of MAME layout files (".lay"): XML text in, a flat model out.
//
// The reader resolves what the format builds its views from, so that a view
// comes out as a plain list of screens and element pictures in the view's own
// coordinates:
//   - elements and their image components: a picture file ("file",
//     "alphafile") or a picture held in the layout ("<data>": SVG text or
//     base64 bytes), drawn in the states its "state"/"statemask" select; the
//     element's bounds are the union of its components' bounds;
//   - value parameters and "~name~" substitution in nested scopes (layout,
//     view, group instance, repeat iteration, collection), with the
//     parameters MAME pre-defines at layout scope: "devicetag",
//     "devicebasetag", "devicename", "deviceshortname" and, for each screen
//     N the machine has, "scrNwidth", "scrNheight", "scrNnativexaspect",
//     "scrNnativeyaspect", "scrNphysicalxaspect", "scrNphysicalyaspect";
//   - repeats with generator parameters ("start", "increment", "lshift",
//     "rshift"; increment before shift);
//   - group definitions and references: a group's bounds (its "bounds" child,
//     else the union of its items) are mapped onto the reference's bounds,
//     after the reference's orientation; a reference without bounds places
//     the group unchanged;
//   - bounds read one axis at a time: horizontally "left"/"right", else
//     "xc"/"width" (centre), else "x"/"width"; vertically "top"/"bottom",
//     else "yc"/"height", else "y"/"height"; floats allowed; width, height,
//     right and bottom default to 1, the others to 0; an item without bounds
//     is the unit square; several bounds with "state" attributes (animation)
//     are read at the default state (interpolated between neighbours);
//   - "orientation" (rotate, swapxy, flipx, flipy) on items and groups;
//   - views with "screen", "element", the legacy layer items (backdrop,
//     overlay, bezel, cpanel, marquee), "group", "repeat", "collection",
//     the item "blend" mode and the view's "bounds".
//
// Nothing in a layout stops the reader except XML that does not parse or a
// root that is not "mamelayout". Everything it does not know, or cannot use,
// is skipped with a warning "<file>:<line>: <what>". Repeat counts, nesting
// depth, group recursion, parameter text and the total number of items are
// bounded, so that a hostile layout cannot hang the reader or exhaust memory.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace brisolt {

// A rectangle in layout units.
struct TLayRect {
  double X = 0, Y = 0, W = 0, H = 0;

  double Right() const { return X + W; }
  double Bottom() const { return Y + H; }
  friend bool operator==(const TLayRect&, const TLayRect&) = default;
};

// How an item is drawn over what lies below it.
enum class TLayBlend { None, Alpha, Multiply, Add };

// One image component of an element.
struct TLayImage {
  std::string File;        // picture file, relative to the layout's folder; empty for an inline picture
  std::string Data;        // inline picture: the text of "<data>" (SVG text or base64 bytes)
  std::string AlphaFile;   // picture whose brightness is the alpha; empty: none
  TLayRect Bounds;         // in the element's coordinates
  int64_t State = -1;      // "state"; -1: none
  int64_t StateMask = -1;  // "statemask"; -1: none
  int Line = 0;            // line of the component in the layout file

  // Whether the component is drawn when its element is in State.
  bool DrawnIn(int64_t ElementState) const;
};

// An element definition.
struct TLayElement {
  std::string Name;
  int DefState = 0;
  std::vector<TLayImage> Images;
  TLayRect Bounds;  // union of all components' bounds
};

enum class TLayItemKind { Screen, Element };

// One screen or element of a view, in the view's coordinates.
struct TLayItem {
  TLayItemKind Kind = TLayItemKind::Element;
  int ScreenIndex = -1;   // screens: "index"; -1 when given by tag
  std::string ScreenTag;  // screens: "tag"
  std::string Element;    // elements: the element's name
  TLayRect Bounds;
  int Rotate = 0;         // clockwise quarter turns in degrees (0, 90, 180, 270), groups included
  bool Mirrored = false;  // an odd number of mirrorings (swapxy, flipx, flipy)
  TLayBlend Blend = TLayBlend::Alpha;
  bool Visible = true;  // false inside a collection hidden by default
  int Line = 0;         // line of the item in the layout file
};

struct TLayView {
  std::string Name;
  TLayRect Bounds;              // the view's "bounds", else the union of its visible items
  bool ExplicitBounds = false;  // Bounds came from a "bounds" child
  std::vector<TLayItem> Items;  // in document order
  int Line = 0;
};

// What a layout learns from the machine it belongs to, for the pre-defined
// parameters. A screen's size is its visible area in emulated pixels.
struct TLayMachine {
  std::string ShortName;    // "deviceshortname"; empty: not defined
  std::string Description;  // "devicename"; empty: not defined
  struct TScreenSize {
    int Width = 0, Height = 0;
  };
  std::vector<TScreenSize> Screens;  // screen 0 first
};

// Comments are not part of the model: nothing in a layout's comments is
// taken as a name or a title.
struct TLayout {
  std::map<std::string, TLayElement> Elements;
  std::vector<TLayView> Views;
  std::vector<std::string> Warnings;  // "<file>:<line>: <what>"
};

// Limits that keep hostile layouts harmless.
inline constexpr int kLayMaxDepth = 32;           // nested views, groups, repeats, collections
inline constexpr long kLayMaxRepeat = 10000;      // iterations of one repeat
inline constexpr long kLayMaxWork = 200000;       // items and iterations of the whole file
inline constexpr size_t kLayMaxTextSize = 65536;  // one attribute after substitution

// Reads a layout. FileName names the file in warnings and errors. Raises
// Exception("Layout file cannot be read." + kMessageBreak + "<file>:<line>:
// <what>") when the text is not XML or its root is not "mamelayout".
// Machine gives the pre-defined parameters; a parameter of a screen the
// machine does not have stays undefined (its "~name~" is not substituted).
TLayout ReadLayout(std::string_view Text, const std::string& FileName, const TLayMachine& Machine = {});

}  // namespace brisolt
