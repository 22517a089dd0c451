// ASCII text helpers: the system compares names (drivers, catalogue keys,
// file names, extensions) without regard to the case of ASCII letters only,
// whatever the locale, and splits relative names it is given into their parts
// without letting them leave their folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brisolt {

char LowerAscii(char C);
std::string LowerAscii(std::string_view Text);
bool SameTextIgnoringCase(std::string_view A, std::string_view B);
bool StartsWithIgnoringCase(std::string_view Text, std::string_view Prefix);
// An order that ignores the case of ASCII letters (for sets and maps of names).
struct TLessIgnoringCase {
  using is_transparent = void;
  bool operator()(std::string_view A, std::string_view B) const;
};

// The parts of a relative name whose separators are '/' or '\', without
// empty and "." parts. Leaves is set when the name would leave the folder it
// is relative to: a ".." part, a leading separator, or a drive ("C:").
std::vector<std::string> SplitRelativeName(std::string_view Name, bool& Leaves);

}  // namespace brisolt
