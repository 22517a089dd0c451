// Import of a MAME folder: real ROM and artwork sets (zip archives written
// with libzip, and folders) in temporary folders, imported into a catalogue
// that is read back with the catalogue reader.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CataloguePath.h"
#include "catalogue/CollectionLine.h"
#include "common/Reporter.h"
#include "common/Error.h"
#include "common/PngImage.h"
#include "mame/Import.h"
#include "mame/InlinePicture.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A blank W × H PNG as the bytes of a file, so it can be a member of a set; the tests derive
// expected rectangles from its size and expected keys from its CRC.
std::string Png(int W, int H) {
  TPngImage png;
  png.CreateBlank(2, 8, W, H);
  const std::vector<uint8_t> bytes = png.SaveToMemory();
  return std::string(bytes.begin(), bytes.end());
}

// The CRC-32 of Bytes as eight lower-case hex digits, the form the catalogue's file keys hold;
// crc32(0, nullptr, 0) gives zlib's starting value, and the nine-byte buffer holds the digits and
// the terminator.
std::string Crc(const std::string& Bytes) {
  char text[9];
  std::snprintf(
      text, sizeof text, "%08lx",
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(Bytes.data()), static_cast<uInt>(Bytes.size())));
  return text;
}

std::string ReadText(const std::string& Path) {
  const std::vector<uint8_t> b = test::ReadFile(Path);
  return std::string(b.begin(), b.end());
}

using TFiles = std::map<std::string, std::string>;

// A MAME folder in a temporary folder; sets are written as zips or folders.
class TMameFolderRig {
 public:
  // The input folder, "mame" inside the temporary folder, whose subfolders Set fills.
  std::string Input() const { return FDir.folder() + "mame"; }
  // The catalogue lies beside the input folder, not inside it, which matters to inline pictures:
  // those need a catalogue inside the input folder.
  std::string Catalogue() const { return FDir.file("games.ini"); }

  // Writes Driver's set under the Kind subfolder: with Zip one archive Driver.zip holding Files,
  // otherwise a folder Driver with one file per entry. Member names go in as given.
  void Set(const std::string& Kind, const std::string& Driver, const TFiles& Files, bool Zip = true) {
    const std::string base = Input() + "/" + Kind + "/" + Driver;
    if (Zip) {
      std::vector<test::TZipEntry> entries;
      for (const auto& [name, bytes] : Files) entries.push_back({name, bytes});
      test::WriteZip(base + ".zip", entries);
    } else {
      for (const auto& [name, bytes] : Files) test::WriteFile(base + "/" + name, bytes);
    }
  }

  // One import of the rig's input folder into its catalogue, or into CatalogueFile when one is
  // given; an empty Dat means no DAT file.
  std::vector<TImportResult> Import(bool Replace = false, TViewOverrides Views = {}, std::string Dat = "",
                                    std::string CatalogueFile = "") {
    TImportRequest request;
    request.InputFolder = Input();
    request.CatalogueFile = CatalogueFile.empty() ? Catalogue() : CatalogueFile;
    request.DatFile = Dat;
    request.Replace = Replace;
    request.Views = Views;
    return ImportMameFolder(request);
  }

  // Reads Driver's section of the rig's catalogue back into a TMameGame.
  TMameGame Load(const std::string& Driver) const {
    TMameGame game;
    LoadGame(Catalogue(), Driver, game);
    return game;
  }

 private:
  // Holds both the input folder and the default catalogue for the rig's lifetime.
  TempDir FDir;
};

// Each result as the line ImportLine gives, such as "gnw_ball: imported" or "<driver>: skipped:
// <reason>", in the results' order.
std::vector<std::string> Lines(const std::vector<TImportResult>& Results) {
  std::vector<std::string> lines;
  for (const TImportResult& r : Results) lines.push_back(ImportLine(r));
  return lines;
}

// A one-screen layout in the shape of the common Game & Watch artwork: the
// screen's bounds reach beyond its 607×388 background (picture 1214×776, so
// two pixels per unit), an overlay blended multiply over the background, and
// a unit view whose handheld picture surrounds the background.
const std::string kBallLayout = R"lay(<?xml version="1.0"?>
<!-- license:CC0 -->
<!-- Game & Watch: Ball -->
<mamelayout version="2">
  <element name="Background"><image file="Background.png"/></element>
  <element name="Overlay"><image file="overlay.png"/></element>
  <element name="Unit"><image file="unit.png"/></element>
  <view name="Handheld Layout">
    <bounds left="-100" top="-50" right="800" bottom="550"/>
    <element ref="Unit"><bounds x="-100" y="-50" width="900" height="600"/></element>
    <screen index="0"><bounds x="-9.5" y="-23.5" width="640" height="427.5"/></screen>
    <element ref="Overlay" blend="multiply"><bounds x="0" y="0" width="607" height="388"/></element>
    <element ref="Background"><bounds x="0" y="0" width="607" height="388"/></element>
  </view>
  <view name="Background Only (No Frame)">
    <screen index="0"><bounds x="-9.5" y="-23.5" width="640" height="427.5"/></screen>
    <element ref="Overlay" blend="multiply"><bounds x="0" y="0" width="607" height="388"/></element>
    <element ref="Background"><bounds left="0" top="0" right="607" bottom="388"/></element>
  </view>
</mamelayout>
)lay";

// A program ROM, a melody ROM and the SVG named after the driver: the import files them as the
// program, the melody and the first screen's segments, as the first test checks.
const TFiles kBallRoms = {{"ball-52", std::string(4096, 'p')},
                          {"ball.melody", std::string(256, 'm')},
                          {"gnw_ball.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>"}};
// Every picture is twice the layout's units each way: 1214 × 776 for the 607 × 388 background and
// overlay, 1800 × 1200 for the 900 × 600 unit.
const TFiles kBallArt = {{"default.lay", kBallLayout},
                         {"Background.png", Png(1214, 776)},
                         {"overlay.png", Png(1214, 776)},
                         {"unit.png", Png(1800, 1200)}};

TEST(Import, OneScreenZipSetsGiveTheSectionInBackgroundPixels) {
  TMameFolderRig rig;
  rig.Set("roms", "gnw_ball", kBallRoms);
  rig.Set("artwork", "gnw_ball", kBallArt);
  const auto results = rig.Import();
  EXPECT_EQ(Lines(results), std::vector<std::string>{"gnw_ball: imported"});

  const auto list = LoadGameList(rig.Catalogue());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].DisplayName, "Ball");  // the handheld table's title; the layout's comment is no title
  const TMameGame g = rig.Load("gnw_ball");
  // Names are relative to the input folder, with backslashes, and run through the zip to its
  // member.
  EXPECT_EQ(g.FileRomProgram, (TMameFile{"roms\\gnw_ball\\ball-52", Crc(kBallRoms.at("ball-52"))}));
  EXPECT_EQ(g.FileRomMelody, (TMameFile{"roms\\gnw_ball\\ball.melody", Crc(kBallRoms.at("ball.melody"))}));
  EXPECT_EQ(g.ScreenType, 2);
  EXPECT_EQ(g.ScreenCount, 1);
  EXPECT_EQ(g.ScreenRotate, 0);
  const TMameScreen& s = g.Screen[0];
  EXPECT_EQ(s.FileSegments, (TMameFile{"roms\\gnw_ball\\gnw_ball.svg", Crc(kBallRoms.at("gnw_ball.svg"))}));
  EXPECT_EQ(s.FileImage1, (TMameFile{"artwork\\gnw_ball\\Background.png", Crc(kBallArt.at("Background.png"))}));
  EXPECT_EQ(s.FileImage2, (TMameFile{"artwork\\gnw_ball\\overlay.png", Crc(kBallArt.at("overlay.png"))}));
  EXPECT_EQ(s.FileImage3, TMameFile{});  // the unit view shows the same background
  // Plain layout: the view is the background, at the origin; the screen starts above and left of it.
  EXPECT_EQ(s.View1, (TMameRect{0, 0, 1214, 776}));
  EXPECT_EQ(s.Background1, (TMameRect{0, 0, 1214, 776}));
  // The screen's pixels are its units doubled: x −9.5 × 2 = −19, y −23.5 × 2 = −47, width 640 × 2
  // = 1280, height 427.5 × 2 = 855.
  EXPECT_EQ(s.Screen1, (TMameRect{-19, -47, 1280, 855}));
  EXPECT_EQ(s.ViewCrop1, TCropRect{});
  // Unit layout: translated so that the view starts at 0,0, same scale.
  EXPECT_EQ(s.FileImageUnit, (TMameFile{"artwork\\gnw_ball\\unit.png", Crc(kBallArt.at("unit.png"))}));
  // The unit view starts at unit (−100, −50); moving it to the origin shifts everything by (100,
  // 50) units, (200, 100) pixels, so the background lands at (200, 100) and the screen at (−19 +
  // 200, −47 + 100) = (181, 53).
  EXPECT_EQ(s.View2, (TMameRect{0, 0, 1800, 1200}));
  EXPECT_EQ(s.Unit2, (TMameRect{0, 0, 1800, 1200}));
  EXPECT_EQ(s.Background2, (TMameRect{200, 100, 1214, 776}));
  EXPECT_EQ(s.Screen2, (TMameRect{181, 53, 1280, 855}));

  // The names resolve into the zips.
  EXPECT_TRUE(fs::exists(rig.Input() + "/roms/gnw_ball.zip"));
  // No folder of that name is created: the names address the members inside the zip.
  EXPECT_FALSE(fs::exists(rig.Input() + "/roms/gnw_ball"));
}

