// Members of a ROM set by name.
#include "common/AsciiText.h"
#include "mame/RomSet.h"

#include <algorithm>
#include <optional>

#include "common/Error.h"

namespace brisolt {

namespace {

std::string Lower(std::string_view s) { return LowerAscii(s); }

// Only the text after the last '/' or '\' is kept, so "sub\dk.svg" gives "dk.svg".
std::string BaseName(const std::string& Name) {
  const size_t slash = Name.find_last_of("/\\");
  return slash == std::string::npos ? Name : Name.substr(slash + 1);
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

TRomSetFiles ClassifyRomSet(const std::vector<std::string>& Members) {
  TRomSetFiles files;
  std::vector<std::string> svgs, programs, melodies;
  for (const std::string& m : Members) {
    // Classification uses the lower-cased base name. A name ending in a slash has an empty base
    // and is skipped without a note. The order of checks makes ".svg" win over ".melody", and a
    // member counts as a program only if it has ".program" or no dot at all.
    const std::string base = Lower(BaseName(m));
    if (base.empty()) continue;
    if (EndsWith(base, ".svg"))
      svgs.push_back(m);
    else if (EndsWith(base, ".melody"))
      melodies.push_back(m);
    else if (EndsWith(base, ".program") || base.find('.') == std::string::npos)
      programs.push_back(m);
    else
      files.Notes.push_back("member \"" + m + "\" ignored");
  }
  // This is applied only to SVG members, so cutting four characters removes ".svg": "dk_top.svg"
  // gives the stem "dk_top" and the suffix "_top".
  auto suffix = [](const std::string& Name) {
    std::string stem = Lower(BaseName(Name));
    stem.resize(stem.size() - 4);
    for (const char* s : {"_top", "_bottom", "_left", "_right", "_middle"}) {
      if (EndsWith(stem, s)) return std::string(s);
    }
    return std::string();
  };
  auto find = [&](const char* Suffix) -> std::optional<std::string> {
    for (const std::string& s : svgs) {
      if (suffix(s) == Suffix) return s;
    }
    return std::nullopt;
  };
  if (svgs.empty()) throw Exception("no SVG");
  // Any SVG ending in "_middle" rejects the set before the SVGs are counted, even when it is the
  // only one.
  if (find("_middle")) throw Exception("three screens");
  if (svgs.size() == 1) {
    files.Svgs = svgs;
  } else if (svgs.size() == 2 && find("_top") && find("_bottom")) {
    // Top comes before bottom, and left before right, whatever order the members arrive in.
    files.Svgs = {*find("_top"), *find("_bottom")};
  } else if (svgs.size() == 2 && find("_left") && find("_right")) {
    files.Svgs = {*find("_left"), *find("_right")};
  } else {
    throw Exception(svgs.size() > 2 ? "more than two SVG files"
                                    : "two SVG files that are not _top/_bottom or _left/_right");
  }
  if (programs.empty()) throw Exception("no program ROM");
  // Of several candidates, a ".program" member first, then the first by name.
  std::stable_partition(programs.begin(), programs.end(),
                        [](const std::string& m) { return EndsWith(Lower(m), ".program"); });
  files.Program = programs.front();
  for (size_t i = 1; i < programs.size(); ++i) files.Notes.push_back("member \"" + programs[i] + "\" ignored");
  // Only the first melody member in Members order is used.
  if (!melodies.empty()) files.Melody = melodies.front();
  for (size_t i = 1; i < melodies.size(); ++i) files.Notes.push_back("member \"" + melodies[i] + "\" ignored");
  return files;
}

}  // namespace brisolt
