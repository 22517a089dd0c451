// brisolt-cli import end to end: the demo's MAME-shaped sets and sets built in
// temporary folders, imported and converted by the built executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "catalogue/Catalogue.h"
#include "platform/Platform.h"

namespace brisolt::test {
namespace {

namespace fs = std::filesystem;

const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kMameDemo = kDemo + "/mame";

// These tests never depend on a MAME installed on the machine: the import
// asks none unless a test names one.
[[maybe_unused]] const bool kNoInstalledMame = ::setenv("BRISOLT_MAME", "none", 1) == 0;

std::vector<std::string> OutLines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Text(const std::string& Path) {
  const std::vector<uint8_t> b = ReadFile(Path);
  return std::string(b.begin(), b.end());
}

// A catalogue handed over by someone else does not choose what is read: a
// collection line leading outside the catalogue's folder is refused, naming
// the catalogue and the folder and how to confirm it, and nothing is read or
// written. Given with --input once, the folder is confirmed for that
// catalogue; one inside the catalogue's folder needs no confirmation.
TEST(CliCollection, LineOutsideTheCataloguesFolderIsRefusedUntilConfirmed) {
  TempDir dir;
  fs::create_directories(dir.file("cat"));
  fs::copy(kDemo + "/input", dir.file("collection"), fs::copy_options::recursive);
  fs::copy(kDemo + "/input", dir.file("cat/inside"), fs::copy_options::recursive);
  const std::string games = Text(kDemo + "/games.ini");
  const std::string catalogue = dir.file("cat/games.ini");
  for (const std::string line : {"/", "../../..", "/etc", "../collection"}) {
    SCOPED_TRACE(line);
    WriteFile(catalogue, ";brisolt-input=" + line + "\n" + games);
    for (const std::string command : {"convert", "check"}) {
      SCOPED_TRACE(command);
      std::vector<std::string> args{command, "--catalogue", catalogue, "--game", "demo_juggler"};
      if (command == "convert") args.insert(args.end(), {"--output", dir.file("out")});
      const TCliResult r = RunCli(args);
      EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
      EXPECT_EQ(r.Out, "");
      EXPECT_EQ(r.Err.rfind("ERROR => Collection folder is not confirmed.  " + catalogue + "  ", 0), 0u) << r.Err;
      EXPECT_NE(r.Err.find("confirm it once: give it with --input '"), std::string::npos) << r.Err;
      EXPECT_FALSE(fs::exists(dir.file("out")));
    }
  }
  // The same catalogue with --input converts; naming its own collection confirms it.
  TCliResult r = RunCli({"convert", "--catalogue", catalogue, "--game", "demo_juggler", "--output", dir.file("out"),
                         "--input", dir.file("collection")});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_TRUE(fs::exists(dir.file("out/demo_juggler.bin")));
  r = RunCli({"check", "--catalogue", catalogue, "--game", "demo_juggler"});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  // Another catalogue with the same line is not confirmed by it.
  WriteFile(dir.file("cat/other.ini"), ";brisolt-input=../collection\n" + games);
  r = RunCli({"check", "--catalogue", dir.file("cat/other.ini"), "--game", "demo_juggler"});
  EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
  // --input naming another folder confirms nothing.
  WriteFile(dir.file("cat/third.ini"), ";brisolt-input=/\n" + games);
  r = RunCli({"check", "--catalogue", dir.file("cat/third.ini"), "--game", "demo_juggler", "--input",
              dir.file("collection")});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  r = RunCli({"check", "--catalogue", dir.file("cat/third.ini"), "--game", "demo_juggler"});
  EXPECT_EQ(r.ExitCode, 1) << r.Out << r.Err;
  // Inside the catalogue's folder: followed without asking.
  WriteFile(dir.file("cat/inside.ini"), ";brisolt-input=inside\n" + games);
  r = RunCli({"check", "--catalogue", dir.file("cat/inside.ini"), "--game", "demo_juggler"});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
}

TEST(CliImport, DemoSetsImportThenKeepAndSkippedDriversMakeExitOne) {
  TempDir dir;
  const std::string catalogue = dir.file("mame.ini");
  const std::string dat = kMameDemo + "/titles.dat";
  TCliResult r = RunCli({"import", "--input", kMameDemo, "--catalogue", catalogue, "--dat", dat});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(OutLines(r.Out), (std::vector<std::string>{"demo_rocket: imported", "demo_twinbridge: imported"}));
  const auto list = LoadGameList(catalogue);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].DisplayName, "Rocket Run");
  EXPECT_EQ(list[1].DisplayName, "Twin Bridge");