TEST(Import, FolderSetsTwoScreensAndFoldersFoundWithoutRegardToCase) {
  TMameFolderRig rig;
  // Two screens side by side, each over its own background of its own scale.
  const std::string layout = R"lay(<mamelayout version="2">
  <element name="bl"><image file="left.png"/></element>
  <element name="br"><image file="right.png"/></element>
  <view name="Backgrounds Only (No Frame)">
    <element ref="bl"><bounds x="10" y="20" width="300" height="200"/></element>
    <element ref="br"><bounds x="400" y="20" width="300" height="200"/></element>
    <screen index="0"><bounds x="30" y="40" width="260" height="160"/></screen>
    <screen index="1"><bounds x="420" y="30" width="260" height="180"/></screen>
  </view>
</mamelayout>)lay";
  // Sets as folders under "ROMs" and "ArtWork": they are found whatever their case, and the names
  // written keep that case. The _left and _right SVGs become screens 0 and 1; sound.bin fits no
  // role and is reported in a note.
  rig.Set("ROMs", "gnw_pair",
          {{"pr-21.program", "prog"},
           {"gnw_pair_right.svg", "<svg/>"},
           {"gnw_pair_left.svg", "<svg/>"},
           {"sound.bin", "x"}},
          false);
  rig.Set("ArtWork", "gnw_pair", {{"default.lay", layout}, {"left.png", Png(600, 400)}, {"right.png", Png(300, 200)}},
          false);
  const auto results = rig.Import();
  ASSERT_EQ(Lines(results), std::vector<std::string>{"gnw_pair: imported"});
  ASSERT_EQ(results[0].Notes.size(), 1u);
  EXPECT_NE(results[0].Notes[0].find("\"sound.bin\" ignored"), std::string::npos);

  const TMameGame g = rig.Load("gnw_pair");
  EXPECT_EQ(g.ScreenCount, 2);
  EXPECT_EQ(g.ScreenType, 0);
  EXPECT_EQ(g.FileRomProgram.Name, "ROMs\\gnw_pair\\pr-21.program");
  EXPECT_EQ(g.FileRomMelody, TMameFile{});
  EXPECT_EQ(g.Screen[0].FileSegments.Name, "ROMs\\gnw_pair\\gnw_pair_left.svg");
  EXPECT_EQ(g.Screen[1].FileSegments.Name, "ROMs\\gnw_pair\\gnw_pair_right.svg");
  EXPECT_EQ(g.Screen[0].FileImage1.Name, "ArtWork\\gnw_pair\\left.png");
  EXPECT_EQ(g.Screen[0].View1, (TMameRect{0, 0, 600, 400}));
  // Left background: 600 × 400 pixels for 300 × 200 units, 2 pixels a unit; the screen at (30, 40)
  // minus the element's (10, 20) is (20, 20) units, (40, 40) pixels, and 260 × 160 units give 520
  // × 320.
  EXPECT_EQ(g.Screen[0].Screen1, (TMameRect{40, 40, 520, 320}));
  EXPECT_EQ(g.Screen[1].View1, (TMameRect{0, 0, 300, 200}));
  // Right background: 300 × 200 pixels for 300 × 200 units, one pixel a unit; (420, 30) minus
  // (400, 20) is (20, 10), and the size stays 260 × 180.
  EXPECT_EQ(g.Screen[1].Screen1, (TMameRect{20, 10, 260, 180}));
  // No view of this layout surrounds the backgrounds with a unit picture, so the unit picture
  // stays empty.
  EXPECT_EQ(g.Screen[0].FileImageUnit, TMameFile{});

  // Every name of the section resolves to the file under the input folder.
  for (const std::string& name : {g.FileRomProgram.Name, g.Screen[1].FileImage1.Name, g.Screen[1].FileSegments.Name}) {
    // ResolveInputPath turns each backslash name back into a path under the input folder.
    EXPECT_TRUE(fs::is_regular_file(ResolveInputPath(rig.Input() + "/", name))) << name;
  }
}

TEST(Import, DriversThatCannotBeImportedAreSkippedWithTheReasonAndTheOthersGoOn) {
  // A view with a background but no screen element.
  const std::string noScreen = R"lay(<mamelayout version="2"><element name="b"><image file="b.png"/></element>
<view name="Background Only"><element ref="b"/></view></mamelayout>)lay";
  // Line is the start of the expected line, since the checks compare prefixes and a parser's
  // message may follow. In gnw_huge a 100-pixel picture spans 1e-300 units, a scale no coordinate
  // can hold.
  struct TCase {
    std::string Driver;
    TFiles Roms, Art;
    std::string Line;
  } cases[] = {
      {"gnw_three",
       {{"t-1", "p"}, {"gnw_three_left.svg", "s"}, {"gnw_three_middle.svg", "s"}, {"gnw_three_right.svg", "s"}},
       kBallArt,
       "gnw_three: skipped: three screens"},
      {"gnw_nolay", kBallRoms, {{"Background.png", Png(10, 10)}}, "gnw_nolay: skipped: no layout"},
      {"gnw_nosvg", {{"n-1", "p"}}, kBallArt, "gnw_nosvg: skipped: no SVG"},
      {"gnw_noscreen",
       kBallRoms,
       {{"default.lay", noScreen}, {"b.png", Png(10, 10)}},
       "gnw_noscreen: skipped: layout with no screen"},
      {"gnw_noprog", {{"n.melody", "m"}, {"gnw_noprog.svg", "s"}}, kBallArt, "gnw_noprog: skipped: no program ROM"},
      {"gnw_nopic",
       kBallRoms,
       {{"default.lay", kBallLayout}},
       "gnw_nopic: skipped: picture \"Background.png\" of view \"Background Only (No Frame)\" is not in the artwork "
       "set"},
      {"gnw_badxml",
       kBallRoms,
       {{"default.lay", "<mamelayout version=\"2\">\n<view>\n"}},
       "gnw_badxml: skipped: Layout file cannot be read.  artwork/gnw_badxml.zip/default.lay:2: "},
      {"gnw_noart", kBallRoms, {}, "gnw_noart: skipped: no artwork set"},
      {"gnw_huge",
       kBallRoms,
       {{"default.lay", R"lay(<mamelayout version="2"><element name="b"><image file="b.png"/></element>
<view name="Background Only"><element ref="b"><bounds x="0" y="0" width="1e-300" height="1"/></element>
<screen index="0"><bounds x="0" y="0" width="1e-300" height="1"/></screen></view></mamelayout>)lay"},
        {"b.png", Png(100, 100)}},
       "gnw_huge: skipped: layout coordinates out of range"},
      {"gnw_norom", {}, kBallArt, "gnw_norom: skipped: no ROM set"},
  };
  // Every case sits beside one good driver and one arcade set; each failure skips only its own
  // driver, and the arcade set, with no SVG and no artwork, gives no result line, which the count
  // below checks.
  TMameFolderRig rig;
  rig.Set("roms", "gnw_ball", kBallRoms);
  rig.Set("artwork", "gnw_ball", kBallArt);
  rig.Set("roms", "pacman", {{"pacman.6e", "arcade"}});  // no SVG, no artwork: not a handheld game
  for (const TCase& c : cases) {
    if (!c.Roms.empty()) rig.Set("roms", c.Driver, c.Roms);
    if (!c.Art.empty()) rig.Set("artwork", c.Driver, c.Art);
  }
  // Damaged archives: the ROM set is not a zip; the artwork set holds a member leaving it.
  test::WriteFile(rig.Input() + "/roms/gnw_broken.zip", "PK\x03\x04 this is not an archive");
  rig.Set("artwork", "gnw_broken", kBallArt);
  rig.Set("roms", "gnw_escape", kBallRoms);
  // The member "../Background.png" would lie outside its set; the whole driver is refused with the
  // archive's reason.
  rig.Set("artwork", "gnw_escape", {{"default.lay", kBallLayout}, {"../Background.png", Png(10, 10)}});
  const auto results = rig.Import();
  std::map<std::string, std::string> lines;
  for (const TImportResult& r : results) lines[r.Driver] = ImportLine(r);
  // The ten cases plus gnw_ball, gnw_broken and gnw_escape; the arcade set adds none.
  EXPECT_EQ(lines.size(), std::size(cases) + 3);
  EXPECT_EQ(lines["gnw_broken"].rfind("gnw_broken: skipped: ", 0), 0u) << lines["gnw_broken"];
  EXPECT_NE(lines["gnw_broken"].find("gnw_broken.zip"), std::string::npos) << lines["gnw_broken"];
  EXPECT_EQ(lines["gnw_escape"].rfind("gnw_escape: skipped: Archive member name leaves the archive.", 0), 0u)
      << lines["gnw_escape"];
  EXPECT_EQ(lines["gnw_ball"], "gnw_ball: imported");
  for (const TCase& c : cases) {
    // rfind(prefix, 0) == 0 holds only when the line starts with the expected text.
    EXPECT_EQ(lines[c.Driver].rfind(c.Line, 0), 0u) << lines[c.Driver];
  }
  const auto list = LoadGameList(rig.Catalogue());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].DriverName, "gnw_ball");
}

