#include "ui/Settings.h"

// Values are plain UTF-8 bytes; SimpleIni is used header-only.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>
#include <filesystem>

#include "common/Error.h"

namespace brisolt {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSection = "Settings";

int ReadInt(const CSimpleIniA& Ini, const char* Key, int Default, int Min, int Max) {
  const char* text = Ini.GetValue(kSection, Key, nullptr);
  if (!text) return Default;
  std::string_view value(text);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  int result = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), result);
  if (ec != std::errc() || end != value.data() + value.size() || value.empty()) return Default;
  if (result < Min || result > Max) return Default;
  return result;
}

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
  s.ColorsLayer1 = ReadInt(ini, "ColorsLayer1", Defaults.ColorsLayer1, 0, 1);
  s.ColorsLayer2 = ReadInt(ini, "ColorsLayer2", Defaults.ColorsLayer2, 0, 3);
  s.JpegQuality = ReadInt(ini, "JpegQuality", Defaults.JpegQuality, 1, 100);
  s.Stretch = ReadBool(ini, "Stretch", Defaults.Stretch);
  s.NoBorders = ReadBool(ini, "NoBorders", Defaults.NoBorders);
  s.UseCache = ReadBool(ini, "UseCache", Defaults.UseCache);
  s.Despeckle = ReadBool(ini, "Despeckle", Defaults.Despeckle);
  s.LogDebug = ReadBool(ini, "LogDebug", Defaults.LogDebug);
  s.RemapColors = ReadBool(ini, "RemapColors", Defaults.RemapColors);
  s.WithUnit = ReadBool(ini, "WithUnit", Defaults.WithUnit);
  s.Catalogue = ReadString(ini, "Catalogue", Defaults.Catalogue);
  s.IgnoreCrc = ReadBool(ini, "IgnoreCrc", Defaults.IgnoreCrc);
  s.MultiScreen = ReadInt(ini, "MultiScreen", Defaults.MultiScreen, 0, 1);
  constexpr int kMissing = std::numeric_limits<int>::min();
  const int left = ReadInt(ini, "WindowLeft", kMissing, -100000, 100000);
  const int top = ReadInt(ini, "WindowTop", kMissing, -100000, 100000);
  const int width = ReadInt(ini, "WindowWidth", kMissing, 1, 100000);
  const int height = ReadInt(ini, "WindowHeight", kMissing, 1, 100000);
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
  s.Jobs = ReadInt(ini, "Jobs", Defaults.Jobs, 0, 256);
  s.RecentCatalogues = Defaults.RecentCatalogues;
  if (const char* recent = ini.GetValue(kSection, "RecentCatalogues", nullptr)) {
    s.RecentCatalogues.clear();
    std::string_view rest(recent);
    while (!rest.empty()) {
      const size_t end = std::min(rest.find(';'), rest.size());
      if (end > 0) s.RecentCatalogues.emplace_back(rest.substr(0, end));
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
  }
  return s;
}

void WriteSettingsFile(const std::string& FileName, const TSettings& Settings) {
  CSimpleIniA ini;
  ini.SetUnicode(true);
  std::error_code ec;
  if (fs::exists(FileName, ec) && ini.LoadFile(FileName.c_str()) < 0) {
    // Writing now would lose what the file holds.
    throw Exception("Cannot read settings file." + std::string(kMessageBreak) + FileName);
  }

  auto setInt = [&](const char* key, int value) {
    ini.SetValue(kSection, key, std::to_string(value).c_str());
  };
  ini.SetValue(kSection, "PathInput", Settings.PathInput.c_str());
  ini.SetValue(kSection, "PathOutput", Settings.PathOutput.c_str());
  ini.SetValue(kSection, "Game", Settings.Game.c_str());
  setInt("ColorsLayer1", Settings.ColorsLayer1);
  setInt("ColorsLayer2", Settings.ColorsLayer2);
  setInt("JpegQuality", Settings.JpegQuality);
  setInt("Stretch", Settings.Stretch ? 1 : 0);
  setInt("NoBorders", Settings.NoBorders ? 1 : 0);
  setInt("UseCache", Settings.UseCache ? 1 : 0);
  setInt("Despeckle", Settings.Despeckle ? 1 : 0);
  setInt("LogDebug", Settings.LogDebug ? 1 : 0);
  setInt("RemapColors", Settings.RemapColors ? 1 : 0);
  setInt("WithUnit", Settings.WithUnit ? 1 : 0);
  ini.SetValue(kSection, "Catalogue", Settings.Catalogue.c_str());
  setInt("IgnoreCrc", Settings.IgnoreCrc ? 1 : 0);
  setInt("MultiScreen", Settings.MultiScreen);
  if (Settings.HasWindow) {
    setInt("WindowLeft", Settings.WindowLeft);
    setInt("WindowTop", Settings.WindowTop);
    setInt("WindowWidth", Settings.WindowWidth);
    setInt("WindowHeight", Settings.WindowHeight);
  }
  setInt("Jobs", Settings.Jobs);
  if (!Settings.RecentCatalogues.empty()) {
    std::string recent;
    for (const std::string& file : Settings.RecentCatalogues) recent += (recent.empty() ? "" : ";") + file;
    ini.SetValue(kSection, "RecentCatalogues", recent.c_str());
  }

  const fs::path target(FileName);
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  ini.SetSpaces(false);
  const std::string temporary = FileName + ".tmp" + std::to_string(getpid());
  if (ini.SaveFile(temporary.c_str(), false) < 0) {
    fs::remove(temporary, ec);
    throw Exception("Cannot create file." + std::string(kMessageBreak) + FileName);
  }
  fs::rename(temporary, target, ec);
  if (ec) {
    fs::remove(temporary, ec);
    throw Exception("Cannot create file." + std::string(kMessageBreak) + FileName);
  }
}

}  // namespace brisolt
