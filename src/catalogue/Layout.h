// Layout selection: which screen of a game is drawn, and which artwork,
// rectangles and crop a conversion or preview of it uses.
//
// The unit layout is used when "With Unit" is checked, the selected screen
// has a unit picture (FileImageUnit.Name not empty) and ScreenType is not 1;
// otherwise the plain layout is used.
//
//   value              plain layout                  unit layout
//   background file    FileImage1                    FileImage3, or FileImage1 when its Name is empty
//   background rect    Background1                   Background2
//   segment rect       Screen1                       Screen2
//   view rect          View1                         View2
//   crop               ViewCrop1 with NoBorders,     zero with NoBorders,
//                      else zero                     else ViewCrop2
//   unit picture       none                          FileImageUnit at Unit2
//   gradient removal   OpaquePaintParams             none
#pragma once

#include <string>

#include "catalogue/GameRecords.h"

namespace brisolt {

// The selected screen: for a game with ScreenCount 2, the first screen when
// MultiScreen is 0 and the second otherwise; for every other game the first.
const TMameScreen& SelectScreen(const TMameGame& Game, int MultiScreen);

// True when the selected screen is the second one of a two-screen game.
bool IsSecondScreen(const TMameGame& Game, int MultiScreen);

// Everything the layout decides for one screen.
struct TScreenLayout {
  TMameScreen Screen;             // the selected screen
  bool UnitLayout = false;        // unit layout in use
  TMameFile BackgroundFile;       // background picture
  TMameRect BackgroundRect;       // placement of the background (and of FileImage2)
  TMameRect SegmentRect;          // placement of the segment SVG
  TMameRect ViewRect;             // region that becomes the screen
  TCropRect Crop;                 // border crop at the intermediate stage
  TMameFile UnitFile;             // unit picture; empty Name in the plain layout
  TMameRect UnitRect;             // placement of the unit picture; zero in the plain layout
  std::string OpaquePaintParams;  // gradient removal; empty in the unit layout
};

// The layout of the selected screen of Game. WithUnit and NoBorders are the
// "With Unit" and "Remove Borders" options.
TScreenLayout SelectLayout(const TMameGame& Game, int MultiScreen, bool WithUnit, bool NoBorders);

}  // namespace brisolt
