// Gradient removal: repaints the colours of a screen picture that lie close
// to given colours, so that shading does not survive colour reduction as noise.
//
// Params is a screen's list of replacements, items separated by semicolons,
// read in groups of three: target colour, fill colour, fuzz (a whole number in
// the library's colour scale). Leftover items are ignored.
#pragma once

#include <string>
#include <vector>

namespace brisolt {

class TMagickWand;

// Splits Params into items: leading characters 1..32 are skipped; an item in
// double quotes runs to its closing quote (two quotes stand for one); any
// other item ends at a semicolon or a character 1..32; a semicolon that is the
// text's last character adds one empty item.
std::vector<std::string> SplitGradientParams(const std::string& Params);

// Applies each group in order with OpaquePaintImage (invert 0) on Wand's
// image. Raises "PixelSetColor failed" for a colour that is not one, and
// "'<item>' is not a valid integer value" for a fuzz that is not a whole
// number; groups applied before a failure stay applied.
void RemoveGradient(TMagickWand& Wand, const std::string& Params);

}  // namespace brisolt
