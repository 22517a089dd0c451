// The rule for driver names: the section names of the catalogue, which also
// name output files and cache folders.
#pragma once

#include <string>

namespace brisolt {

// False for a name that cannot safely name output files and the cache folder:
// empty, beginning with "." (which covers "." and ".."), or containing a path
// separator, a drive colon or a control character. Every name it accepts is
// used as plain characters.
bool IsValidDriverName(const std::string& DriverName);

// Raises Exception("Invalid driver name." + kMessageBreak + "\"<name>\"") for
// a name IsValidDriverName refuses.
void CheckDriverName(const std::string& DriverName);

}  // namespace brisolt