  // A second run keeps both; a set without SVG is skipped and makes the exit code 1.
  WriteZip(dir.file("mame/roms/gnw_nosvg.zip"), {{"n-1", "program"}, {"readme.txt", "x"}});
  WriteZip(dir.file("mame/artwork/gnw_nosvg.zip"), {{"default.lay", "<mamelayout version=\"2\"/>"}});
  for (const char* kind : {"roms", "artwork"}) {
    for (const auto& e : fs::directory_iterator(kMameDemo + "/" + kind)) {
      fs::copy_file(e.path(), dir.file(std::string("mame/") + kind + "/" + e.path().filename().string()));
    }
  }
  const std::string before = Text(catalogue);
  r = RunCli({"import", "--input", dir.file("mame"), "--catalogue", catalogue});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(OutLines(r.Out),
            (std::vector<std::string>{"demo_rocket: kept", "demo_twinbridge: kept", "gnw_nosvg: skipped: no SVG"}));
  EXPECT_EQ(Text(catalogue), before);

  // --replace rewrites the sections it imports, to the same text here.
  r = RunCli({"import", "--input", kMameDemo, "--catalogue", catalogue, "--replace", "--dat", dat});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(OutLines(r.Out), (std::vector<std::string>{"demo_rocket: imported", "demo_twinbridge: imported"}));
  EXPECT_EQ(Text(catalogue), before);
}

TEST(CliImport, NotesGoToStandardErrorAndUsageErrorsExitTwo) {
  TempDir dir;
  WriteZip(dir.file("mame/roms/gnw_x.zip"), {{"x-1", "p"}, {"gnw_x.svg", "<svg/>"}, {"notes.txt", "x"}});
  WriteZip(dir.file("mame/artwork/gnw_x.zip"),
           {{"default.lay",
             "<mamelayout version=\"2\">\n<element name=\"b\"><image file=\"b.png\"/></element>\n"
             "<view name=\"v\"><element ref=\"b\"/><screen index=\"0\"/><gizmo/></view></mamelayout>"}});
  TCliResult r = RunCli({"import", "--input", dir.file("mame"), "--catalogue", dir.file("c.ini")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, "gnw_x: skipped: picture \"b.png\" of view \"v\" is not in the artwork set\n");
  EXPECT_NE(r.Err.find("gnw_x: note: roms/gnw_x.zip: member \"notes.txt\" ignored"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("gnw_x: note: artwork/gnw_x.zip/default.lay:3: unknown element <gizmo> skipped"),
            std::string::npos)
      << r.Err;
  EXPECT_FALSE(fs::exists(dir.file("c.ini")));

  // No folders, and no MAME folders with sets in the home folder.
  TCliSetup emptyHome;
  emptyHome.Environment = {{"HOME", dir.file("home")}};
  fs::create_directories(dir.file("home"));
  r = RunCli({"import", "--catalogue", dir.file("c.ini")}, emptyHome);
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Err.find("no MAME folders with sets were found"), std::string::npos) << r.Err;
  // A folder that is not there is a usage error, named, with nothing written.
  const std::vector<std::vector<std::string>> missing = {
      {"--input", dir.file("nowhere")},
      {"--roms", dir.file("mame/roms") + ";" + dir.file("nowhere"), "--artwork", dir.file("mame/artwork")},
      {"--roms", dir.file("mame/roms"), "--artwork", dir.file("nowhere")},
  };
  for (std::vector<std::string> args : missing) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    args.insert(args.begin(), "import");
    args.insert(args.end(), {"--catalogue", dir.file("c.ini")});
    r = RunCli(args);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find(" not found: " + dir.file("nowhere")), std::string::npos) << r.Err;
    EXPECT_FALSE(fs::exists(dir.file("c.ini")));
  }
}

