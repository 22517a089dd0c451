// Writing game sections into a catalogue file.
//
// The file is edited as text: everything outside the sections written stays
// byte for byte as it was (comments, other sections, their line endings, a
// UTF-8 byte-order mark in front). Lines end at CR LF, LF or a lone CR. New
// sections are appended in the style of the shipped catalogue: "[driver]",
// then "nnn=value" lines, then an empty line, with the line ending of the
// file's first line (CR LF for a new file). Keys and values are written on
// one line (line breaks become spaces).
//
// The file is replaced atomically: the new text goes to a temporary file
// beside it, which then takes the old file's mode (and owner, where the
// system allows) and is renamed over it. A symbolic link is followed: its
// target is replaced and the link stays. Temporary files that a killed
// writer left beside the catalogue are removed first.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/GameRecords.h"

namespace brisolt {

// One game section as written: key and value pairs in order. A key that
// starts with ";" makes a comment line ("key=value") that readers skip; when
// a section is replaced, its old comment line of that key is replaced too.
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

// Refused: the name is not a valid driver name (catalogue/DriverName.h) or
// contains "[" or "]" or surrounding white space, so its header would not
// read back as the same section; nothing of it is written.
enum class TSectionWrite { Added, Replaced, Kept, Refused };

// Writes Sections into the catalogue File (created when missing). A section
// whose name (without regard to case) is already in the file is kept as it is,
// unless Replace is set: then its derived keys take the new values, while its
// other keys and lines stay. Returns what happened to each section, in order.
// The file is only rewritten when something changes. Raises
// Exception("Cannot write the catalogue." + kMessageBreak + File) when it
// cannot be written, or holds NUL bytes (UTF-16 text); the old file is then
// untouched. A Collection line (catalogue/CollectionLine.h) that is not empty
// replaces the one before the first section, or goes first in the file.
// BeforeReplace, when given, sees the new text of the whole file before it
// replaces the old one (only when something changes); raising from it leaves
// the file untouched.
std::vector<TSectionWrite> WriteCatalogueSections(
    const std::string& File, const std::vector<TCatalogueSection>& Sections, bool Replace,
    const std::string& Collection = {},
    const std::function<void(std::string_view Text)>& BeforeReplace = {});

}  // namespace brisolt
