// Reader of the game catalogue "games.ini" over SimpleIni.
#include "catalogue/Catalogue.h"

// Names and values are plain UTF-8 bytes: no character conversion needed.
// SimpleIni is used header-only (Debian's build otherwise keeps its template
// bodies behind SI_IMPLEMENTATION for its own library).
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <list>

namespace brisolt {

namespace {

// The catalogue held in memory: case-insensitive names, load order kept.
// Multi-key mode keeps every occurrence of a repeated key so that the first
// one can be chosen.
class TCatalogueFile {
 public:
  TCatalogueFile() : FIni(/*a_bIsUtf8=*/true, /*a_bMultiKey=*/true) {}

  void LoadFile(const std::string& FileName) {
    std::error_code ec;
    // Only a regular file is read; anything else reads as an empty catalogue.
    if (std::filesystem::is_regular_file(FileName, ec)) {
      if (FIni.LoadFile(FileName.c_str()) < 0) FIni.Reset();
    }
  }

  void LoadText(std::string_view Text) {
    if (FIni.LoadData(Text.data(), Text.size()) < 0) FIni.Reset();
  }

  // Section names in file order; a repeated section appears once, where it
  // first appears.
  std::vector<std::string> Sections() const {
    CSimpleIniA::TNamesDepend names;
    FIni.GetAllSections(names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    std::vector<std::string> result;
    for (const auto& entry : names) {
      if (entry.pItem != nullptr && entry.pItem[0] != '\0') result.emplace_back(entry.pItem);
    }
    return result;
  }

  // The keys of Section (a repeated section merged), or nullptr. Keys before
  // the first section belong to no game.
  const CSimpleIniA::TKeyVal* Keys(const std::string& Section) const {
    if (Section.empty()) return nullptr;
    return FIni.GetSection(Section.c_str());
  }

  // The value of the first occurrence of Key among Keys, or nullptr.
  static const char* Find(const CSimpleIniA::TKeyVal* Keys, const std::string& Key) {
    if (Keys == nullptr) return nullptr;
    const auto [begin, end] = Keys->equal_range(CSimpleIniA::Entry(Key.c_str()));
    if (begin == end) return nullptr;
    const auto first = std::min_element(begin, end, [](const auto& a, const auto& b) {
      return a.first.nOrder < b.first.nOrder;
    });
    return first->second;
  }

  static std::string ReadString(const CSimpleIniA::TKeyVal* Keys, const std::string& Key, const std::string& Default) {
    const char* value = Find(Keys, Key);
    return value != nullptr ? std::string(value) : Default;
  }

  // A whole decimal 32-bit integer with an optional sign; anything else is Default.
  static int32_t ReadInteger(const CSimpleIniA::TKeyVal* Keys, const std::string& Key, int32_t Default) {
    const char* value = Find(Keys, Key);
    if (value == nullptr) return Default;
    std::string_view text(value);
    if (!text.empty() && text.front() == '+') {
      text.remove_prefix(1);
      if (!text.empty() && (text.front() == '-' || text.front() == '+')) return Default;
    }
    int32_t result = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return Default;
    return result;
  }

 private:
  CSimpleIniA FIni;
};

// Reads consecutive keys of one section: each read formats the counter with
// "%.3d", reads that key and advances the counter.
class TKeyReader {
 public:
  TKeyReader(const CSimpleIniA::TKeyVal* Keys, int First) : FKeys(Keys), FCounter(First) {}

  std::string String() { return TCatalogueFile::ReadString(FKeys, NextKey(), ""); }
  int32_t Integer() { return TCatalogueFile::ReadInteger(FKeys, NextKey(), 0); }

  void File(TMameFile& File) {
    File.Name = String();
    File.Hash = String();
  }
  void Rect(TMameRect& Rect) {
    Rect.X = Integer();
    Rect.Y = Integer();
    Rect.W = Integer();
    Rect.H = Integer();
  }
  void Crop(TCropRect& Crop) {
    Crop.L = Integer();
    Crop.R = Integer();
    Crop.T = Integer();
    Crop.B = Integer();
  }

 private:
  std::string NextKey() {
    char key[16];
    std::snprintf(key, sizeof key, "%.3d", FCounter++);
    return key;
  }

