// Paths of the files a catalogue names, resolved under the input folder.
//
// Catalogue file names are written for Windows: "\" separates folders and
// case does not matter. Resolving them here finds the same files the same
// catalogue finds on Windows. A folder that does not exist may be stood in
// for by a zip archive of the same name plus ".zip", whose members are then
// the folder's files. Nothing here writes anywhere.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Platform.h"

namespace brisolt {

class TZipArchive;

// A file a catalogue names, as resolved: a plain file, or a member of a zip
// archive that stands in for a folder.
struct TInputFile {
  std::string Path;                            // the plain file; for a member, the archive
  std::string Member;                          // the member's stored name ("/"-separated); empty for a plain file.
                                               // When the archive lacks the member: the name as the catalogue gives it.
  std::shared_ptr<const TZipArchive> Archive;  // the open archive, for a member only
  bool MemberFound = false;                    // the archive holds Member
  // For a plain file: the real folders it may lie in, as resolution found
  // them (the input folder and the folders linked in on the way). Empty for a
  // file named directly (PlainFile), which is opened without following a link
  // at its last part and lies wherever its name says.
  std::vector<std::string> Roots;

  // A plain file at Path.
  static TInputFile PlainFile(std::string Path) {
    TInputFile file;
    file.Path = std::move(Path);
    return file;
  }

  bool InArchive() const { return Archive != nullptr; }
  // The text that names the file in messages: the path, or archive and member.
  std::string DisplayName() const;
};

// Folder with a trailing "/" appended when it has none. An empty folder stays
// empty (names joined to it are relative to the working folder) rather than
// becoming the file-system root.
std::string IncludeTrailingPathDelimiter(const std::string& Folder);

// The path of the catalogue file Name under InputFolder.
//
// "\" and "/" both separate parts; empty and "." parts are skipped. Where the
// exact path does not exist, each part is matched without regard to (ASCII)
// case among the entries of its folder: a part that exists as written is kept,
// otherwise the single case-insensitive match is taken (of several, the first
// in byte order), and when nothing matches the rest is kept as written so that
// the existence check reports the path. An empty Name gives the input folder
// itself (with its trailing "/"), which the existence check reports as
// missing.
//
// A name that would leave the input folder — a ".." part, an absolute path,
// or a drive ("C:") — raises Exception("File name leaves the input folder."
// + kMessageBreak + Name).
//
// Links: a link to a folder met on the way brings that folder in, wherever it
// is, as does a link to a zip archive standing in for a folder. A link to any
// other file must lead into the input folder or into a folder brought in on
// the way; otherwise Exception("File lies outside the input folder." +
// kMessageBreak + path + " -> " + real location + kMessageBreak + advice).
// So the catalogue cannot make the system read a file from elsewhere unless
// the user linked its folder in.
//
// A folder on the way that cannot be listed (no permission, a loop of links)
// raises Exception("Folder cannot be read." + kMessageBreak + folder +
// kMessageBreak + the system's reason) rather than passing for missing.
std::string ResolveInputPath(const std::string& InputFolder, const std::string& Name);

// The file the catalogue name Name stands for under InputFolder.
//
// Where ResolveInputPath gives a path that exists, that plain file. Otherwise
// the parts are walked again as ResolveInputPath walks them; at the first
// folder part that does not exist (neither as written nor without regard to
// case), a regular file of that name plus ".zip" (matched without regard to
// case) stands in for it: the rest of the name, "/"-separated, is looked up
// among the archive's members without regard to case, at any depth. So a
// folder always wins over an archive of the same name. When neither exists,
// the plain path of ResolveInputPath, which the existence check reports.
//
// Raises the refusals of ResolveInputPath, and the archive's Exception when
// the standing-in archive cannot be opened or is refused. The archive is
// opened as OpenInputFile opens a plain file: where it really lies is checked
// on the open file (in the input folder or a folder linked in on the way, or
// where a link to it named at resolution leads) and read from that file.
TInputFile ResolveInputFile(const std::string& InputFolder, const std::string& Name);

// Opens the plain input File once, for reading from the descriptor, so that
// what is read is what was checked: a link at the last part is not opened as
// it stands but followed step by step (a file named directly follows none);
// a FIFO or device neither blocks nor passes; and where the open file really
// lies must be inside File.Roots. Raises "File does not exist." (missing, or
// not a regular file), "File cannot be opened." with the system's reason, or
// "File lies outside the input folder." + kMessageBreak + path + " -> " +
// real location + kMessageBreak + advice, for a file that was swapped for a
// link to somewhere else after its name was resolved.
TFileHandle OpenInputFile(const TInputFile& File);

}  // namespace brisolt
