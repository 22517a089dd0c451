/*
 * Reads and writes the settings as one section of an INI file through SimpleIni. Reading starts
 * from the given defaults and takes a value from the file only when it parses and lies in its
 * range, so a missing, garbled or out-of-range entry keeps its default. The options come from the
 * rows of the option table that have a settings key. Writing loads the existing file first, sets
 * the keys and saves to a temporary file that is then renamed over the target.
 */
#include "ui/Settings.h"

// Values are plain UTF-8 bytes; SimpleIni is used header-only.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <filesystem>

#include "common/Error.h"
#include "platform/Platform.h"
#include "runs/OptionTable.h"

namespace brisolt {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "Settings";

// The whole text must be a decimal integer, with an optional leading '+' that from_chars itself
// would reject: "+12" gives 12, while "12a", "" or a value outside Min..Max give Default.
int64_t ReadInt(const CSimpleIniA& Ini, const char* Key, int64_t Default, int64_t Min, int64_t Max) {
  const char* text = Ini.GetValue(kSection, Key, nullptr);
  if (!text) return Default;
  std::string_view value(text);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  int64_t result = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
  if (ec != std::errc() || end != value.data() + value.size() || value.empty()) return Default;
  if (result < Min || result > Max) return Default;
  return result;
}

// Text that is no integer, such as "true", keeps Default.
bool ReadBool(const CSimpleIniA& Ini, const char* Key, bool Default) {
  const char* text = Ini.GetValue(kSection, Key, nullptr);
  if (!text) return Default;
  // Any integer other than 0 checks the box.
  std::string_view value(text);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  long long number = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end != value.data() + value.size() || value.empty()) return Default;
  return number != 0;
}

std::string ReadString(const CSimpleIniA& Ini, const char* Key, const std::string& Default) {
  const char* text = Ini.GetValue(kSection, Key, nullptr);
  // A key that is present but empty reads as an empty string, not as Default.
  return text ? std::string(text) : Default;
}

}  // namespace

