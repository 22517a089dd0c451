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

bool AnyoneMayWrite(const fs::path& Path) {
  std::error_code ec;
  const fs::perms perms = fs::status(Path, ec).permissions();
  if (ec) return false;
  return (perms & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) != fs::perms::none;
}

bool FolderWritable(const fs::path& Folder) {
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
    return info.isFile() && info.isWritable() && AnyoneMayWrite(path) && FolderWritable(path.parent_path());
  }
  fs::path folder = path.parent_path();
  while (!folder.empty() && !fs::exists(folder, ec) && folder != folder.root_path()) folder = folder.parent_path();
  return FolderWritable(folder);
}

std::string UserCatalogueFile() {
  std::string base = UserBaseFolder(TUserFolder::Data);
  // Without a home the system's idea of one (the root folder at worst).
  if (base.empty()) base = QDir::homePath().toStdString() + "/.local/share";
  return base + "/brisolt/games.ini";
}

void CopyCatalogue(const std::string& From, const std::string& To) {
  std::error_code ec;
  const fs::path target(To);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  bool copied = true;
  if (fs::is_regular_file(From, ec)) {
    copied = fs::copy_file(From, target, fs::copy_options::overwrite_existing, ec) && !ec;
    if (copied) fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add, ec);
  }
  if (!copied || !CanWriteCatalogue(To)) throw Exception("Cannot create file." + std::string(kMessageBreak) + To);
}

}  // namespace brisolt
