/*
 * Decides whether an INI file is a catalogue and lists a folder's catalogues. ReadsAsCatalogue
 * refuses non-regular or oversized files and unreadable files. It also refuses text that
 * TCatalogue::FromText rejects. It then asks for a collection line or a "000=" key.
 * CataloguesInFolder applies this test to each ".ini" entry. CatalogueInputFolder prefers an
 * allowed collection folder over "input/" beside the file.
 */
#include "catalogue/CatalogueLookup.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "catalogue/Catalogue.h"
#include "catalogue/CataloguePath.h"
#include "catalogue/CollectionLine.h"
#include "catalogue/CollectionRule.h"
#include "common/AsciiText.h"
#include "common/Error.h"

namespace brisolt {

namespace fs = std::filesystem;

namespace {

// Larger files are no catalogue a person keeps (the largest real ones hold a
// few hundred kilobytes).
constexpr std::uintmax_t kCatalogueMaxSize = 64u << 20;

// Whether Text has a "000=" line, blanks allowed around the key.
bool HasTitleKey(const std::string& Text) {
  size_t start = 0;
  while (start < Text.size()) {
    size_t end = Text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = Text.size();
    size_t i = Text.find_first_not_of(" \t", start);
    // Only a line's first non-blank characters count, so "1000=" and "0000=" never match, while "
    // 000 =" does.
    if (i < end && Text.compare(i, 3, "000") == 0) {
      i = Text.find_first_not_of(" \t", i + 3);
      if (i < end && Text[i] == '=') return true;
    }
    // After a CR LF, end + 1 lands on the LF, which then reads as an empty line with no key.
    start = end + 1;
  }
  return false;
}

}  // namespace

bool ReadsAsCatalogue(const std::string& File) {
  std::error_code ec;
  // A failing file_size also refuses the file, and the size limit keeps a huge file from being
  // read whole.
  if (!fs::is_regular_file(File, ec) || fs::file_size(File, ec) > kCatalogueMaxSize || ec) return false;
  std::ifstream in(File, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  // Reaching the end sets failbit too, so eof tells a complete read from a failed one.
  if (!in && !in.eof()) return false;
  try {
    // Parsed only for its UTF-8 check; the result is discarded.
    TCatalogue::FromText(text);
  } catch (const Exception&) {
    return false;  // not UTF-8 text
  }
  return FindCollectionLine(text).has_value() || HasTitleKey(text);
}

std::vector<std::string> CataloguesInFolder(const std::string& Folder) {
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Names of four bytes or fewer, such as ".ini" itself, are skipped.
    if (name.size() <= 4 || !SameTextIgnoringCase(name.substr(name.size() - 4), ".ini")) continue;
    if (ReadsAsCatalogue(it->path().string())) found.push_back(it->path().string());
  }
  // Directory order is unspecified; sorting gives a stable byte order.
  std::sort(found.begin(), found.end());
  return found;
}

std::string CatalogueInputFolder(const std::string& File, const std::string& RecordFile, const std::string& Chosen) {
  if (std::string collection = AllowedCollectionFolder(File, RecordFile, Chosen); !collection.empty())
    return collection;
  const fs::path folder = fs::path(File).parent_path();
  // A bare file name has an empty parent, which gives "./input/".
  return IncludeTrailingPathDelimiter((folder.empty() ? fs::path(".") : folder).string()) + "input/";
}

}  // namespace brisolt