TEST(Import, ExistingSectionsAreKeptUnlessReplacedAndTunedKeysSurvive) {
  TMameFolderRig rig;
  rig.Set("roms", "gnw_ball", kBallRoms);
  rig.Set("artwork", "gnw_ball", kBallArt);
  // A catalogue with CRLF lines, comments and other sections, whose section for the driver is
  // named in upper case and still matched to gnw_ball. Keys 118, 122 and 145 are tuned by hand,
  // 000 and 100 are derived, and 999 is unknown to the import.
  const std::string before =
      "; my catalogue\r\n\r\n[other]\r\n000=Other Game\r\n001=x\\y.bin\r\n\r\n"
      "[GNW_BALL]\r\n000=My Ball\r\n100=old.png\r\n118=7\r\n122=#aabbcc;#aabbcc;5000\r\n145=3\r\n; note\r\n"
      "999=mine\r\n\r\n[last]\r\n000=Last\r\n";
  test::WriteFile(rig.Catalogue(), before);

  // Without Replace an existing section is kept, and the file stays byte for byte as it was.
  EXPECT_EQ(Lines(rig.Import()), std::vector<std::string>{"gnw_ball: kept"});
  EXPECT_EQ(ReadText(rig.Catalogue()), before);

  EXPECT_EQ(Lines(rig.Import(/*Replace=*/true)), std::vector<std::string>{"gnw_ball: imported"});
  const std::string after = ReadText(rig.Catalogue());
  // Everything around the section is as it was.
  EXPECT_EQ(after.rfind("; my catalogue\r\n\r\n[other]\r\n000=Other Game\r\n001=x\\y.bin\r\n\r\n[GNW_BALL]\r\n", 0), 0u)
      << after;
  // The section that followed still follows, unchanged.
  EXPECT_NE(after.find("\r\n\r\n[last]\r\n000=Last\r\n"), std::string::npos);
  // Every LF must follow a CR, so the written lines keep the catalogue's CRLF ends; the look at i
  // − 1 never runs at 0, since the text begins with ";".
  EXPECT_EQ(after.find("\n", 0), after.find("\r\n", 0) + 1);
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == '\n') {
      ASSERT_EQ(after[i - 1], '\r') << "bare LF at " << i;
    }
  }
  const TMameGame g = rig.Load("gnw_ball");
  EXPECT_EQ(g.Screen[0].FileImage1.Name, "artwork\\gnw_ball\\Background.png");  // derived: replaced
  EXPECT_EQ(g.Screen[0].ViewCrop1.L, 7);                                        // tuned: kept
  EXPECT_EQ(g.Screen[0].OpaquePaintParams, "#aabbcc;#aabbcc;5000");
  EXPECT_EQ(g.Screen[0].ViewCrop2.B, 3);
  // Index 1 because "other" comes first in the file; the title 000 is derived, so "My Ball" gave
  // way to the handheld table's "Ball".
  EXPECT_EQ(LoadGameList(rig.Catalogue())[1].DisplayName, "Ball");
  // A comment line and an unknown key inside the section survive the replacement.
  EXPECT_NE(after.find("; note\r\n999=mine\r\n"), std::string::npos);
  EXPECT_EQ(after.find("old.png"), std::string::npos);
  // Replacing again gives the same file.
  rig.Import(true);
  // Replacing again is stable: the same input gives the same bytes.
  EXPECT_EQ(ReadText(rig.Catalogue()), after);
}

TEST(Import, ViewOverridesPickViewsByPartOfTheirName) {
  const std::string layout = R"lay(<mamelayout version="2">
  <element name="bg"><image file="bg.png"/></element>
  <element name="bg2"><image file="bg2.png"/></element>
  <element name="unit"><image file="unit.png"/></element>
  <element name="case"><image file="case.png"/></element>
  <view name="Background Only">
    <element ref="bg"><bounds x="0" y="0" width="100" height="80"/></element>
    <screen index="0"><bounds x="10" y="10" width="80" height="60"/></screen>
  </view>
  <view name="Version 2 - Alternative Background">
    <element ref="bg2"><bounds x="0" y="0" width="50" height="40"/></element>
    <screen index="0"><bounds x="5" y="4" width="40" height="30"/></screen>
  </view>
  <view name="Unit Only">
    <element ref="unit"><bounds x="-10" y="-10" width="120" height="100"/></element>
    <element ref="bg"><bounds x="0" y="0" width="100" height="80"/></element>
    <screen index="0"><bounds x="10" y="10" width="80" height="60"/></screen>
  </view>
  <view name="Table Top">
    <element ref="case"><bounds x="-50" y="-50" width="200" height="200"/></element>
    <element ref="bg"><bounds x="0" y="0" width="100" height="80"/></element>
    <screen index="0"><bounds x="10" y="10" width="80" height="60"/></screen>
  </view>
</mamelayout>)lay";
  // Each background has its own scale, so the screen rectangle shows which view was taken: bg is 2
  // pixels a unit (200 × 160 for 100 × 80), giving (10, 10, 80, 60) × 2 = (20, 20, 160, 120); bg2
  // is 10 a unit (500 × 400 for 50 × 40), giving (5, 4, 40, 30) × 10 = (50, 40, 400, 300).
  const TFiles art = {{"default.lay", layout},
                      {"bg.png", Png(200, 160)},
                      {"bg2.png", Png(500, 400)},
                      {"unit.png", Png(240, 200)},
                      {"case.png", Png(400, 400)}};
  // Views.Plain and Views.Unit pick the plain and unit views by part of their name, without regard
  // to case; empty leaves the default. A pick matching no view, or a unit pick of a view without a
  // unit picture, skips the driver.
  struct TCase {
    TViewOverrides Views;
    std::string Line, Image1, Unit;
    TMameRect Screen1, View2;
  } cases[] = {
      {{}, "gnw_v: imported", "bg.png", "unit.png", {20, 20, 160, 120}, {0, 0, 240, 200}},
      {{"ALTERNATIVE", ""}, "gnw_v: imported", "bg2.png", "unit.png", {50, 40, 400, 300}, {0, 0, 240, 200}},
      {{"", "table"}, "gnw_v: imported", "bg.png", "case.png", {20, 20, 160, 120}, {0, 0, 400, 400}},
      {{"nowhere", ""}, "gnw_v: skipped: no view matches \"nowhere\"", "", "", {}, {}},
      {{"", "alternative"},
       "gnw_v: skipped: view \"Version 2 - Alternative Background\" shows no picture of the unit around the screen",
       "",
       "",
       {},
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line + " " + c.Views.Plain + "/" + c.Views.Unit);
    // A fresh rig per case, so no case finds an earlier catalogue and keeps its section.
    TMameFolderRig rig;
    rig.Set("roms", "gnw_v", {{"v-1", "p"}, {"gnw_v.svg", "s"}});
    rig.Set("artwork", "gnw_v", art);
    ASSERT_EQ(Lines(rig.Import(false, c.Views)), std::vector<std::string>{c.Line});
    // A skipped driver writes no section, so there is nothing to load.
    if (c.Image1.empty()) continue;
    const TMameGame g = rig.Load("gnw_v");
    EXPECT_EQ(g.Screen[0].FileImage1.Name, "artwork\\gnw_v\\" + c.Image1);
    EXPECT_EQ(g.Screen[0].FileImageUnit.Name, "artwork\\gnw_v\\" + c.Unit);
    EXPECT_EQ(g.Screen[0].Screen1, c.Screen1);
    // unit.png is 240 × 200 for the 120 × 100 unit element, case.png 400 × 400 for the 200 × 200
    // case element: View2 is the whole picture around the screen, 2 pixels a unit.
    EXPECT_EQ(g.Screen[0].View2, c.View2);
  }
}

// A named view is taken by exact name first, then by the start of its name,
// then by a part of it (all without regard to case), and the section says
// which views it came from in comment lines that readers skip.
TEST(Import, NamedViewsExactNameFirstThenPrefixThenPartAndTheSectionSaysWhich) {
  // Each view has its own background picture, so the one taken shows in key 100.
  std::string layout = "<mamelayout version=\"2\">\n";
  // "Background Only", exact for view 2, is also the start of views 1 and 3 and a part of view 0,
  // so exact, prefix and part matches each pick a different view.
  const char* const views[] = {"Version 1 - Background Only (No Frame)", "Background Only (No Frame)",
                               "Background Only", "Background Only Extra", "Unit Only"};
  for (int i = 0; i < 5; ++i) layout += "<element name=\"b" + std::to_string(i) + "\"><image file=\"b" +
                                        std::to_string(i) + ".png\"/></element>\n";
  layout += "<element name=\"unit\"><image file=\"unit.png\"/></element>\n";
  for (int i = 0; i < 5; ++i) {
    layout += std::string("<view name=\"") + views[i] + "\">\n";
    if (i == 4) layout += "<element ref=\"unit\"><bounds x=\"-10\" y=\"-10\" width=\"120\" height=\"100\"/></element>\n";
    layout += "<element ref=\"b" + std::to_string(i) +
              "\"><bounds x=\"0\" y=\"0\" width=\"100\" height=\"80\"/></element>\n"
              "<screen index=\"0\"><bounds x=\"10\" y=\"10\" width=\"80\" height=\"60\"/></screen></view>\n";
  }
  layout += "</mamelayout>\n";
  // Every background is the same 100 × 80 picture; only its file name tells which view was taken.
  TFiles art = {{"default.lay", layout}, {"unit.png", Png(120, 100)}};
  for (int i = 0; i < 5; ++i) art["b" + std::to_string(i) + ".png"] = Png(100, 80);
  struct TCase {
    std::string Plain;
    std::string Picture;  // of the view taken
    std::string View;
  } cases[] = {
      {"", "b0.png", views[0]},                           // the heuristic: first containing the first name
      {"background only", "b2.png", views[2]},            // exact, though earlier views contain it
      {"BACKGROUND ONLY (NO FRAME)", "b1.png", views[1]},  // exact
      {"Background Only E", "b3.png", views[3]},          // start of the name
      {"background", "b1.png", views[1]},                 // the first view starting with it
      {"(no frame)", "b0.png", views[0]},                 // a part: the first view containing it
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Plain);
    TMameFolderRig rig;
    rig.Set("roms", "gnw_v", {{"v-1", "p"}, {"gnw_v.svg", "s"}});
    rig.Set("artwork", "gnw_v", art);
    ASSERT_EQ(Lines(rig.Import(false, {c.Plain, ""})), std::vector<std::string>{"gnw_v: imported"});
    EXPECT_EQ(rig.Load("gnw_v").Screen[0].FileImage1.Name, "artwork\\gnw_v\\" + c.Picture);
    const std::string text = ReadText(rig.Catalogue());
    // The section opens with comment lines naming the plain and unit views taken, before its first
    // key.
    EXPECT_NE(text.find("[gnw_v]\r\n;brisolt-view=" + c.View + "\r\n;brisolt-unit-view=Unit Only\r\n000="),
              std::string::npos)
        << text;
    ASSERT_EQ(LoadGameList(rig.Catalogue()).size(), 1u);
    // Replacing the section replaces its comment lines too.
    ASSERT_EQ(Lines(rig.Import(true, {"Background Only Extra", ""})), std::vector<std::string>{"gnw_v: imported"});
    const std::string replaced = ReadText(rig.Catalogue());
    EXPECT_NE(replaced.find("[gnw_v]\r\n;brisolt-view=Background Only Extra\r\n;brisolt-unit-view=Unit Only\r\n000="),
              std::string::npos)
        << replaced;
    // A second ";brisolt-view=" would mean the old comment line stayed beside the new one.
    EXPECT_EQ(replaced.find(";brisolt-view=", replaced.find(";brisolt-view=") + 1), std::string::npos) << replaced;
  }
}

