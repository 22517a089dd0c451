// The items of a gradient-removal text (the catalogue's gradient values), as
// both the catalogue's check and the gradient removal read them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisolt {

// Splits Params into items: leading characters 1..32 are skipped; an item in
// double quotes runs to its closing quote (two quotes stand for one); any
// other item ends at a semicolon or a character 1..32; a semicolon that is the
// text's last character adds one empty item.
std::vector<std::string> SplitGradientParams(std::string_view Params);

}  // namespace brisolt
