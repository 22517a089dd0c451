// MAME layout reader: short layout texts, one construct at a time, read into
// flat views.
#include <gtest/gtest.h>

#include <string>

#include "common/Error.h"
#include "mame/LayoutFile.h"

namespace brisolt {
namespace {

std::string Lay(const std::string& Body) {
  return "<?xml version=\"1.0\"?>\n<mamelayout version=\"2\">\n" + Body + "</mamelayout>\n";
}

const std::string kElements =
    "<element name=\"bg\"><image file=\"bg.png\"/></element>\n"
    "<element name=\"dot\"><rect/></element>\n";

// The count check only records a failure and does not stop the test. at(0) still throws
// std::out_of_range when there are no views, and gtest reports that throw as a failure, so a
// missing view never indexes past the end.
const TLayView& OnlyView(const TLayout& L) {
  EXPECT_EQ(L.Views.size(), 1u);
  return L.Views.at(0);
}

// Compares each of the four fields with an absolute tolerance of 1e-9. Results such as 20/3 from
// group scaling are not exact in binary floating point.
void ExpectRect(const TLayRect& R, double X, double Y, double W, double H) {
  EXPECT_NEAR(R.X, X, 1e-9);
  EXPECT_NEAR(R.Y, Y, 1e-9);
  EXPECT_NEAR(R.W, W, 1e-9);
  EXPECT_NEAR(R.H, H, 1e-9);
}

TEST(LayoutFile, ElementImagesWithFileAndAlphaFileAndComponentBounds) {
  const TLayout l = ReadLayout(
      Lay("<element name=\"e\">\n"
          "  <image file=\"a.png\" alphafile=\"a_alpha.png\"><bounds x=\"0\" y=\"0\" width=\"4\" "
          "height=\"2\"/></image>\n"
          "  <image file=\"lit.png\" state=\"1\"><bounds x=\"1\" y=\"1\" width=\"4\" height=\"2\"/></image>\n"
          "  <image><data><![CDATA[<svg/>]]></data></image>\n"
          "</element>\n"),
      "t.lay");
  ASSERT_EQ(l.Elements.count("e"), 1u);
  const TLayElement& e = l.Elements.at("e");
  ASSERT_EQ(e.Images.size(), 3u);
  EXPECT_EQ(e.Images[0].File, "a.png");
  EXPECT_EQ(e.Images[0].AlphaFile, "a_alpha.png");
  // An image without a state attribute reports -1, so it cannot be mistaken for state 0.
  EXPECT_EQ(e.Images[0].State, -1);
  EXPECT_EQ(e.Images[1].State, 1);
  // the inline picture keeps its data and the line it is on
  EXPECT_EQ(e.Images[2].File, "");
  EXPECT_EQ(e.Images[2].Data, "<svg/>");
  EXPECT_EQ(e.Images[2].Line, 6);
  // union of all components, the inline one's unit square included
  ExpectRect(e.Bounds, 0, 0, 5, 3);
  EXPECT_TRUE(l.Warnings.empty());
}

// Each case places one "dot" element with the given bounds child and checks the rectangle the
// reader stores. Examples: left 0.5 with the default right 1 gives W 0.5. xc 50 with width 60
// gives X = 50 - 30 = 20.
TEST(LayoutFile, BoundsNotationsAndDefaults) {
  struct TCase {
    const char* Bounds;
    double X, Y, W, H;
  } cases[] = {
      {"<bounds x=\"455\" y=\"120\" width=\"11\" height=\"7\"/>", 455, 120, 11, 7},
      {"<bounds left=\"455\" top=\"120\" right=\"466\" bottom=\"127\"/>", 455, 120, 11, 7},
      {"<bounds x=\"2.5\" y=\"-3.25\"/>", 2.5, -3.25, 1, 1},          // width and height default to 1
      {"<bounds left=\"0.5\" top=\"0.25\"/>", 0.5, 0.25, 0.5, 0.75},  // right and bottom default to 1
      {"<bounds left=\"-4\" right=\"4\"/>", -4, 0, 8, 1},             // top defaults to 0
      {"<bounds width=\"3\" height=\"2\"/>", 0, 0, 3, 2},             // x and y default to 0
      {"", 0, 0, 1, 1},                                               // no bounds: the unit square
      {"<bounds x=\"1e1\" y=\"+2\" width=\"1.5E1\" height=\"0.5\"/>", 10, 2, 15, 0.5},
      // centre bounds
      {"<bounds xc=\"50\" yc=\"40\" width=\"60\" height=\"40\"/>", 20, 20, 60, 40},
      {"<bounds xc=\"461\" yc=\"124\" width=\"12\" height=\"8\"/>", 455, 120, 12, 8},
      {"<bounds xc=\"5\" yc=\"-1\"/>", 4.5, -1.5, 1, 1},  // the size defaults to 1 about the centre
      // each axis read on its own
      {"<bounds left=\"20\" right=\"80\" y=\"20\" height=\"40\"/>", 20, 20, 60, 40},
      {"<bounds x=\"455\" top=\"120\" width=\"12\" bottom=\"128\"/>", 455, 120, 12, 8},
      {"<bounds left=\"455\" yc=\"124\" right=\"467\" height=\"8\"/>", 455, 120, 12, 8},
      {"<bounds xc=\"10\" width=\"4\" top=\"1\" bottom=\"3\"/>", 8, 1, 4, 2},
      // edges win over a centre, a centre over a start
      {"<bounds left=\"1\" right=\"2\" xc=\"50\" x=\"9\" width=\"7\" y=\"0\"/>", 1, 0, 1, 1},
      {"<bounds xc=\"50\" x=\"9\" width=\"10\"/>", 45, 0, 10, 1},
  };
  // SCOPED_TRACE prints the bounds text of the failing case, because all cases share the same
  // assertions.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Bounds);
    const TLayout l = ReadLayout(
        Lay(kElements + "<view name=\"v\"><element ref=\"dot\">" + c.Bounds + "</element></view>\n"), "t.lay");
    ASSERT_EQ(OnlyView(l).Items.size(), 1u);
    ExpectRect(OnlyView(l).Items[0].Bounds, c.X, c.Y, c.W, c.H);
    // Every notation in the table is valid, including exponents and a leading plus sign, so none
    // may raise a warning.
    EXPECT_TRUE(l.Warnings.empty());
  }
}

// Each case is an unreadable or inverted bounds: a negative size, right before left, text, a hex
// number, or a bad centre. The broken item must be dropped alone. The following "bg" item must
// survive, and the warning must cite the broken item's line.
TEST(LayoutFile, UnusableBoundsSkipTheItemWithAWarning) {
  const char* cases[] = {
      "<bounds x=\"0\" y=\"0\" width=\"-1\" height=\"2\"/>",
      "<bounds left=\"5\" top=\"0\" right=\"4\" bottom=\"2\"/>",
      "<bounds x=\"abc\" y=\"0\"/>",
      "<bounds x=\"0x10\" y=\"0\"/>",  // integer prefixes are not floats
      "<bounds xc=\"abc\" y=\"0\"/>",
      "<bounds xc=\"5\" width=\"-2\"/>",
      "<bounds left=\"0\" right=\"1\" yc=\"0\" height=\"-2\"/>",
      "<bounds x=\"0\" width=\"1\" top=\"5\" bottom=\"4\"/>",
  };
  // Text lines: 5 opens the view, 6 holds the broken "dot" and 7 holds "bg". The expected prefix
  // is therefore "t.lay:6: ".
  for (const char* b : cases) {
    SCOPED_TRACE(b);
    const TLayout l = ReadLayout(Lay(kElements + "<view name=\"v\">\n<element ref=\"dot\">" + b +
                                     "</element>\n"
                                     "<element ref=\"bg\"/></view>\n"),
                                 "t.lay");
    // Only "bg" remains, which shows the reader moved on to the next item after the skip.
    ASSERT_EQ(OnlyView(l).Items.size(), 1u);
    EXPECT_EQ(OnlyView(l).Items[0].Element, "bg");
    ASSERT_FALSE(l.Warnings.empty());
    // rfind with start position 0 checks only the beginning of the string, so this is a
    // starts-with test on the file:line prefix.
    EXPECT_EQ(l.Warnings[0].rfind("t.lay:6: ", 0), 0u) << l.Warnings[0];
  }
}

// The view's own <bounds> child sets the view rectangle and is not an item. The two screens and
// four elements give six items, kept in text order.
TEST(LayoutFile, ViewScreensElementsBlendAndBounds) {
  const TLayout l = ReadLayout(
      Lay(kElements +
          "<element name=\"ov\"><image file=\"ov.png\"/></element>\n"
          "<view name=\"Background Only\">\n"
          "  <bounds x=\"0\" y=\"0\" width=\"100\" height=\"80\"/>\n"
          "  <screen index=\"1\"><bounds x=\"-5\" y=\"-6\" width=\"110\" height=\"90\"/></screen>\n"
          "  <element ref=\"ov\" blend=\"multiply\"><bounds x=\"0\" y=\"0\" width=\"100\" height=\"80\"/></element>\n"
          "  <element ref=\"bg\"><bounds x=\"0\" y=\"0\" width=\"100\" height=\"80\"/></element>\n"
          "  <element ref=\"dot\" blend=\"add\"/>\n"
          "  <element ref=\"dot\" blend=\"none\"/>\n"
          "  <screen tag=\"screen_top\" blend=\"alpha\"/>\n"
          "</view>\n"),
      "t.lay");
  const TLayView& v = OnlyView(l);
  EXPECT_EQ(v.Name, "Background Only");
  EXPECT_TRUE(v.ExplicitBounds);
  ExpectRect(v.Bounds, 0, 0, 100, 80);
  ASSERT_EQ(v.Items.size(), 6u);
  EXPECT_EQ(v.Items[0].Kind, TLayItemKind::Screen);
  EXPECT_EQ(v.Items[0].ScreenIndex, 1);
  // The first screen has no blend attribute. The second screen sets blend="alpha" explicitly, so
  // item 5 shows that the attribute overrides the screen default.
  EXPECT_EQ(v.Items[0].Blend, TLayBlend::Add);  // screens add by default
  ExpectRect(v.Items[0].Bounds, -5, -6, 110, 90);
  // Lines: 3 and 4 come from kElements, 5 defines "ov", 6 opens the view, 7 holds its bounds and 8
  // holds the first screen.
  EXPECT_EQ(v.Items[0].Line, 8);
  EXPECT_EQ(v.Items[1].Blend, TLayBlend::Multiply);
  EXPECT_EQ(v.Items[2].Element, "bg");
  EXPECT_EQ(v.Items[2].Blend, TLayBlend::Alpha);  // elements blend alpha by default
  EXPECT_EQ(v.Items[3].Blend, TLayBlend::Add);
  EXPECT_EQ(v.Items[4].Blend, TLayBlend::None);
  EXPECT_EQ(v.Items[5].ScreenTag, "screen_top");
  EXPECT_EQ(v.Items[5].Blend, TLayBlend::Alpha);
  EXPECT_TRUE(l.Warnings.empty());
}

TEST(LayoutFile, ViewBoundsWithoutABoundsChildAreTheUnionOfItems) {
  const TLayout l =
      ReadLayout(Lay(kElements +
                     "<view name=\"v\">\n"
                     "  <screen index=\"0\"><bounds left=\"-19\" top=\"-47\" right=\"1261\" bottom=\"808\"/></screen>\n"
                     "  <element ref=\"bg\"><bounds x=\"0\" y=\"0\" width=\"1214\" height=\"776\"/></element>\n"
                     "</view>\n"),
                 "t.lay");
  EXPECT_FALSE(OnlyView(l).ExplicitBounds);
  ExpectRect(OnlyView(l).Bounds, -19, -47, 1280, 855);
}

// A view spans what it shows by default: a hidden collection (at any depth,
// also inside a group) stays out of its bounds; a stated bounds wins.
TEST(LayoutFile, ViewBoundsLeaveHiddenCollectionsOut) {
  // Each case adds extra items after a screen at 10,10,80,60 and a "bg" at 0,0,100,80. Those two
  // alone span 0,0,100,80, which is the expected result whenever the extra items are hidden.
  struct TCase {
    const char* Name;
    const char* Items;
    bool Explicit;
    TLayRect Bounds;
  } cases[] = {
      {"hidden collection", "<collection name=\"c\" visible=\"no\"><element ref=\"dot\"><bounds x=\"-40\" y=\"0\" width=\"10\" height=\"300\"/></element></collection>", false, {0, 0, 100, 80}},
      {"shown collection", "<collection name=\"c\"><element ref=\"dot\"><bounds x=\"-40\" y=\"0\" width=\"10\" height=\"300\"/></element></collection>", false, {-40, 0, 140, 300}},
      {"hidden inside shown", "<collection name=\"a\"><collection name=\"b\" visible=\"no\"><element ref=\"dot\"><bounds x=\"0\" y=\"0\" width=\"500\" height=\"10\"/></element></collection></collection>", false, {0, 0, 100, 80}},
      {"hidden group", "<collection name=\"c\" visible=\"no\"><group ref=\"g\"><bounds x=\"200\" y=\"200\" width=\"5\" height=\"5\"/></group></collection>", false, {0, 0, 100, 80}},
      {"stated bounds", "<bounds x=\"-12\" y=\"-8\" width=\"124\" height=\"96\"/><collection name=\"c\" visible=\"no\"><element ref=\"dot\"><bounds x=\"-40\" y=\"0\" width=\"10\" height=\"300\"/></element></collection>", true, {-12, -8, 124, 96}},
  };
  // Case "shown collection": the dot at x -40, height 300 stretches the union to x -40..100 and y
  // 0..300, giving size 140 by 300. Case "hidden group": the group instance at 200,200 is left out
  // because its collection is hidden, even though it is a group and not an element.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TLayout l = ReadLayout(Lay(kElements +
                                     "<group name=\"g\"><element ref=\"dot\"/></group>\n"
                                     "<view name=\"v\">\n"
                                     "  <screen index=\"0\"><bounds x=\"10\" y=\"10\" width=\"80\" height=\"60\"/></screen>\n"
                                     "  <element ref=\"bg\"><bounds x=\"0\" y=\"0\" width=\"100\" height=\"80\"/></element>\n" +
                                     c.Items + "\n</view>\n"),
                                 "t.lay");
    // Only the case with a stated <bounds> child reports ExplicitBounds. That rectangle is used as
    // given, even though it is smaller than a shown item would need.
    EXPECT_EQ(OnlyView(l).ExplicitBounds, c.Explicit);
    ExpectRect(OnlyView(l).Bounds, c.Bounds.X, c.Bounds.Y, c.Bounds.W, c.Bounds.H);
  }
}