TEST(Import, ScreensGivenByTagAreTakenTopFirst) {
  TMameFolderRig rig;
  // The bottom screen is listed first but lies lower; screen 0 is still the top one, over b0.
  const std::string layout = R"lay(<mamelayout version="2">
  <element name="b0"><image file="b0.png"/></element><element name="b1"><image file="b1.png"/></element>
  <view name="Backgrounds Only">
    <screen tag="screen_bottom"><bounds x="0" y="110" width="100" height="80"/></screen>
    <screen tag="screen_top"><bounds x="0" y="0" width="100" height="80"/></screen>
    <element ref="b0"><bounds x="0" y="0" width="100" height="80"/></element>
    <element ref="b1"><bounds x="0" y="100" width="100" height="100"/></element>
  </view></mamelayout>)lay";
  rig.Set("roms", "gnw_tags", {{"t-1", "p"}, {"gnw_tags_top.svg", "s"}, {"gnw_tags_bottom.svg", "s"}});
  rig.Set("artwork", "gnw_tags", {{"default.lay", layout}, {"b0.png", Png(100, 80)}, {"b1.png", Png(100, 100)}});
  ASSERT_EQ(Lines(rig.Import()), std::vector<std::string>{"gnw_tags: imported"});
  const TMameGame g = rig.Load("gnw_tags");
  EXPECT_EQ(g.Screen[0].FileImage1.Name, "artwork\\gnw_tags\\b0.png");
  EXPECT_EQ(g.Screen[1].FileImage1.Name, "artwork\\gnw_tags\\b1.png");
  // b1 starts at y 100 and is 100 × 100 pixels for 100 × 100 units, one pixel a unit, so the
  // bottom screen at y 110 lies 10 pixels down it.
  EXPECT_EQ(g.Screen[1].Screen1, (TMameRect{0, 10, 100, 80}));
}

// Driver name to display name for each game of the catalogue's list.
std::map<std::string, std::string> Titles(const std::string& Catalogue) {
  std::map<std::string, std::string> titles;
  for (const TGameListEntry& e : LoadGameList(Catalogue)) titles[e.DriverName] = e.DisplayName;
  return titles;
}

TEST(Import, TitlesComeFromTheDatElseTheHandheldTableElseTheDriverNameAndNeverFromAComment) {
  // Dat holds the DAT file's text; Ball and Other are the titles expected for gnw_ball, which the
  // handheld table knows, and gnw_other, which it does not.
  struct TCase {
    const char* Name;
    std::string Dat;  // empty: no DAT file
    std::string Ball, Other;
  } cases[] = {
      {"no DAT", "", "Ball", "gnw_other"},
      {"XML datafile",
       "<?xml version=\"1.0\"?>\n<datafile><header><name>x</name></header>\n"
       "<game name=\"gnw_other\"><description>Other &amp; Co &#x263A;</description></game></datafile>\n",
       "Ball", "Other & Co \xE2\x98\xBA"},
      {"MAME -listxml",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE mame [\n<!ELEMENT mame (machine+)>\n"
       "<!ATTLIST machine name CDATA #REQUIRED>\n]>\n<mame build=\"0.261\">\n"
       "<machine name=\"gnw_ball\" sourcefile=\"handheld/hh_sm510.cpp\">\n"
       "\t<description>Game &amp; Watch: Ball</description>\n\t<year>1980</year>\n"
       "\t<rom name=\"ball.melody\" size=\"256\"/>\n</machine>\n"
       "<machine name=\"gnw_other\" isdevice=\"no\"><!-- <description>no</description> -->"
       "<description>Other</description><description>Second</description></machine>\n</mame>\n",
       "Game & Watch: Ball", "Other"},
      {"listinfo",
       "clrmamepro (\n\tname \"MAME\"\n)\n\ngame (\n\tname gnw_other\n\tdescription \"Other \\\"Q\\\"\"\n"
       "\trom ( name o-1 size 4096 crc 01234567 )\n)\n",
       "Ball", "Other \"Q\""},
  };
  // In the datafile &amp; and &#x263A; become "&" and that character's three UTF-8 bytes; in the
  // listxml form the document type, the commented description and the second description change
  // nothing, the first real one is the title; listinfo unescapes \" to a quote. A DAT not naming
  // gnw_ball leaves it "Ball".
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMameFolderRig rig;
    rig.Set("roms", "gnw_ball", kBallRoms);
    rig.Set("artwork", "gnw_ball", kBallArt);  // its first comment reads "Game & Watch: Ball"
    rig.Set("roms", "gnw_other", kBallRoms);
    rig.Set("artwork", "gnw_other", kBallArt);
    test::TempDir dir;
    if (!c.Dat.empty()) test::WriteFile(dir.file("titles.dat"), c.Dat);
    // Both drivers import whether or not the DAT names them.
    ASSERT_EQ(Lines(rig.Import(false, {}, c.Dat.empty() ? "" : dir.file("titles.dat"))),
              (std::vector<std::string>{"gnw_ball: imported", "gnw_other: imported"}));
    const auto titles = Titles(rig.Catalogue());
    EXPECT_EQ(titles.at("gnw_ball"), c.Ball);
    EXPECT_EQ(titles.at("gnw_other"), c.Other);
  }

  // A DAT that cannot be read, or describes nothing, stops the import before
  // anything is written.
  TMameFolderRig rig;
  rig.Set("roms", "gnw_ball", kBallRoms);
  rig.Set("artwork", "gnw_ball", kBallArt);
  test::TempDir dir;
  test::WriteFile(dir.file("empty.dat"), "<datafile></datafile>");
  // A missing file and a DAT with no machine both throw, message and path parted by an empty CRLF
  // line.
  for (const auto& [dat, message] : {std::pair{dir.file("missing.dat"), "Cannot read the DAT file."},
                                     std::pair{dir.file("empty.dat"), "The DAT file describes no machine."}}) {
    try {
      rig.Import(false, {}, dat);
      ADD_FAILURE() << "no error for " << dat;
    } catch (const Exception& e) {
      EXPECT_EQ(std::string(e.what()), message + std::string("\r\n\r\n") + dat);
    }
  }
  // The failing DAT stopped both imports before the catalogue was created.
  EXPECT_FALSE(fs::exists(rig.Catalogue()));
}

// MAME's own handheld layouts size the screen from the SVG's own size.
TEST(Import, ScreenSizeParametersComeFromTheSvg) {
  // The screen's size is left to ~scr0width~ and ~scr0height~, which the import fills from screen
  // 0's SVG.
  const std::string layout = R"lay(<mamelayout version="2">
  <element name="bg"><image file="bg.png"/></element>
  <view name="Background Only">
    <screen index="0"><bounds x="-19" y="-47" width="~scr0width~" height="~scr0height~"/></screen>
    <element ref="bg"><bounds x="0" y="0" width="1214" height="776"/></element>
  </view></mamelayout>)lay";
  TMameFolderRig rig;
  // One SVG gives its size by width and height, with a px unit on the width; the other only by a
  // viewBox. Both give 1280 × 855.
  rig.Set("roms", "gnw_sized",
          {{"s-1", "p"},
           {"gnw_sized.svg",
            "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
            "width=\"1280px\" height=\"855\"><rect/></svg>"}});
  rig.Set("artwork", "gnw_sized", {{"default.lay", layout}, {"bg.png", Png(1214, 776)}});
  rig.Set("roms", "gnw_boxed", {{"s-1", "p"}, {"gnw_boxed.svg", "<svg viewBox=\"0 0 1280 855\"/>"}});
  rig.Set("artwork", "gnw_boxed", {{"default.lay", layout}, {"bg.png", Png(1214, 776)}});
  // Results come sorted by driver name, gnw_boxed before gnw_sized.
  ASSERT_EQ(Lines(rig.Import()), (std::vector<std::string>{"gnw_boxed: imported", "gnw_sized: imported"}));
  for (const char* driver : {"gnw_sized", "gnw_boxed"}) {
    SCOPED_TRACE(driver);
    EXPECT_EQ(rig.Load(driver).Screen[0].Screen1, (TMameRect{-19, -47, 1280, 855}));
  }

  // An SVG without a size leaves the parameters undefined: the screen is
  // skipped, and the notes say why.
  TMameFolderRig unsized;
  unsized.Set("roms", "gnw_nosize", {{"s-1", "p"}, {"gnw_nosize.svg", "<svg/>"}});
  unsized.Set("artwork", "gnw_nosize", {{"default.lay", layout}, {"bg.png", Png(1214, 776)}});
  const auto results = unsized.Import();
  EXPECT_EQ(Lines(results), std::vector<std::string>{"gnw_nosize: skipped: layout with no screen"});
  ASSERT_GE(results[0].Notes.size(), 2u);
  // The first note names the SVG without a size; the second the layout line where the unfilled
  // parameter is no number.
  EXPECT_EQ(results[0].Notes[0],
            "roms/gnw_nosize.zip: gnw_nosize.svg gives no size: the layout's parameters of screen 0 stay undefined");
  EXPECT_NE(results[0].Notes[1].find("default.lay:4: <bounds> width=\"~scr0width~\" is not a number"),
            std::string::npos)
      << results[0].Notes[1];
}

// Base64 with the standard alphabet and "=" padding: each three bytes give four digits, a last
// group of two bytes three digits and one "=", of one byte two digits and two "=". A break and
// indent follow every 19th group, 57 bytes or 76 digits, where i % 57 is 54.
std::string Base64(const std::string& Bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < Bytes.size(); i += 3) {
    // The group's first byte fills bits 16 to 23; absent second and third bytes stay zero, and
    // their digits become "=" below.
    uint32_t v = static_cast<uint8_t>(Bytes[i]) << 16;
    if (i + 1 < Bytes.size()) v |= static_cast<uint8_t>(Bytes[i + 1]) << 8;
    if (i + 2 < Bytes.size()) v |= static_cast<uint8_t>(Bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < Bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += i + 2 < Bytes.size() ? kDigits[v & 63] : '=';
    if (i % 57 == 54) out += "\n    ";  // lines, as layouts hold them
  }
  return out;
}

