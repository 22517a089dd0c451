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
#include "catalogue/CatalogueText.h"
#include "catalogue/CatalogueWriter.h"
#include "catalogue/CollectionLine.h"
#include "catalogue/CollectionRule.h"
#include "catalogue/DriverName.h"
#include "common/AtomicFile.h"
#include "common/Error.h"
#include "imaging/ImageMagickLoader.h"
#include "imaging/MagickWand.h"
#include "mame/DriverTitles.h"
#include "mame/InlinePicture.h"
#include "mame/InstalledMame.h"
#include "mame/LayoutFile.h"
#include "mame/MachineData.h"
#include "mame/PictureSize.h"
#include "mame/RomSet.h"
#include "mame/ScreenSvg.h"
#include "mame/SetFiles.h"
#include "mame/UserMame.h"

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

// MAME's data for the drivers of an import, and who gives it.
struct TMameData {
  TMachineData Data;
  bool FromDat = false;  // from the user's DAT file (else from the installed MAME)
  std::string Label;     // "titles.dat (MAME 0.251)", "MAME 0.251 (installed)"; empty: no data
  std::string Says;      // who says a CRC is good: "MAME 0.251", "the DAT"
  std::string Why;       // why there is none, when MAME was asked

  const TMachineInfo* Find(const std::string& Driver) const {
    const auto found = Data.Machines.find(Lower(Driver));
    return found == Data.Machines.end() ? nullptr : &found->second;
  }
};

// The old sections of the catalogue, as the import found it.
struct TOldCatalogue {
  TCatalogue Catalogue;
  // The keys of Driver's old section; empty when it has none or cannot be read.
  std::map<std::string, std::string> Keys(const std::string& Driver) const {
    std::map<std::string, std::string> keys;
    try {
      TMameGame game;
      game.DriverName = Driver;
      Catalogue.LoadGame(Driver, game);
      if (game.ScreenCount == 0) return keys;
      for (auto& [key, value] : GameSection(game, "").Keys) keys.emplace(key, value);
    } catch (const Exception&) {
    }
    return keys;
  }
};

// What an import shares across drivers.
struct TImportContext {
  const TMameFolder& Folder;
  const TImportRequest& Request;
  const TMameData& Mame;
  const TOldCatalogue& Old;
  std::set<std::string>& Claimed;              // inline picture files taken by this import
  std::optional<std::string> CatalogueFolder;  // see CatalogueFolderName
  fs::path Root;                               // the collection folder

  // The folder holding Set, relative to the collection folder.
  std::string SetsFolder(const TSetLocation& Set) const {
    return RelativeName(Root, AbsoluteFolder(Set.Folder)).value_or(std::string());
  }
};

bool IsUtf8Text(std::string_view Text) {
  try {
    CheckCatalogueText(Text, "");
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// A name that is not valid UTF-8, shown with its control bytes and bytes
// above 0x7E as "\xNN".
std::string ShownBytes(std::string_view Text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : Text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) {
      out += std::string{'\\', 'x', kHex[b >> 4], kHex[b & 15]};
    } else {
      out += c;
    }
  }
  return out;
}

// Raises when a picture of Width x Height pixels is larger than the
// conversion reads.
void CheckPicturePixels(const std::string& What, int Width, int Height) {
  const uint64_t w = static_cast<uint64_t>(Width), h = static_cast<uint64_t>(Height);
  if (w <= kImagingLimits.Width && h <= kImagingLimits.Height && w * h <= kImagingLimits.Area) return;
  throw Exception(What + " is " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels, at most " +
                  std::to_string(kImagingLimits.Width) + " x " + std::to_string(kImagingLimits.Height) + " (" +
                  std::to_string(kImagingLimits.Area) + " pixels): use a smaller picture");
}