// Legacy layer tags name their element in an element="..." attribute. Each tag gets a blend from
// its layer: overlay multiplies, backdrop adds, and bezel, cpanel and marquee blend alpha.
TEST(LayoutFile, LegacyLayerItemsTakeTheirLayersBlend) {
  const TLayout l =
      ReadLayout(Lay(kElements + "<view name=\"v\">\n"
                                 "<overlay element=\"bg\"/><backdrop element=\"bg\"/><bezel element=\"bg\"/>\n"
                                 "<cpanel element=\"bg\"/><marquee element=\"bg\"/></view>\n"),
                 "t.lay");
  const TLayView& v = OnlyView(l);
  ASSERT_EQ(v.Items.size(), 5u);
  EXPECT_EQ(v.Items[0].Blend, TLayBlend::Multiply);
  EXPECT_EQ(v.Items[1].Blend, TLayBlend::Add);
  for (int i = 2; i < 5; ++i) EXPECT_EQ(v.Items[i].Blend, TLayBlend::Alpha);
  for (const TLayItem& i : v.Items) EXPECT_EQ(i.Element, "bg");
}

// autobounds has no bounds child, so its rectangle is the union 5..35 by 10..25. Mapping it onto
// 0,0,20,30 scales x by 20/30 and y by 30/15. The dot becomes 0,0 with size 20/3 by 20, and bg
// becomes (25-5)*2/3 = 40/3, (15-10)*2 = 10.
TEST(LayoutFile, GroupBoundsAreMappedOntoTheReference) {
  // The two examples of the format's description: automatic and explicit
  // group bounds, elements outside the explicit bounds not cropped.
  const TLayout l = ReadLayout(
      Lay(kElements + "<group name=\"autobounds\">\n"
                      "  <element ref=\"dot\"><bounds x=\"5\" y=\"10\" width=\"10\" height=\"10\"/></element>\n"
                      "  <element ref=\"bg\"><bounds x=\"25\" y=\"15\" width=\"10\" height=\"10\"/></element>\n"
                      "</group>\n"
                      "<group name=\"periphery\">\n"
                      "  <bounds x=\"10\" y=\"10\" width=\"20\" height=\"25\"/>\n"
                      "  <element ref=\"dot\"><bounds x=\"10\" y=\"0\" width=\"10\" height=\"10\"/></element>\n"
                      "  <element ref=\"bg\"><bounds x=\"30\" y=\"20\" width=\"10\" height=\"10\"/></element>\n"
                      "</group>\n"
                      "<view name=\"a\"><group ref=\"autobounds\"><bounds x=\"0\" y=\"0\" width=\"20\" "
                      "height=\"30\"/></group></view>\n"
                      "<view name=\"b\"><group ref=\"periphery\"><bounds x=\"5\" y=\"5\" width=\"30\" "
                      "height=\"25\"/></group></view>\n"
                      "<view name=\"c\"><group ref=\"periphery\"/></view>\n"),
      "t.lay");
  ASSERT_EQ(l.Views.size(), 3u);
  const TLayView& a = l.Views[0];
  ASSERT_EQ(a.Items.size(), 2u);
  ExpectRect(a.Items[0].Bounds, 0, 0, 20.0 / 3, 20);
  ExpectRect(a.Items[1].Bounds, 40.0 / 3, 10, 20.0 / 3, 20);
  // View a has no bounds child, so its rectangle is the union of the mapped items. That union
  // equals the reference bounds here.
  ExpectRect(a.Bounds, 0, 0, 20, 30);
  // periphery declares 10,10,20,25 and is mapped onto 5,5,30,25, so x scales by 1.5 and y by 1.
  // The dot at 10,0 lands at 5 + 0*1.5 = 5, 5 + (0-10) = -5, even though it lies outside the
  // declared bounds.
  const TLayView& b = l.Views[1];
  ASSERT_EQ(b.Items.size(), 2u);
  ExpectRect(b.Items[0].Bounds, 5, -5, 15, 10);
  ExpectRect(b.Items[1].Bounds, 35, 15, 15, 10);
  // The items span 5..50 by -5..25. The view rectangle follows the items and not the reference
  // bounds.
  ExpectRect(b.Bounds, 5, -5, 45, 30);
  // a reference without bounds places the group unchanged
  const TLayView& c = l.Views[2];
  ASSERT_EQ(c.Items.size(), 2u);
  ExpectRect(c.Items[0].Bounds, 10, 0, 10, 10);
  ExpectRect(c.Items[1].Bounds, 30, 20, 10, 10);
  EXPECT_TRUE(l.Warnings.empty());
}