TEST(Import, InlinePicturesAreWrittenBesideTheCatalogueWhereItCanNameThem) {
  const std::string png = Png(200, 100);
  // The background's picture lies in the layout as base64 data, with no file of its own in the
  // artwork set.
  const std::string inlinePng = R"lay(<mamelayout version="2">
  <element name="bg">
    <image>
      <data>
    )lay" + Base64(png) + R"lay(
      </data>
    </image>
  </element>
  <view name="Background Only">
    <element ref="bg"><bounds x="0" y="0" width="100" height="50"/></element>
    <screen index="0"><bounds x="10" y="5" width="80" height="40"/></screen>
  </view></mamelayout>)lay";
  std::string inlineSvg = inlinePng;
  // The same layout with the data's content swapped for an SVG in a CDATA section; the replaced
  // span runs from "<data>" up to, not including, "</data>".
  inlineSvg.replace(inlineSvg.find("<data>"), inlineSvg.find("</data>") - inlineSvg.find("<data>"),
                    "<data><![CDATA[<svg width=\"10\" height=\"10\"/>]]>");
  const TFiles roms = {{"i-1", "p"}, {"gnw_inl.svg", "<svg width=\"80\" height=\"40\"/>"}};

  // The catalogue lies in the input folder: the picture is written beside it
  // and named relative to the input folder.
  {
    TMameFolderRig rig;
    rig.Set("roms", "gnw_inl", roms);
    rig.Set("artwork", "gnw_inl", {{"default.lay", inlinePng}});
    // This time the catalogue lies inside the input folder, so a picture written beside it can be
    // named relative to that folder.
    const std::string catalogue = rig.Input() + "/catalogues/games.ini";
    fs::create_directories(rig.Input() + "/catalogues");
    const auto results = rig.Import(false, {}, "", catalogue);
    ASSERT_EQ(Lines(results), std::vector<std::string>{"gnw_inl: imported"});
    const std::string written = rig.Input() + "/catalogues/gnw_inl-3.png";
    EXPECT_EQ(ReadText(written), png);
    EXPECT_NE(std::find(results[0].Notes.begin(), results[0].Notes.end(),
                        "artwork/gnw_inl.zip/default.lay:3: inline picture written as " + written),
              results[0].Notes.end());
    TMameGame g;
    LoadGame(catalogue, "gnw_inl", g);
    EXPECT_EQ(g.Screen[0].FileImage1, (TMameFile{"catalogues\\gnw_inl-3.png", Crc(png)}));
    EXPECT_EQ(g.Screen[0].View1, (TMameRect{0, 0, 200, 100}));
    // The inline picture is 200 × 100 for a 100 × 50 element, 2 pixels a unit: screen (10, 5, 80,
    // 40) becomes (20, 10, 160, 80).
    EXPECT_EQ(g.Screen[0].Screen1, (TMameRect{20, 10, 160, 80}));
    EXPECT_TRUE(fs::is_regular_file(ResolveInputPath(rig.Input() + "/", g.Screen[0].FileImage1.Name)));
  }
  // Elsewhere no name can reach it; an inline SVG is no catalogue picture:
  // the driver is skipped naming the layout's file and line.
  struct TCase {
    std::string Layout, Reason;
  } cases[] = {
      {inlinePng, "inline picture cannot be used: the catalogue lies outside the input folder"},
      {inlineSvg, "inline SVG picture cannot be used as a picture of the catalogue"},
  };
  // The rig's default catalogue lies outside the input folder, so the inline PNG cannot be named;
  // the inline SVG is refused as no picture at all. Either way no catalogue file is created.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Reason);
    TMameFolderRig rig;
    rig.Set("roms", "gnw_inl", roms);
    rig.Set("artwork", "gnw_inl", {{"default.lay", c.Layout}});
    EXPECT_EQ(Lines(rig.Import()),
              std::vector<std::string>{"gnw_inl: skipped: artwork/gnw_inl.zip/default.lay:3: " + c.Reason});
    EXPECT_FALSE(fs::exists(rig.Catalogue()));
  }
}

TEST(Import, SetNamesThatCannotBeDriverNamesAreSkippedAndInjectNothing) {
  TMameFolderRig rig;
  rig.Set("roms", "gnw_ball", kBallRoms);
  rig.Set("artwork", "gnw_ball", kBallArt);
  // A name whose line breaks would add a section and a key, a name holding the section's closing
  // bracket, and one starting with a dot, each as folder sets.
  for (const std::string name : {"evil\n[injected]\n000=x", "a]b", ".hidden"}) {
    rig.Set("roms", name, kBallRoms, false);
    rig.Set("artwork", name, kBallArt, false);
  }
  std::map<std::string, std::string> lines;
  for (const TImportResult& r : rig.Import()) lines[r.Driver] = ImportLine(r);
  EXPECT_EQ(lines.at("gnw_ball"), "gnw_ball: imported");
  EXPECT_EQ(lines.at("evil\n[injected]\n000=x"),
            "evil\n[injected]\n000=x: skipped: Invalid driver name.  \"evil [injected] 000=x\"");
  EXPECT_EQ(lines.at(".hidden"), ".hidden: skipped: Invalid driver name.  \".hidden\"");
  EXPECT_EQ(lines.at("a]b"), "a]b: skipped: the name cannot be a section of the catalogue");
  EXPECT_EQ(Titles(rig.Catalogue()), (std::map<std::string, std::string>{{"gnw_ball", "Ball"}}));
  // Nothing of the refused names reached the file.
  EXPECT_EQ(ReadText(rig.Catalogue()).find("injected"), std::string::npos);
}

TEST(Import, PortraitViewTurnsTheScreenAndAMissingInputFolderIsAnError) {
  TMameFolderRig rig;
  // The screen is 30 wide and 40 tall; a screen taller than wide is stored turned, with
  // ScreenRotate 1.
  const std::string layout = R"lay(<mamelayout version="2"><element name="bg"><image file="bg.png"/></element>
<view name="Background Only"><element ref="bg"><bounds x="0" y="0" width="30" height="40"/></element>
<screen index="0"><bounds x="0" y="0" width="30" height="40"/></screen></view></mamelayout>)lay";
  rig.Set("roms", "gnw_tall", {{"t-1", "p"}, {"gnw_tall.svg", "s"}});
  rig.Set("artwork", "gnw_tall", {{"default.lay", layout}, {"bg.png", Png(300, 400)}});
  ASSERT_EQ(Lines(rig.Import()), std::vector<std::string>{"gnw_tall: imported"});
  EXPECT_EQ(rig.Load("gnw_tall").ScreenRotate, 1);

  TImportRequest request;
  // An input folder that does not exist throws instead of giving an empty result.
  request.InputFolder = rig.Input() + "/missing";
  request.CatalogueFile = rig.Catalogue();
  EXPECT_THROW(ImportMameFolder(request), Exception);
}

