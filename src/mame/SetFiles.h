// The files of one MAME set (ROM set or artwork set), whether it is a folder
// or a zip archive, and the sets of a MAME folder.
//
// A set is seen as a list of "/"-separated file names relative to the set,
// each readable into memory. A folder set lists the regular files below it
// (symbolic links are not followed); a zip set lists its file members.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisolt {

// Limits of a folder set, so that a stray large folder cannot hold up an import.
inline constexpr size_t kSetMaxFiles = 10000;
inline constexpr uint64_t kSetMaxFileSize = uint64_t{256} * 1024 * 1024;

class TSetFiles {
 public:
  // Opens a folder or a ".zip" file as a set. Raises Exception naming the
  // path when it cannot be read.
  static std::unique_ptr<TSetFiles> Open(const std::string& Path);

  virtual ~TSetFiles() = default;

  // The files of the set, sorted by name.
  virtual const std::vector<std::string>& Names() const = 0;
  // The bytes of a file named as Names() gives it. Raises Exception naming
  // the set and the file when it cannot be read.
  virtual std::vector<uint8_t> Read(const std::string& Name) const = 0;
  // The size of a file as Names() gives it, without reading it; nullopt when
  // it cannot be told.
  virtual std::optional<uint64_t> Size(const std::string& Name) const = 0;
  // The path of the folder or archive.
  virtual const std::string& Path() const = 0;

  // The name of the file equal to Name without regard to ASCII case ("\" and
  // "/" both separate parts); nullopt when there is none.
  std::optional<std::string> Find(const std::string& Name) const;
};

// The sets of one kind (ROM or artwork) in a MAME folder.
struct TSetLocation {
  std::string Name;    // the set's name as found (the driver name): folder name or zip name without ".zip"
  std::string Path;    // the folder or the zip archive
  std::string Folder;  // the folder of sets that holds it
};

// A MAME folder: its "roms" and "artwork" sub-folders, found without regard
// to case (empty when missing), and the sets in each, keyed by lower-case
// driver name. Where a folder and a zip of the same name exist, the folder
// is the set.
struct TMameFolder {
  std::string RomsFolder;     // the folder name as found, e.g. "roms" or "ROMs"; empty when missing
  std::string ArtworkFolder;  // e.g. "artwork"; empty when missing
  std::map<std::string, TSetLocation> Roms;
  std::map<std::string, TSetLocation> Artwork;
};

// Scans Folder. Raises Exception("Input folder does not exist." +
// kMessageBreak + Folder) when it is not a folder.
TMameFolder ScanMameFolder(const std::string& Folder);

// Folders of sets given apart, as MAME's rompath and artpath: the sets of
// each list merged, a set of an earlier folder before one of the same name in
// a later folder. RomsFolder and ArtworkFolder stay empty. Raises
// Exception("Folder does not exist." + kMessageBreak + folder) for a
// folder that is not there.
TMameFolder ScanSetFolders(const std::vector<std::string>& RomFolders, const std::vector<std::string>& ArtworkFolders);

// The folders of a ";"-separated list, as MAME's rompath gives them; empty
// parts are left out.
std::vector<std::string> SplitFolderList(const std::string& List);

}  // namespace brisolt
