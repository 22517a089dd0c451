// Layout selection of one game screen.
#include "catalogue/Layout.h"

namespace brisolt {

bool IsSecondScreen(const TMameGame& Game, int MultiScreen) { return Game.ScreenCount == 2 && MultiScreen != 0; }

const TMameScreen& SelectScreen(const TMameGame& Game, int MultiScreen) {
  return Game.Screen[IsSecondScreen(Game, MultiScreen) ? 1 : 0];
}

TScreenLayout SelectLayout(const TMameGame& Game, int MultiScreen, bool WithUnit, bool NoBorders) {
  TScreenLayout layout;
  layout.Screen = SelectScreen(Game, MultiScreen);
  const TMameScreen& screen = layout.Screen;
  layout.UnitLayout = WithUnit && !screen.FileImageUnit.Name.empty() && Game.ScreenType != 1;

  if (layout.UnitLayout) {
    layout.BackgroundFile = screen.FileImage3.Name.empty() ? screen.FileImage1 : screen.FileImage3;
    layout.BackgroundRect = screen.Background2;
    layout.SegmentRect = screen.Screen2;
    layout.ViewRect = screen.View2;
    // The reverse sense of the plain layout: the unit picture's border is
    // cut unless the borders are to be removed altogether.
    layout.Crop = NoBorders ? TCropRect{} : screen.ViewCrop2;
    layout.UnitFile = screen.FileImageUnit;
    layout.UnitRect = screen.Unit2;
  } else {
    layout.BackgroundFile = screen.FileImage1;
    layout.BackgroundRect = screen.Background1;
    layout.SegmentRect = screen.Screen1;
    layout.ViewRect = screen.View1;
    layout.Crop = NoBorders ? screen.ViewCrop1 : TCropRect{};
    layout.OpaquePaintParams = screen.OpaquePaintParams;
  }
  return layout;
}

}  // namespace brisolt
