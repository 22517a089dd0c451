// The records that describe one game as the catalogue "games.ini" gives it.
// Plain values: strings and signed 32-bit integers, copied field by field.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace brisolt {

// One input file: path relative to the input folder, and its expected CRC-32
// as hexadecimal text (empty: content not checked). An empty Name means the
// game has no such file.
struct TMameFile {
  std::string Name;
  std::string Hash;

  friend bool operator==(const TMameFile&, const TMameFile&) = default;
};

// A rectangle in the artwork space.
struct TMameRect {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t W = 0;
  int32_t H = 0;

  friend bool operator==(const TMameRect&, const TMameRect&) = default;
};

// Pixels cut from the edges of a rendered screen picture at its intermediate
// (640×480) stage. Negative values widen the picture.
struct TCropRect {
  int32_t L = 0;
  int32_t R = 0;
  int32_t T = 0;
  int32_t B = 0;

  friend bool operator==(const TCropRect&, const TCropRect&) = default;
};

// The artwork of one LCD screen.
struct TMameScreen {
  TMameFile FileImage1;           // background of the plain layout (and of the unit layout without FileImage3)
  TMameFile FileImage2;           // segment-colour picture
  TMameFile FileImage3;           // background of the unit layout when its Name is not empty
  TMameFile FileSegments;         // SVG of all LCD segments
  TMameFile FileImageUnit;        // picture of the handheld unit; empty Name: no unit layout
  int32_t SegmentsW = 0;          // read, not used
  int32_t SegmentsH = 0;          // read, not used
  TMameRect Background1;          // plain layout: background placement
  TMameRect Screen1;              // plain layout: segment SVG placement
  TMameRect View1;                // plain layout: region that becomes the screen
  TCropRect ViewCrop1;            // plain layout: crop when "Remove Borders" is checked
  TMameRect Background2;          // unit layout: background placement
  TMameRect Screen2;              // unit layout: segment SVG placement
  TMameRect Unit2;                // unit layout: unit picture placement
  TMameRect View2;                // unit layout: region that becomes the screen
  TCropRect ViewCrop2;            // unit layout: crop when "Remove Borders" is NOT checked
  std::string OpaquePaintParams;  // gradient removal of the plain layout; empty: none
};

// One game.
struct TMameGame {
  std::string Name;          // display-name slot; LoadGame leaves it empty
  std::string DriverName;    // MAME driver name = section name; empty when no game is selected
  TMameFile FileRomProgram;  // empty Name: no program ROM
  TMameFile FileRomMelody;   // empty Name: no melody ROM
  int32_t ScreenType = 0;    // drawing mode 0, 1 or 2
  int32_t ScreenCount = 0;   // 1 or 2; 0 when no game is selected
  int32_t ScreenRotate = 0;  // 0 landscape; 1 turned by 90 degrees
  std::array<TMameScreen, 2> Screen;
};

}  // namespace brisolt
