// Views, pictures and rectangles of a layout, as a catalogue section needs them.
#include "common/AsciiText.h"
#include "mame/LayoutGeometry.h"

#include <algorithm>
#include <cmath>

#include "common/Error.h"

namespace brisolt {

namespace {

// The order is the priority. ChoosePlain tries each name against every view before moving to the
// next name. The "(No ...)" forms come first because "Background Only" is also a substring of
// them: tried first, it would match those views and pick whichever came first in the list.
const char* const kPlainNames[] = {
    "Background Only (No Frame)",
    "Backgrounds Only (No Frame)",
    "Background Only (No Shadow)",
    "Backgrounds Only (No Shadow)",
    "Background Only (No Reflection)",
    "Backgrounds Only (No Reflection)",
    "Background Only",
    "Backgrounds Only",
};
// This is the same priority order, used by ChooseUnit. NamesUnitView also uses these names to keep
// unit views out of ChoosePlain's last fallback.
const char* const kUnitNames[] = {"Handheld Layout", "External Layout", "Unit Only"};

std::string Lower(std::string_view s) { return LowerAscii(s); }

// Case-insensitive substring test; an empty Part matches any Text.
bool Contains(const std::string& Text, const std::string& Part) {
  return Lower(Text).find(Lower(Part)) != std::string::npos;
}

double Area(const TLayRect& r) { return r.W * r.H; }

// Edges count as inside, so a centre lying exactly on a picture's border still counts as covered.
bool Covers(const TLayRect& r, double x, double y) { return x >= r.X && x <= r.Right() && y >= r.Y && y <= r.Bottom(); }

bool ContainsRect(const TLayRect& outer, const TLayRect& inner) {
  // The slack grows with the outer rectangle, so rounding in scaled coordinates does not reject a
  // flush fit. For example, an outer rectangle 1000 wide gives e = 0.001; below size 1 the slack
  // stays 1e-6.
  const double e = 1e-6 * std::max({1.0, outer.W, outer.H});
  return inner.X >= outer.X - e && inner.Y >= outer.Y - e && inner.Right() <= outer.Right() + e &&
         inner.Bottom() <= outer.Bottom() + e;
}

// One picture of a view: an image of a visible element item, in view coordinates.
struct TPlaced {
  const TLayItem* Item = nullptr;
  const TLayImage* Image = nullptr;
  TLayRect Rect;
};

// Maps each image from its element's own coordinates into the item's place in the view. Example:
// element bounds 0,0,10,10, item bounds 100,50,20,20 and image 5,0,5,10 give sx = sy = 2 and rect
// 110,50,10,20. An element of zero width or height yields scale 0 and so a zero-size rect. The
// pointers refer into V and L, so the result must not outlive them.
std::vector<TPlaced> Pictures(const TLayout& L, const TLayView& V) {
  std::vector<TPlaced> result;
  for (const TLayItem& item : V.Items) {
    if (item.Kind != TLayItemKind::Element || !item.Visible) continue;
    const auto e = L.Elements.find(item.Element);
    if (e == L.Elements.end()) continue;
    const TLayElement& el = e->second;
    for (const TLayImage& img : el.Images) {
      if (!img.DrawnIn(el.DefState)) continue;
      const double sx = el.Bounds.W != 0 ? item.Bounds.W / el.Bounds.W : 0;
      const double sy = el.Bounds.H != 0 ? item.Bounds.H / el.Bounds.H : 0;
      result.push_back({&item,
                        &img,
                        {item.Bounds.X + (img.Bounds.X - el.Bounds.X) * sx,
                         item.Bounds.Y + (img.Bounds.Y - el.Bounds.Y) * sy, img.Bounds.W * sx, img.Bounds.H * sy}});
    }
  }
  return result;
}

// Screen Index of a view: by its index; else, for screens given by tag, the
// one whose tag says "top"/"left" (first screen) or "bottom"/"right" (second),
// or the only one for the first screen.
const TLayItem* ScreenItem(const TLayView& V, int Index) {
  // Screens without an index (ScreenIndex below 0) are set aside. An exact index match anywhere in
  // the view wins over any tag.
  std::vector<const TLayItem*> tagged;
  for (const TLayItem& item : V.Items) {
    if (item.Kind != TLayItemKind::Screen || !item.Visible) continue;
    if (item.ScreenIndex == Index) return &item;
    if (item.ScreenIndex < 0) tagged.push_back(&item);
  }
  for (const TLayItem* item : tagged) {
    const std::string tag = Lower(item->ScreenTag);
    const bool first = tag.find("top") != std::string::npos || tag.find("left") != std::string::npos;
    const bool second = tag.find("bottom") != std::string::npos || tag.find("right") != std::string::npos;
    // A tag naming both sides, such as one holding "top" and "bottom", fits neither screen and is
    // passed over.
    if ((Index == 0 && first && !second) || (Index == 1 && second && !first)) return item;
  }
  // A lone tagged screen with no side word stands for the first screen, never the second.
  if (Index == 0 && tagged.size() == 1) return tagged.front();
  return nullptr;
}

std::optional<TPlaced> Background(const std::vector<TPlaced>& Pics, const TLayRect& Screen) {
  const double cx = Screen.X + Screen.W / 2, cy = Screen.Y + Screen.H / 2;
  std::optional<TPlaced> best;
  for (const TPlaced& p : Pics) {
    // Multiply pictures are overlays, not backgrounds. The quarter-area floor keeps small pictures
    // at the centre out: a 40×30 screen (area 1200) needs a picture of area at least 300.
    if (p.Item->Blend == TLayBlend::Multiply || !Covers(p.Rect, cx, cy) || Area(p.Rect) < Area(Screen) / 4) continue;
    if (p.Rect.W <= 0 || p.Rect.H <= 0) continue;
    // The smallest candidate wins, so a tight picture behind the screen beats a larger one around
    // it. On equal areas the first in item order stays.
    if (!best || Area(p.Rect) < Area(best->Rect)) best = p;
  }
  return best;
}

std::optional<TPlaced> Overlay(const std::vector<TPlaced>& Pics, const TLayRect& Screen) {
  const double cx = Screen.X + Screen.W / 2, cy = Screen.Y + Screen.H / 2;
  for (const TPlaced& p : Pics) {
    // The first multiply picture over the centre, in item order, is taken with no size test;
    // MeasureLayout checks its placement afterwards.
    if (p.Item->Blend == TLayBlend::Multiply && Covers(p.Rect, cx, cy)) return p;
  }
  return std::nullopt;
}

std::optional<TPlaced> UnitPicture(const std::vector<TPlaced>& Pics, const TLayRect& Background) {
  std::optional<TPlaced> best;
  for (const TPlaced& p : Pics) {
    // The candidate must enclose the background, within ContainsRect's slack. It must also exceed
    // the background's area by more than 1%, which rules out the background itself and near copies
    // of it; the largest such picture wins.
    if (p.Item->Blend == TLayBlend::Multiply || !ContainsRect(p.Rect, Background)) continue;
    if (Area(p.Rect) <= Area(Background) * 1.01) continue;
    if (!best || Area(p.Rect) > Area(best->Rect)) best = p;
  }
  return best;
}

TLayRect UnionRect(const TLayRect& a, const TLayRect& b) {
  const double x = std::min(a.X, b.X), y = std::min(a.Y, b.Y);
  return {x, y, std::max(a.Right(), b.Right()) - x, std::max(a.Bottom(), b.Bottom()) - y};
}

// Where the SVG lies in a screen of bounds Screen: the screen's bitmap fills
// the bounds, the SVG is scaled into the bitmap uniformly from its top-left
// corner. Without the SVG's size it fills the bounds.
TLayRect SvgRect(const TLayRect& Screen, const TScreenSvg& Svg) {
  // With the SVG's size unknown, the SVG is taken to fill the screen bounds.
  if (Svg.Width <= 0 || Svg.Height <= 0) return Screen;
  // The driver's size is used only when both of its sides are known; otherwise the bitmap is the
  // SVG's own size and scale becomes 1.
  const double bw = Svg.ScreenWidth > 0 && Svg.ScreenHeight > 0 ? Svg.ScreenWidth : Svg.Width;
  const double bh = Svg.ScreenWidth > 0 && Svg.ScreenHeight > 0 ? Svg.ScreenHeight : Svg.Height;
  const double scale = std::min(bw / Svg.Width, bh / Svg.Height);
  // Example: an SVG of 100×50 in a 200×200 bitmap gives scale = min(2, 4) = 2. The SVG then spans
  // 100·2/200 = 1 of the width and 50·2/200 = 0.5 of the height, so it takes the full width and
  // the top half of Screen.
  return {Screen.X, Screen.Y, Screen.W * (Svg.Width * scale / bw), Screen.H * (Svg.Height * scale / bh)};
}

// The drawn parts of the SVG in view coordinates, or nullopt.
std::optional<TLayRect> InkRect(const TLayRect& SvgPlace, const TScreenSvg& Svg) {
  // Ink is in fractions of the SVG, so it scales by SvgPlace's size. Zero-size ink counts as
  // nothing drawn.
  if (!Svg.Ink || Svg.Ink->W <= 0 || Svg.Ink->H <= 0) return std::nullopt;
  return TLayRect{SvgPlace.X + Svg.Ink->X * SvgPlace.W, SvgPlace.Y + Svg.Ink->Y * SvgPlace.H, Svg.Ink->W * SvgPlace.W,
                  Svg.Ink->H * SvgPlace.H};
}

bool Turned(const TLayItem& Item) { return Item.Rotate != 0 || Item.Mirrored; }

// Layout units to background pixels.
struct TScale {
  // OX, OY is the layout point that becomes pixel 0,0. S is pixels per layout unit, the same on
  // both axes.
  double OX = 0, OY = 0, S = 1;

