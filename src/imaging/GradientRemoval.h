// Gradient removal: repaints the colours of a screen picture that lie close
// to given colours, so that shading does not survive colour reduction as noise.
//
// Params is a screen's list of replacements, items separated by semicolons,
// read in groups of three: target colour, fill colour, fuzz (a whole number in
// the library's colour scale). Leftover items are ignored.
#pragma once

#include <string>
#include <vector>

#include "common/GradientParams.h"

namespace brisolt {

class TMagickWand;

// Applies each group in order with OpaquePaintImage (invert 0) on Wand's
// image. Raises "PixelSetColor failed" for a colour that is not one, and
// "'<item>' is not a valid integer value" for a fuzz that is not a whole
// number; groups applied before a failure stay applied.
void RemoveGradient(TMagickWand& Wand, const std::string& Params);

}  // namespace brisolt
