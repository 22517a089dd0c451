// brisolt-cli's conventions shared by every subcommand: help, the version,
// misspelt subcommands, a folder given as the catalogue, and runs that say
// which catalogue and output folder they use.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "TestSupport.h"

namespace brisolt::test {
namespace {

namespace fs = std::filesystem;

const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kDemoCatalogue = kDemo + "/games.ini";

std::string FirstLine(const std::string& Text) { return Text.substr(0, Text.find('\n')); }

// "help" gives the same text as --help, for the program and for each subcommand.
TEST(CliConventions, HelpSubcommandPrintsTheHelpOfItsTopic) {
  const TCliResult whole = RunCli({"help"});
  EXPECT_EQ(whole.ExitCode, 0) << whole.Err;
  EXPECT_EQ(whole.Out, RunCli({"--help"}).Out);
  for (const char* name : {"list", "convert", "preview", "inspect", "check", "import", "cache"}) {
    EXPECT_NE(whole.Out.find(name), std::string::npos) << name << " missing from:\n" << whole.Out;
    SCOPED_TRACE(name);
    const TCliResult topic = RunCli({"help", name});
    EXPECT_EQ(topic.ExitCode, 0) << topic.Err;
    EXPECT_FALSE(topic.Out.empty());
    EXPECT_EQ(topic.Out, RunCli({name, "--help"}).Out);
  }
}

// A misspelt subcommand, also as help's topic, is a usage error with the
// closest subcommand; a word close to none gets the list alone.
TEST(CliConventions, MisspeltSubcommandSuggestsTheClosestOne) {
  struct TCase {
    std::vector<std::string> Args;
    std::string Word;
    std::string Suggested;  // empty: none is close
  };
  const TCase cases[] = {
      {{"conver", "--all"}, "conver", "convert"},
      {{"lsit"}, "lsit", "list"},
      {{"hlep"}, "hlep", "help"},
      {{"help", "chek"}, "chek", "check"},
      {{"frobnicate"}, "frobnicate", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Word);
    const TCliResult r = RunCli(c.Args);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Out, "");
    const std::string start = "Unknown subcommand \"" + c.Word + "\"";
    EXPECT_EQ(FirstLine(r.Err).rfind(start, 0), 0u) << r.Err;
    if (c.Suggested.empty()) {
      EXPECT_EQ(r.Err.find("did you mean"), std::string::npos) << r.Err;
    } else {
      EXPECT_NE(r.Err.find(start + ": did you mean " + c.Suggested + "?"), std::string::npos) << r.Err;
    }
    EXPECT_NE(r.Err.find("Valid subcommands: list, convert,"), std::string::npos) << r.Err;
  }
}

TEST(CliConventions, EveryVersionSpellingPrintsTheVersion) {
  for (const char* flag : {"-V", "-v", "--version"}) {
    SCOPED_TRACE(flag);
    const TCliResult r = RunCli({flag});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    EXPECT_EQ(r.Out, std::string("brisolt-cli ") + BRISOLT_VERSION + "\n");
  }
}

// --catalogue FOLDER: its games.ini, else its only catalogue; several are
// listed for the user to choose; INI files that are no catalogue do not count.
// Each catalogue holds a game named after its file, so the list shows which
// one was taken.
TEST(CliConventions, FolderAsCatalogueTakesItsOnlyCatalogueOrListsThem) {
  const auto game = [](const std::string& Name) { return "[gnw_" + Name + "]\n000=" + Name + "\n"; };
  const std::string remembered = ";brisolt-input=mame\n";  // an import that kept no game yet
  const std::string settings = "[General]\nPathInput=/x\n";
  const std::string mame = "rompath roms\nartpath artwork\n";
  struct TCase {
    const char* Name;
    std::vector<std::pair<std::string, std::string>> Files;
    std::string Taken;                // the game listed; empty: an error
    std::vector<std::string> Listed;  // for "Several catalogues"
  };
  const TCase cases[] = {
      {"only gnw.ini", {{"gnw.ini", game("gnw")}, {"mame.ini", mame}, {"brisolt.ini", settings}}, "gnw_gnw", {}},
      {"upper-case extension", {{"MINE.INI", game("mine")}, {"ui.ini", mame}}, "gnw_mine", {}},
      {"a remembered collection counts", {{"new.ini", remembered}, {"ui.ini", mame}}, "-", {}},
      {"games.ini first", {{"games.ini", game("games")}, {"gnw.ini", game("gnw")}}, "gnw_games", {}},
      {"several", {{"a.ini", game("a")}, {"b.ini", game("b")}, {"mame.ini", mame}}, "", {"a.ini", "b.ini"}},
      {"none", {{"mame.ini", mame}, {"notes.txt", game("notes")}}, "", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    for (const auto& [name, text] : c.Files) WriteFile(dir.file(name), text);
    const TCliResult r = RunCli({"list", "--catalogue", dir.path().string()});
    if (!c.Taken.empty()) {
      EXPECT_EQ(r.ExitCode, 0) << r.Err;
      if (c.Taken != "-") {
        EXPECT_NE(r.Out.find(c.Taken), std::string::npos) << r.Out;
      } else {
        EXPECT_EQ(r.Out, "") << "an empty catalogue lists nothing";
      }
      continue;
    }
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Out, "");
    if (c.Listed.empty()) {
      EXPECT_EQ(r.Err, "Catalogue not found: " + dir.folder() + "games.ini\n");
    } else {
      EXPECT_EQ(FirstLine(r.Err), "Several catalogues in " + dir.path().string() + ":") << r.Err;
      for (const std::string& name : c.Listed) {
        EXPECT_NE(r.Err.find("  " + dir.file(name) + "\n"), std::string::npos) << r.Err;
      }
      EXPECT_EQ(r.Err.find("mame.ini"), std::string::npos) << r.Err;
      EXPECT_NE(r.Err.find("--catalogue FILE"), std::string::npos) << r.Err;
    }
  }
}

// Without --catalogue a copy of the program converts the demo catalogue beside
// it and says so before the run; the run names the catalogue and the output
// folder at its start and in its summary.
TEST(CliConventions, ConvertNamesItsCatalogueAndOutputAndTheDemo) {
  TempDir dir;
  fs::create_directories(dir.file("bin"));
  fs::copy_file(BRISOLT_CLI, dir.file("bin/brisolt-cli"));
  fs::copy_file(kDemoCatalogue, dir.file("bin/games.ini"));
  fs::create_directory_symlink(kDemo + "/input", dir.file("bin/input"));
  const std::string out = dir.folder() + "out/";
  struct TCase {
    const char* Name;
    std::vector<std::string> Args;
    std::string Catalogue;
    bool Demo;
  };
  const TCase cases[] = {
      {"the demo", {"convert", "--game", "demo_juggler", "--output", out}, dir.file("bin/games.ini"), true},
      {"a named catalogue",
       {"convert", "--game", "demo_juggler", "--output", out, "--catalogue", kDemoCatalogue},
       kDemoCatalogue,
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCliSetup setup;
    setup.Environment = {{"XDG_CACHE_HOME", dir.file("cache")}};
    setup.Program = dir.file("bin/brisolt-cli");
    const TCliResult r = RunCli(c.Args, setup);
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    const std::string where = " of " + c.Catalogue + " into " + out;
    EXPECT_EQ(FirstLine(r.Err), "Converting 1 game" + where) << r.Err;
    EXPECT_NE(r.Err.find("\nSummary: 1 of 1 game" + where + " converted.\n"), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("demo catalogue") != std::string::npos, c.Demo) << r.Err;
    EXPECT_TRUE(fs::is_regular_file(out + "demo_juggler.bin"));
    fs::remove_all(out);
  }
}

}  // namespace
}  // namespace brisolt::test