// Raises, with what to do, when Section would not read back as written: text
// that is not UTF-8, or a value its key does not allow.
void CheckSection(const TCatalogueSection& Section) {
  std::string text = "[" + Section.Name + "]\n";
  for (const auto& [key, value] : Section.Keys) {
    if (!IsUtf8Text(value)) {
      if (key == "000") throw Exception("the title \"" + ShownBytes(value) + "\" is not UTF-8 text");
      throw Exception("the name \"" + ShownBytes(value) + "\" (key " + key +
                      ") is not UTF-8 text: rename that file or folder");
    }
    text += key + "=" + value + "\n";
  }
  try {
    const TCatalogue catalogue = TCatalogue::FromText(text);
    TMameGame game;
    catalogue.LoadGame(Section.Name, game);
  } catch (const Exception& e) {
    throw Exception("the section would not read back (" + OneLineMessage(e.what()) +
                    "): check the layout's bounds and the sizes of its pictures");
  }
}

// The base name of a member ("sub/dk-52" gives "dk-52").
std::string BaseName(const std::string& Member) {
  const size_t slash = Member.find_last_of('/');
  return slash == std::string::npos ? Member : Member.substr(slash + 1);
}

// One driver measured into its section.
TDriverImport ImportDriver(const TImportContext& Context, const std::string& Key, TImportResult& Result) {
  const TMameFolder& Folder = Context.Folder;
  const auto rom = Folder.Roms.find(Key);
  const auto art = Folder.Artwork.find(Key);
  if (rom == Folder.Roms.end()) throw Exception("no ROM set");
  if (art == Folder.Artwork.end()) throw Exception("no artwork set");
  if (!IsUtf8Text(rom->second.Name)) {
    throw Exception("the set name \"" + ShownBytes(rom->second.Name) + "\" is not UTF-8 text: rename the set");
  }
  CheckDriverName(rom->second.Name);

  const auto romSet = TSetFiles::Open(rom->second.Path);
  const TRomSetFiles romFiles = ClassifyRomSet(romSet->Names());
  const std::string romFolder = Context.SetsFolder(rom->second);
  const std::string artFolder = Context.SetsFolder(art->second);
  const std::string romDisplay = SetDisplay(romFolder, rom->second);
  for (const std::string& note : romFiles.Notes) Result.Notes.push_back(romDisplay + ": " + note);

  TDriverImport result;
  result.Section.Name = rom->second.Name;
  // The title, and where it comes from.
  const TMameData& mame = Context.Mame;
  const TMachineInfo* info = mame.Find(rom->second.Name);
  std::string title;
  std::vector<std::string> sources;
  if (info && !info->TitleProblem.empty() && mame.FromDat) throw Exception(info->TitleProblem);
  if (info && !info->Title.empty()) {
    title = info->Title;
    sources.push_back("title from " + mame.Label);
  } else if (const auto found = HandheldTitles().find(Lower(rom->second.Name)); found != HandheldTitles().end()) {
    title = found->second;
    sources.push_back("title from the built-in table (" + HandheldTitlesSource() + ")");
  } else {
    title = rom->second.Name;
    sources.push_back("title is the driver name (" + (mame.Label.empty() ? std::string("no DAT or MAME names it")
                                                                         : mame.Label + " does not name it") +
                      ")");
  }
  const bool mameCrcs = info && !info->Roms.empty();
  sources.push_back(mameCrcs ? "CRCs checked against " + mame.Label
                             : "CRCs as found (" + (mame.Label.empty() ? std::string("no DAT or MAME lists them")
                                                                       : mame.Label + " lists none") +
                                   ")");
  TLayMachine machine;
  machine.ShortName = rom->second.Name;
  machine.Description = title;

  const auto artSet = TSetFiles::Open(art->second.Path);
  const auto layoutName = LayoutName(*artSet);
  if (!layoutName) throw Exception("no layout");
  // Parsed, a layout takes several times its size: one far beyond any real
  // layout (a picture held inline of hundreds of megabytes) is refused unread.
  const auto layoutTooLarge = [&](uint64_t Size) {
    return Exception(SetDisplay(Context.SetsFolder(art->second), art->second) + "/" + *layoutName + " is " +
                     std::to_string(Size) + " bytes, at most " + std::to_string(kLayoutMaxFileSize) +
                     ": put the pictures it holds inline in files of the artwork set");
  };
  if (const auto size = artSet->Size(*layoutName); size && *size > kLayoutMaxFileSize) throw layoutTooLarge(*size);
  const std::vector<uint8_t> layoutBytes = artSet->Read(*layoutName);
  if (layoutBytes.size() > kLayoutMaxFileSize) throw layoutTooLarge(layoutBytes.size());
  const std::string_view layoutText(reinterpret_cast<const char*>(layoutBytes.data()), layoutBytes.size());
  for (size_t i = 0; i < romFiles.Svgs.size(); ++i) {
    // MAME's screen size for the driver, else the SVG's own.
    if (info && i < info->Displays.size()) {
      machine.Screens.push_back({info->Displays[i].Width, info->Displays[i].Height});
      if (i == 0) sources.push_back("screen size from " + mame.Label);
      continue;
    }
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
    // Base64 takes four characters for three bytes: a picture beyond the
    // bound is refused before it is decoded.
    const auto tooLarge = [&](uint64_t Bytes) {
      return Exception(where + ": inline picture of " + (Bytes > kPictureMaxFileSize ? "about " : "") +
                       std::to_string(Bytes) + " bytes, at most " + std::to_string(kPictureMaxFileSize) +
                       ": put the picture in a file of the artwork set instead");
    };
    if (Image.Data.size() / 4 * 3 > kPictureMaxFileSize + 3) throw tooLarge(Image.Data.size() / 4 * 3);
    const auto picture = DecodeInlinePicture(Image.Data);
    if (!picture) throw Exception(where + ": inline picture is neither SVG text nor base64");
    if (picture->Svg) throw Exception(where + ": inline SVG picture cannot be used as a picture of the catalogue");
    if (picture->Bytes.size() > kPictureMaxFileSize) throw tooLarge(picture->Bytes.size());
    const auto size = PictureSize(picture->Bytes);
    if (!size) throw Exception(where + ": inline picture is not a PNG or JPEG picture");
    CheckPicturePixels(where + ": inline picture", size->first, size->second);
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
    const std::string shown = "\"" + Image.File + "\" in " + SetDisplay(artFolder, art->second);
    if (bytes.size() > kPictureMaxFileSize) {
      throw Exception(shown + " is " + std::to_string(bytes.size()) + " bytes, at most " +
                      std::to_string(kPictureMaxFileSize) + ": use a smaller picture");
    }
    const auto size = PictureSize(bytes);
    if (!size) throw Exception(shown + " is not a PNG or JPEG picture");
    CheckPicturePixels(shown, size->first, size->second);
    TSetPicture picture{
        {CatalogueName(artFolder, art->second.Name, *member), Crc32Text(bytes)}, size->first, size->second};
    pictures.emplace(*member, picture);
    return picture;
  };
  // Each SVG's size and drawn box, in the driver's screen of the size the layout's parameters got.
  std::vector<TScreenSvg> svgs;
  for (size_t i = 0; i < romFiles.Svgs.size(); ++i) {
    const TLayMachine::TScreenSize screen = i < machine.Screens.size() ? machine.Screens[i] : TLayMachine::TScreenSize{};
    svgs.push_back(MeasureScreenSvg(romSet->Read(romFiles.Svgs[i]), screen.Width, screen.Height));
  }
  const TLayoutGeometry geometry =
      MeasureLayout(layout, static_cast<int>(romFiles.Svgs.size()), lookup, Context.Request.Views, svgs);
  Result.Notes.insert(Result.Notes.end(), geometry.Notes.begin(), geometry.Notes.end());

  // Each file with its CRC as found, or MAME's where they differ: a file
  // that differs from MAME's data is never certified.
  auto romFile = [&](const std::string& Member) {
    if (Member.empty()) return TMameFile{};
    TMameFile file{CatalogueName(romFolder, rom->second.Name, Member), Crc32Text(romSet->Read(Member))};
    if (!mameCrcs) return file;
    const std::string base = Lower(BaseName(Member));
    const auto known = std::find_if(info->Roms.begin(), info->Roms.end(),
                                    [&](const TMachineRom& r) { return Lower(BaseName(r.Name)) == base; });
    if (known == info->Roms.end()) {
      Result.Notes.push_back(romDisplay + ": " + Member + ": " + mame.Says + " lists no such file of " +
                             rom->second.Name + ": its CRC is as found");
    } else if (known->Crc != file.Hash) {
      Result.Notes.push_back(romDisplay + ": " + Member + ": found " + file.Hash + ", " + mame.Says + " says " +
                             known->Crc + " (a bad or other dump: check reports it; convert it anyway with "
                             "--ignore-crc)");
      ++Result.Mismatches;
      file.Hash = known->Crc;
    }
    return file;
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
  Result.Sources = [&] {
    std::string text;
    for (const std::string& s : sources) text += (text.empty() ? "" : "; ") + s;
    return text;
  }();
  // Only the inline pictures the section names are written, each under a
  // name no file holds that this section did not name under the same key.
  const std::map<std::string, std::string> oldKeys = Context.Old.Keys(rom->second.Name);
  const std::string catalogueFolder = fs::absolute(Context.Request.CatalogueFile).parent_path().string();
  // Comment lines first in the section say which views the geometry came from.
  auto& sectionKeys = result.Section.Keys;
  if (!geometry.UnitView.empty()) sectionKeys.insert(sectionKeys.begin(), {";brisolt-unit-view", geometry.UnitView});
  sectionKeys.insert(sectionKeys.begin(), {";brisolt-view", geometry.PlainView});
  for (TInlineOutput& out : inlineCandidates) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : result.Section.Keys) {
      if (value == out.Name) keys.push_back(key);
    }
    const bool twice = std::any_of(result.Pictures.begin(), result.Pictures.end(),
                                   [&](const TInlineOutput& o) { return o.Name == out.Name; });
    if (keys.empty() || twice) continue;
    const std::string stem = fs::path(out.Path).stem().string(), extension = fs::path(out.Path).extension().string();
    for (int n = 1;; ++n) {
      const std::string file = stem + (n == 1 ? "" : "-" + std::to_string(n)) + extension;
      const std::string name = *Context.CatalogueFolder + file, path = (fs::path(catalogueFolder) / file).string();
      std::error_code ec;
      const bool taken = fs::symlink_status(path, ec).type() != fs::file_type::not_found;
      const bool ours = std::all_of(keys.begin(), keys.end(), [&](const std::string& k) {
        const auto old = oldKeys.find(k);
        return old != oldKeys.end() && old->second == name;
      });
      if (Context.Claimed.count(path) || (taken && !ours)) continue;
      for (auto& [key, value] : result.Section.Keys) {
        if (value == out.Name) value = name;
      }
      out.Name = name;
      out.Path = path;
      Context.Claimed.insert(path);
      break;
    }
    result.Pictures.push_back(std::move(out));
  }
  CheckSection(result.Section);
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
  for (const auto& [key, set] : folder.Artwork) {
    // MAME's own support folders in an artwork folder are no drivers.
    if (!IsMameSupportFolder(key) || folder.Roms.count(key)) keys.insert(key);
  }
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
  // MAME's data, for the drivers found only.
  TMameData mame;
  if (!Request.DatFile.empty()) {
    TMachineFilter filter;
    filter.Only = &keys;
    mame.Data = ReadMachineData(Request.DatFile, filter);
    if (mame.Data.Described == 0) {
      throw Exception("The DAT file describes no machine." + std::string(kMessageBreak) + Request.DatFile);
    }
    mame.FromDat = true;
    const std::string file = fs::path(Request.DatFile).filename().string();
    mame.Label = mame.Data.Source.empty() ? file : file + " (" + mame.Data.Source + ")";
    mame.Says = MachineDataSource(mame.Data);
  } else if (!Request.MameProgram.empty() && !keys.empty()) {
    if (auto data = AskMame(Request.MameProgram, keys, mame.Why)) {
      mame.Data = std::move(*data);
      mame.Label = mame.Data.Source + " (installed)";
      mame.Says = mame.Data.Source;
    }
  }
  const TOldCatalogue old{TCatalogue::ReadFile(Request.CatalogueFile)};
  std::set<std::string> claimed;
  const TImportContext context{folder, Request, mame, old, claimed,
                               CatalogueFolderName(root.string(), Request.CatalogueFile), root};
  output.MameNote = mame.Why;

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
  const auto writePictures = [&] {
    for (const TInlineOutput& p : pictures) WriteFileAtomic(p.Path, p.Bytes);
  };
  if (sections.empty()) {
    const bool kept = std::any_of(results.begin(), results.end(),
                                  [](const TImportResult& r) { return r.Outcome == TImportOutcome::Kept; });
    output.NotWritten = kept ? "the catalogue already holds every driver that could be imported (--replace "
                               "imports them again)"
                             : "no driver could be imported";
  } else {
    // The folder root is no collection: it would let the catalogue name any file.
    const bool fileSystemRoot = root == root.root_path();
    const std::string line = foreignGames || fileSystemRoot ? std::string()
                                                            : CollectionLine(Request.CatalogueFile, root.string());
    // The new text is read back as the converter reads it before it
    // replaces the old; the pictures go first, so that the catalogue never
    // names a file that is not there.
    const auto check = [&](std::string_view Text) {
      try {
        const TCatalogue written = TCatalogue::FromText(Text);
        for (const TCatalogueSection& section : sections) {
          TMameGame game;
          written.LoadGame(section.Name, game);
        }
      } catch (const Exception& e) {
        throw Exception("The catalogue was not written: " + OneLineMessage(e.what()));
      }
      writePictures();
      output.Written = true;
    };
    std::vector<TSectionWrite> written;
    try {
      written = WriteCatalogueSections(Request.CatalogueFile, sections, Request.Replace, line, check);
    } catch (const Exception& e) {
      if (std::string_view(e.what()).rfind("The catalogue was not written", 0) != 0) throw;
      // Nothing was written: the catalogue stays as it was.
      output.NotWritten = std::string("its new text would not read back (") +
                          (e.what() + std::string_view("The catalogue was not written: ").size()) + ")";
      for (size_t index : sectionResult) {
        results[index].Outcome = TImportOutcome::Skipped;
        results[index].Reason = "not written: the catalogue would not read back";
      }
      written.clear();
    }
    if (!output.Written && output.NotWritten.empty()) {
      writePictures();  // the same sections as before: their pictures may have gone
      output.NotWritten = "the catalogue already holds these sections as they are";
    }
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

std::string ImportSummary(const TImportOutput& Output) {
  int imported = 0, kept = 0, skipped = 0, differing = 0;
  for (const TImportResult& r : Output.Results) {
    if (r.Outcome == TImportOutcome::Imported) ++imported;
    if (r.Outcome == TImportOutcome::Kept) ++kept;
    if (r.Outcome == TImportOutcome::Skipped) ++skipped;
    if (r.Outcome == TImportOutcome::Imported && r.Mismatches > 0) ++differing;
  }
  std::string line = "Import: " + std::to_string(imported) + " imported";
  if (differing > 0) line += " (" + std::to_string(differing) + " with files that differ from MAME's data)";
  line += ", " + std::to_string(kept) + " kept, " + std::to_string(skipped) + " skipped; ";
  line += Output.Written ? "catalogue written." : "no catalogue was written: " + Output.NotWritten + ".";
  return line;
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