TSettings ReadSettingsFile(const std::string& FileName, const TSettings& Defaults) {
  CSimpleIniA ini;
  ini.SetUnicode(true);
  ini.LoadFile(FileName.c_str());  // a missing or unreadable file reads as empty

  TSettings s;
  s.PathInput = ReadString(ini, "PathInput", Defaults.PathInput);
  s.PathOutput = ReadString(ini, "PathOutput", Defaults.PathOutput);
  s.Game = ReadString(ini, "Game", Defaults.Game);
  // Options without a settings key keep their default values.
  s.Options = Defaults.Options;
  for (const TOptionRow& row : OptionTable()) {
    if (!row.SettingsKey) continue;
    // The default is clipped into the row's range first, so the fallback is itself in range; a
    // switch falls back to the box checked when it is nonzero.
    const int64_t fallback = row.Clipped(row.Get(Defaults.Options));
    row.Set(s.Options, row.Kind == TOptionKind::Switch ? ReadBool(ini, row.SettingsKey, fallback != 0)
                                                       : ReadInt(ini, row.SettingsKey, fallback, row.Min, row.Max));
  }
  s.Catalogue = ReadString(ini, "Catalogue", Defaults.Catalogue);
  s.MultiScreen = static_cast<int>(ReadInt(ini, "MultiScreen", Defaults.MultiScreen, 0, 1));
  // Below every minimum allowed here (-100000 and 1), so it can only mean the key was missing or
  // rejected.
  constexpr int kMissing = std::numeric_limits<int>::min();
  const auto windowValue = [&](const char* key, int min) {
    return static_cast<int>(ReadInt(ini, key, kMissing, min, 100000));
  };
  const int left = windowValue("WindowLeft", -100000);
  const int top = windowValue("WindowTop", -100000);
  const int width = windowValue("WindowWidth", 1);
  const int height = windowValue("WindowHeight", 1);
  // The window is taken from the file only when all four values are valid; otherwise all four come
  // from Defaults, so a file position is never mixed with a default size.
  s.HasWindow = left != kMissing && top != kMissing && width != kMissing && height != kMissing;
  if (s.HasWindow) {
    s.WindowLeft = left;
    s.WindowTop = top;
    s.WindowWidth = width;
    s.WindowHeight = height;
  } else {
    s.HasWindow = Defaults.HasWindow;
    s.WindowLeft = Defaults.WindowLeft;
    s.WindowTop = Defaults.WindowTop;
    s.WindowWidth = Defaults.WindowWidth;
    s.WindowHeight = Defaults.WindowHeight;
  }
  s.RecentCatalogues = Defaults.RecentCatalogues;
  // Semicolon-separated, with empty pieces skipped: "a;;b;" gives a and b. A key that is present
  // but empty clears the list.
  if (const char* recent = ini.GetValue(kSection, "RecentCatalogues", nullptr)) {
    s.RecentCatalogues.clear();
    std::string_view rest(recent);
    while (!rest.empty()) {
      const size_t end = std::min(rest.find(';'), rest.size());
      if (end > 0) s.RecentCatalogues.emplace_back(rest.substr(0, end));
      // The min keeps the last piece, which has no ';' after it, from removing past the end.
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  return s;
}

void WriteSettingsFile(const std::string& FileName, const TSettings& Settings) {
  CSimpleIniA ini;
  ini.SetUnicode(true);
  std::error_code ec;
  // A failing exists check sets ec and counts as no file; loading an existing file keeps the keys
  // this function does not set.
  if (fs::exists(FileName, ec) && ini.LoadFile(FileName.c_str()) < 0) {
    // Writing now would lose what the file holds.
    throw Exception("Cannot read settings file." + std::string(kMessageBreak) + FileName);
  }

  auto setInt = [&](const char* key, int64_t value) { ini.SetValue(kSection, key, std::to_string(value).c_str()); };
  ini.SetValue(kSection, "PathInput", Settings.PathInput.c_str());
  ini.SetValue(kSection, "PathOutput", Settings.PathOutput.c_str());
  ini.SetValue(kSection, "Game", Settings.Game.c_str());
  for (const TOptionRow& row : OptionTable())
    if (row.SettingsKey) setInt(row.SettingsKey, row.Clipped(row.Get(Settings.Options)));
  ini.SetValue(kSection, "Catalogue", Settings.Catalogue.c_str());
  setInt("MultiScreen", Settings.MultiScreen);
  // Without a window position (or with no recent catalogues) these keys are not set, so the file's
  // earlier values, if any, stay.
  if (Settings.HasWindow) {
    setInt("WindowLeft", Settings.WindowLeft);
    setInt("WindowTop", Settings.WindowTop);
    setInt("WindowWidth", Settings.WindowWidth);
    setInt("WindowHeight", Settings.WindowHeight);
  }
  if (!Settings.RecentCatalogues.empty()) {
    std::string recent;
    for (const std::string& file : Settings.RecentCatalogues) recent += (recent.empty() ? "" : ";") + file;
    ini.SetValue(kSection, "RecentCatalogues", recent.c_str());
  }

  const fs::path target(FileName);
  // A failure here is ignored; it shows up as the save failing below.
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  // Writes key=value without spaces, and SaveFile's false writes no UTF-8 signature.
  ini.SetSpaces(false);
  // The process id keeps two processes from sharing a temporary file; the target is replaced only
  // once the whole text has been written.
  const std::string temporary = FileName + ".tmp" + std::to_string(ProcessId());
  if (ini.SaveFile(temporary.c_str(), false) < 0) {
    fs::remove(temporary, ec);
    throw Exception("Cannot create file." + std::string(kMessageBreak) + FileName);
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    // The temporary file is removed so a failed write leaves no stray file behind.
    fs::remove(temporary, ec);
    throw Exception("Cannot create file." + std::string(kMessageBreak) + FileName);
  }
}

}  // namespace brisolt
