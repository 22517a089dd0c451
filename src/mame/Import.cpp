// MAME folder import: sets found, sorted, measured and written.
#include "mame/Import.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueWriter.h"
#include "common/Error.h"
#include "mame/LayoutFile.h"
#include "mame/PictureSize.h"
#include "mame/RomSet.h"
#include "mame/SetFiles.h"

namespace brisolt {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A message on one line: CR LF pairs (and lone line breaks) become spaces.
std::string OneLine(std::string Text) {
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    out += (Text[i] == '\r' || Text[i] == '\n') ? ' ' : Text[i];
  }
  return out;
}

std::string Crc32Text(const std::vector<uint8_t>& Bytes) {
  uLong crc = crc32(0, nullptr, 0);
  // zlib takes at most 4 GiB at a time; members are far below that.
  crc = crc32(crc, Bytes.data(), static_cast<uInt>(Bytes.size()));
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", crc);
  return text;
}

// The catalogue name of a file of a set: "<kind folder>\<set>\<file>".
std::string CatalogueName(const std::string& KindFolder, const std::string& SetName, const std::string& File) {
  std::string name = KindFolder + "\\" + SetName + "\\" + File;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

bool HasSvg(const std::string& Path) {
  try {
    const auto set = TSetFiles::Open(Path);
    return std::any_of(set->Names().begin(), set->Names().end(), [](const std::string& n) {
      return n.size() > 4 && Lower(n.substr(n.size() - 4)) == ".svg";
    });
  } catch (const Exception&) {
    return false;
  }
}

// The layout file of an artwork set: "default.lay", else the first ".lay".
std::optional<std::string> LayoutName(const TSetFiles& Set) {
  if (const auto found = Set.Find("default.lay")) return found;
  for (const std::string& n : Set.Names()) {
    if (n.size() > 4 && Lower(n.substr(n.size() - 4)) == ".lay") return n;
  }
  return std::nullopt;
}

// How a set is named in messages: relative to the input folder.
std::string SetDisplay(const std::string& KindFolder, const TSetLocation& Set) {
  const bool zip = Set.Path.size() > 4 && Lower(Set.Path.substr(Set.Path.size() - 4)) == ".zip";
  return KindFolder + "/" + Set.Name + (zip ? Set.Path.substr(Set.Path.size() - 4) : "");
}

// One driver measured into its section.
TCatalogueSection ImportDriver(const TMameFolder& Folder, const std::string& Key, const TImportRequest& Request,
                               TImportResult& Result) {
  const auto rom = Folder.Roms.find(Key);
  const auto art = Folder.Artwork.find(Key);
  if (rom == Folder.Roms.end()) throw Exception("no ROM set");
  if (art == Folder.Artwork.end()) throw Exception("no artwork set");

  const auto romSet = TSetFiles::Open(rom->second.Path);
  const TRomSetFiles romFiles = ClassifyRomSet(romSet->Names());
  for (const std::string& note : romFiles.Notes) Result.Notes.push_back(SetDisplay(Folder.RomsFolder, rom->second) + ": " + note);

  const auto artSet = TSetFiles::Open(art->second.Path);
  const auto layoutName = LayoutName(*artSet);
  if (!layoutName) throw Exception("no layout");
  const std::vector<uint8_t> layoutBytes = artSet->Read(*layoutName);
  const std::string layoutDisplay = SetDisplay(Folder.ArtworkFolder, art->second) + "/" + *layoutName;
  const TLayout layout =
      ReadLayout(std::string_view(reinterpret_cast<const char*>(layoutBytes.data()), layoutBytes.size()), layoutDisplay);
  Result.Notes.insert(Result.Notes.end(), layout.Warnings.begin(), layout.Warnings.end());

  // Pictures are named relative to the layout's folder inside the set.
  const size_t slash = layoutName->find_last_of('/');
  const std::string layoutFolder = slash == std::string::npos ? "" : layoutName->substr(0, slash + 1);
  std::map<std::string, TSetPicture> pictures;
  const TPictureLookup lookup = [&](const std::string& Name) -> std::optional<TSetPicture> {
    const auto member = artSet->Find(layoutFolder + Name);
    if (!member) return std::nullopt;
    const auto cached = pictures.find(*member);
    if (cached != pictures.end()) return cached->second;
    const std::vector<uint8_t> bytes = artSet->Read(*member);
    const auto size = PictureSize(bytes);
    if (!size) throw Exception("\"" + Name + "\" in " + SetDisplay(Folder.ArtworkFolder, art->second) + " is not a PNG or JPEG picture");
    TSetPicture picture{{CatalogueName(Folder.ArtworkFolder, art->second.Name, *member), Crc32Text(bytes)},
                        size->first, size->second};
    pictures.emplace(*member, picture);
    return picture;
  };
  const TLayoutGeometry geometry =
      MeasureLayout(layout, static_cast<int>(romFiles.Svgs.size()), lookup, Request.Views);
  Result.Notes.insert(Result.Notes.end(), geometry.Notes.begin(), geometry.Notes.end());

  auto romFile = [&](const std::string& Member) {
    if (Member.empty()) return TMameFile{};
    return TMameFile{CatalogueName(Folder.RomsFolder, rom->second.Name, Member), Crc32Text(romSet->Read(Member))};
  };
  TMameGame game;
  game.DriverName = rom->second.Name;
  game.FileRomProgram = romFile(romFiles.Program);
  game.FileRomMelody = romFile(romFiles.Melody);
  game.ScreenType = geometry.ScreenType;
  game.ScreenCount = static_cast<int32_t>(romFiles.Svgs.size());
  game.ScreenRotate = geometry.ScreenRotate;
  for (size_t s = 0; s < geometry.Screens.size(); ++s) {
    game.Screen[s] = geometry.Screens[s];
    game.Screen[s].FileSegments = romFile(romFiles.Svgs[s]);
  }
  return GameSection(game, layout.Description.empty() ? game.DriverName : layout.Description);
}

}  // namespace

