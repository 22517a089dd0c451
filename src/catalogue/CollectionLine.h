// Where a catalogue's collection lies: the folder its file names are relative
// to, remembered by the import in a comment line before the first section,
//
//   ;brisolt-input=../mame
//
// so that every reader of the catalogue format skips it. The folder is
// relative to the catalogue's own folder (absolute only where no relative
// path exists), so a catalogue and its collection that move together still
// find each other. "/" and "\" both separate parts; the key is matched
// without regard to case, with blanks allowed around ";" and "=".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brisolt {

inline constexpr std::string_view kCollectionLineStart = ";brisolt-input=";

// The folder written in Line when it is a collection line, else nullopt.
std::optional<std::string> CollectionLineValue(std::string_view Line);

// The folder of the first collection line of Text before its first section,
// as written; nullopt when there is none.
std::optional<std::string> FindCollectionLine(std::string_view Text);

// The collection folder of the catalogue File, resolved against the
// catalogue's folder and ending in "/"; empty when the file is missing or
// remembers none.
std::string CollectionFolder(const std::string& CatalogueFile);

// The text of the collection line for Folder, seen from the catalogue File.
std::string CollectionLine(const std::string& CatalogueFile, const std::string& Folder);

}  // namespace brisolt
