// Finding a catalogue in a folder, and the folder a catalogue's files are in
// when nobody names one.
#pragma once

#include <string>
#include <vector>

namespace brisolt {

// Whether File reads as a catalogue: UTF-8 text with a collection line
// (catalogue/CollectionLine.h) or with a section naming its game ("000=").
// Other INI files (settings, MAME's own) do not.
bool ReadsAsCatalogue(const std::string& File);

// The catalogues of Folder (not its subfolders): its files ending in ".ini"
// (any case) that read as catalogues, full paths in byte order.
std::vector<std::string> CataloguesInFolder(const std::string& Folder);

// The input folder of the catalogue File when none is given: the collection
// it remembers where the collection rule allows it (catalogue/CollectionRule.h,
// with the record of confirmations RecordFile and the folder the user chose,
// Chosen), else "input/" beside it. Ends in "/". A collection the rule does
// not allow raises the rule's refusal, which says how to confirm it.
std::string CatalogueInputFolder(const std::string& File, const std::string& RecordFile = "",
                                 const std::string& Chosen = "");

}  // namespace brisolt
