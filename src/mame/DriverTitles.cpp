// Driver titles from DAT files and the built-in table.
#include "common/AsciiText.h"
#include "mame/DriverTitles.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>

#include "common/Error.h"
#include "mame/MachineData.h"

namespace brisolt {

// Tab-separated lines of driver name and title, with '#' comment lines; one of those may carry the
// source line below.
const char* HandheldTitlesText();  // generated from data/handheld-titles.tsv

namespace {

std::string Lower(std::string_view s) { return LowerAscii(s); }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

// The table's own statement of where it came from: "# source: MAME 0.251".
constexpr std::string_view kSourceLine = "# source: ";

}  // namespace

std::map<std::string, std::string> ReadDatDescriptions(const std::string& File) {
  TMachineFilter filter;
  filter.TitlesOnly = true;
  const TMachineData data = ReadMachineData(File, filter);
  std::map<std::string, std::string> result;
  for (const auto& [name, machine] : data.Machines) {
    if (!machine.Title.empty()) result.emplace(name, machine.Title);
  }
  // The check follows the loop, so a DAT that describes machines whose titles were all left out
  // returns an empty map instead of raising.
  if (data.Described == 0) throw Exception("The DAT file describes no machine." + std::string(kMessageBreak) + File);
  return result;
}

const std::map<std::string, std::string>& HandheldTitles() {
  // Parsed once, on the first call, into a function-local static; every later call returns the
  // same map.
  static const std::map<std::string, std::string> table = [] {
    std::map<std::string, std::string> t;
    std::istringstream in(HandheldTitlesText());
    for (std::string line; std::getline(in, line);) {
      if (line.empty() || line[0] == '#') continue;
      const size_t tab = line.find('\t');
      if (tab == std::string::npos) continue;
      // Both sides are trimmed and the name lowered: "  Ab\tTitle\r" gives key "ab" and value
      // "Title". emplace keeps the first of duplicate names.
      t.emplace(Lower(std::string(Trim(line.substr(0, tab)))),
                std::string(Trim(std::string_view(line).substr(tab + 1))));
    }
    return t;
  }();
  return table;
}

std::string HandheldTitlesSource() {
  std::istringstream in(HandheldTitlesText());
  for (std::string line; std::getline(in, line);) {
    // The first line starting with the marker wins; with none, the result is an empty string.
    if (line.compare(0, kSourceLine.size(), kSourceLine) == 0) return std::string(Trim(line.substr(kSourceLine.size())));
  }
  return {};
}

TDriverTitles::TDriverTitles(const std::string& DatFile) {
  // An empty path leaves FDat empty, as the default constructor does.
  if (!DatFile.empty()) FDat = ReadDatDescriptions(DatFile);
}

std::string TDriverTitles::Title(const std::string& Driver) const {
  const std::string key = Lower(Driver);
  // A DAT title wins over the built-in one; with neither, Driver comes back in its own case.
  if (const auto found = FDat.find(key); found != FDat.end()) return found->second;
  if (const auto found = HandheldTitles().find(key); found != HandheldTitles().end()) return found->second;
  return Driver;
}

}  // namespace brisolt
