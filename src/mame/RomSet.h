// What the files of a MAME ROM set are: program ROM, melody ROM, segment SVGs.
//
//   program ROM   a member without extension ("dk-52") or with ".program"
//   melody ROM    a member with ".melody"
//   segment SVGs  one screen: the only SVG (normally "<driver>.svg"); two
//                 screens: "_top" + "_bottom" or "_left" + "_right" at the
//                 end of the name, first screen first; three screens
//                 ("_left", "_middle", "_right") cannot be held by a game file
// Every other member is ignored, with a note. Names are compared without
// regard to case.
#pragma once

#include <string>
#include <vector>

namespace brisolt {

struct TRomSetFiles {
  std::string Program;             // empty: none
  std::string Melody;              // empty: none
  std::vector<std::string> Svgs;   // one per screen, first screen first
  std::vector<std::string> Notes;  // members ignored, and why
};

// Sorts the members of a ROM set. Raises Exception with the reason when the
// set cannot make a game: "no SVG", "three screens", "more than two SVG
// files", "no program ROM".
TRomSetFiles ClassifyRomSet(const std::vector<std::string>& Members);

}  // namespace brisolt
