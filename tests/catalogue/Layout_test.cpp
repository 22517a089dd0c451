// Layout selection: screen choice, the plain and unit layouts, crop sense and
// cache-name prefixes.
#include "catalogue/Layout.h"

#include <gtest/gtest.h>

namespace brisolt {

// Printing X, Y, W and H lets a failed EXPECT_EQ on two rectangles show their values; it sits in
// namespace brisolt so argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const TMameRect& r) {
  return out << "{" << r.X << "," << r.Y << "," << r.W << "," << r.H << "}";
}
// Crops print in the order L, R, T, B, as the struct's fields are named.
std::ostream& operator<<(std::ostream& out, const TCropRect& r) {
  return out << "{" << r.L << "," << r.R << "," << r.T << "," << r.B << "}";
}

namespace {

// A screen whose every rectangle, crop and file differs from the others;
// Tag tells the two screens of a game apart.
TMameScreen MakeScreen(int Tag, bool WithUnit, bool WithImage3) {
  // Every rectangle's first field is offset by Tag*1000, so screen 1 gives Background1
  // {1001,2,3,4} and screen 2 gives {2001,2,3,4}; a layout that reads the wrong screen fails the
  // comparison.
  const int t = Tag * 1000;
  TMameScreen s;
  s.FileImage1 = {"img1-" + std::to_string(Tag), "h1"};
  s.FileImage2 = {"img2-" + std::to_string(Tag), "h2"};
  // An empty name stands for a missing third picture; the hash stays "h3", so only the name
  // decides the fallback in ExpectUnit.
  s.FileImage3 = {WithImage3 ? "img3-" + std::to_string(Tag) : "", "h3"};
  s.FileSegments = {"seg-" + std::to_string(Tag), "hs"};
  // With WithUnit false the unit picture has no name, which the layout table below expects to
  // force the plain layout.
  s.FileImageUnit = {WithUnit ? "unit-" + std::to_string(Tag) : "", "hu"};
  s.Background1 = {t + 1, 2, 3, 4};
  s.Screen1 = {t + 5, 6, 7, 8};
  s.View1 = {t + 9, 10, 11, 12};
  s.ViewCrop1 = {t + 13, 14, 15, 16};
  s.Background2 = {t + 17, 18, 19, 20};
  s.Screen2 = {t + 21, 22, 23, 24};
  s.Unit2 = {t + 25, 26, 27, 28};
  s.View2 = {t + 29, 30, 31, 32};
  s.ViewCrop2 = {t + 33, 34, 35, 36};
  s.OpaquePaintParams = "params-" + std::to_string(Tag);
  return s;
}

// Both screens are always filled whatever ScreenCount says, so a test can show that a game reads
// only Screen[0] even when Screen[1] holds data.
TMameGame MakeGame(int ScreenType, int ScreenCount, bool WithUnit = true, bool WithImage3 = true) {
  TMameGame game;
  game.DriverName = "gnw_test";
  game.ScreenType = ScreenType;
  game.ScreenCount = ScreenCount;
  game.Screen[0] = MakeScreen(1, WithUnit, WithImage3);
  game.Screen[1] = MakeScreen(2, WithUnit, WithImage3);
  return game;
}

// The plain layout takes the first-picture fields; its crop is ViewCrop1 only when NoBorders is
// set, otherwise an empty TCropRect.
void ExpectPlain(const TScreenLayout& l, const TMameScreen& s, bool NoBorders) {
  EXPECT_FALSE(l.UnitLayout);
  EXPECT_EQ(l.BackgroundFile.Name, s.FileImage1.Name);
  EXPECT_EQ(l.BackgroundFile.Hash, s.FileImage1.Hash);
  EXPECT_EQ(l.BackgroundRect, s.Background1);
  EXPECT_EQ(l.SegmentRect, s.Screen1);
  EXPECT_EQ(l.ViewRect, s.View1);
  EXPECT_EQ(l.Crop, NoBorders ? s.ViewCrop1 : TCropRect{});
  EXPECT_EQ(l.UnitFile.Name, "");
  EXPECT_EQ(l.UnitRect, TMameRect{});
  EXPECT_EQ(l.OpaquePaintParams, s.OpaquePaintParams);
}

// The unit layout takes the second set of fields, clears OpaquePaintParams, and uses the third
// picture as background unless its name is empty, then the first.
void ExpectUnit(const TScreenLayout& l, const TMameScreen& s, bool NoBorders) {
  EXPECT_TRUE(l.UnitLayout);
  EXPECT_EQ(l.BackgroundFile.Name, s.FileImage3.Name.empty() ? s.FileImage1.Name : s.FileImage3.Name);
  EXPECT_EQ(l.BackgroundRect, s.Background2);
  EXPECT_EQ(l.SegmentRect, s.Screen2);
  EXPECT_EQ(l.ViewRect, s.View2);
  // For ScreenType 0, NoBorders true gives an empty crop and false gives ViewCrop2, the opposite
  // of ExpectPlain.
  EXPECT_EQ(l.Crop, NoBorders ? TCropRect{} : s.ViewCrop2);  // reverse sense
  EXPECT_EQ(l.UnitFile.Name, s.FileImageUnit.Name);
  EXPECT_EQ(l.UnitFile.Hash, s.FileImageUnit.Hash);
  EXPECT_EQ(l.UnitRect, s.Unit2);
  EXPECT_EQ(l.OpaquePaintParams, "");
}

// The unit layout is expected only when WithUnit is on, the unit picture has a name and ScreenType
// is not 1; every other row expects the plain layout.
TEST(SelectLayout, LayoutTable) {
  struct {
    int ScreenType;
    bool HasUnit;
    bool WithUnit;
    bool NoBorders;
    bool ExpectUnit;
  } cases[] = {
      // plain layout: "With Unit" off
      {0, true, false, false, false},
      {0, true, false, true, false},
      {2, true, false, false, false},
      {2, true, false, true, false},
      // unit layout: "With Unit" on, a unit picture, ScreenType not 1
      {0, true, true, false, true},
      {0, true, true, true, true},
      {2, true, true, false, true},
      {2, true, true, true, true},
      // no unit picture: plain whatever "With Unit" says
      {0, false, true, false, false},
      {2, false, true, true, false},
      // ScreenType 1 never uses the unit layout
      {1, true, true, false, false},
      {1, true, true, true, false},
      {1, true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "ScreenType " << c.ScreenType << " unit picture " << c.HasUnit << " WithUnit "
                                      << c.WithUnit << " NoBorders " << c.NoBorders);
    // One screen and MultiScreen 0, so each row is checked against Screen[0].
    const TMameGame game = MakeGame(c.ScreenType, 1, c.HasUnit);
    const TScreenLayout l = SelectLayout(game, 0, c.WithUnit, c.NoBorders);
    if (c.ExpectUnit) {
      ExpectUnit(l, game.Screen[0], c.NoBorders);
    } else {
      ExpectPlain(l, game.Screen[0], c.NoBorders);
    }
    // Whichever layout is chosen, l.Screen carries the selected screen's segment file.
    EXPECT_EQ(l.Screen.FileSegments.Name, game.Screen[0].FileSegments.Name);
  }
}

TEST(SelectLayout, UnitLayoutFallsBackToTheFirstPictureWithoutAThird) {
  const TMameGame game = MakeGame(0, 1, /*WithUnit=*/true, /*WithImage3=*/false);
  const TScreenLayout l = SelectLayout(game, 0, true, false);
  EXPECT_TRUE(l.UnitLayout);
  EXPECT_EQ(l.BackgroundFile.Name, "img1-1");
  const TMameGame withThird = MakeGame(0, 1, true, true);
  EXPECT_EQ(SelectLayout(withThird, 0, true, false).BackgroundFile.Name, "img3-1");
  // The plain layout never uses the third picture.
  EXPECT_EQ(SelectLayout(withThird, 0, false, false).BackgroundFile.Name, "img1-1");
}

TEST(SelectLayout, TwoScreenGamesChooseTheScreen) {
  struct {
    int MultiScreen;
    bool WithUnit;
    int ScreenIndex;
  } cases[] = {{0, false, 0}, {1, false, 1}, {0, true, 0}, {1, true, 1}};
  // ScreenType 2 with two screens: MultiScreen 0 picks Screen[0] and 1 picks Screen[1], with or
  // without the unit layout.
  const TMameGame game = MakeGame(2, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "MultiScreen " << c.MultiScreen << " WithUnit " << c.WithUnit);
    const TScreenLayout l = SelectLayout(game, c.MultiScreen, c.WithUnit, false);
    const TMameScreen& expected = game.Screen[c.ScreenIndex];
    // Comparing addresses checks that SelectScreen returns a reference into game itself, not a
    // copy of a screen.
    EXPECT_EQ(&SelectScreen(game, c.MultiScreen), &expected);
    if (c.WithUnit) {
      ExpectUnit(l, expected, false);
    } else {
      ExpectPlain(l, expected, false);
    }
  }
}

TEST(SelectLayout, OtherGamesUseTheFirstScreenWhateverTheSelection) {
  // ScreenType 0 with 0, 1 or 3 screens always reads Screen[0], even with MultiScreen 1.
  for (int count : {0, 1, 3}) {
    const TMameGame game = MakeGame(0, count);
    for (int multi : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "ScreenCount " << count << " MultiScreen " << multi);
      EXPECT_EQ(&SelectScreen(game, multi), &game.Screen[0]);
      const TScreenLayout l = SelectLayout(game, multi, false, true);
      ExpectPlain(l, game.Screen[0], true);
    }
  }
}

}  // namespace
}  // namespace brisolt