// inner spans 0..20 by 0..10. outer only wraps inner, so it has the same rectangle. Turned by 90
// into 100,100,10,20, the dot fills the top half and bg the bottom half.
TEST(LayoutFile, NestedGroupsAndOrientation) {
  // A 20×10 group turned by 90 degrees into a 10×20 box: its left half ends
  // up in the top half.
  const TLayout l = ReadLayout(
      Lay(kElements +
          "<group name=\"inner\">\n"
          "  <element ref=\"dot\"><bounds x=\"0\" y=\"0\" width=\"10\" height=\"10\"/></element>\n"
          "  <element ref=\"bg\"><bounds x=\"10\" y=\"0\" width=\"10\" height=\"10\"/>"
          "<orientation rotate=\"180\"/></element>\n"
          "</group>\n"
          "<group name=\"outer\"><group ref=\"inner\"/></group>\n"
          "<view name=\"v\"><group ref=\"outer\"><bounds x=\"100\" y=\"100\" width=\"10\" height=\"20\"/>"
          "<orientation rotate=\"90\"/></group></view>\n"
          "<view name=\"w\"><group ref=\"inner\"><orientation rotate=\"270\" flipx=\"yes\"/></group></view>\n"),
      "t.lay");
  ASSERT_EQ(l.Views.size(), 2u);
  const TLayView& v = l.Views[0];
  ASSERT_EQ(v.Items.size(), 2u);
  ExpectRect(v.Items[0].Bounds, 100, 100, 10, 10);
  ExpectRect(v.Items[1].Bounds, 100, 110, 10, 10);
  // Rotations add up along the nesting: the dot gets only the reference's 90, and bg gets its own
  // 180 plus 90, which is 270.
  EXPECT_EQ(v.Items[0].Rotate, 90);
  EXPECT_EQ(v.Items[1].Rotate, 270);
  EXPECT_FALSE(v.Items[0].Mirrored);
  // Without bounds, a turned group keeps its origin and swaps its size.
  const TLayView& w = l.Views[1];
  ASSERT_EQ(w.Items.size(), 2u);
  ExpectRect(w.Items[0].Bounds, 0, 10, 10, 10);  // rotate 270: left half to the bottom; flipx keeps x
  // The two halves share the 0..20 height, so their Y values must be 0 and 10 in some order. The
  // assertion checks their sum, 10.
  EXPECT_NEAR(w.Items[0].Bounds.Y + w.Items[1].Bounds.Y, 10, 1e-9);
  EXPECT_EQ(w.Items[0].Rotate, 270);
  EXPECT_TRUE(w.Items[0].Mirrored);
  EXPECT_TRUE(l.Warnings.empty());
}

