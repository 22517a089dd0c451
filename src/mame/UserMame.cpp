// The user's MAME folders, from mame.ini or MAME's default places.
#include "mame/UserMame.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "common/AsciiText.h"

namespace brisolt {

namespace {

namespace fs = std::filesystem;

// A mame.ini line's value for Key ("rompath   a;b"): the rest of the line
// after the key and white space, without surrounding quotes; nullopt when
// the line sets another key.
std::optional<std::string> IniValue(const std::string& Line, std::string_view Key) {
  size_t i = Line.find_first_not_of(" \t");
  if (i == std::string::npos || Line.compare(i, Key.size(), Key) != 0) return std::nullopt;
  i += Key.size();
  if (i < Line.size() && Line[i] != ' ' && Line[i] != '\t') return std::nullopt;
  std::string value = Line.substr(std::min(Line.size(), i));
  const size_t b = value.find_first_not_of(" \t");
  const size_t e = value.find_last_not_of(" \t\r");
  value = b == std::string::npos ? std::string() : value.substr(b, e - b + 1);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return value;
}

// Environment variables ("$NAME", "${NAME}") and a leading "~" expanded;
// HOME is Home.
std::string Expand(const std::string& Path, const std::string& Home) {
  std::string out;
  if (Path == "~" || Path.rfind("~/", 0) == 0) {
    out = Home;
    return out + Expand(Path.substr(1), Home);
  }
  for (size_t i = 0; i < Path.size(); ++i) {
    if (Path[i] != '$') {
      out += Path[i];
      continue;
    }
    size_t start = i + 1, end = start;
    const bool braced = start < Path.size() && Path[start] == '{';
    if (braced) end = ++start;
    while (end < Path.size() && (std::isalnum(static_cast<unsigned char>(Path[end])) || Path[end] == '_')) ++end;
    const std::string name = Path.substr(start, end - start);
    if (name.empty() || (braced && (end >= Path.size() || Path[end] != '}'))) {
      out += Path[i];
      continue;
    }
    if (name == "HOME") {
      out += Home;
    } else if (const char* value = std::getenv(name.c_str())) {
      out += value;
    }
    i = braced ? end : end - 1;
  }
  return out;
}

// Whether Folder holds a set: a zip or a folder that is not one of MAME's
// support folders.
bool HoldsSet(const fs::path& Folder) {
  std::error_code ec;
  for (fs::directory_iterator it(Folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    std::error_code typeEc;
    if (it->is_directory(typeEc) && !IsMameSupportFolder(name) && name[0] != '.') return true;
    if (it->is_regular_file(typeEc) && name.size() > 4 && LowerAscii(name.substr(name.size() - 4)) == ".zip") {
      return true;
    }
  }
  return false;
}

// The folders of a ";"-separated path that exist and hold a set.
std::vector<std::string> UsableFolders(const std::string& Path, const std::string& Home) {
  std::vector<std::string> folders;
  size_t start = 0;
  while (start <= Path.size()) {
    const size_t semi = std::min(Path.find(';', start), Path.size());
    std::string part = Path.substr(start, semi - start);
    start = semi + 1;
    const size_t b = part.find_first_not_of(" \t");
    if (b == std::string::npos) continue;
    part = part.substr(b, part.find_last_not_of(" \t") - b + 1);
    std::error_code ec;
    const fs::path folder = fs::absolute(Expand(part, Home), ec).lexically_normal();
    if (ec || !fs::is_directory(folder, ec) || !HoldsSet(folder)) continue;
    std::string name = folder.string();
    if (name.size() > 1 && name.back() == '/') name.pop_back();
    if (std::find(folders.begin(), folders.end(), name) == folders.end()) folders.push_back(name);
  }
  return folders;
}

}  // namespace

bool IsMameSupportFolder(std::string_view Name) {
  const std::string name = LowerAscii(Name);
  return name == "bgfx" || name == "chess";
}

std::vector<std::string> MameIniFolders(const std::string& Home) {
  std::vector<std::string> folders;
  if (!Home.empty()) folders.push_back(Home + "/.mame");
  folders.push_back("/etc/mame");
  return folders;
}

TUserMameFolders FindUserMameFolders(const std::string& Home, const std::vector<std::string>& IniFolders) {
  TUserMameFolders found;
  std::string romPath = Home.empty() ? "" : Home + "/mame/roms";
  std::string artPath = Home.empty() ? "" : Home + "/mame/artwork";
  found.From = "the default folders";
  for (const std::string& folder : IniFolders) {
    const std::string ini = folder + "/mame.ini";
    std::error_code ec;
    if (!fs::is_regular_file(ini, ec)) continue;
    std::ifstream in(ini);
    if (!in) continue;
    found.From = ini;
    std::string line;
    // A mame.ini is a few kilobytes; a line is never longer than a path list.
    for (int count = 0; count < 10000 && std::getline(in, line); ++count) {
      if (const auto value = IniValue(line, "rompath")) romPath = *value;
      if (const auto value = IniValue(line, "artpath")) artPath = *value;
    }
    break;
  }
  found.RomFolders = UsableFolders(romPath, Home);
  found.ArtworkFolders = UsableFolders(artPath, Home);
  return found;
}

}  // namespace brisolt