  const CSimpleIniA::TKeyVal* FKeys;
  int FCounter;
};

// The fifty keys of one screen block, in catalogue order.
void ReadScreen(TKeyReader& Keys, TMameScreen& Screen) {
  Keys.File(Screen.FileImage1);     // +0, +1
  Keys.File(Screen.FileSegments);   // +2, +3
  Screen.SegmentsW = Keys.Integer();  // +4
  Screen.SegmentsH = Keys.Integer();  // +5
  Keys.Rect(Screen.View1);          // +6 .. +9
  Keys.Rect(Screen.Screen1);        // +10 .. +13
  Keys.Rect(Screen.Background1);    // +14 .. +17
  Keys.Crop(Screen.ViewCrop1);      // +18 .. +21
  Screen.OpaquePaintParams = Keys.String();  // +22
  Keys.String();                    // +23 reserved
  Keys.File(Screen.FileImageUnit);  // +24, +25
  Keys.Rect(Screen.View2);          // +26 .. +29
  Keys.Rect(Screen.Screen2);        // +30 .. +33
  Keys.Rect(Screen.Background2);    // +34 .. +37
  Keys.Rect(Screen.Unit2);          // +38 .. +41
  Keys.Crop(Screen.ViewCrop2);      // +42 .. +45
  Keys.File(Screen.FileImage2);     // +46, +47
  Keys.File(Screen.FileImage3);     // +48, +49
}

}  // namespace

class TCatalogue::TData {
 public:
  TCatalogueFile File;
};

TCatalogue::TCatalogue() : FData(std::make_unique<TData>()) {}
TCatalogue::~TCatalogue() = default;
TCatalogue::TCatalogue(TCatalogue&&) noexcept = default;
TCatalogue& TCatalogue::operator=(TCatalogue&&) noexcept = default;

TCatalogue TCatalogue::ReadFile(const std::string& CatalogueFile) {
  TCatalogue catalogue;
  catalogue.FData->File.LoadFile(CatalogueFile);
  return catalogue;
}

TCatalogue TCatalogue::FromText(std::string_view Text) {
  TCatalogue catalogue;
  catalogue.FData->File.LoadText(Text);
  return catalogue;
}

std::vector<TGameListEntry> TCatalogue::GameList() const {
  std::vector<TGameListEntry> list;
  if (!FData) return list;
  for (const std::string& section : FData->File.Sections()) {
    std::string display = TCatalogueFile::ReadString(FData->File.Keys(section), "000", "");
    if (display.empty()) display = section;
    list.push_back({section, std::move(display)});
  }
  return list;
}

void TCatalogue::LoadGame(const std::string& DriverName, TMameGame& Game) const {
  const CSimpleIniA::TKeyVal* keys = FData ? FData->File.Keys(DriverName) : nullptr;
  Game.DriverName = DriverName;

  TKeyReader header(keys, 1);
  header.File(Game.FileRomProgram);  // 001, 002
  header.File(Game.FileRomMelody);   // 003, 004
  Game.ScreenType = header.Integer();    // 005
  Game.ScreenCount = header.Integer();   // 006
  Game.ScreenRotate = header.Integer();  // 007

  const int blocks = std::clamp<int32_t>(Game.ScreenCount, 0, static_cast<int32_t>(Game.Screen.size()));
  for (int s = 0; s < blocks; ++s) {
    TKeyReader block(keys, 100 * (s + 1));
    ReadScreen(block, Game.Screen[s]);
  }
}

TFileStamp GetFileStamp(const std::string& FileName) {
  TFileStamp stamp;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FileName, ec)) return stamp;
  stamp.Size = std::filesystem::file_size(FileName, ec);
  if (ec) return TFileStamp{};
  const auto modified = std::filesystem::last_write_time(FileName, ec);
  if (ec) return TFileStamp{};
  stamp.ModifiedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
  stamp.Exists = true;
  return stamp;
}

std::vector<TGameListEntry> LoadGameList(const std::string& CatalogueFile) {
  return TCatalogue::ReadFile(CatalogueFile).GameList();
}

void LoadGame(const std::string& CatalogueFile, const std::string& DriverName, TMameGame& Game) {
  TCatalogue::ReadFile(CatalogueFile).LoadGame(DriverName, Game);
}

void ClearGameSelection(TMameGame& Game) {
  Game.DriverName.clear();
  Game.FileRomProgram = TMameFile{};
  Game.FileRomMelody = TMameFile{};
  Game.ScreenType = 0;
  Game.ScreenCount = 0;
}

std::vector<std::string> CatalogueFolders(const std::string& ProgramFolder, const std::string& DataFolder) {
  std::vector<std::string> folders;
  if (!ProgramFolder.empty()) {
    folders.push_back(ProgramFolder);
    folders.push_back((std::filesystem::path(ProgramFolder) / ".." / "share" / "brisolt").lexically_normal().string());
  }
  if (!DataFolder.empty()) folders.push_back(DataFolder);
  return folders;
}

std::string FindCatalogue(const std::vector<std::string>& Folders) {
  if (Folders.empty()) return "";
  for (const std::string& folder : Folders) {
    const std::string path = (std::filesystem::path(folder) / kCatalogueFileName).string();
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return (std::filesystem::path(Folders.front()) / kCatalogueFileName).string();
}

}  // namespace brisolt
