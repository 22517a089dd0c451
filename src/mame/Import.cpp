// MAME folder import: sets found, sorted, measured and written.
#include "common/AsciiText.h"
#include "mame/Import.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueWriter.h"
#include "catalogue/CollectionLine.h"
#include "catalogue/CollectionRule.h"
#include "catalogue/DriverName.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "mame/DriverTitles.h"
#include "mame/InlinePicture.h"
#include "mame/LayoutFile.h"
#include "mame/PictureSize.h"
#include "mame/RomSet.h"
#include "mame/SetFiles.h"

namespace brisolt {

namespace {

namespace fs = std::filesystem;

std::string Lower(std::string_view s) { return LowerAscii(s); }

std::string Crc32Text(const std::vector<uint8_t>& Bytes) {
  uLong crc = crc32(0, nullptr, 0);
  // zlib takes at most 4 GiB at a time; members are far below that.
  crc = crc32(crc, Bytes.data(), static_cast<uInt>(Bytes.size()));
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", crc);
  return text;
}

// A folder as an absolute path with "." and ".." parts resolved, symbolic
// links left as they are.
fs::path AbsoluteFolder(const std::string& Folder) {
  std::error_code ec;
  fs::path path = fs::absolute(Folder, ec).lexically_normal();
  if (path.filename().empty()) path = path.parent_path();  // a trailing separator
  return path;
}

// The name of Folder relative to Root with "/" between parts ("" for Root
// itself); nullopt when Folder lies outside Root.
std::optional<std::string> RelativeName(const fs::path& Root, const fs::path& Folder) {
  const fs::path relative = Folder.lexically_relative(Root);
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  return relative == "." ? std::string() : relative.generic_string();
}

// The deepest folder that holds every one of Folders.
fs::path CommonRoot(const std::vector<fs::path>& Folders) {
  fs::path root = Folders.front();
  for (const fs::path& folder : Folders) {
    while (!RelativeName(root, folder) && root.has_relative_path()) root = root.parent_path();
  }
  return root;
}

// The catalogue name of a file of a set: "<set folder>\<set>\<file>", the
// folder of sets named relative to the collection folder.
std::string CatalogueName(const std::string& SetsFolder, const std::string& SetName, const std::string& File) {
  std::string name = (SetsFolder.empty() ? "" : SetsFolder + "\\") + SetName + "\\" + File;
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

bool HasSvg(const std::string& Path) {
  try {
    const auto set = TSetFiles::Open(Path);
    return std::any_of(set->Names().begin(), set->Names().end(),
                       [](const std::string& n) { return n.size() > 4 && Lower(n.substr(n.size() - 4)) == ".svg"; });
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

// How a set is named in messages: relative to the collection folder.
std::string SetDisplay(const std::string& SetsFolder, const TSetLocation& Set) {
  const bool zip = Set.Path.size() > 4 && Lower(Set.Path.substr(Set.Path.size() - 4)) == ".zip";
  return (SetsFolder.empty() ? "" : SetsFolder + "/") + Set.Name + (zip ? Set.Path.substr(Set.Path.size() - 4) : "");
}

// The catalogue's folder as a name relative to the input folder ("" when
// it is the input folder itself, "\" between parts); nullopt when it lies
// outside, where no name of the catalogue can reach it.
std::optional<std::string> CatalogueFolderName(const std::string& Input, const std::string& Catalogue) {
  std::error_code ec;
  const fs::path input = fs::weakly_canonical(fs::absolute(Input, ec), ec);
  const fs::path folder = fs::weakly_canonical(fs::absolute(Catalogue, ec).parent_path(), ec);
  if (ec) return std::nullopt;
  const fs::path relative = folder.lexically_relative(input);
  if (relative.empty()) return std::nullopt;
  std::string name;
  for (const fs::path& part : relative) {
    if (part == "..") return std::nullopt;
    if (part == ".") continue;
    name += part.string() + "\\";
  }
  return name;
}

// A picture held inline in a layout, to be written beside the catalogue
// when its driver's section is written.
struct TInlineOutput {
  std::string Path;   // the file beside the catalogue
  std::string Name;   // the catalogue's name of it
  std::string Where;  // "<layout>:<line>"
  std::vector<uint8_t> Bytes;
};

struct TDriverImport {
  TCatalogueSection Section;
  std::vector<TInlineOutput> Pictures;
};

// What an import shares across drivers.
struct TImportContext {
  const TMameFolder& Folder;
  const TImportRequest& Request;
  const TDriverTitles& Titles;
  std::optional<std::string> CatalogueFolder;  // see CatalogueFolderName
  fs::path Root;                               // the collection folder

  // The folder holding Set, relative to the collection folder.
  std::string SetsFolder(const TSetLocation& Set) const {
    return RelativeName(Root, AbsoluteFolder(Set.Folder)).value_or(std::string());
  }
};

// One driver measured into its section.
TDriverImport ImportDriver(const TImportContext& Context, const std::string& Key, TImportResult& Result) {
  const TMameFolder& Folder = Context.Folder;
  const auto rom = Folder.Roms.find(Key);
  const auto art = Folder.Artwork.find(Key);
  if (rom == Folder.Roms.end()) throw Exception("no ROM set");
  if (art == Folder.Artwork.end()) throw Exception("no artwork set");
  CheckDriverName(rom->second.Name);

  const auto romSet = TSetFiles::Open(rom->second.Path);
  const TRomSetFiles romFiles = ClassifyRomSet(romSet->Names());
  const std::string romFolder = Context.SetsFolder(rom->second);
  const std::string artFolder = Context.SetsFolder(art->second);
  const std::string romDisplay = SetDisplay(romFolder, rom->second);
  for (const std::string& note : romFiles.Notes) Result.Notes.push_back(romDisplay + ": " + note);

  TDriverImport result;
  result.Section.Name = rom->second.Name;
  const std::string title = Context.Titles.Title(rom->second.Name);
  TLayMachine machine;
  machine.ShortName = rom->second.Name;
  machine.Description = title;

  const auto artSet = TSetFiles::Open(art->second.Path);
  const auto layoutName = LayoutName(*artSet);
  if (!layoutName) throw Exception("no layout");
  const std::vector<uint8_t> layoutBytes = artSet->Read(*layoutName);
  const std::string_view layoutText(reinterpret_cast<const char*>(layoutBytes.data()), layoutBytes.size());
  for (size_t i = 0; i < romFiles.Svgs.size(); ++i) {
    const auto size = SvgSize(romSet->Read(romFiles.Svgs[i]));
    machine.Screens.push_back(size ? TLayMachine::TScreenSize{size->first, size->second} : TLayMachine::TScreenSize{});
    if (!size && layoutText.find("~scr" + std::to_string(i)) != std::string_view::npos) {
      Result.Notes.push_back(romDisplay + ": " + romFiles.Svgs[i] +
                             " gives no size: the layout's parameters of screen " + std::to_string(i) +
                             " stay undefined");
    }
  }
  const std::string layoutDisplay = SetDisplay(artFolder, art->second) + "/" + *layoutName;
  const TLayout layout = ReadLayout(layoutText, layoutDisplay, machine);
  Result.Notes.insert(Result.Notes.end(), layout.Warnings.begin(), layout.Warnings.end());

  // Pictures are named relative to the layout's folder inside the set.
  const size_t slash = layoutName->find_last_of('/');
  const std::string layoutFolder = slash == std::string::npos ? "" : layoutName->substr(0, slash + 1);
  std::map<std::string, TSetPicture> pictures;  // by member name, inline pictures by "\n<line>"
  std::vector<TInlineOutput> inlineCandidates;
  const auto inlinePicture = [&](const TLayImage& Image) -> TSetPicture {
    const std::string where = layoutDisplay + ":" + std::to_string(Image.Line);
    const auto picture = DecodeInlinePicture(Image.Data);
    if (!picture) throw Exception(where + ": inline picture is neither SVG text nor base64");
    if (picture->Svg) throw Exception(where + ": inline SVG picture cannot be used as a picture of the catalogue");
    const auto size = PictureSize(picture->Bytes);
    if (!size) throw Exception(where + ": inline picture is not a PNG or JPEG picture");
    if (!Context.CatalogueFolder) {
      throw Exception(where + ": inline picture cannot be used: the catalogue lies outside the input folder");
    }
    const bool png = picture->Bytes[0] == 0x89;
    const std::string file = rom->second.Name + "-" + std::to_string(Image.Line) + (png ? ".png" : ".jpg");
    TInlineOutput out{(fs::absolute(Context.Request.CatalogueFile).parent_path() / file).string(),
                      *Context.CatalogueFolder + file, where, picture->Bytes};
    const TSetPicture result{{out.Name, Crc32Text(out.Bytes)}, size->first, size->second};
    pictures.emplace("\n" + std::to_string(Image.Line), result);
    inlineCandidates.push_back(std::move(out));
    return result;
  };
  const TPictureLookup lookup = [&](const TLayImage& Image) -> std::optional<TSetPicture> {
    if (Image.File.empty()) {
      const auto cached = pictures.find("\n" + std::to_string(Image.Line));
      if (cached != pictures.end()) return cached->second;
      return inlinePicture(Image);
    }
    const auto member = artSet->Find(layoutFolder + Image.File);
    if (!member) return std::nullopt;
    const auto cached = pictures.find(*member);
    if (cached != pictures.end()) return cached->second;
    const std::vector<uint8_t> bytes = artSet->Read(*member);
    const auto size = PictureSize(bytes);
    if (!size) {
      throw Exception("\"" + Image.File + "\" in " + SetDisplay(artFolder, art->second) +
                      " is not a PNG or JPEG picture");
    }
    TSetPicture picture{
        {CatalogueName(artFolder, art->second.Name, *member), Crc32Text(bytes)}, size->first, size->second};
    pictures.emplace(*member, picture);
    return picture;
  };
  const TLayoutGeometry geometry =
      MeasureLayout(layout, static_cast<int>(romFiles.Svgs.size()), lookup, Context.Request.Views);
  Result.Notes.insert(Result.Notes.end(), geometry.Notes.begin(), geometry.Notes.end());

  auto romFile = [&](const std::string& Member) {
    if (Member.empty()) return TMameFile{};
    return TMameFile{CatalogueName(romFolder, rom->second.Name, Member), Crc32Text(romSet->Read(Member))};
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
  result.Section = GameSection(game, title);
  // Only the inline pictures the section names are written.
  for (TInlineOutput& out : inlineCandidates) {
    const bool named = std::any_of(result.Section.Keys.begin(), result.Section.Keys.end(),
                                   [&](const auto& kv) { return kv.second == out.Name; });
    const bool twice = std::any_of(result.Pictures.begin(), result.Pictures.end(),
                                   [&](const TInlineOutput& o) { return o.Name == out.Name; });
    if (named && !twice) result.Pictures.push_back(std::move(out));
  }
  return result;
}

// The sets of the request: its input folder's, or those of its lists.
TMameFolder FindSets(const TImportRequest& Request) {
  if (Request.InputFolder.empty()) {
    TMameFolder folder = ScanSetFolders(Request.RomFolders, Request.ArtworkFolders);
    if (folder.Roms.empty() && folder.Artwork.empty()) {
      throw Exception(
          "The folders hold no sets: each folder of --roms and --artwork should hold one zip or folder "
          "per driver.");
    }
    return folder;
  }
  TMameFolder folder = ScanMameFolder(Request.InputFolder);
  if (folder.RomsFolder.empty() && folder.ArtworkFolder.empty()) {
    // A folder of sets given instead of the folder above it is the common slip.
    fs::path given = fs::path(Request.InputFolder).lexically_normal();
    if (given.filename().empty()) given = given.parent_path();  // a trailing separator
    const std::string name = Lower(given.filename().string());
    std::string message =
        "The input folder holds neither roms/ nor artwork/." + std::string(kMessageBreak) + Request.InputFolder;
    if (name == "roms" || name == "artwork") {
      message += std::string(kMessageBreak) + "This is a " + name +
                 "/ folder itself: give the folder that holds roms/ and artwork/ as the input folder, or give this "
                 "one with --" +
                 name + ".";
    }
    throw Exception(message);
  }
  return folder;
}

// The folder that holds every folder of sets: the input folder, else the
// deepest folder holding all of the lists' folders.
fs::path SetsRoot(const TImportRequest& Request) {
  if (!Request.InputFolder.empty()) return AbsoluteFolder(Request.InputFolder);
  std::vector<fs::path> folders;
  for (const auto* list : {&Request.RomFolders, &Request.ArtworkFolders}) {
    for (const std::string& f : *list) folders.push_back(AbsoluteFolder(f));
  }
  return CommonRoot(folders);
}

// The steps of an import: each asks whether to stop; progress is reported
// at each thousandth of the way, so that ten thousand sets post no flood.
class TImportSteps {
 public:
  explicit TImportSteps(TReporter& Reporter) : FReporter(Reporter) {}
  void Step(int Done, int Count) {
    if (FReporter.Cancelled()) throw EAbort();
    Count = std::max(1, Count);
    const int64_t part = int64_t{Done} * 1000 / Count;
    if (part == FLastPart && Done != Count) return;
    FLastPart = part;
    TProgress progress;
    progress.Game = Done;
    progress.GameCount = Count;
    progress.Current = std::min(Done, Count - 1);
    FReporter.Progress(progress);
  }

 private:
  TReporter& FReporter;
  int64_t FLastPart = -1;
};

}  // namespace

TImportOutput ImportMame(const TImportRequest& Request, TReporter& Reporter) {
  if (Reporter.Cancelled()) throw EAbort();
  const TMameFolder folder = FindSets(Request);

  // The collection: the one the catalogue remembers when it holds the sets,
  // so that the names of its games stay valid.
  TImportOutput output;
  fs::path root = SetsRoot(Request);
  std::set<std::string> holding;  // the folders that hold sets
  for (const auto* sets : {&folder.Roms, &folder.Artwork}) {
    for (const auto& [key, set] : *sets) holding.insert(set.Folder);
  }
  std::vector<fs::path> setFolders;
  for (const std::string& f : holding) setFolders.push_back(AbsoluteFolder(f));
  const std::string remembered = CollectionFolder(Request.CatalogueFile);
  std::string elsewhere;  // why no section can be written; empty: they can
  std::set<std::string> existing;
  for (const TGameListEntry& e : LoadGameList(Request.CatalogueFile)) existing.insert(Lower(e.DriverName));
  if (!remembered.empty()) {
    const fs::path old = AbsoluteFolder(remembered);
    std::error_code ec;
    if (std::all_of(setFolders.begin(), setFolders.end(), [&](const fs::path& f) { return !!RelativeName(old, f); })) {
      root = old;
    } else if (fs::is_directory(old, ec) && !existing.empty()) {
      // Its games are named from there: a section named from elsewhere
      // could not be found, and another line would lose them.
      elsewhere = "the catalogue's games lie in another folder: " + old.string();
    }
  }
  output.Collection = root.string();

  std::set<std::string> keys;
  for (const auto& [key, set] : folder.Artwork) keys.insert(key);
  std::vector<const TSetLocation*> romOnly;
  for (const auto& [key, set] : folder.Roms) {
    if (!keys.count(key)) romOnly.push_back(&set);
  }
  // Every ROM set without artwork is opened: the long part on a full ROM folder.
  TImportSteps steps(Reporter);
  int done = 0;
  int count = static_cast<int>(2 * romOnly.size() + keys.size());
  for (const TSetLocation* set : romOnly) {
    steps.Step(done++, count);
    if (HasSvg(set->Path)) keys.insert(Lower(set->Name));
  }
  count = done + static_cast<int>(keys.size());

  // Games of the catalogue whose names are relative to a folder it does not
  // remember keep it so: no collection line is written for them.
  const bool foreignGames =
      remembered.empty() && std::any_of(existing.begin(), existing.end(),
                                        [&](const std::string& k) { return !keys.count(k) || !Request.Replace; });
  const TDriverTitles titles(Request.DatFile);
  const TImportContext context{folder, Request, titles, CatalogueFolderName(root.string(), Request.CatalogueFile),
                               root};

  std::vector<TImportResult>& results = output.Results;
  std::vector<TCatalogueSection> sections;
  std::vector<TInlineOutput> pictures;
  std::vector<size_t> sectionResult;  // index into results of each section
  for (const std::string& key : keys) {
    steps.Step(done++, count);
    TImportResult result;
    const auto rom = folder.Roms.find(key);
    result.Driver = rom != folder.Roms.end() ? rom->second.Name : folder.Artwork.at(key).Name;
    if (existing.count(key) && !Request.Replace) {
      result.Outcome = TImportOutcome::Kept;
      results.push_back(std::move(result));
      continue;
    }
    try {
      TDriverImport imported = ImportDriver(context, key, result);
      if (!elsewhere.empty()) throw Exception(elsewhere);  // a driver's own reason comes first
      sections.push_back(std::move(imported.Section));
      for (TInlineOutput& p : imported.Pictures) {
        result.Notes.push_back(p.Where + ": inline picture written as " + p.Path);
        pictures.push_back(std::move(p));
      }
      sectionResult.push_back(results.size());
      result.Outcome = TImportOutcome::Imported;
    } catch (const std::exception& e) {
      result.Outcome = TImportOutcome::Skipped;
      // A reason is one line even where the message quotes a name with line breaks.
      result.Reason = OneLineMessage(e.what());
      std::replace_if(
          result.Reason.begin(), result.Reason.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    }
    results.push_back(std::move(result));
  }
  if (Reporter.Cancelled()) throw EAbort();
  steps.Step(count, count);
  // The pictures first: the catalogue never names a file that is not there.
  for (const TInlineOutput& p : pictures) WriteFileAtomic(p.Path, p.Bytes);
  if (!sections.empty()) {
    const std::string line = foreignGames ? std::string() : CollectionLine(Request.CatalogueFile, root.string());
    const std::vector<TSectionWrite> written =
        WriteCatalogueSections(Request.CatalogueFile, sections, Request.Replace, line);
    for (size_t i = 0; i < written.size(); ++i) {
      TImportResult& result = results[sectionResult[i]];
      if (written[i] == TSectionWrite::Kept) result.Outcome = TImportOutcome::Kept;
      if (written[i] == TSectionWrite::Refused) {
        result.Outcome = TImportOutcome::Skipped;
        result.Reason = "the name cannot be a section of the catalogue";
      }
    }
  }
  const std::string now = CollectionFolder(Request.CatalogueFile);
  output.Remembered = !now.empty() && AbsoluteFolder(now) == root;
  // An import on this machine confirms the collection the catalogue names;
  // a record that cannot be written only costs a confirmation later.
  if (output.Remembered) ConfirmCollectionFolder(Request.CatalogueFile, now, Request.ConfirmedCollections);
  return output;
}

std::vector<TImportResult> ImportMameFolder(const TImportRequest& Request) {
  TLineCollector quiet;
  return ImportMame(Request, quiet).Results;
}

std::string ImportLine(const TImportResult& Result) {
  switch (Result.Outcome) {
    case TImportOutcome::Imported:
      return Result.Driver + ": imported";
    case TImportOutcome::Kept:
      return Result.Driver + ": kept";
    case TImportOutcome::Skipped:
      break;
  }
  return Result.Driver + ": skipped: " + Result.Reason;
}

}  // namespace brisolt
