// Display names of MAME drivers.
//
// A driver's title is MAME's description of it: from a DAT file the user
// gives, else from the table of LCD handheld titles built into the program
// (data/handheld-titles.tsv, made from MAME's own data by
// scripts/handheld-titles.sh: the Game & Watch drivers of MAME's handheld
// driver file, without the series name in front), else the driver name
// itself. Driver names are
// compared without regard to case.
//
// The DAT file is read as mame/MachineData.h describes; a title the DAT
// cannot give (not valid in its encoding, too long) is left out here.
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

// Where the built-in table came from, as the table states it: "MAME 0.251".
std::string HandheldTitlesSource();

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