// The import ends with the command that converts what it imported, and that
// command works as printed; a roms/ folder given as the input gets a hint.
TEST(CliImport, PrintsTheConvertCommandAndHintsAtTheParentOfARomsFolder) {
  TempDir dir;
  const std::string catalogue = dir.file("my games.ini");
  TCliSetup home;
  home.Environment = {{"HOME", dir.file("my home")}, {"XDG_CACHE_HOME", dir.file("cache")}};
  TCliResult r = RunCli({"import", "--input", kMameDemo, "--catalogue", catalogue}, home);
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::string prefix = "Convert them with: ";
  const size_t at = r.Err.find(prefix);
  ASSERT_NE(at, std::string::npos) << r.Err;
  const std::string command = r.Err.substr(at + prefix.size(), r.Err.find('\n', at) - at - prefix.size());
  // The catalogue remembers its collection: the command needs no --input;
  // the output folder is the default one, named.
  EXPECT_EQ(command,
            "brisolt-cli convert --catalogue '" + catalogue + "' --all --output '" + dir.file("my home/Brisolt/") + "'");
  // Run it through the shell exactly as printed.
  const std::string cli = BRISOLT_CLI;
  std::string line = command;
  line.replace(0, std::string("brisolt-cli").size(), "'" + cli + "'");
  ASSERT_EQ(std::system((line + " >/dev/null 2>&1").c_str()), 0) << line;
  EXPECT_TRUE(fs::exists(dir.file("my home/Brisolt/demo_rocket.bin")));

  for (const char* kind : {"roms", "artwork", "roms/"}) {
    SCOPED_TRACE(kind);
    r = RunCli({"import", "--input", kMameDemo + "/" + kind, "--catalogue", dir.file("c.ini")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_NE(r.Err.find("The input folder holds neither roms/ nor artwork/."), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("give the folder that holds roms/ and artwork/ as the input folder"), std::string::npos)
        << r.Err;
    const std::string option = std::string(kind).rfind("roms", 0) == 0 ? "roms" : "artwork";
    EXPECT_NE(r.Err.find("or give this one with --" + option + "."), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("Convert them with"), std::string::npos) << r.Err;
  }
  // Any other folder without sets: the message without the hint.
  r = RunCli({"import", "--input", dir.path().string(), "--catalogue", dir.file("c.ini")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_NE(r.Err.find("The input folder holds neither roms/ nor artwork/."), std::string::npos) << r.Err;
  EXPECT_EQ(r.Err.find("give the folder"), std::string::npos) << r.Err;
}

// ROM and artwork folders given apart, as MAME's rompath and artpath: sets
// spread over several folders are imported, and the catalogue finds them
// without --input, also once it and its collection have moved together. The
// game files are those of an import from the demo's own MAME folder.
TEST(CliImport, RomAndArtworkFolderListsConvertWithoutInputAfterAMove) {
  TempDir dir;
  fs::create_directories(dir.file("tree/mame/roms-a"));
  fs::create_directories(dir.file("tree/mame/roms-b"));
  fs::create_directories(dir.file("tree/art"));
  fs::create_directories(dir.file("tree/cat"));
  fs::copy_file(kMameDemo + "/roms/demo_rocket.zip", dir.file("tree/mame/roms-a/demo_rocket.zip"));
  fs::copy_file(kMameDemo + "/roms/demo_twinbridge.zip", dir.file("tree/mame/roms-b/demo_twinbridge.zip"));
  for (const char* game : {"demo_rocket.zip", "demo_twinbridge.zip"}) {
    fs::copy_file(kMameDemo + "/artwork/" + game, dir.file(std::string("tree/art/") + game));
  }
  const std::string catalogue = dir.file("tree/cat/games.ini");
  TCliResult r = RunCli({"import", "--roms", dir.file("tree/mame/roms-a") + ";" + dir.file("tree/mame/roms-b"),
                         "--artwork", dir.file("tree/art"), "--catalogue", catalogue});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(OutLines(r.Out), (std::vector<std::string>{"demo_rocket: imported", "demo_twinbridge: imported"}));
  EXPECT_NE(r.Err.find("Convert them with: brisolt-cli convert --catalogue " + catalogue + " --all"), std::string::npos)
      << r.Err;

  // The reference: the demo's MAME folder imported with --input.
  r = RunCli({"import", "--input", kMameDemo, "--catalogue", dir.file("reference.ini")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  r = RunCli(
      {"convert", "--catalogue", dir.file("reference.ini"), "--all", "--output", dir.file("want"), "--no-cache"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;

  fs::rename(dir.file("tree"), dir.file("moved"));
  const std::string moved = dir.file("moved/cat/games.ini");
  r = RunCli({"check", "--catalogue", moved, "--all"});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  r = RunCli({"convert", "--catalogue", moved, "--all", "--output", dir.file("got"), "--no-cache"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  for (const char* file : {"demo_rocket.bin", "demo_rocket.jpg", "demo_twinbridge.bin", "demo_twinbridge.jpg"}) {
    const std::vector<uint8_t> got = ReadFile(dir.file(std::string("got/") + file));
    ASSERT_FALSE(got.empty()) << file;
    EXPECT_TRUE(got == ReadFile(dir.file(std::string("want/") + file))) << file << " differs";
  }
  // --input still decides where it is given.
  r = RunCli({"check", "--catalogue", moved, "--all", "--input", dir.file("moved/art")});
  EXPECT_NE(r.ExitCode, 0);

  // Usage: --input with a list, or a list alone, is refused.
  r = RunCli({"import", "--input", kMameDemo, "--roms", dir.file("x"), "--catalogue", dir.file("u.ini")});
  EXPECT_EQ(r.ExitCode, 2);
  r = RunCli({"import", "--roms", dir.file("moved/mame/roms-a"), "--catalogue", dir.file("u.ini")});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_FALSE(fs::exists(dir.file("u.ini")));
}

// The demo games imported from their MAME-shaped zips, and converted from
// those zips, give the same game files as sections written by hand with the
// same geometry, naming the demo's own unpacked files.
TEST(CliImport, ImportedDemoGamesConvertLikeHandWrittenSections) {
  TempDir dir;
  const std::string input = kMameDemo;
  const std::string imported = dir.file("imported.ini");
  const TCliResult r = RunCli({"import", "--input", input, "--catalogue", imported});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;

  const std::string hand =
      "[demo_rocket]\r\n000=Rocket Run\r\n001=demo_rocket\\rocket.bin\r\n003=demo_rocket\\rocket_melody.bin\r\n"
      "005=2\r\n006=1\r\n007=0\r\n"
      "100=demo_rocket\\art\\rocket_bg.png\r\n102=demo_rocket\\rocket.svg\r\n"
      "106=0\r\n107=0\r\n108=700\r\n109=500\r\n110=80\r\n111=60\r\n112=540\r\n113=380\r\n"
      "114=0\r\n115=0\r\n116=700\r\n117=500\r\n124=demo_rocket\\art\\rocket_unit.png\r\n"
      "126=0\r\n127=0\r\n128=1267\r\n129=900\r\n130=380\r\n131=243\r\n132=540\r\n133=380\r\n"
      "134=300\r\n135=183\r\n136=700\r\n137=500\r\n138=0\r\n139=0\r\n140=1267\r\n141=900\r\n"
      "146=demo_rocket\\art\\rocket_colours.png\r\n\r\n"
      "[demo_twinbridge]\r\n000=Twin Bridge\r\n001=demo_twinbridge\\twinbridge.bin\r\n"
      "003=demo_twinbridge\\twinbridge_melody.bin\r\n005=0\r\n006=2\r\n007=0\r\n"
      "100=demo_twinbridge\\top\\bridge_top.png\r\n102=demo_twinbridge\\top\\bridge_top.svg\r\n"
      "106=0\r\n107=0\r\n108=600\r\n109=450\r\n110=83\r\n111=68\r\n112=435\r\n113=315\r\n"
      "114=0\r\n115=0\r\n116=600\r\n117=450\r\n"
      "200=demo_twinbridge\\bottom\\bridge_bottom.png\r\n202=demo_twinbridge\\bottom\\bridge_bottom.svg\r\n"
      "206=0\r\n207=0\r\n208=600\r\n209=450\r\n210=83\r\n211=75\r\n212=435\r\n213=300\r\n"
      "214=0\r\n215=0\r\n216=600\r\n217=450\r\n";
  WriteFile(dir.file("hand.ini"), hand);

  struct TCase {
    std::string Game;
    std::vector<std::string> Flags;
  } cases[] = {
      {"demo_rocket", {}},
      {"demo_rocket", {"--with-unit"}},
      {"demo_twinbridge", {"--screen", "0"}},
      {"demo_twinbridge", {"--screen", "1"}},
  };
  int run = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Game + (c.Flags.empty() ? "" : " " + c.Flags[0]));
    const std::string a = dir.file("a" + std::to_string(run)), b = dir.file("b" + std::to_string(run));
    ++run;
    std::vector<std::string> argsA = {"convert", "--catalogue", imported, "--input",   input, "--output",
                                      a,         "--game",      c.Game,   "--no-cache"};
    std::vector<std::string> argsB = {
        "convert", "--catalogue", dir.file("hand.ini"), "--input", kDemo + "/input", "--output", b,
        "--game",  c.Game,        "--no-cache"};
    argsA.insert(argsA.end(), c.Flags.begin(), c.Flags.end());
    argsB.insert(argsB.end(), c.Flags.begin(), c.Flags.end());
    const TCliResult ra = RunCli(argsA), rb = RunCli(argsB);
    ASSERT_EQ(ra.ExitCode, 0) << ra.Out << ra.Err;
    ASSERT_EQ(rb.ExitCode, 0) << rb.Out << rb.Err;
    for (const char* ext : {".bin", ".jpg"}) {
      const std::vector<uint8_t> fa = ReadFile(a + "/" + c.Game + ext), fb = ReadFile(b + "/" + c.Game + ext);
      ASSERT_FALSE(fa.empty()) << ext;
      EXPECT_TRUE(fa == fb) << c.Game << ext << " differs";
    }
  }
}

// Without folders the import takes the user's MAME folders, as Debian's
// MAME keeps them: ~/mame/roms and ~/mame/artwork, or what ~/.mame/mame.ini
// names; it says where they came from, remembers their common folder and
// ends with the summary.
TEST(CliImport, WithoutFoldersTheUsersMameFoldersAreImported) {
  for (const bool withIni : {false, true}) {
    SCOPED_TRACE(withIni ? "mame.ini" : "default folders");
    TempDir dir;
    const std::string home = dir.file("home");
    const std::string sets = withIni ? home + "/games/mame" : home + "/mame";
    for (const char* kind : {"roms", "artwork"}) {
      fs::create_directories(sets + "/" + kind);
      for (const char* driver : {"demo_rocket", "demo_twinbridge"}) {
        fs::copy_file(kMameDemo + "/" + kind + "/" + driver + ".zip", sets + "/" + kind + "/" + driver + ".zip");
      }
    }
    // MAME's own support folder beside the sets is no driver.
    WriteFile(sets + "/artwork/bgfx/chains/default.json", "{}");
    if (withIni) {
      WriteFile(home + "/.mame/mame.ini", "rompath   $HOME/games/mame/roms;$HOME/missing\n"
                                          "artpath   ~/games/mame/artwork\n");
    }
    TCliSetup setup;
    setup.Environment = {{"HOME", home}};
    const std::string catalogue = dir.file("games.ini");
    const TCliResult r = RunCli({"import", "--catalogue", catalogue}, setup);
    ASSERT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(OutLines(r.Out), (std::vector<std::string>{"demo_rocket: imported", "demo_twinbridge: imported"}));
    EXPECT_NE(r.Err.find("MAME folders from "), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find(sets + "/roms, " + sets + "/artwork\n"), std::string::npos) << r.Err;
    EXPECT_NE(r.Err.find("Import: 2 imported, 0 kept, 0 skipped; catalogue written.\n"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("bgfx"), std::string::npos) << r.Err;
    // The remembered collection is the folder holding both.
    EXPECT_NE(Text(catalogue).find(";brisolt-input="), std::string::npos);
    const TCliResult check = RunCli({"check", "--catalogue", catalogue, "--all"});
    EXPECT_EQ(check.ExitCode, 0) << check.Out << check.Err;
  }
}

// A set whose ROM differs from the DAT's CRC is reported per file, and the
// check of the catalogue does not say it is good; --ignore-crc converts it.
TEST(CliImport, ABadDumpImportedWithADatIsNeverCertified) {
  TempDir dir;
  const std::string catalogue = dir.file("mame/games.ini");
  fs::create_directories(dir.file("mame"));
  fs::copy(kMameDemo, dir.file("mame"), fs::copy_options::recursive);
  WriteFile(dir.file("mame.xml"),
            "<?xml version=\"1.0\"?>\n<mame build=\"0.251 (test)\">\n<machine name=\"demo_rocket\">\n"
            "<description>Rocket Run</description>\n<rom name=\"rk-61.program\" size=\"4096\" crc=\"ac94e6e4\"/>\n"
            "</machine>\n</mame>\n");
  TCliResult r = RunCli({"import", "--input", dir.file("mame"), "--catalogue", catalogue, "--dat", dir.file("mame.xml")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Err.find("demo_rocket: note: roms/demo_rocket.zip: rk-61.program: found "), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find(", MAME 0.251 says ac94e6e4 (a bad or other dump: check reports it; convert it anyway with "
                       "--ignore-crc)"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("Import: 2 imported (1 with files that differ from MAME's data), 0 kept, 0 skipped"),
            std::string::npos)
      << r.Err;
  r = RunCli({"check", "--catalogue", catalogue, "--game", "demo_rocket"});
  EXPECT_EQ(r.ExitCode, 1) << r.Out;
  EXPECT_EQ(r.Out.find("OK"), std::string::npos) << r.Out;
  r = RunCli({"convert", "--catalogue", catalogue, "--game", "demo_rocket", "--output", dir.file("out")});
  EXPECT_EQ(r.ExitCode, 1);
  r = RunCli({"convert", "--catalogue", catalogue, "--game", "demo_rocket", "--output", dir.file("out"),
              "--ignore-crc"});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  EXPECT_TRUE(fs::exists(dir.file("out/demo_rocket.bin")));
}

// With MAME installed and no DAT, MAME itself is asked about the drivers
// found: the title and CRCs are MAME's, and the output says so. Skipped where
// no MAME is installed.
TEST(CliImport, TheInstalledMameIsAskedWithoutADat) {
  const std::string program = FindProgram("mame", {"/usr/games"});
  if (program.empty()) GTEST_SKIP() << "MAME is not installed";
  TempDir dir;
  WriteZip(dir.file("mame/roms/gnw_fire.zip"),
           {{"fr-27", "a stand-in program"}, {"gnw_fire.svg", "<svg width=\"812\" height=\"540\"/>"}});
  WriteZip(dir.file("mame/artwork/gnw_fire.zip"),
           {{"default.lay",
             "<mamelayout version=\"2\"><element name=\"b\"><image file=\"b.png\"/></element>\n"
             "<view name=\"Background Only\"><element ref=\"b\"><bounds x=\"0\" y=\"0\" width=\"100\" "
             "height=\"66\"/></element><screen index=\"0\"><bounds x=\"0\" y=\"0\" width=\"100\" height=\"66\"/>"
             "</screen></view></mamelayout>"},
            {"b.png", Text(kDemo + "/input/demo_rocket/art/rocket_bg.png")}});
  TCliSetup setup;
  setup.Environment = {{"BRISOLT_MAME", program}};
  const TCliResult r =
      RunCli({"import", "--input", dir.file("mame"), "--catalogue", dir.file("mame/games.ini")}, setup);
  EXPECT_EQ(OutLines(r.Out), std::vector<std::string>{"gnw_fire: imported"}) << r.Err;
  EXPECT_NE(r.Err.find("gnw_fire: data: title from MAME 0.251 (installed); CRCs checked against MAME 0.251 "
                       "(installed); screen size from MAME 0.251 (installed)"),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("fr-27: found "), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find(", MAME 0.251 says f4c53ef0"), std::string::npos) << r.Err;
  const auto list = LoadGameList(dir.file("mame/games.ini"));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].DisplayName, "Game & Watch: Fire (Wide Screen)");
}

}  // namespace
}  // namespace brisolt::test
