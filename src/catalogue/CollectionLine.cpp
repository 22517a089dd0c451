// The collection line of a catalogue, read and written.
#include "common/AsciiText.h"
#include "catalogue/CollectionLine.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace brisolt {

namespace {

namespace fs = std::filesystem;

// Only spaces and tabs are trimmed; text of blanks alone gives an empty view.
std::string_view Trim(std::string_view s) {
  const size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

fs::path AbsoluteFolderOf(const std::string& File) {
  std::error_code ec;
  // If the absolute path cannot be formed, the folder of File as given is used.
  const fs::path absolute = fs::absolute(File, ec);
  return (ec ? fs::path(File) : absolute).parent_path();
}

}  // namespace

std::optional<std::string> CollectionLineValue(std::string_view Line) {
  Line = Trim(Line);
  if (Line.empty() || Line.front() != ';') return std::nullopt;
  const std::string_view rest = Line.substr(1);
  const size_t eq = rest.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  // The key is kCollectionLineStart without its leading ";" and trailing "=", so "; Brisolt-Input
  // = ../mame" gives "../mame".
  const std::string_view key = kCollectionLineStart.substr(1, kCollectionLineStart.size() - 2);
  if (!SameTextIgnoringCase(Trim(rest.substr(0, eq)), key)) return std::nullopt;
  return std::string(Trim(rest.substr(eq + 1)));
}

std::optional<std::string> FindCollectionLine(std::string_view Text) {
  // A UTF-8 byte-order mark is skipped so that a collection line on the first line still matches.
  if (Text.substr(0, 3) == "\xEF\xBB\xBF") Text.remove_prefix(3);
  size_t start = 0;
  while (start < Text.size()) {
    size_t end = Text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = Text.size();
    const std::string_view line = Text.substr(start, end - start);
    const std::string_view trimmed = Trim(line);
    // The search ends at the first section header, so a collection line inside a section is never
    // found.
    if (!trimmed.empty() && trimmed.front() == '[') return std::nullopt;
    if (auto value = CollectionLineValue(line)) return value;
    start = end + 1;
  }
  return std::nullopt;
}

std::string CollectionFolder(const std::string& CatalogueFile) {
  std::ifstream in(CatalogueFile, std::ios::binary);
  if (!in) return {};
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  const auto value = FindCollectionLine(text);
  // An empty value counts as no collection line.
  if (!value || value->empty()) return {};
  std::string written = *value;
  // Backslashes become slashes so that a folder written with Windows separators resolves here. A
  // catalogue "/games/cat.ini" with "../mame" gives "/mame/".
  std::replace(written.begin(), written.end(), '\\', '/');
  const fs::path folder = (AbsoluteFolderOf(CatalogueFile) / written).lexically_normal();
  std::string result = folder.string();
  if (result.back() != '/') result += '/';
  return result;
}

std::string CollectionLine(const std::string& CatalogueFile, const std::string& Folder) {
  // Lexical paths: a folder reached through a symbolic link is named as given.
  std::error_code ec;
  const fs::path target = fs::absolute(Folder, ec).lexically_normal();
  const fs::path from = AbsoluteFolderOf(CatalogueFile).lexically_normal();
  fs::path relative = target.lexically_relative(from);
  // lexically_relative gives an empty path when no relative path exists, and the absolute folder
  // is written instead.
  if (relative.empty()) relative = target;
  std::string text = relative.generic_string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::string(kCollectionLineStart) + (text.empty() ? std::string(".") : text);
}

}  // namespace brisolt
