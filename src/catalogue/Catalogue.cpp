// Reader of the game catalogue "games.ini" over SimpleIni.
#include "common/AsciiText.h"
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
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>

#include "catalogue/CatalogueText.h"
#include "catalogue/CatalogueValues.h"

namespace brisolt {

namespace {

// Section and key names compare as the INI parser compares them: ASCII
// letters without regard to case.
using TNoCaseLess = TLessIgnoringCase;

// One game's section: its name as first written and the value of the first
// occurrence of each key (repeated sections merged).
struct TSection {
  std::string Name;
  std::map<std::string, std::string, TNoCaseLess> Values;

  const std::string* Find(const std::string& Key) const {
    const auto it = Values.find(Key);
    return it != Values.end() ? &it->second : nullptr;
  }
};

// A whole decimal 32-bit integer with an optional sign; anything else is 0.
int32_t ToInteger(const std::string* Value) {
  if (Value == nullptr) return 0;
  std::string_view text(*Value);
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return 0;
  }
  int32_t result = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), result);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return result;
}

// Reads consecutive keys of one section: each read formats the counter with
// "%.3d", reads that key and advances the counter. A written value that its
// key does not allow raises kValueOutOfRange; a key that is not written reads
// as an empty string or 0, and a section that does not exist reads as empty
// strings and zeros, without a check.
class TKeyReader {
 public:
  TKeyReader(const TSection* Section, int First) : FSection(Section), FCounter(First) {}

  std::string String() {
    const std::string* value = Value(NextKey());
    return value != nullptr ? *value : "";
  }
  int32_t Integer() { return ToInteger(Value(NextKey())); }
  int32_t Integer(const TIntegerRule& Rule, const std::string& Label = "") {
    const std::string key = NextKey();
    const std::string* text = Value(key);
    const int32_t value = ToInteger(text);
    // A key left out (or left empty) takes its default unchecked: a game
    // without "006" is listed, and refused when converted.
    const bool written = text != nullptr && !text->empty();
    if (written && (value < Rule.Min || value > Rule.Max))
      throw ValueOutOfRange(Where({key}, Label.empty() ? Rule.Meaning : Label), Rule.Allowed);
    return value;
  }
  // A CRC-32 text is not checked here: one that is not eight hexadecimal
  // digits never matches, and the file check says so.
  void File(TMameFile& File) {
    File.Name = String();
    File.Hash = String();
  }
  void Rect(TMameRect& Rect, const std::string& Label) {
    Rect.X = Integer(kPositionRule, Label + " X");
    Rect.Y = Integer(kPositionRule, Label + " Y");
    Rect.W = Integer(kSizeRule, Label + " W");
    Rect.H = Integer(kSizeRule, Label + " H");
  }
  // A crop must leave at least one pixel of the largest picture it applies to.
  void Crop(TCropRect& Crop, const std::string& Label) {
    const int first = FCounter;
    Crop.L = Integer(kCropRule, Label + " L");
    Crop.R = Integer(kCropRule, Label + " R");
    Crop.T = Integer(kCropRule, Label + " T");
    Crop.B = Integer(kCropRule, Label + " B");
    if (FSection == nullptr) return;
    if (Crop.L + Crop.R >= kStageWidth)
      throw ValueOutOfRange(Where({Key(first), Key(first + 1)}, Label + " L + R"), "a sum below 640");
    if (Crop.T + Crop.B >= kStageHeight)
      throw ValueOutOfRange(Where({Key(first + 2), Key(first + 3)}, Label + " T + B"), "a sum below 480");
  }
  std::string GradientParams() {
    const std::string key = NextKey();
    const std::string* value = Value(key);
    if (value == nullptr) return "";
    if (FSection != nullptr) {
      const TGradientProblem problem = GradientParamsProblem(*value);
      if (!problem.Item.empty())
        throw ValueOutOfRange(Where({key}, "gradient removal, " + problem.Item), problem.Allowed);
    }
    return *value;
  }

 private:
  static std::string Key(int Number) {
    char key[16];
    std::snprintf(key, sizeof key, "%.3d", Number);
    return key;
  }
  std::string NextKey() { return Key(FCounter++); }
  const std::string* Value(const std::string& Key) const { return FSection != nullptr ? FSection->Find(Key) : nullptr; }
  // The section and the keys with their values as written, and what they hold:
  // "[gnw_x] 005=7 (drawing mode)".
  std::string Where(std::initializer_list<std::string> Keys, const std::string& Meaning) const {
    std::string text = "[" + FSection->Name + "] ";
    bool first = true;
    for (const std::string& key : Keys) {
      if (!first) text += ", ";
      first = false;
      const std::string* value = Value(key);
      text += value != nullptr ? key + "=" + *value : key + " not given";
    }
    return text + " (" + Meaning + ")";
  }

  const TSection* FSection;
  int FCounter;
};