// Sets spread over several ROM and artwork folders, as MAME's rompath and
// artpath give them: a set of an earlier folder wins, every name is relative
// to the deepest folder holding them all, and the catalogue remembers that
// folder relative to itself.
TEST(Import, FolderListsAreNamedFromTheirCommonFolderWhichTheCatalogueRemembers) {
  TempDir dir;
  const std::string layout = R"lay(<mamelayout version="2"><element name="bg"><image file="bg.png"/></element>
<view name="Background Only"><element ref="bg"><bounds x="0" y="0" width="40" height="30"/></element>
<screen index="0"><bounds x="0" y="0" width="40" height="30"/></screen></view></mamelayout>)lay";
  const TFiles art = {{"default.lay", layout}, {"bg.png", Png(400, 300)}};
  // gnw_one is in both ROM folders with different program ROMs; roms-a, listed first, wins, as the
  // CRC of "first" below shows.
  test::WriteZip(dir.file("mame/roms-a/gnw_one.zip"), {{"o-1", "first"}, {"gnw_one.svg", "<svg/>"}});
  test::WriteZip(dir.file("mame/roms-b/gnw_one.zip"), {{"o-1", "second"}, {"gnw_one.svg", "<svg/>"}});
  test::WriteZip(dir.file("mame/roms-b/gnw_two.zip"), {{"t-1", "two"}, {"gnw_two.svg", "<svg/>"}});
  for (const char* driver : {"gnw_one", "gnw_two"}) {
    for (const auto& [name, bytes] : art)
      test::WriteFile(dir.file(std::string("other/art/") + driver + "/" + name), bytes);
  }
  TImportRequest request;
  // A trailing separator on a folder is accepted.
  request.RomFolders = {dir.file("mame/roms-a"), dir.file("mame/roms-b/")};
  request.ArtworkFolders = {dir.file("other/art")};
  request.CatalogueFile = dir.file("cat/games.ini");
  fs::create_directories(dir.file("cat"));
  TLineCollector quiet;
  const TImportOutput output = ImportMame(request, quiet);
  EXPECT_EQ(Lines(output.Results), (std::vector<std::string>{"gnw_one: imported", "gnw_two: imported"}));
  // The deepest folder holding mame/roms-a, mame/roms-b and other/art is the temporary folder
  // itself.
  EXPECT_EQ(output.Collection, dir.path().string());
  EXPECT_TRUE(output.Remembered);
  // The catalogue in cat/ records that folder relative to itself, as "..".
  EXPECT_EQ(FindCollectionLine(ReadText(request.CatalogueFile)), "..");

  TMameGame one, two;
  LoadGame(request.CatalogueFile, "gnw_one", one);
  LoadGame(request.CatalogueFile, "gnw_two", two);
  EXPECT_EQ(one.FileRomProgram, (TMameFile{"mame\\roms-a\\gnw_one\\o-1", Crc("first")}));
  EXPECT_EQ(two.FileRomProgram, (TMameFile{"mame\\roms-b\\gnw_two\\t-1", Crc("two")}));
  EXPECT_EQ(two.Screen[0].FileImage1, (TMameFile{"other\\art\\gnw_two\\bg.png", Crc(art.at("bg.png"))}));
  // Every name resolves from the remembered folder.
  const std::string collection = CollectionFolder(request.CatalogueFile);
  // CollectionFolder turned the recorded ".." back into the folder every name starts from.
  for (const TMameFile* f : {&one.FileRomProgram, &two.FileRomProgram, &two.Screen[0].FileImage1}) {
    EXPECT_NO_THROW(ResolveInputFile(collection, f->Name)) << f->Name;
  }

  // A later import from folders inside the remembered one keeps it, so the
  // earlier names stay valid.
  test::WriteZip(dir.file("mame/roms-a/gnw_three.zip"), {{"h-1", "three"}, {"gnw_three.svg", "<svg/>"}});
  for (const auto& [name, bytes] : art) test::WriteFile(dir.file("mame/art/gnw_three/" + name), bytes);
  TImportRequest later;
  later.InputFolder = dir.file("mame");  // holds no roms/ nor artwork/
  later.CatalogueFile = request.CatalogueFile;
  // Without roms/ or artwork/ inside, the input folder alone throws.
  EXPECT_THROW(ImportMame(later, quiet), Exception);
  later.InputFolder.clear();
  later.RomFolders = {dir.file("mame/roms-a")};
  later.ArtworkFolders = {dir.file("mame/art")};
  // gnw_one is already there and kept; gnw_three is added with a name relative to the remembered
  // folder, which stays "..".
  EXPECT_EQ(Lines(ImportMame(later, quiet).Results),
            (std::vector<std::string>{"gnw_one: kept", "gnw_three: imported"}));
  EXPECT_EQ(FindCollectionLine(ReadText(request.CatalogueFile)), "..");
  TMameGame three;
  LoadGame(request.CatalogueFile, "gnw_three", three);
  EXPECT_EQ(three.FileRomProgram.Name, "mame\\roms-a\\gnw_three\\h-1");

  // Folders outside the remembered collection would need another line, which
  // would hide the games already there: each driver is skipped, nothing written.
  TempDir away;
  test::WriteZip(away.file("roms/gnw_four.zip"), {{"f-1", "four"}, {"gnw_four.svg", "<svg/>"}});
  for (const auto& [name, bytes] : art) test::WriteFile(away.file("artwork/gnw_four/" + name), bytes);
  const std::string before = ReadText(request.CatalogueFile);
  TImportRequest outside;
  outside.InputFolder = away.path().string();
  outside.CatalogueFile = request.CatalogueFile;
  // Folders outside would change the common folder; the driver is skipped naming the remembered
  // folder, and the file stays as it was.
  EXPECT_EQ(Lines(ImportMame(outside, quiet).Results),
            std::vector<std::string>{"gnw_four: skipped: the catalogue's games lie in another folder: " +
                                     dir.path().string()});
  EXPECT_EQ(ReadText(request.CatalogueFile), before);

  // A catalogue with games of its own and no collection line gets none: the
  // line would send its games' names to the wrong folder.
  const std::string own = away.file("own.ini");
  test::WriteFile(own, "[demo_mine]\n001=demo_mine\\rom.bin\n");
  outside.CatalogueFile = own;
  const TImportOutput kept = ImportMame(outside, quiet);
  // LF lines here; the section is added, yet no collection line is written, so CollectionFolder
  // gives an empty string.
  EXPECT_EQ(Lines(kept.Results), std::vector<std::string>{"gnw_four: imported"});
  EXPECT_FALSE(kept.Remembered);
  EXPECT_EQ(FindCollectionLine(ReadText(own)), std::nullopt);
  EXPECT_EQ(CollectionFolder(own), "");

  // Missing folders and folders without sets say what was expected.
  TImportRequest empty;
  empty.RomFolders = {away.file("nothing-here")};
  empty.ArtworkFolders = {away.file("artwork")};
  empty.CatalogueFile = away.file("e.ini");
  // A ROM folder that does not exist throws.
  EXPECT_THROW(ImportMame(empty, quiet), Exception);
  fs::create_directories(away.file("nothing-here"));
  fs::create_directories(away.file("none"));
  empty.ArtworkFolders = {away.file("none")};
  try {
    ImportMame(empty, quiet);
    ADD_FAILURE() << "imported from folders without sets";
  } catch (const Exception& e) {
    // Folders that exist but hold no sets throw with a message saying what they should hold;
    // neither failure creates a catalogue.
    EXPECT_NE(std::string(e.what()).find("should hold one zip or folder per driver"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(empty.CatalogueFile));
}

// A reporter that counts the steps and cancels after a number of them.
class TCancelAfter : public TReporter {
 public:
  // Cancelled counts its calls and answers true once they exceed Steps: with 0 the first call
  // cancels, with 5 the sixth. FAsked is mutable because Cancelled is const.
  explicit TCancelAfter(int Steps) : FSteps(Steps) {}
  void Log(const std::string&) override {}
  // Keeps every progress report so the test can check their order.
  void Progress(const TProgress& Progress) override { Seen.push_back(Progress); }
  bool Cancelled() const override { return ++FAsked > FSteps; }
  std::vector<TProgress> Seen;

 private:
  int FSteps;
  mutable int FAsked = 0;
};

// Progress counts the ROM sets looked into and the drivers imported, forward
// only, up to the end; a cancelled import stops with EAbort and writes nothing.
TEST(Import, ProgressCountsTheSetsAndCancelStopsWithoutWriting) {
  TMameFolderRig rig;
  rig.Set("roms", "gnw_ball", kBallRoms);
  rig.Set("artwork", "gnw_ball", kBallArt);
  // Thirty ROM sets without artwork: each is looked into and counted, but none becomes a driver.
  for (int i = 0; i < 30; ++i) rig.Set("roms", "gnw_rom" + std::to_string(i), {{"r-1", "p"}});
  TImportRequest request;
  request.InputFolder = rig.Input();
  request.CatalogueFile = rig.Catalogue();

  // 1 << 30 steps, never reached: the import runs to its end.
  TCancelAfter never(1 << 30);
  const TImportOutput output = ImportMame(request, never);
  EXPECT_EQ(Lines(output.Results), std::vector<std::string>{"gnw_ball: imported"});
  ASSERT_FALSE(never.Seen.empty());
  for (size_t i = 1; i < never.Seen.size(); ++i) {
    EXPECT_GT(never.Seen[i].Game, never.Seen[i - 1].Game);
    EXPECT_LE(never.Seen[i].Game, never.Seen[i].GameCount);
  }
  EXPECT_EQ(never.Seen.back().Game, 31);  // 30 ROM sets without artwork, one driver
  EXPECT_EQ(never.Seen.back().GameCount, 31);
  // Removed so that each cancelled run starts with no catalogue, and its absence afterwards shows
  // nothing was written.
  fs::remove(rig.Catalogue());

  // Cancelled at the first question, the sixth, and the 32nd, late in the run.
  for (const int steps : {0, 5, 31}) {
    SCOPED_TRACE(steps);
    TCancelAfter cancel(steps);
    EXPECT_THROW(ImportMame(request, cancel), EAbort);
    EXPECT_FALSE(fs::exists(rig.Catalogue()));
  }
}

// ---- MAME's data, and what the import writes

// An import of the rig's folder with a DAT file, its whole output.
TImportOutput ImportWithDat(const TMameFolderRig& Rig, const std::string& Dat, bool Replace = false) {
  TImportRequest request;
  request.InputFolder = Rig.Input();
  request.CatalogueFile = Rig.Catalogue();
  request.DatFile = Dat;
  request.Replace = Replace;
  TLineCollector quiet;
  return ImportMame(request, quiet);
}

// The catalogue reads back whole, as the converter reads it.
void ExpectCatalogueReadsBack(const std::string& File) {
  // Reads the catalogue whole and loads every listed game; any exception fails the test.
  EXPECT_NO_THROW({
    const TCatalogue catalogue = TCatalogue::ReadFile(File);
    for (const TGameListEntry& e : catalogue.GameList()) {
      TMameGame game;
      catalogue.LoadGame(e.DriverName, game);
    }
  });
}

// Titles are made UTF-8 from the encoding the DAT declares; a title that is
// not valid in it skips its driver, naming the DAT's line, and what is
// written still reads back.
TEST(Import, DatTitlesAreDecodedFromTheirEncodingOrRefusedWithTheLine) {
  struct TCase {
    const char* Name;
    std::string Declaration;  // the XML declaration
    std::string Title;        // the description's raw bytes
    std::string Want;         // the title written; empty: the driver is skipped
    std::string Reason;       // part of the reason it is skipped
  };
  const std::vector<TCase> cases = {
      {"Latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", "Pok\xE9mon \xBD", "Pok\xC3\xA9mon \xC2\xBD",
       ""},
      {"Windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>", "\x93Quoted\x94 \x80",
       "\xE2\x80\x9CQuoted\xE2\x80\x9D \xE2\x82\xAC", ""},
      {"UTF-8", "<?xml version=\"1.0\"?>", "Caf\xC3\xA9", "Caf\xC3\xA9", ""},
      {"control characters", "<?xml version=\"1.0\"?>", "A\x01" "B&#0;C&#9;D", "A BC D", ""},
      {"Latin-1 undeclared", "<?xml version=\"1.0\"?>", "Pok\xE9mon", "",
       "titles.dat:4: the title is not UTF-8 text (byte 0xE9): save the DAT file as UTF-8, or name its encoding"},
      {"overlong UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "A\xC0\xAF", "",
       "titles.dat:4: the title is not UTF-8 text (byte 0xC0)"},
      {"too long", "<?xml version=\"1.0\"?>", std::string(2000, 'x'), "",
       "titles.dat:4: the title is 2000 bytes long, at most 1024: shorten it in the DAT file"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMameFolderRig rig;
    rig.Set("roms", "gnw_ball", kBallRoms);
    rig.Set("artwork", "gnw_ball", kBallArt);
    TempDir dir;
    test::WriteFile(dir.file("titles.dat"), c.Declaration + "\n<datafile>\n<game name=\"gnw_other\"/>\n" +
                                                "<game name=\"gnw_ball\"><description>" + c.Title +
                                                "</description></game>\n</datafile>\n");
    const TImportOutput output = ImportWithDat(rig, dir.file("titles.dat"));
    // gnw_other is in the DAT but has no sets, so only gnw_ball has a result.
    ASSERT_EQ(output.Results.size(), 1u);
    if (c.Want.empty()) {
      EXPECT_EQ(output.Results[0].Outcome, TImportOutcome::Skipped);
      // The reason carries the DAT's full path before its line number, hence dir.file around the
      // expected text.
      EXPECT_NE(output.Results[0].Reason.find(dir.file(c.Reason)), std::string::npos) << output.Results[0].Reason;
      // With the one driver skipped, nothing is left to write.
      EXPECT_FALSE(output.Written);
      EXPECT_FALSE(fs::exists(rig.Catalogue()));
      continue;
    }
    ASSERT_EQ(output.Results[0].Outcome, TImportOutcome::Imported) << output.Results[0].Reason;
    ExpectCatalogueReadsBack(rig.Catalogue());
    const auto list = LoadGameList(rig.Catalogue());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].DisplayName, c.Want);
  }
}