// A quarter turn on a single item only records Rotate. The screen keeps its 30 by 40 bounds
// instead of swapping them.
TEST(LayoutFile, OrientationRotateOnAnItemKeepsItsBounds) {
  const TLayout l = ReadLayout(
      Lay(kElements + "<view name=\"v\"><screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"30\" height=\"40\"/>"
                      "<orientation rotate=\"90\"/></screen>\n"
                      "<element ref=\"bg\"><orientation rotate=\"45\"/></element></view>\n"),
      "t.lay");
  const TLayView& v = OnlyView(l);
  ASSERT_EQ(v.Items.size(), 2u);
  EXPECT_EQ(v.Items[0].Rotate, 90);
  ExpectRect(v.Items[0].Bounds, 0, 0, 30, 40);
  // 45 is not a quarter turn. The item keeps Rotate 0, and the only warning quotes the attribute
  // as written.
  EXPECT_EQ(v.Items[1].Rotate, 0);
  ASSERT_EQ(l.Warnings.size(), 1u);
  EXPECT_NE(l.Warnings[0].find("rotate=\"45\""), std::string::npos);
}

// Each iteration emits both elements in text order, so items 2i and 2i+1 belong to iteration i.
// Parameters advance after every iteration. mask starts at hex 0x0800 = 2048 and is shifted right
// by 4: 2048, 128, 8, 0. bit is shifted left by 2: 1, 4, 16, 64.
TEST(LayoutFile, RepeatWithGeneratorParameters) {
  const TLayout l = ReadLayout(
      Lay(kElements +
          "<view name=\"v\">\n"
          "<repeat count=\"4\">\n"
          "  <param name=\"x\" start=\"5\" increment=\"30\"/>\n"
          "  <param name=\"mask\" start=\"0x0800\" rshift=\"4\"/>\n"
          "  <param name=\"bit\" start=\"1\" lshift=\"2\"/>\n"
          "  <param name=\"n\" start=\"3\" increment=\"-1\"/>\n"
          "  <param name=\"f\" start=\"0.5\" increment=\"0.25\"/>\n"
          "  <param name=\"both\" start=\"1\" increment=\"1\" lshift=\"1\"/>\n"
          "  <element ref=\"dot\"><bounds x=\"~x~\" y=\"~mask~\" width=\"~bit~\" height=\"~f~\"/></element>\n"
          "  <element ref=\"bg\"><bounds x=\"~n~\" y=\"~both~\"/></element>\n"
          "</repeat></view>\n"),
      "t.lay");
  const TLayView& v = OnlyView(l);
  ASSERT_EQ(v.Items.size(), 8u);
  const double x[] = {5, 35, 65, 95}, mask[] = {2048, 128, 8, 0}, bit[] = {1, 4, 16, 64}, f[] = {0.5, 0.75, 1.0, 1.25};
  // For both, the increment is added first and the result is shifted left by 1: (1+1)<<1 = 4,
  // (4+1)<<1 = 10, (10+1)<<1 = 22.
  const double n[] = {3, 2, 1, 0}, both[] = {1, 4, 10, 22};  // increment before shift
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ExpectRect(v.Items[2 * i].Bounds, x[i], mask[i], bit[i], f[i]);
    EXPECT_DOUBLE_EQ(v.Items[2 * i + 1].Bounds.X, n[i]);
    EXPECT_DOUBLE_EQ(v.Items[2 * i + 1].Bounds.Y, both[i]);
  }
  EXPECT_TRUE(l.Warnings.empty());
}