// The fifty keys of one screen block, in catalogue order.
void ReadScreen(TKeyReader& Keys, TMameScreen& Screen) {
  Keys.File(Screen.FileImage1);                      // +0, +1
  Keys.File(Screen.FileSegments);                    // +2, +3
  Screen.SegmentsW = Keys.Integer();                 // +4 (not used)
  Screen.SegmentsH = Keys.Integer();                 // +5 (not used)
  Keys.Rect(Screen.View1, "View1");                  // +6 .. +9
  Keys.Rect(Screen.Screen1, "Screen1");              // +10 .. +13
  Keys.Rect(Screen.Background1, "Background1");      // +14 .. +17
  Keys.Crop(Screen.ViewCrop1, "ViewCrop1");          // +18 .. +21
  Screen.OpaquePaintParams = Keys.GradientParams();  // +22
  Keys.String();                                     // +23 reserved
  Keys.File(Screen.FileImageUnit);                   // +24, +25
  Keys.Rect(Screen.View2, "View2");                  // +26 .. +29
  Keys.Rect(Screen.Screen2, "Screen2");              // +30 .. +33
  Keys.Rect(Screen.Background2, "Background2");      // +34 .. +37
  Keys.Rect(Screen.Unit2, "Unit2");                  // +38 .. +41
  Keys.Crop(Screen.ViewCrop2, "ViewCrop2");          // +42 .. +45
  Keys.File(Screen.FileImage2);                      // +46, +47
  Keys.File(Screen.FileImage3);                      // +48, +49
}

// The whole content of a regular file; false when there is none to read.
bool ReadBytes(const std::string& FileName, std::string& Bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FileName, ec)) return false;
  std::ifstream file(FileName, std::ios::binary);
  if (!file) return false;
  Bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

}  // namespace

// The parsed catalogue. Built once and never changed afterwards, so any
// number of threads may read it at the same time.
class TCatalogue::TData {
 public:
  // Parses Text, already checked to be UTF-8. Text the parser refuses gives
  // a catalogue without sections.
  explicit TData(std::string_view Text) {
    // Multi-key mode keeps every occurrence of a repeated key so that the
    // first one can be chosen.
    CSimpleIniA ini(/*a_bIsUtf8=*/true, /*a_bMultiKey=*/true);
    if (Text.empty() || ini.LoadData(Text.data(), Text.size()) < 0) return;
    CSimpleIniA::TNamesDepend names;
    ini.GetAllSections(names);
    names.sort(CSimpleIniA::Entry::LoadOrder());
    for (const auto& name : names) {
      // Keys before the first section belong to no game.
      if (name.pItem == nullptr || name.pItem[0] == '\0') continue;
      const CSimpleIniA::TKeyVal* keys = ini.GetSection(name.pItem);
      if (keys == nullptr) continue;
      TSection section;
      section.Name = name.pItem;
      std::vector<std::pair<CSimpleIniA::Entry, const char*>> ordered(keys->begin(), keys->end());
      std::sort(ordered.begin(), ordered.end(),
                [](const auto& a, const auto& b) { return a.first.nOrder < b.first.nOrder; });
      for (const auto& [key, value] : ordered) section.Values.try_emplace(key.pItem, value);  // first wins
      Index.emplace(section.Name, Sections.size());
      Sections.push_back(std::move(section));
    }
  }

  const TSection* Find(const std::string& Name) const {
    if (Name.empty()) return nullptr;
    const auto it = Index.find(Name);
    return it != Index.end() ? &Sections[it->second] : nullptr;
  }

  std::vector<TSection> Sections;  // file order
  std::map<std::string, size_t, TNoCaseLess> Index;
};

TCatalogue::TCatalogue() : FData(std::make_unique<TData>(std::string_view())) {}
TCatalogue::~TCatalogue() = default;
TCatalogue::TCatalogue(TCatalogue&&) noexcept = default;
TCatalogue& TCatalogue::operator=(TCatalogue&&) noexcept = default;

TCatalogue TCatalogue::ReadFile(const std::string& CatalogueFile) {
  TCatalogue catalogue;
  std::string bytes;
  if (!ReadBytes(CatalogueFile, bytes)) return catalogue;
  CheckCatalogueText(bytes, CatalogueFile);
  catalogue.FData = std::make_unique<TData>(bytes);
  return catalogue;
}

TCatalogue TCatalogue::FromText(std::string_view Text) {
  CheckCatalogueText(Text, "");
  TCatalogue catalogue;
  catalogue.FData = std::make_unique<TData>(Text);
  return catalogue;
}

std::vector<TGameListEntry> TCatalogue::GameList() const {
  std::vector<TGameListEntry> list;
  if (!FData) return list;
  for (const TSection& section : FData->Sections) {
    const std::string* display = section.Find("000");
    list.push_back({section.Name, display != nullptr && !display->empty() ? *display : section.Name});
  }
  return list;
}

void TCatalogue::LoadGame(const std::string& DriverName, TMameGame& Game) const {
  const TSection* section = FData ? FData->Find(DriverName) : nullptr;
  // Filled in a copy, so that a value out of range leaves Game as it was.
  TMameGame game = Game;
  game.DriverName = DriverName;

  TKeyReader header(section, 1);
  header.File(game.FileRomProgram);                     // 001, 002
  header.File(game.FileRomMelody);                      // 003, 004
  game.ScreenType = header.Integer(kDrawingModeRule);   // 005
  game.ScreenCount = header.Integer(kScreenCountRule);  // 006
  game.ScreenRotate = header.Integer(kRotationRule);    // 007

  const int blocks = std::clamp<int32_t>(game.ScreenCount, 0, static_cast<int32_t>(game.Screen.size()));
  for (int s = 0; s < blocks; ++s) {
    TKeyReader block(section, 100 * (s + 1));
    ReadScreen(block, game.Screen[s]);
  }
  Game = std::move(game);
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