// Names of sets and of their files that are not UTF-8 text cannot reach the
// catalogue: their driver is skipped with the name shown byte by byte, and
// the others are written and read back.
TEST(Import, NamesThatAreNotUtf8AreRefusedAndTheCatalogueStillReadsBack) {
  TMameFolderRig rig;
  rig.Set("roms", "gnw_ball", kBallRoms);
  rig.Set("artwork", "gnw_ball", kBallArt);
  // An overlong "/" in the set's name, a Latin-1 byte in a ROM's name.
  rig.Set("roms", "gnw_\xC0\xAF", kBallRoms, false);
  rig.Set("artwork", "gnw_\xC0\xAF", kBallArt, false);
  rig.Set("roms", "gnw_rom", {{"r\xE9-1", "p"}, {"gnw_rom.svg", "<svg width=\"10\" height=\"10\"/>"}}, false);
  rig.Set("artwork", "gnw_rom", kBallArt);
  const auto results = rig.Import();
  // Unreadable bytes show as lower-case \x escapes, and the ROM's name comes with the key it would
  // fill; results follow the names' byte order, so the 0xC0 byte sorts last.
  EXPECT_EQ(Lines(results),
            (std::vector<std::string>{
                "gnw_ball: imported",
                "gnw_rom: skipped: the name \"roms\\gnw_rom\\r\\xe9-1\" (key 001) is not UTF-8 text: rename that "
                "file or folder",
                "gnw_\xC0\xAF: skipped: the set name \"gnw_\\xc0\\xaf\" is not UTF-8 text: rename the set"}));
  // The one section written reads back.
  ExpectCatalogueReadsBack(rig.Catalogue());
  EXPECT_EQ(LoadGameList(rig.Catalogue()).size(), 1u);
}

// An inline picture never replaces a file it did not write for the same
// section and key: it takes the next free name, which a later import of the
// same section may then replace.
TEST(Import, InlinePicturesNeverReplaceAnotherFile) {
  const std::string png = Png(200, 100);
  const std::string layout = R"lay(<mamelayout version="2">
  <element name="bg">
    <image>
      <data>)lay" + Base64(png) + R"lay(</data>
    </image>
  </element>
  <view name="Background Only">
    <element ref="bg"><bounds x="0" y="0" width="100" height="50"/></element>
    <screen index="0"><bounds x="10" y="5" width="80" height="40"/></screen>
  </view></mamelayout>)lay";
  TMameFolderRig rig;
  rig.Set("roms", "gnw_inl", {{"i-1", "p"}, {"gnw_inl.svg", "<svg width=\"80\" height=\"40\"/>"}});
  rig.Set("artwork", "gnw_inl", {{"default.lay", layout}});
  const std::string folder = rig.Input() + "/catalogues/";
  const std::string catalogue = folder + "games.ini";
  // Another catalogue's picture and a link to a file outside hold the first two names.
  test::WriteFile(folder + "gnw_inl-3.png", "another catalogue's picture");
  test::WriteFile(rig.Input() + "/outside.txt", "outside");
  // A link to a file outside the catalogue's folder: writing through it would change outside.txt,
  // which the checks find unchanged.
  fs::create_symlink(rig.Input() + "/outside.txt", folder + "gnw_inl-3-2.png");

  const auto importInto = [&](bool Replace) {
    TImportRequest request;
    request.InputFolder = rig.Input();
    request.CatalogueFile = catalogue;
    request.Replace = Replace;
    return ImportMameFolder(request);
  };
  ASSERT_EQ(Lines(importInto(false)), std::vector<std::string>{"gnw_inl: imported"});
  EXPECT_EQ(ReadText(folder + "gnw_inl-3.png"), "another catalogue's picture");
  EXPECT_EQ(ReadText(rig.Input() + "/outside.txt"), "outside");
  // -3 and -3-2 are held, so the picture takes -3-3.
  EXPECT_EQ(ReadText(folder + "gnw_inl-3-3.png"), png);
  TMameGame g;
  LoadGame(catalogue, "gnw_inl", g);
  EXPECT_EQ(g.Screen[0].FileImage1, (TMameFile{"catalogues\\gnw_inl-3-3.png", Crc(png)}));

  // Imported again: the picture it wrote is its own, and is replaced in place.
  test::WriteFile(folder + "gnw_inl-3-3.png", "changed since");
  // The file it wrote was changed on disk; the replacing import still takes it as its own and
  // overwrites it instead of taking -3-4.
  ASSERT_EQ(Lines(importInto(true)), std::vector<std::string>{"gnw_inl: imported"});
  EXPECT_EQ(ReadText(folder + "gnw_inl-3-3.png"), png);
  EXPECT_FALSE(fs::exists(folder + "gnw_inl-3-4.png"));
  LoadGame(catalogue, "gnw_inl", g);
  EXPECT_EQ(g.Screen[0].FileImage1.Name, "catalogues\\gnw_inl-3-3.png");
}

// A PNG header: signature and IHDR of Width x Height, no pixels.
std::string PngHeader(uint32_t Width, uint32_t Height) {
  // Sixteen bytes: the eight-byte PNG signature, the IHDR length 13 and its type; the explicit
  // length keeps the literal's NUL bytes.
  std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  // Width and height each as four big-endian bytes, as PNG stores them.
  for (uint32_t v : {Width, Height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes += static_cast<char>((v >> shift) & 0xFF);
  }
  // Bit depth 8 and colour type 6, compression, filter and interlace methods 0, then four zero
  // bytes where the chunk's CRC goes; no image data follows, so the size can come only from the
  // header.
  return bytes + std::string("\x08\x06\0\0\0", 5) + std::string(4, '\0');
}

// Pictures beyond the conversion's bounds, and geometry the catalogue cannot
// hold, skip the driver with the file, the value and the bound; nothing out
// of range is written.
TEST(Import, PicturesAndValuesBeyondTheBoundsAreRefusedBeforeTheSectionIsWritten) {
  // The background inline; a unit picture around it at the given bounds.
  const auto inlineLayout = [](const std::string& Picture, const std::string& UnitBounds) {
    // The background is inline; the unit picture is the set's 20 × 10 unit.png at UnitBounds in
    // the second view.
    return R"lay(<mamelayout version="2">
  <element name="bg"><image><data>)lay" +
           Base64(Picture) + R"lay(</data></image></element>
  <element name="unit"><image file="unit.png"/></element>
  <view name="Background Only">
    <element ref="bg"><bounds x="0" y="0" width="100" height="50"/></element>
    <screen index="0"><bounds x="10" y="5" width="80" height="40"/></screen>
  </view>
  <view name="Handheld Layout">
    <element ref="unit"><bounds )lay" +
           UnitBounds + R"lay(/></element>
    <element ref="bg"><bounds x="0" y="0" width="100" height="50"/></element>
    <screen index="0"><bounds x="10" y="5" width="80" height="40"/></screen>
  </view></mamelayout>)lay";
  };
  const std::string normal = "x=\"-10\" y=\"-10\" width=\"120\" height=\"70\"";
  struct TCase {
    const char* Name;
    std::string Layout;
    std::string Reason;
  };
  // In the second case the background is 200 pixels for 100 units, 2 a unit, so a unit 100100
  // units wide becomes 200200 pixels, past the bound of 65535 for View2's width.
  const std::vector<TCase> cases = {
      {"inline header of 60000 x 60000", inlineLayout(PngHeader(60000, 60000), normal),
       "artwork/gnw_big.zip/default.lay:2: inline picture is 60000 x 60000 pixels, at most 16384 x 16384 "
       "(268435456 pixels): use a smaller picture"},
      {"unit far larger than the background",
       inlineLayout(Png(200, 100), "x=\"-50000\" y=\"-10\" width=\"100100\" height=\"70\""),
       "the section would not read back (Catalogue value out of range.  [gnw_big] 128=200200 (View2 W): allowed 0 "
       "to 65535): check the layout's bounds and the sizes of its pictures"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMameFolderRig rig;
    rig.Set("roms", "gnw_big", {{"b-1", "p"}, {"gnw_big.svg", "<svg width=\"80\" height=\"40\"/>"}});
    rig.Set("artwork", "gnw_big", {{"default.lay", c.Layout}, {"unit.png", Png(20, 10)}});
    const std::string catalogue = rig.Input() + "/games.ini";
    TImportRequest request;
    request.InputFolder = rig.Input();
    request.CatalogueFile = catalogue;
    const auto results = ImportMameFolder(request);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].Outcome, TImportOutcome::Skipped);
    EXPECT_NE(results[0].Reason.find(c.Reason), std::string::npos) << results[0].Reason;
    // Both refusals come before anything is written.
    EXPECT_FALSE(fs::exists(catalogue));
  }

  // A layout far larger than any real one is refused before it is read.
  {
    TMameFolderRig rig;
    rig.Set("roms", "gnw_big", {{"b-1", "p"}, {"gnw_big.svg", "<svg width=\"80\" height=\"40\"/>"}});
    rig.Set("artwork", "gnw_big", {{"default.lay", "<mamelayout version=\"2\">"}}, false);
    // One byte over the bound, 16777217 bytes; resize_file extends the file without writing its
    // content.
    fs::resize_file(rig.Input() + "/artwork/gnw_big/default.lay", kLayoutMaxFileSize + 1);  // sparse
    EXPECT_EQ(Lines(rig.Import()),
              std::vector<std::string>{"gnw_big: skipped: artwork/gnw_big/default.lay is 16777217 bytes, at most "
                                       "16777216: put the pictures it holds inline in files of the artwork set"});
  }

  // A picture file of the set: the same pixel bound, from its header only.
  TMameFolderRig rig;
  rig.Set("roms", "gnw_big", {{"b-1", "p"}, {"gnw_big.svg", "<svg width=\"80\" height=\"40\"/>"}});
  rig.Set("artwork", "gnw_big",
          {{"default.lay", R"lay(<mamelayout version="2"><element name="bg"><image file="bg.png"/></element>
  <view name="Background Only"><element ref="bg"><bounds x="0" y="0" width="100" height="50"/></element>
  <screen index="0"><bounds x="10" y="5" width="80" height="40"/></screen></view></mamelayout>)lay"},
           {"bg.png", PngHeader(20000, 10)}});
  // 20000 × 10 is 200000 pixels, far under the total bound, but 20000 exceeds the width bound of
  // 16384; the header alone tells.
  EXPECT_EQ(Lines(rig.Import()),
            std::vector<std::string>{"gnw_big: skipped: \"bg.png\" in artwork/gnw_big.zip is 20000 x 10 pixels, at "
                                     "most 16384 x 16384 (268435456 pixels): use a smaller picture"});
}

