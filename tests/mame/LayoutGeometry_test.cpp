// Placement of views and screens measured in small layouts: what a view
// shows (stated bounds, hidden collections, drawn parts of the screen beyond
// the background) and where an SVG of another aspect than its screen lies.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "common/Error.h"
#include "mame/LayoutGeometry.h"
#include "mame/ScreenSvg.h"

namespace brisolt {

// Lets gtest print a TMameRect in failure messages as "X,Y WxH"; gtest finds it by argument
// lookup, so it must stay in the namespace of TMameRect.
void PrintTo(const TMameRect& R, std::ostream* Out) { *Out << R.X << "," << R.Y << " " << R.W << "x" << R.H; }

namespace {

// Every picture is 2 pixels per layout unit of its element: "bg.png" of a
// 100 × 80 background is 200 × 160.
TPictureLookup Pictures() {
  // Only the three image files have a picture, and the fourth field is the same for all of them.
  // The "mark" element is a rect with no image, so it can widen a view's bounds but gives no
  // picture size.
  return [](const TLayImage& Image) -> std::optional<TSetPicture> {
    if (Image.File == "bg.png") return TSetPicture{{"bg.png", "00000000"}, 200, 160};
    if (Image.File == "bg2.png") return TSetPicture{{"bg2.png", "00000000"}, 200, 160};
    if (Image.File == "unit.png") return TSetPicture{{"unit.png", "00000000"}, 300, 300};
    return std::nullopt;
  };
}

// Every layout shares the same four elements, and the test's views are put after them. "bg" and
// "bg2" have the same picture size, so either one can be a screen's background.
std::string Lay(const std::string& Views) {
  return "<mamelayout version=\"2\">\n"
         "<element name=\"bg\"><image file=\"bg.png\"/></element>\n"
         "<element name=\"bg2\"><image file=\"bg2.png\"/></element>\n"
         "<element name=\"unit\"><image file=\"unit.png\"/></element>\n"
         "<element name=\"mark\"><rect/></element>\n" +
         Views + "</mamelayout>\n";
}

// The background covers 100 × 80 layout units at the origin, and its 200 × 160 picture fixes the
// scale at 2 pixels per unit for the expected rectangles.
const std::string kBackground = "<element ref=\"bg\"><bounds x=\"0\" y=\"0\" width=\"100\" height=\"80\"/></element>\n";

TLayoutGeometry Measure(const std::string& Views, const std::vector<TScreenSvg>& Svgs = {}, int Screens = 1) {
  const TLayout layout = ReadLayout(Lay(Views), "t.lay");
  return MeasureLayout(layout, Screens, Pictures(), {}, Svgs);
}

// An SVG of W × H whose drawn parts are the box X, Y, IW, IH (in SVG units).
TScreenSvg Svg(int W, int H, double X, double Y, double IW, double IH, int ScreenW = 0, int ScreenH = 0) {
  // The drawn box is stored as fractions of the SVG's size, for example Svg(120, 90, 4, 1, 50, 50)
  // gives {4/120, 1/90, 50/120, 50/90}. ScreenW and ScreenH of 0 leave the driver's screen size
  // unknown.
  return {W, H, ScreenW, ScreenH, TLayRect{X / W, Y / H, IW / W, IH / H}};
}

TEST(LayoutGeometry, PlainViewIsTheStatedAreaElseTheBackgroundWidenedByDrawnPartsOfTheScreen) {
  const std::string screen = "<screen index=\"0\"><bounds x=\"-10\" y=\"-5\" width=\"120\" height=\"90\"/></screen>\n";
  // Each rectangle is in pixels from the view picture's top-left corner, at 2 pixels per layout
  // unit.
  struct TCase {
    const char* Name;
    std::string View;
    std::vector<TScreenSvg> Svgs;
    TMameRect View1, Background1, Screen1;
  } cases[] = {
      {"no SVG known: the background", kBackground + screen, {}, {0, 0, 200, 160}, {0, 0, 200, 160},
       {-20, -10, 240, 180}},
      // SVG 120 × 90 over the screen: one SVG unit per layout unit.
      {"empty margin beyond the background is cut", kBackground + screen, {Svg(120, 90, 10, 5, 100, 80)},
       {0, 0, 200, 160}, {0, 0, 200, 160}, {-20, -10, 240, 180}},
      {"drawn parts left and above widen the view", kBackground + screen, {Svg(120, 90, 4, 1, 50, 50)},
       {0, 0, 212, 168}, {12, 8, 200, 160}, {-8, -2, 240, 180}},
      {"drawn parts right and below widen the view", kBackground + screen, {Svg(120, 90, 60, 40, 59, 49.5)},
       {0, 0, 218, 169}, {0, 0, 200, 160}, {-20, -10, 240, 180}},
      {"stated bounds win", "<bounds x=\"-20\" y=\"-10\" width=\"140\" height=\"100\"/>" + kBackground + screen,
       {Svg(120, 90, 0, 0, 120, 90)}, {0, 0, 280, 200}, {40, 20, 200, 160}, {20, 10, 240, 180}},
      {"stated bounds may cut", "<bounds x=\"10\" y=\"10\" width=\"80\" height=\"60\"/>" + kBackground + screen, {},
       {0, 0, 160, 120}, {-20, -20, 200, 160}, {-40, -30, 240, 180}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TLayoutGeometry g = Measure("<view name=\"Background Only\">\n" + c.View + "</view>\n", c.Svgs);
    EXPECT_EQ(g.Screens[0].View1, c.View1);
    EXPECT_EQ(g.Screens[0].Background1, c.Background1);
    EXPECT_EQ(g.Screens[0].Screen1, c.Screen1);
  }
}

// Each screen of a two-screen game is its own picture: a stated view bounds,
// which spans both, does not apply; drawn parts widen each screen's view.
TEST(LayoutGeometry, TwoScreensKeepTheirOwnViews) {
  // The stated bounds of 400 × 300 would make a view of 800 × 600 pixels, and neither screen's
  // expected view is that size.
  const std::string views =
      "<view name=\"Backgrounds Only\"><bounds x=\"-50\" y=\"-50\" width=\"400\" height=\"300\"/>\n" + kBackground +
      "<element ref=\"bg2\"><bounds x=\"200\" y=\"0\" width=\"100\" height=\"80\"/></element>\n"
      "<screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"100\" height=\"80\"/></screen>\n"
      "<screen index=\"1\"><bounds x=\"200\" y=\"0\" width=\"100\" height=\"80\"/></screen></view>\n";
  // The second SVG draws 110 of its 100 units across, so its screen's view is 10 units (20 pixels)
  // wider than bg2. The first SVG exactly fills its screen and adds nothing.
  const TLayoutGeometry g = Measure(views, {Svg(100, 80, 0, 0, 100, 80), Svg(100, 80, 0, 0, 110, 80)}, 2);
  EXPECT_EQ(g.Screens[0].View1, (TMameRect{0, 0, 200, 160}));
  EXPECT_EQ(g.Screens[1].View1, (TMameRect{0, 0, 220, 160}));
  // bg2 lies at layout x 200, yet it is expected at 0, 0: screen 1's rectangles are measured from
  // its own view.
  EXPECT_EQ(g.Screens[1].Background1, (TMameRect{0, 0, 200, 160}));
}

// The SVG is scaled into the driver's screen uniformly from the top-left
// corner; the screen rectangle is where the SVG lies.
TEST(LayoutGeometry, SvgOfAnotherAspectIsScaledUniformlyFromTheTopLeft) {
  const std::string view =
      "<view name=\"Background Only\">" + kBackground +
      "<screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"100\" height=\"80\"/></screen></view>\n";
  struct TCase {
    const char* Name;
    TScreenSvg Svg;
    TMameRect Screen1;
  } cases[] = {
      {"same aspect as the SVG's own size", {500, 400, 0, 0, {}}, {0, 0, 200, 160}},
      {"driver's screen of the same aspect", {500, 400, 1000, 800, {}}, {0, 0, 200, 160}},
      {"narrower SVG: full height, left part", {250, 400, 1000, 800, {}}, {0, 0, 100, 160}},
      {"wider SVG: full width, top part", {1000, 400, 1000, 800, {}}, {0, 0, 200, 80}},
      {"smaller SVG scaled up", {100, 100, 1000, 800, {}}, {0, 0, 160, 160}},
      {"unknown SVG size", {0, 0, 1000, 800, {}}, {0, 0, 200, 160}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Measure(view, {c.Svg}).Screens[0].Screen1, c.Screen1);
  }
}

// A hidden collection takes no part in the unit view's bounds, nor does it
// offer pictures; a stated unit view bounds is the area shown.
TEST(LayoutGeometry, UnitViewShowsItsStatedBoundsElseItsVisibleItems) {
  const std::string plain =
      "<view name=\"Background Only\">" + kBackground +
      "<screen index=\"0\"><bounds x=\"10\" y=\"10\" width=\"80\" height=\"60\"/></screen></view>\n";
  const std::string unitItems =
      "<element ref=\"unit\"><bounds x=\"-25\" y=\"-35\" width=\"150\" height=\"150\"/></element>\n" + kBackground +
      "<screen index=\"0\"><bounds x=\"10\" y=\"10\" width=\"80\" height=\"60\"/></screen>\n";
  const std::string hidden =
      "<collection name=\"Extra\" visible=\"no\"><element ref=\"mark\"><bounds x=\"-100\" y=\"0\" width=\"10\" "
      "height=\"10\"/></element></collection>\n";
  struct TCase {
    const char* Name;
    std::string Unit;
    TMameRect View2, Background2;
  } cases[] = {
      {"visible items", unitItems, {0, 0, 300, 300}, {50, 70, 200, 160}},
      {"hidden collection left out", unitItems + hidden, {0, 0, 300, 300}, {50, 70, 200, 160}},
      {"shown collection counts",
       unitItems + "<collection name=\"Extra\"><element ref=\"mark\"><bounds x=\"-100\" y=\"0\" width=\"10\" "
                   "height=\"10\"/></element></collection>\n",
       {0, 0, 450, 300}, {200, 70, 200, 160}},
      {"stated bounds", "<bounds x=\"-30\" y=\"-40\" width=\"160\" height=\"160\"/>" + unitItems + hidden,
       {0, 0, 320, 320}, {60, 80, 200, 160}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TLayoutGeometry g = Measure(plain + "<view name=\"Unit Only\">" + c.Unit + "</view>\n");
    // The unit view is the second view here, and its name is reported as given.
    EXPECT_EQ(g.UnitView, "Unit Only");
    EXPECT_EQ(g.Screens[0].View2, c.View2);
    EXPECT_EQ(g.Screens[0].Background2, c.Background2);
  }
}

TEST(ScreenSvg, SizeAndDrawnBoxOfEveryShape) {
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\" viewBox=\"0 0 200 100\">"
      "<rect x=\"20\" y=\"10\" width=\"30\" height=\"20\"><title>0.0.0</title></rect>"
      "<circle cx=\"150\" cy=\"70\" r=\"10\"/></svg>";
  // The rect covers x 20..50 and y 10..30, and the circle covers x 140..160 and y 60..80. Their
  // union over the 200 × 100 size is 0.1..0.8 on both axes, as the checks below expect. The
  // driver's screen size is passed through unchanged.
  const TScreenSvg svg = MeasureScreenSvg(std::vector<uint8_t>(text.begin(), text.end()), 400, 300);
  EXPECT_EQ(svg.Width, 200);
  EXPECT_EQ(svg.Height, 100);
  EXPECT_EQ(svg.ScreenWidth, 400);
  EXPECT_EQ(svg.ScreenHeight, 300);
  ASSERT_TRUE(svg.Ink);
  EXPECT_NEAR(svg.Ink->X, 0.1, 1e-3);
  EXPECT_NEAR(svg.Ink->Y, 0.1, 1e-3);
  EXPECT_NEAR(svg.Ink->Right(), 0.8, 1e-3);
  EXPECT_NEAR(svg.Ink->Bottom(), 0.8, 1e-3);

  // An SVG with no shapes, text that is not SVG, and empty input all yield no drawn box rather
  // than an error.
  for (const std::string& none : {std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\"/>"),
                                   std::string("not an svg"), std::string()}) {
    const TScreenSvg empty = MeasureScreenSvg(std::vector<uint8_t>(none.begin(), none.end()), 0, 0);
    EXPECT_FALSE(empty.Ink) << none;
  }
}

}  // namespace
}  // namespace brisolt
