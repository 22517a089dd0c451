// POSIX implementation.
#include "common/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace brisolt {

std::string EnsurePrivateFolder(const std::string& Folder) {
  // An existing entry is accepted here and examined below, so a planted link or another user's
  // folder is still refused.
  if (mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
    return "cannot create " + Folder + ": " + std::strerror(errno);
  struct stat st {};
  // lstat examines a symbolic link itself instead of following it.
  if (lstat(Folder.c_str(), &st) != 0) return "cannot examine " + Folder + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return Folder + " is not a folder of its own (a link or a file)";
  if (st.st_uid != geteuid()) return Folder + " belongs to another user";
  // Any group or other permission bit refuses the folder.
  if ((st.st_mode & 077) != 0) return Folder + " is open to other users";
  return "";
}

std::string UserScopedName(const std::string& Stem) { return Stem + "-" + std::to_string(geteuid()); }

}  // namespace brisolt