// The inner repeat's col starts from ~row~ and is evaluated again at each outer iteration. Row 0
// gives cols 0, 1, 2 and row 10 gives 10, 11, 12, so the six items come out row by row.
TEST(LayoutFile, NestedRepeatsStartFromTheEnclosingValue) {
  const TLayout l =
      ReadLayout(Lay(kElements + "<view name=\"v\">\n"
                                 "<repeat count=\"2\"><param name=\"row\" start=\"0\" increment=\"10\"/>\n"
                                 "  <repeat count=\"3\"><param name=\"col\" start=\"~row~\" increment=\"1\"/>\n"
                                 "    <element ref=\"dot\"><bounds x=\"~col~\" y=\"~row~\"/></element>\n"
                                 "  </repeat></repeat></view>\n"),
                 "t.lay");
  const TLayView& v = OnlyView(l);
  ASSERT_EQ(v.Items.size(), 6u);
  const double xs[] = {0, 1, 2, 10, 11, 12}, ys[] = {0, 0, 0, 10, 10, 10};
  for (int i = 0; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(v.Items[i].Bounds.X, xs[i]);
    EXPECT_DOUBLE_EQ(v.Items[i].Bounds.Y, ys[i]);
  }
}

// A repeat directly under the root defines one element per iteration, named seg0, seg1 and seg2. A
// view may refer to any of them by its substituted name.
TEST(LayoutFile, RepeatAtLayoutLevelDefinesElements) {
  const TLayout l = ReadLayout(Lay("<repeat count=\"3\"><param name=\"i\" start=\"0\" increment=\"1\"/>\n"
                                   "<element name=\"seg~i~\"><image file=\"seg~i~.png\"/></element></repeat>\n"
                                   "<view name=\"v\"><element ref=\"seg2\"/></view>\n"),
                               "t.lay");
  ASSERT_EQ(l.Elements.size(), 3u);
  EXPECT_EQ(l.Elements.at("seg1").Images.at(0).File, "seg1.png");
  ASSERT_EQ(OnlyView(l).Items.size(), 1u);
  EXPECT_EQ(OnlyView(l).Items[0].Element, "seg2");
  EXPECT_TRUE(l.Warnings.empty());
}

// Substitution is textual. The group's "~w~0" becomes "100" followed by "0", which is 1000, not an
// arithmetic result. An element takes the parameter value in force where it is defined: "bg" gets
// first.png and "late" gets second.png.
TEST(LayoutFile, ValueParametersInNestedScopes) {
  const TLayout l = ReadLayout(
      Lay("<param name=\"w\" value=\"100\"/>\n"
          "<param name=\"pic\" value=\"first\"/>\n"
          "<element name=\"bg\"><image file=\"~pic~.png\"/></element>\n"
          "<param name=\"pic\" value=\"second\"/>\n"  // views see the final value
          "<element name=\"late\"><image file=\"~pic~.png\"/></element>\n"
          "<group name=\"g\"><param name=\"w\" value=\"~w~0\"/>\n"
          "  <element ref=\"bg\"><bounds x=\"~x~\" y=\"0\" width=\"~w~\" height=\"1\"/></element></group>\n"
          "<view name=\"~pic~ view\"><param name=\"x\" value=\"7\"/>\n"
          "  <group ref=\"g\"/>\n"
          "  <element ref=\"bg\"><bounds x=\"~x~\" y=\"~undefined~\" width=\"~w~\" height=\"1\"/></element>\n"
          "  <element ref=\"bg\"><bounds x=\"~viewname~\" y=\"0\"/></element>\n"
          "</view>\n"),
      "t.lay");
  // The view name "~pic~ view" resolves to "second view" because the view comes after the second
  // definition of pic.
  EXPECT_EQ(l.Elements.at("bg").Images.at(0).File, "first.png");
  EXPECT_EQ(l.Elements.at("late").Images.at(0).File, "second.png");
  const TLayView& v = OnlyView(l);
  EXPECT_EQ(v.Name, "second view");
  // ASSERT_GE stops the test before Items[0] is read if the list is empty. The exact count is
  // checked only after the first item.
  ASSERT_GE(v.Items.size(), 1u);
  // The group instance sees the view's x and its own w (1000); the view's w is still 100.
  ExpectRect(v.Items[0].Bounds, 7, 0, 1000, 1);
  // "~undefined~" is not substituted, so y is not a number: item skipped with a warning.
  ASSERT_EQ(v.Items.size(), 1u);
  ASSERT_EQ(l.Warnings.size(), 4u);
  EXPECT_NE(l.Warnings[0].find("~undefined~"), std::string::npos);
  // The third view item uses ~viewname~ as its x. It becomes "second view", is not a number and is
  // skipped, and its warning quotes that text.
  EXPECT_NE(l.Warnings[2].find("second view"), std::string::npos);  // viewname holds the view's name
}

