// Paths of the files a catalogue names, resolved under the input folder.
//
// Catalogue file names are written for Windows: "\" separates folders and
// case does not matter. Resolving them here finds the same files the same
// catalogue finds on Windows. Nothing here writes anywhere.
#pragma once

#include <string>

namespace brisolt {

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
std::string ResolveInputPath(const std::string& InputFolder, const std::string& Name);

}  // namespace brisolt
