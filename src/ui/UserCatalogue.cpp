/*
 * Decides whether an import may write a catalogue file and where the user's own catalogues go.
 * CanWriteCatalogue checks write access by both Qt's file info and the raw permission bits, for
 * the file and for its folder; its two-argument form first rules out files lying in given
 * read-only folders, which LiesInFolders tests after resolving links. UserCatalogueFolder builds
 * the default folder for the user's catalogues.
 */
#include "ui/UserCatalogue.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <filesystem>

#include "common/Error.h"
#include "platform/Platform.h"

namespace brisolt {

namespace fs = std::filesystem;

namespace {

// Looks only at the write bits of owner, group and others, so an entry with none of them set
// counts as not writable even where isWritable says yes; a failed status also gives false.
bool AnyoneMayWrite(const fs::path& Path) {
  std::error_code ec;
  const fs::perms perms = fs::status(Path, ec).permissions();
  if (ec) return false;
  return (perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) != fs::perms::none;
}

bool FolderWritable(const fs::path& Folder) {
  // An empty folder, as the parent of a bare file name can be, stands for the current folder ".".
  const QFileInfo info(QString::fromStdString(Folder.empty() ? std::string(".") : Folder.string()));
  return info.isDir() && info.isWritable() && AnyoneMayWrite(info.absoluteFilePath().toStdString());
}

}  // namespace

bool CanWriteCatalogue(const std::string& File) {
  if (File.empty()) return false;
  const fs::path path = fs::absolute(fs::path(File));
  std::error_code ec;
  if (fs::exists(path, ec)) {
    const QFileInfo info(QString::fromStdString(path.string()));
    // The folder must be writable too, because the catalogue is replaced as a whole rather than
    // written in place.
    return info.isFile() && info.isWritable() && AnyoneMayWrite(path) && FolderWritable(path.parent_path());
  }
  // A new file: climb to the nearest existing folder, stopping at the root or an empty path; for
  // "/a/b/c.ini" with only "/a" present, "/a" is checked.
  fs::path folder = path.parent_path();
  while (!folder.empty() && !fs::exists(folder, ec) && folder != folder.root_path()) folder = folder.parent_path();
  return FolderWritable(folder);
}

bool LiesInFolders(const std::string& File, const std::vector<std::string>& Folders) {
  std::error_code ec;
  // Links in the part of the path that exists are followed; the rest is only normalised.
  const fs::path file = fs::weakly_canonical(fs::absolute(File, ec), ec);
  if (ec) return false;
  for (const std::string& folder : Folders) {
    if (folder.empty()) continue;
    fs::path named = fs::path(folder).lexically_normal();
    if (named.filename().empty()) named = named.parent_path();  // a trailing separator
    const fs::path base = fs::weakly_canonical(fs::absolute(named, ec), ec);
    if (ec) continue;
    // "/opt/x/y.ini" against "/opt/x" gives "y.ini" (inside); "/opt/xy.ini" gives "../xy.ini"
    // (outside); the folder itself gives "."; an empty result means no relative path exists.
    const fs::path relative = file.lexically_relative(base);
    if (!relative.empty() && *relative.begin() != "..") return true;
  }
  return false;
}

bool CanWriteCatalogue(const std::string& File, const std::vector<std::string>& ReadOnlyFolders) {
  // The read-only folders are checked first, so a file in an installed folder is refused even when
  // its permissions allow writing.
  return !LiesInFolders(File, ReadOnlyFolders) && CanWriteCatalogue(File);
}

std::string UserCatalogueFolder() {
  std::string base = UserBaseFolder(TUserFolder::Data);
  // Without a home the system's idea of one (the root folder at worst).
  if (base.empty()) base = QDir::homePath().toStdString() + "/.local/share";
  // Ends in "/", so callers can append a file name directly.
  return base + "/brisolt/";
}

}  // namespace brisolt