// Collections are flattened into the view's item list in text order. Each item carries a Visible
// flag, which is false when the item or any enclosing collection is hidden: the dot inside the
// hidden "inner" is hidden even though "Overlay" is shown.
TEST(LayoutFile, CollectionsKeepTheirItemsAndVisibility) {
  const TLayout l = ReadLayout(
      Lay(kElements + "<view name=\"v\">\n"
                      "<collection name=\"Overlay\"><element ref=\"bg\"/>\n"
                      "  <collection name=\"inner\" visible=\"no\"><element ref=\"dot\"/></collection></collection>\n"
                      "<collection name=\"Hidden\" visible=\"no\"><screen index=\"0\"/></collection>\n"
                      "</view>\n"),
      "t.lay");
  const TLayView& v = OnlyView(l);
  ASSERT_EQ(v.Items.size(), 3u);
  EXPECT_TRUE(v.Items[0].Visible);
  EXPECT_FALSE(v.Items[1].Visible);
  EXPECT_FALSE(v.Items[2].Visible);
  EXPECT_EQ(v.Items[2].Kind, TLayItemKind::Screen);
}

// The whole warning list is compared, so the order must follow the text and no extra warning may
// appear. An unknown blend mode keeps the item. Undefined element and group references drop only
// the referring item.
TEST(LayoutFile, UnknownThingsAreWarningsNamingFileAndLine) {
  const TLayout l = ReadLayout(Lay("<element name=\"bg\"><image file=\"bg.png\"/><hologram/></element>\n"  // line 3
                                   "<sprocket/>\n"                                                         // line 4
                                   "<view name=\"v\">\n"
                                   "  <element ref=\"bg\"><bounds x=\"1\" y=\"2\"/><sparkle/></element>\n"  // line 6
                                   "  <widget/>\n"                                                          // line 7
                                   "  <element ref=\"nothing\"/>\n"                                         // line 8
                                   "  <group ref=\"nowhere\"/>\n"                                           // line 9
                                   "  <element ref=\"bg\" blend=\"screen\"/>\n"                             // line 10
                                   "</view>\n"),
                               "artwork/gnw_x/default.lay");
  const std::vector<std::string> expected = {
      "artwork/gnw_x/default.lay:3: unknown component <hologram> of element \"bg\" skipped",
      "artwork/gnw_x/default.lay:4: unknown element <sprocket> skipped",
      "artwork/gnw_x/default.lay:6: unknown element <sparkle> inside <element> skipped",
      "artwork/gnw_x/default.lay:7: unknown element <widget> skipped",
      "artwork/gnw_x/default.lay:8: <element> refers to undefined element \"nothing\": skipped",
      "artwork/gnw_x/default.lay:9: <group> refers to undefined group \"nowhere\": skipped",
      "artwork/gnw_x/default.lay:10: unknown blend mode \"screen\" ignored",
  };
  EXPECT_EQ(l.Warnings, expected);
  // the usable items are still there
  ASSERT_EQ(OnlyView(l).Items.size(), 2u);
  ExpectRect(OnlyView(l).Items[0].Bounds, 1, 2, 1, 1);
}

TEST(LayoutFile, TextThatIsNotALayoutIsAnErrorNamingTheLine) {
  struct TCase {
    std::string Text, Expected;
  } cases[] = {
      {"<mamelayout version=\"2\">\n<view name=\"v\">\n</mamelayout>\n", "x.lay:3: "},
      {"<?xml version=\"1.0\"?>\n\n<svg/>\n", "x.lay:3: the root is not <mamelayout>"},
      {"", "x.lay:1: "},
  };
  for (const TCase& c : cases) {
    try {
      ReadLayout(c.Text, "x.lay");
      // Reached only if ReadLayout returned. ADD_FAILURE records that and lets the remaining cases
      // run.
      ADD_FAILURE() << "no error for " << c.Text;
    } catch (const Exception& e) {
      const std::string m = e.what();
      EXPECT_EQ(m.rfind("Layout file cannot be read.\r\n\r\n" + c.Expected, 0), 0u) << m;
    }
  }
}

