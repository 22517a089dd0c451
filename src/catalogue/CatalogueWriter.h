// Writing game sections into a catalogue file.
//
// The file is edited as text: everything outside the sections written stays
// byte for byte as it was (comments, other sections, their line endings).
// New sections are appended in the style of the shipped catalogue: "[driver]",
// then "nnn=value" lines, then an empty line, with the file's own line ending
// (CR LF for a new file). The file is replaced atomically: the new text goes
// to a temporary file beside it, which is then renamed over it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "catalogue/GameRecords.h"

namespace brisolt {

// One game section as written: key and value pairs in order.
struct TCatalogueSection {
  std::string Name;  // the driver name
  std::vector<std::pair<std::string, std::string>> Keys;
};

// The section that LoadGame reads back as Game, with DisplayName as "000":
// header keys "000"-"007" and the full fifty-key block of each screen.
TCatalogueSection GameSection(const TMameGame& Game, const std::string& DisplayName);

// True for the keys of a game section that GameSection derives from the
// game's files and geometry; false for the keys a user tunes by hand (segment
// sizes, border crops, gradient removal, the reserved key) and any others.
bool IsDerivedKey(const std::string& Key);

enum class TSectionWrite { Added, Replaced, Kept };

// Writes Sections into the catalogue File (created when missing). A section
// whose name (without regard to case) is already in the file is kept as it is,
// unless Replace is set: then its derived keys take the new values, while its
// other keys and lines stay. Returns what happened to each section, in order.
// The file is only rewritten when something changes. Raises
// Exception("Cannot write the catalogue." + kMessageBreak + File) when it
// cannot be written; the old file is then untouched.
std::vector<TSectionWrite> WriteCatalogueSections(const std::string& File,
                                                  const std::vector<TCatalogueSection>& Sections, bool Replace);

}  // namespace brisolt
