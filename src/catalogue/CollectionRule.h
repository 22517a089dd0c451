// Where a catalogue's collection line may send the reading. A catalogue is a
// file anyone can hand over; its collection line (catalogue/CollectionLine.h)
// must not make Brisolt read from wherever it points. The folder it names is
// taken as the input folder only when
//
// - it lies in the catalogue's own folder or below it (real locations, links
//   resolved), or
// - the user confirmed it for this catalogue: gave it as the input folder
//   (--input, the window's "Input"), or imported into the catalogue on this
//   machine.
//
// Confirmations are kept per user in a small text file (ConfirmedCollectionsFile),
// one line per catalogue, tab-separated: the catalogue's real path, its file
// identity (device and inode, which survive a move), the collection line's
// folder as written, and the collection's real folder. A catalogue counts as
// confirmed when its real path and its collection's real folder match a
// line, or its file identity and the line's folder as written do (the
// catalogue and its collection moved together).
#pragma once

#include <string>

namespace brisolt {

// The user's record of confirmed collections:
// "$XDG_CONFIG_HOME/brisolt/confirmed-collections.txt" (see UserBaseFolder);
// empty when the user has no such folder (nothing is then remembered).
std::string ConfirmedCollectionsFile();

// The input folder the collection line of CatalogueFile gives, ending in
// "/", when the rule above allows it; empty when the catalogue remembers no
// collection. Chosen is an input folder the user has chosen (empty: none):
// when it is the collection itself, the collection is allowed (and nothing is
// recorded). RecordFile is the record of confirmations (empty: none).
//
// Any other collection is refused: Exception("Collection folder is not
// confirmed." + break + catalogue + break + folder + break + how to confirm
// it with --input).
std::string AllowedCollectionFolder(const std::string& CatalogueFile, const std::string& RecordFile,
                                    const std::string& Chosen = "");

// Records in RecordFile that the user confirmed Folder as the collection of
// CatalogueFile, when it is the folder the catalogue's collection line names
// and lies outside the catalogue's folder; otherwise (or with an empty
// RecordFile) does nothing. Returns empty, or why the record could not be
// written.
std::string ConfirmCollectionFolder(const std::string& CatalogueFile, const std::string& Folder,
                                    const std::string& RecordFile);

}  // namespace brisolt