  TMameRect operator()(const TLayRect& r) const {
    return {Pixels((r.X - OX) * S), Pixels((r.Y - OY) * S), Pixels(r.W * S), Pixels(r.H * S)};
  }

  // Rounded to nearest; a value no catalogue can hold is refused.
  static int32_t Pixels(double v) {
    // The 1e8 bound keeps lround's result well within int32_t.
    if (!std::isfinite(v) || std::abs(v) > 1e8) throw Exception("layout coordinates out of range");
    return static_cast<int32_t>(std::lround(v));
  }
};

bool Near(const TMameRect& a, const TMameRect& b) {
  // One pixel of slack on each value absorbs rounding differences between rectangles computed from
  // different layout numbers.
  return std::abs(a.X - b.X) <= 1 && std::abs(a.Y - b.Y) <= 1 && std::abs(a.W - b.W) <= 1 && std::abs(a.H - b.H) <= 1;
}

TSetPicture Picture(const TPictureLookup& Lookup, const TLayImage& Image, const std::string& View) {
  const auto pic = Lookup(Image);
  // A picture the lookup cannot find stops the whole measurement; the lookup may also raise its
  // own Exception.
  if (!pic) throw Exception("picture \"" + Image.File + "\" of view \"" + View + "\" is not in the artwork set");
  return *pic;
}

// Why View cannot serve as the plain view; empty when it can.
std::string PlainProblem(const TLayout& L, const TLayView& V, int ScreenCount) {
  // With ScreenCount 0 the loop does nothing and any view passes.
  const auto pics = Pictures(L, V);
  for (int s = 0; s < ScreenCount; ++s) {
    const TLayItem* screen = ScreenItem(V, s);
    if (!screen) return "view \"" + V.Name + "\" does not show screen " + std::to_string(s);
    if (!Background(pics, screen->Bounds))
      return "view \"" + V.Name + "\" has no picture behind screen " + std::to_string(s);
  }
  return "";
}

bool NamesUnitView(const std::string& Name) {
  return std::any_of(std::begin(kUnitNames), std::end(kUnitNames), [&](const char* u) { return Contains(Name, u); });
}

// The view a user names: the first whose name is Name, else the first whose
// name starts with it, else the first whose name contains it; all without
// regard to case.
const TLayView* NamedView(const TLayout& L, const std::string& Name) {
  // Each tier runs over all views before the next, so an exact match late in the list beats a
  // prefix match earlier in it.
  const std::string want = Lower(Name);
  for (int tier = 0; tier < 3; ++tier) {
    for (const TLayView& v : L.Views) {
      const std::string name = Lower(v.Name);
      const size_t at = name.find(want);
      if (tier == 0 ? name == want : tier == 1 ? at == 0 : at != std::string::npos) return &v;
    }
  }
  throw Exception("no view matches \"" + Name + "\"");
}

const TLayView* ChoosePlain(const TLayout& L, int ScreenCount, const std::string& Override) {
  if (!Override.empty()) {
    // An override is checked only for usability, not against the name lists. A view that fails
    // raises its own reason instead of falling back to the heuristic.
    const TLayView* v = NamedView(L, Override);
    const std::string problem = PlainProblem(L, *v, ScreenCount);
    if (!problem.empty()) throw Exception(problem);
    return v;
  }
  // The outer loop runs over names, so a name's priority counts before a view's place in the list.
  for (const char* name : kPlainNames) {
    for (const TLayView& v : L.Views) {
      if (Contains(v.Name, name) && PlainProblem(L, v, ScreenCount).empty()) return &v;
    }
  }
  for (const TLayView& v : L.Views) {
    if (!NamesUnitView(v.Name) && PlainProblem(L, v, ScreenCount).empty()) return &v;
  }
  // From here no view qualified, and the rest only picks the error message. A screen item
  // anywhere, visible or not, counts here, and the first view with a problem supplies the message.
  bool anyScreen = false;
  for (const TLayView& v : L.Views) {
    for (const TLayItem& i : v.Items) anyScreen = anyScreen || i.Kind == TLayItemKind::Screen;
  }
  if (!anyScreen) throw Exception("layout with no screen");
  for (const TLayView& v : L.Views) {
    const std::string problem = PlainProblem(L, v, ScreenCount);
    if (!problem.empty()) throw Exception(problem);
  }
  // Reached when every view without a problem names a unit view.
  throw Exception("no view without the unit shows the screen");
}

bool UsableUnit(const TLayout& L, const TLayView& V) {
  // Only the first screen is checked, since MeasureLayout asks for a unit layout only for
  // one-screen games.
  const TLayItem* screen = ScreenItem(V, 0);
  if (!screen) return false;
  const auto pics = Pictures(L, V);
  const auto bg = Background(pics, screen->Bounds);
  return bg && UnitPicture(pics, bg->Rect);
}

const TLayView* ChooseUnit(const TLayout& L, const TLayView* Plain, const std::string& Override) {
  if (!Override.empty()) {
    const TLayView* v = NamedView(L, Override);
    if (!UsableUnit(L, *v)) throw Exception("view \"" + v->Name + "\" shows no picture of the unit around the screen");
    return v;
  }
  for (const char* name : kUnitNames) {
    for (const TLayView& v : L.Views) {
      // The plain view is excluded by identity, so the same view never serves both layouts.
      if (&v != Plain && Contains(v.Name, name) && UsableUnit(L, v)) return &v;
    }
  }
  const TLayView* best = nullptr;
  for (const TLayView& v : L.Views) {
    if (&v == Plain || !UsableUnit(L, v)) continue;
    // The largest view bounds win, first on ties. nullptr means no unit layout, which
    // MeasureLayout accepts.
    if (!best || Area(v.Bounds) > Area(best->Bounds)) best = &v;
  }
  return best;
}

}  // namespace

TLayoutGeometry MeasureLayout(const TLayout& Layout, int ScreenCount, const TPictureLookup& Lookup,
                              const TViewOverrides& Overrides, const std::vector<TScreenSvg>& Svgs) {
  // Screens past the end of Svgs get a default TScreenSvg, whose zero sizes mean unknown.
  const auto svgOf = [&](int Screen) { return Screen < static_cast<int>(Svgs.size()) ? Svgs[Screen] : TScreenSvg{}; };
  TLayoutGeometry g;
  const TLayView* plain = ChoosePlain(Layout, ScreenCount, Overrides.Plain);
  g.PlainView = plain->Name;
  const auto pics = Pictures(Layout, *plain);

  int overlays = 0;
  g.Screens.resize(static_cast<size_t>(ScreenCount));
  for (int s = 0; s < ScreenCount; ++s) {
    TMameScreen& screen = g.Screens[s];
    const TLayItem* item = ScreenItem(*plain, s);
    // The dereference holds: ChoosePlain only returns a view for which PlainProblem found this
    // screen and a background behind it.
    const TPlaced bg = *Background(pics, item->Bounds);
    // TScale only offsets and scales along the axes, so a rotated or mirrored screen or background
    // is refused rather than measured.
    if (Turned(*item) || Turned(*bg.Item)) {
      throw Exception("view \"" + plain->Name + "\" turns or mirrors screen " + std::to_string(s) +
                      " or its background");
    }
    const TSetPicture picture = Picture(Lookup, *bg.Image, plain->Name);
    if (!bg.Image->AlphaFile.empty()) g.Notes.push_back("alpha picture \"" + bg.Image->AlphaFile + "\" not used");
    // svgPlace is where the SVG itself lies inside the screen's bounds; Screen1 uses it, and
    // InkRect builds on it.
    const TLayRect svgPlace = SvgRect(item->Bounds, svgOf(s));
    // A one-screen view shows its stated bounds; else the background, and
    // whatever the screen draws beyond it.
    TLayRect view = bg.Rect;
    if (ScreenCount == 1 && plain->ExplicitBounds && plain->Bounds.W > 0 && plain->Bounds.H > 0) {
      view = plain->Bounds;
    } else if (const auto ink = InkRect(svgPlace, svgOf(s))) {
      // The view grows only where drawn ink reaches outside the background. Ink inside it, or an
      // empty SVG margin, changes nothing.
      if (!ContainsRect(bg.Rect, *ink)) view = UnionRect(bg.Rect, *ink);
    }
    // Pixels per layout unit are the background picture's width over the background's layout
    // width, with the view's corner at 0,0. Example: a background at 10,20 sized 200×150, an
    // 800-pixel picture and a view equal to the background give S = 4 and Background1 =
    // 0,0,800,600.
    const TScale px{view.X, view.Y, picture.Width / bg.Rect.W};
    screen.FileImage1 = picture.File;
    screen.View1 = px(view);
    screen.Background1 = px(bg.Rect);
    screen.Screen1 = px(svgPlace);
    if (const auto ov = Overlay(pics, item->Bounds)) {
      if (Turned(*ov->Item)) {
        g.Notes.push_back("overlay of screen " + std::to_string(s) + " is turned: not used");
      } else if (!Near(px(ov->Rect), screen.Background1)) {
        g.Notes.push_back("overlay of screen " + std::to_string(s) + " does not lie on the background: not used");
      } else {
        screen.FileImage2 = Picture(Lookup, *ov->Image, plain->Name).File;
        ++overlays;
      }
    }
  }
  // Overlays are all or nothing. ScreenType 2 needs one overlay per screen; otherwise every
  // FileImage2 set above is cleared.
  if (overlays == ScreenCount) {
    g.ScreenType = 2;
  } else {
    if (overlays > 0) g.Notes.push_back("only some screens have an overlay: overlays not used");
    for (TMameScreen& s : g.Screens) s.FileImage2 = TMameFile{};
  }
  // This is judged from the first screen's view in pixels alone.
  g.ScreenRotate = g.Screens[0].View1.H > g.Screens[0].View1.W ? 1 : 0;

  if (ScreenCount != 1) {
    if (!Overrides.Unit.empty()) g.Notes.push_back("unit layout is only taken for one-screen games");
    return g;
  }
  const TLayView* unit = ChooseUnit(Layout, plain, Overrides.Unit);
  if (!unit) return g;
  const auto upics = Pictures(Layout, *unit);
  const TLayItem* item = ScreenItem(*unit, 0);
  // The dereferences hold: ChooseUnit only returns views for which UsableUnit found screen 0, its
  // background and a unit picture.
  const TPlaced bg = *Background(upics, item->Bounds);
  const TPlaced body = *UnitPicture(upics, bg.Rect);
  if (Turned(*item) || Turned(*bg.Item) || Turned(*body.Item)) {
    g.Notes.push_back("view \"" + unit->Name + "\" turns or mirrors a picture: no unit layout");
    return g;
  }
  const TSetPicture picture = Picture(Lookup, *bg.Image, unit->Name);
  const TSetPicture unitPicture = Picture(Lookup, *body.Image, unit->Name);
  // Unlike in the plain layout, the origin is the unit view's own bounds, and the scale comes from
  // this view's background picture.
  const TScale px{unit->Bounds.X, unit->Bounds.Y, picture.Width / bg.Rect.W};
  TMameScreen& screen = g.Screens[0];
  screen.FileImageUnit = unitPicture.File;
  screen.View2 = px(unit->Bounds);
  screen.Screen2 = px(SvgRect(item->Bounds, svgOf(0)));
  screen.Background2 = px(bg.Rect);
  screen.Unit2 = px(body.Rect);
  // FileImage3 is set only when the unit view's background file differs in name from the plain
  // one, so the same picture is not named twice.
  if (picture.File.Name != screen.FileImage1.Name) screen.FileImage3 = picture.File;
  g.UnitView = unit->Name;
  return g;
}

}  // namespace brisolt