std::vector<TImportResult> ImportMameFolder(const TImportRequest& Request) {
  const TMameFolder folder = ScanMameFolder(Request.InputFolder);

  std::set<std::string> keys;
  for (const auto& [key, set] : folder.Artwork) keys.insert(key);
  for (const auto& [key, set] : folder.Roms) {
    if (!keys.count(key) && HasSvg(set.Path)) keys.insert(key);
  }
  std::set<std::string> existing;
  for (const TGameListEntry& e : LoadGameList(Request.CatalogueFile)) existing.insert(Lower(e.DriverName));

  std::vector<TImportResult> results;
  std::vector<TCatalogueSection> sections;
  std::vector<size_t> sectionResult;  // index into results of each section
  for (const std::string& key : keys) {
    TImportResult result;
    const auto rom = folder.Roms.find(key);
    result.Driver = rom != folder.Roms.end() ? rom->second.Name : folder.Artwork.at(key).Name;
    if (existing.count(key) && !Request.Replace) {
      result.Outcome = TImportOutcome::Kept;
      results.push_back(std::move(result));
      continue;
    }
    try {
      sections.push_back(ImportDriver(folder, key, Request, result));
      sectionResult.push_back(results.size());
      result.Outcome = TImportOutcome::Imported;
    } catch (const std::exception& e) {
      result.Outcome = TImportOutcome::Skipped;
      result.Reason = OneLine(e.what());
    }
    results.push_back(std::move(result));
  }
  if (!sections.empty()) {
    const std::vector<TSectionWrite> written = WriteCatalogueSections(Request.CatalogueFile, sections, Request.Replace);
    for (size_t i = 0; i < written.size(); ++i) {
      if (written[i] == TSectionWrite::Kept) results[sectionResult[i]].Outcome = TImportOutcome::Kept;
    }
  }
  return results;
}

std::string ImportLine(const TImportResult& Result) {
  switch (Result.Outcome) {
    case TImportOutcome::Imported: return Result.Driver + ": imported";
    case TImportOutcome::Kept: return Result.Driver + ": kept";
    case TImportOutcome::Skipped: break;
  }
  return Result.Driver + ": skipped: " + Result.Reason;
}

}  // namespace brisolt
