// A folder that only the current user can reach, for files that another user
// must neither read nor plant (the image cache when the user has no home).
#pragma once

#include <string>

namespace brisolt {

// Creates Folder (its parent must exist) with access for its owner only, or
// checks an existing one: a real folder, not a link, owned by the current
// user, closed to everyone else. Returns empty when Folder is fit for use,
// else why it is not.
std::string EnsurePrivateFolder(const std::string& Folder);

// A name that tells the current user's folder apart from other users' in a
// shared place, e.g. "brisolt-cache-1000".
std::string UserScopedName(const std::string& Stem);

}  // namespace brisolt