// MAME's own dual-screen and LCD layouts size screens and pictures with the
// parameters it pre-defines for the machine.
TEST(LayoutFile, PreDefinedParametersOfTheMachineAndItsScreens) {
  // The TLayMachine passed to ReadLayout supplies deviceshortname, devicename and the scrN size
  // parameters. Screen 0 is 1280 by 855, and the layout's own "gap" parameter sits beside them.
  // The name's aspect ratio is 1280:855 reduced by their common factor 5, which gives 256:171.
  const std::string text =
      Lay(kElements +
          "<param name=\"gap\" value=\"10\"/>\n"
          "<view name=\"~deviceshortname~: ~devicename~ (~scr0nativexaspect~:~scr0nativeyaspect~)\">\n"
          "  <screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"~scr0width~\" height=\"~scr0height~\"/></screen>\n"
          "  <screen index=\"1\"><bounds x=\"0\" y=\"~scr0height~\" width=\"~scr1width~\" "
          "height=\"~scr1height~\"/></screen>\n"
          "  <element ref=\"bg\"><bounds x=\"0\" y=\"0\" width=\"~scr1physicalxaspect~\" "
          "height=\"~scr1physicalyaspect~\"/></element>\n"
          "</view>\n");
  TLayMachine machine;
  machine.ShortName = "gnw_dual";
  machine.Description = "Dual";
  machine.Screens = {{1280, 855}, {640, 480}};
  const TLayout l = ReadLayout(text, "t.lay", machine);
  const TLayView& v = OnlyView(l);
  EXPECT_EQ(v.Name, "gnw_dual: Dual (256:171)");
  ASSERT_EQ(v.Items.size(), 3u);
  ExpectRect(v.Items[0].Bounds, 0, 0, 1280, 855);
  // Screen 1 starts where screen 0 ends: y = ~scr0height~ = 855.
  ExpectRect(v.Items[1].Bounds, 0, 855, 640, 480);
  // scr1physicalxaspect and scr1physicalyaspect give 4 and 3 here, the reduced ratio of screen 1's
  // 640 by 480.
  ExpectRect(v.Items[2].Bounds, 0, 0, 4, 3);
  EXPECT_TRUE(l.Warnings.empty());

  // A layout may define its own value over a pre-defined one.
  const TLayout own = ReadLayout(
      Lay(kElements + "<param name=\"scr0width\" value=\"7\"/>\n<view name=\"v\">"
                      "<screen index=\"0\"><bounds width=\"~scr0width~\" height=\"~scr0height~\"/></screen></view>\n"),
      "t.lay", machine);
  // A <param> in the layout replaces the machine's scr0width. scr0height still comes from the
  // machine.
  ExpectRect(OnlyView(own).Items.at(0).Bounds, 0, 0, 7, 855);

  // Without the machine's screens the names stay as they are: the screen is
  // skipped with a warning naming the line.
  const TLayout unknown = ReadLayout(text, "t.lay");
  EXPECT_EQ(OnlyView(unknown).Name, "~deviceshortname~: ~devicename~ (~scr0nativexaspect~:~scr0nativeyaspect~)");
  ASSERT_FALSE(unknown.Warnings.empty());
  EXPECT_EQ(unknown.Warnings[0].rfind("t.lay:7: ", 0), 0u) << unknown.Warnings[0];
  EXPECT_NE(unknown.Warnings[0].find("~scr0width~"), std::string::npos) << unknown.Warnings[0];
}

// With default state 5, the cases match (5 & statemask) == state. The mask defaults to all bits
// and the state defaults to the mask. statemask 6 gives 5 & 6 = 4, which is not 6, so the image is
// not drawn. state 1 with statemask 3 gives 5 & 3 = 1, so it is drawn. statemask 0 gives 0 == 0,
// so it is drawn.
TEST(LayoutFile, ComponentStatesAndAnimatedBoundsAreReadAtTheDefaultState) {
  // Which components an element in state 5 (binary 101) draws.
  struct TCase {
    const char* Attributes;
    bool Drawn;
  } cases[] = {
      {"", true},
      {"state=\"5\"", true},
      {"state=\"4\"", false},
      {"statemask=\"4\"", true},
      {"statemask=\"6\"", false},
      {"state=\"1\" statemask=\"3\"", true},
      {"state=\"0\" statemask=\"4\"", false},
      {"statemask=\"0\"", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Attributes);
    const TLayout l = ReadLayout(
        Lay(std::string("<element name=\"e\" defstate=\"5\"><image file=\"a.png\" ") + c.Attributes + "/></element>\n"),
        "t.lay");
    const TLayElement& e = l.Elements.at("e");
    ASSERT_EQ(e.Images.size(), 1u);
    EXPECT_EQ(e.Images[0].DrawnIn(e.DefState), c.Drawn);
  }

  // Bounds keyed by state: the element's default state picks them, between
  // two keys they are interpolated; a screen is in state 0.
  const TLayout l = ReadLayout(
      Lay("<element name=\"e\" defstate=\"5\"><image file=\"a.png\">"
          "<bounds state=\"0\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"/>"
          "<bounds state=\"10\" x=\"10\" y=\"0\" width=\"1\" height=\"1\"/></image></element>\n"
          "<view name=\"v\">\n"
          "<element ref=\"e\"><bounds state=\"4\" x=\"4\" y=\"0\" width=\"2\" height=\"2\"/>"
          "<bounds state=\"6\" x=\"8\" y=\"0\" width=\"4\" height=\"2\"/></element>\n"
          "<screen index=\"0\"><bounds state=\"2\" x=\"1\" y=\"1\"/><bounds state=\"9\" x=\"9\" y=\"9\"/></screen>\n"
          "</view>\n"),
      "t.lay");
  // The image keys are state 0 at x 0 and state 10 at x 10, so state 5 lies halfway and gives x 5.
  ExpectRect(l.Elements.at("e").Images.at(0).Bounds, 5, 0, 1, 1);
  const TLayView& v = OnlyView(l);
  ASSERT_EQ(v.Items.size(), 2u);
  // The view element's keys are state 4 and state 6. State 5 is midway: x is (4+8)/2 = 6, width is
  // (2+4)/2 = 3, and height stays 2.
  ExpectRect(v.Items[0].Bounds, 6, 0, 3, 2);
  // The screen is in state 0, below its first key at state 2. It takes that key's bounds and does
  // not extrapolate.
  ExpectRect(v.Items[1].Bounds, 1, 1, 1, 1);
  EXPECT_TRUE(l.Warnings.empty());
}

TEST(LayoutFile, InlinePicturesAndImagesWithoutPictureAreNoted) {
  const TLayout l = ReadLayout(Lay("<element name=\"e\">\n"
                                   "  <image><data>\n  iVBORw0KGgo=\n  </data></image>\n"  // line 4
                                   "  <image/>\n"                                          // line 7
                                   "  <image file=\"a.png\"><data>iVBO</data></image>\n"   // line 8
                                   "</element>\n"),
                               "t.lay");
  const TLayElement& e = l.Elements.at("e");
  ASSERT_EQ(e.Images.size(), 2u);
  EXPECT_EQ(e.Images[0].Data, "iVBORw0KGgo=");
  EXPECT_EQ(e.Images[0].Line, 4);
  EXPECT_EQ(e.Images[1].File, "a.png");
  EXPECT_EQ(e.Images[1].Data, "");
  const std::vector<std::string> expected = {
      "t.lay:7: image of element \"e\" without file or data skipped",
      "t.lay:8: image of element \"e\" with both file and data: the file is used",
  };
  EXPECT_EQ(l.Warnings, expected);
}

