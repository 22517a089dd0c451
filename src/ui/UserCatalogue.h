// Catalogues the window may not write (an installed one, a read-only file)
// and the user's own catalogues that take imports in their place.
#pragma once

#include <string>
#include <vector>

namespace brisolt {

// True when an import can write File: an existing file must be writable (by
// its permissions, which even an administrator's run respects) in a writable
// folder, as the catalogue is replaced as a whole; a new file needs its
// nearest existing folder to be writable.
bool CanWriteCatalogue(const std::string& File);
// The same, and File lies in none of ReadOnlyFolders (nor below them): the
// folders the program was installed with are never written, whoever runs it.
bool CanWriteCatalogue(const std::string& File, const std::vector<std::string>& ReadOnlyFolders);

// Whether File lies in one of Folders or below it, links followed.
bool LiesInFolders(const std::string& File, const std::vector<std::string>& Folders);

// The folder where the user's own catalogues go by default: "brisolt/" in
// $XDG_DATA_HOME, or in ~/.local/share when that is unset or relative. Ends
// in "/".
std::string UserCatalogueFolder();

}  // namespace brisolt
