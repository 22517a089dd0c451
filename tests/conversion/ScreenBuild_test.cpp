// The cache file-name prefix of a build: conversion or preview, plain or
// unit layout, and which screen of a two-screen game.
#include <gtest/gtest.h>

#include "catalogue/GameRecords.h"
#include "conversion/ScreenBuild.h"

namespace brisolt {
namespace {

TEST(ScreenCachePrefix, NamesTheBuildTheLayoutAndTheScreen) {
  struct {
    int ScreenCount;
    int MultiScreen;
    bool UnitLayout;
    bool Preview;
    const char* Prefix;
  } cases[] = {
      // one screen: the selection plays no part
      {1, 0, false, false, "c1-"},
      {1, 1, false, false, "c1-"},
      {1, 0, true, false, "c2-"},
      {1, 0, false, true, "p1-"},
      {1, 0, true, true, "p2-"},
      // other screen counts are drawn as one screen
      {0, 1, false, false, "c1-"},
      {3, 1, true, true, "p2-"},
      // two screens: top or bottom
      {2, 0, false, false, "c1-t-"},
      {2, 1, false, false, "c1-b-"},
      {2, 0, true, false, "c2-t-"},
      {2, 1, true, false, "c2-b-"},
      {2, 0, false, true, "p1-t-"},
      {2, 1, false, true, "p1-b-"},
      {2, 0, true, true, "p2-t-"},
      {2, 1, true, true, "p2-b-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Prefix);
    TMameGame game;
    game.ScreenCount = c.ScreenCount;
    EXPECT_EQ(ScreenCachePrefix(game, c.MultiScreen, c.UnitLayout, c.Preview), c.Prefix);
  }
}

}  // namespace
}  // namespace brisolt