// A <param> inside a collection shadows the view's value only for the items within that
// collection. The element after the collection sees the view's x = 1 again.
TEST(LayoutFile, ParametersOfACollectionStayInside) {
  const TLayout l = ReadLayout(Lay(kElements + "<view name=\"v\"><param name=\"x\" value=\"1\"/>\n"
                                               "<collection name=\"c\"><param name=\"x\" value=\"2\"/>"
                                               "<element ref=\"dot\"><bounds x=\"~x~\"/></element></collection>\n"
                                               "<element ref=\"dot\"><bounds x=\"~x~\"/></element>\n"
                                               "</view>\n"),
                               "t.lay");
  const TLayView& v = OnlyView(l);
  ASSERT_EQ(v.Items.size(), 2u);
  EXPECT_DOUBLE_EQ(v.Items[0].Bounds.X, 2);
  EXPECT_DOUBLE_EQ(v.Items[1].Bounds.X, 1);
}

// A layout cut off anywhere is read or refused with the reader's error, never
// anything else.
TEST(LayoutFile, EveryPrefixOfALayoutIsReadOrRefusedCleanly) {
  // The text mixes parameters, a repeat inside a group, a rotated group reference inside a
  // collection, and a screen, so cuts fall inside every construct. The loop runs n from 0 to the
  // full size inclusive. Only Exception is caught, so a crash or any other exception type fails
  // the test.
  const std::string text = Lay(
      "<param name=\"w\" value=\"40\"/>\n" + kElements +
      "<group name=\"g\"><repeat count=\"3\"><param name=\"x\" start=\"0\" increment=\"~w~\"/>\n"
      "<element ref=\"dot\"><bounds left=\"~x~\" top=\"0\" right=\"100\" bottom=\"5\"/></element></repeat></group>\n"
      "<view name=\"v\"><collection name=\"c\"><group ref=\"g\"><bounds x=\"1\" y=\"2\" width=\"3\" height=\"4\"/>"
      "<orientation rotate=\"90\"/></group></collection>\n"
      "<screen index=\"0\" blend=\"add\"><bounds x=\"0\" y=\"0\" width=\"10\" height=\"10\"/></screen></view>\n");
  int read = 0;
  for (size_t n = 0; n <= text.size(); ++n) {
    try {
      ReadLayout(std::string_view(text).substr(0, n), "cut.lay");
      ++read;
    } catch (const Exception&) {
    }
  }
  // The counter only proves that the complete text is accepted. Which shorter cuts succeed is not
  // fixed.
  EXPECT_GE(read, 1);  // the whole text at least
}

// Hostile layouts: each is read to the end within the limits, with a warning.
TEST(LayoutFile, HostileLayoutsStayWithinTheLimits) {
  // Each case must finish with a warning containing the given text, instead of throwing or running
  // unbounded. The repeats would make 10^12 items and the fan-out 2^29 dots. "a" doubles on each
  // of 40 redefinitions from 2 characters. Groups a and b refer to each other, and the collections
  // nest 100 deep.
  struct TCase {
    const char* Name;
    std::string Text;
    const char* Warning;
  } cases[] = {
      {"huge repeat count",
       Lay(kElements + "<view name=\"v\"><repeat count=\"999999999999\"><element ref=\"dot\"/></repeat></view>"),
       "cut to 10000"},
      {"nested repeats multiplying",
       Lay(kElements + "<view name=\"v\"><repeat count=\"10000\"><repeat count=\"10000\"><repeat count=\"10000\">"
                       "<element ref=\"dot\"/></repeat></repeat></repeat></view>"),
       "layout too large"},
      {"group containing itself",
       Lay(kElements + "<group name=\"a\"><element ref=\"dot\"/><group ref=\"b\"/></group>"
                       "<group name=\"b\"><group ref=\"a\"/></group>"
                       "<view name=\"v\"><group ref=\"a\"/></view>"),
       "group \"a\" contains itself"},
      {"deep nesting",
       Lay(kElements + "<view name=\"v\">" +
           [] {
             std::string s;
             for (int i = 0; i < 100; ++i) s += "<collection name=\"c\">";
             s += "<element ref=\"dot\"/>";
             for (int i = 0; i < 100; ++i) s += "</collection>";
             return s;
           }() +
           "</view>"),
       "nesting deeper than 32 levels"},
      {"doubling parameter",
       Lay(kElements + "<param name=\"a\" value=\"xx\"/>" +
           [] {
             std::string s;
             for (int i = 0; i < 40; ++i) s += "<param name=\"a\" value=\"~a~~a~\"/>";
             return s;
           }() +
           "<view name=\"v\"><element ref=\"dot\"/></view>"),
       "too long after parameter substitution"},
      {"group fan-out",
       Lay(kElements +
           [] {
             std::string s = "<group name=\"g0\"><element ref=\"dot\"/></group>";
             for (int i = 1; i < 30; ++i) {
               s += "<group name=\"g" + std::to_string(i) + "\"><group ref=\"g" + std::to_string(i - 1) +
                    "\"/><group ref=\"g" + std::to_string(i - 1) + "\"/></group>";
             }
             return s;
           }() +
           "<view name=\"v\"><group ref=\"g29\"/></view>"),
       "layout too large"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TLayout l = ReadLayout(c.Text, "h.lay");
    bool found = false;
    // The flag collects over all warnings, so the expected text may appear in any of them.
    for (const std::string& w : l.Warnings) found = found || w.find(c.Warning) != std::string::npos;
    // On failure, the first warning is printed, or "no warnings" if there are none, to show what
    // the reader reported instead.
    EXPECT_TRUE(found) << (l.Warnings.empty() ? std::string("no warnings") : l.Warnings[0]);
    size_t items = 0;
    for (const TLayView& v : l.Views) items += v.Items.size();
    // However a case is cut short, the items across all views must stay within kLayMaxWork. The
    // warning list must stay at 100 or fewer.
    EXPECT_LE(items, static_cast<size_t>(kLayMaxWork));
    EXPECT_LE(l.Warnings.size(), 100u);
  }
}

}  // namespace
}  // namespace brisolt
