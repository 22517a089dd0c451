// Catalogues the window may not write (an installed one, a read-only file)
// and the user's own copy that takes imports in their place.
#pragma once

#include <string>

namespace brisolt {

// True when an import can write File: an existing file must be writable (by
// its permissions, which even an administrator's run respects) in a writable
// folder, as the catalogue is replaced as a whole; a new file needs its
// nearest existing folder to be writable.
bool CanWriteCatalogue(const std::string& File);

// Where the user's copy of a catalogue goes: "brisolt/games.ini" in
// $XDG_DATA_HOME, or in ~/.local/share when that is unset or relative.
std::string UserCatalogueFile();

// Copies the catalogue From to To (its folders made as needed), writable by
// the user whatever From's permissions; a From that does not exist gives no
// file, so To starts as a new catalogue. Raises Exception when To cannot be
// made.
void CopyCatalogue(const std::string& From, const std::string& To);

}  // namespace brisolt
