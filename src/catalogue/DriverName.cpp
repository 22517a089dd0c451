#include "catalogue/DriverName.h"

#include "common/Error.h"

namespace brisolt {

bool IsValidDriverName(const std::string& DriverName) {
  // A leading "." would hide the outputs and could make them look like the
  // temporary files that a run removes.
  if (DriverName.empty() || DriverName[0] == '.') return false;
  for (unsigned char c : DriverName) {
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

void CheckDriverName(const std::string& DriverName) {
  if (!IsValidDriverName(DriverName)) {
    throw Exception("Invalid driver name." + std::string(kMessageBreak) + "\"" + DriverName + "\"");
  }
}

}  // namespace brisolt