// With a DAT, every ROM and SVG is compared with MAME's CRC: a file that
// differs is reported per file and its key holds MAME's CRC, so that the
// catalogue does not certify it; the DAT's screen size sets the layout's
// screen parameters.
TEST(Import, DatCrcsAreCheckedPerFileAndItsScreenSizesReachTheLayout) {
  const std::string layout = R"lay(<mamelayout version="2">
  <element name="bg"><image file="bg.png"/></element>
  <view name="Background Only">
    <screen index="0"><bounds x="-19" y="-47" width="~scr0width~" height="~scr0height~"/></screen>
    <element ref="bg"><bounds x="0" y="0" width="1214" height="776"/></element>
  </view></mamelayout>)lay";
  // The SVG's own size, 640 × 427, is about half the DAT's display of 1280 × 855.
  const std::string svg = "<svg width=\"640\" height=\"427\"/>";
  TMameFolderRig rig;
  rig.Set("roms", "gnw_ball", {{"ball-52", "good dump"}, {"gnw_ball.svg", svg}});
  rig.Set("artwork", "gnw_ball", {{"default.lay", layout}, {"bg.png", Png(1214, 776)}});
  rig.Set("roms", "gnw_bad", {{"bad-1", "bad dump"}, {"gnw_bad.svg", svg}});
  rig.Set("artwork", "gnw_bad", {{"default.lay", layout}, {"bg.png", Png(1214, 776)}});
  rig.Set("roms", "gnw_none", {{"n-1", "p"}, {"gnw_none.svg", svg}});
  rig.Set("artwork", "gnw_none", {{"default.lay", layout}, {"bg.png", Png(1214, 776)}});
  TempDir dir;
  // gnw_ball's ROM and SVG CRCs match and the DAT gives its display size; gnw_bad's program CRC is
  // another value; gnw_none is not in the DAT.
  test::WriteFile(dir.file("mame.xml"),
                  "<?xml version=\"1.0\"?>\n<mame build=\"0.251 (test)\">\n"
                  "<machine name=\"gnw_ball\"><description>Game &amp; Watch: Ball</description>\n"
                  "<rom name=\"ball-52\" size=\"9\" crc=\"" + Crc("good dump") + "\"/>\n"
                  "<rom name=\"gnw_ball.svg\" size=\"9\" crc=\"" + Crc(svg) + "\"/>\n"
                  "<display tag=\"screen\" type=\"svg\" width=\"1280\" height=\"855\" refresh=\"60\"/>\n</machine>\n"
                  "<machine name=\"gnw_bad\"><description>Game &amp; Watch: Bad</description>\n"
                  "<rom name=\"bad-1\" size=\"9\" crc=\"AC94E6E4\"/>\n"
                  "<rom name=\"gnw_bad.svg\" size=\"9\" crc=\"" + Crc(svg) + "\"/>\n</machine>\n</mame>\n");
  const TImportOutput output = ImportWithDat(rig, dir.file("mame.xml"));
  ASSERT_EQ(Lines(output.Results), (std::vector<std::string>{"gnw_bad: imported", "gnw_ball: imported",
                                                              "gnw_none: imported"}));
  // The bad dump: said per file, and never certified.
  const TImportResult& bad = output.Results[0];
  // One file differs, the program ROM; its SVG matches.
  EXPECT_EQ(bad.Mismatches, 1);
  EXPECT_NE(std::find(bad.Notes.begin(), bad.Notes.end(),
                      "roms/gnw_bad.zip: bad-1: found " + Crc("bad dump") +
                          ", MAME 0.251 says ac94e6e4 (a bad or other dump: check reports it; convert it anyway "
                          "with --ignore-crc)"),
            bad.Notes.end());
  // The mismatching ROM's key holds the DAT's CRC, lower-case, not the file's, while the matching
  // SVG keeps its own.
  EXPECT_EQ(rig.Load("gnw_bad").FileRomProgram, (TMameFile{"roms\\gnw_bad\\bad-1", "ac94e6e4"}));
  EXPECT_EQ(rig.Load("gnw_bad").Screen[0].FileSegments.Hash, Crc(svg));
  EXPECT_EQ(bad.Sources, "title from mame.xml (MAME 0.251); CRCs checked against mame.xml (MAME 0.251)");
  EXPECT_EQ(ImportSummary(output),
            "Import: 3 imported (1 with files that differ from MAME's data), 0 kept, 0 skipped; catalogue written.");

  // The good set: certified with its own CRCs; its screen is MAME's size
  // (1280 x 855), not the SVG's (640 x 427), and the SVG lies in it scaled
  // uniformly from its top-left corner, as MAME draws it: 1280 x 854.
  const TImportResult& ball = output.Results[1];
  EXPECT_EQ(ball.Mismatches, 0);
  EXPECT_EQ(rig.Load("gnw_ball").FileRomProgram, (TMameFile{"roms\\gnw_ball\\ball-52", Crc("good dump")}));
  // Scaled uniformly by 1280 / 640 = 2, the SVG's 427 rows become 854, one short of the display's
  // 855.
  EXPECT_EQ(rig.Load("gnw_ball").Screen[0].Screen1, (TMameRect{-19, -47, 1280, 854}));
  EXPECT_EQ(ball.Sources,
            "title from mame.xml (MAME 0.251); CRCs checked against mame.xml (MAME 0.251); screen size from "
            "mame.xml (MAME 0.251)");
  // A driver the DAT does not know: the built-in table or its name, CRCs and
  // the SVG's size as found.
  const TImportResult& none = output.Results[2];
  // Not in the DAT, so the screen keeps the SVG's own 640 × 427.
  EXPECT_EQ(rig.Load("gnw_none").Screen[0].Screen1, (TMameRect{-19, -47, 640, 427}));
  EXPECT_EQ(none.Sources,
            "title is the driver name (mame.xml (MAME 0.251) does not name it); CRCs as found (mame.xml (MAME "
            "0.251) lists none)");
}

// The summary counts every outcome and says why no catalogue was written;
// MAME's own support folders in an artwork folder are no drivers.
TEST(Import, TheSummarySaysWhatWasDoneAndWhyNothingWasWritten) {
  TMameFolderRig rig;
  rig.Set("roms", "gnw_ball", kBallRoms);
  rig.Set("artwork", "gnw_ball", kBallArt);
  // An artwork set with no ROM set: skipped.
  rig.Set("artwork", "gnw_lonely", kBallArt);
  // bgfx and chess give no result line at all.
  rig.Set("artwork", "bgfx", {{"chains/x.json", "{}"}}, false);
  rig.Set("artwork", "chess", {{"pieces.png", Png(4, 4)}}, false);
  TImportOutput output = ImportWithDat(rig, "");
  EXPECT_EQ(Lines(output.Results),
            (std::vector<std::string>{"gnw_ball: imported", "gnw_lonely: skipped: no ROM set"}));
  EXPECT_EQ(ImportSummary(output), "Import: 1 imported, 0 kept, 1 skipped; catalogue written.");
  // The same folder again: the section exists, so it is kept and nothing is written.
  output = ImportWithDat(rig, "");
  EXPECT_EQ(ImportSummary(output),
            "Import: 0 imported, 1 kept, 1 skipped; no catalogue was written: the catalogue already holds every "
            "driver that could be imported (--replace imports them again).");
  // With Replace the kept driver is imported again and the catalogue rewritten.
  output = ImportWithDat(rig, "", true);
  EXPECT_EQ(ImportSummary(output), "Import: 1 imported, 0 kept, 1 skipped; catalogue written.");
  TMameFolderRig lonely;
  lonely.Set("artwork", "gnw_lonely", kBallArt);
  // Only a skipped driver: the summary says none could be imported.
  output = ImportWithDat(lonely, "");
  EXPECT_EQ(ImportSummary(output),
            "Import: 0 imported, 0 kept, 1 skipped; no catalogue was written: no driver could be imported.");
}

}  // namespace
}  // namespace brisolt
