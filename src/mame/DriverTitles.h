// Display names of MAME drivers.
//
// A driver's title is MAME's description of it: from a DAT file the user
// gives, else from the table of LCD handheld titles built into the program
// (data/handheld-titles.tsv), else the driver name itself. Driver names are
// compared without regard to case.
//
// A DAT file is either XML, read as a stream so that MAME's full "-listxml"
// output is no burden: every <machine name="..."> or <game name="...">
// element (root <mame>, <datafile> or any other) with its first
// <description> child; or the "listinfo" text form, records "game (" or
// "machine (" with "name <driver>" and "description "<text>"" lines, up to
// a line ")".
#pragma once

#include <map>
#include <string>

namespace brisolt {

// The descriptions of a DAT file, keyed by lower-case driver name. Raises
// Exception("Cannot read the DAT file." + kMessageBreak + File) when it cannot
// be read, and Exception("The DAT file describes no machine." +
// kMessageBreak + File) when it holds no description.
std::map<std::string, std::string> ReadDatDescriptions(const std::string& File);

// The built-in table of handheld titles, keyed by lower-case driver name.
const std::map<std::string, std::string>& HandheldTitles();

class TDriverTitles {
 public:
  TDriverTitles() = default;
  // Titles from DatFile first; empty: the built-in table only.
  explicit TDriverTitles(const std::string& DatFile);

  std::string Title(const std::string& Driver) const;

 private:
  std::map<std::string, std::string> FDat;
};

}  // namespace brisolt
