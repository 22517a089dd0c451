// brisolt-cli end to end: the built executable runs as a child process on the
// demo catalogue and on small catalogues in temporary folders.
#include <gtest/gtest.h>
#include <signal.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "common/PngImage.h"
#include "conversion/ThreadBudget.h"

namespace brisolt::test {
namespace {

namespace fs = std::filesystem;

// BRISOLT_DEMO_DIR comes from the build. kDemoInput ends with a slash so file names can be
// appended directly, as the expected error messages do.
const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kDemoCatalogue = kDemo + "/games.ini";
const std::string kDemoInput = kDemo + "/input/";

// Splits at each newline and drops it, so "a\nb\n" gives {"a", "b"} and "a\n\nb" gives {"a", "",
// "b"}; a carriage return stays at the end of its line.
std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> lines;
  std::istringstream in(Text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line gets a newline, so an empty last element stands for a blank line: Join({"OK", ""}) is
// "OK\n\n".
std::string Join(const std::vector<std::string>& Lines) {
  std::string text;
  for (const std::string& line : Lines) text += line + "\n";
  return text;
}

// crc32(0, nullptr, 0) yields zlib's initial value. The result is printed as eight lower-case hex
// digits with leading zeros, the form check uses.
std::string Crc32Of(const std::string& Path) {
  const std::vector<uint8_t> bytes = ReadFile(Path);
  const uLong crc = crc32(crc32(0, nullptr, 0), bytes.data(), static_cast<uInt>(bytes.size()));
  char text[9];
  std::snprintf(text, sizeof text, "%08lx", crc);
  return text;
}

// Width and height from the first start-of-frame marker of a JPEG file.
std::pair<int, int> JpegSize(const std::vector<uint8_t>& Bytes) {
  // Starts past the two-byte start-of-image marker. Each segment is 0xFF, a marker byte and a
  // big-endian length that counts itself but not the marker, so a segment at 2 with length 16 puts
  // the next one at 20. In a start-of-frame segment the height sits at i+5 and the width at i+7.
  // The result is (width, height), or (0, 0) when the bytes run out or a non-0xFF byte stands
  // where a marker should.
  size_t i = 2;
  // The bound keeps i+8, the last byte read, inside the buffer.
  while (i + 9 < Bytes.size() && Bytes[i] == 0xFF) {
    const uint8_t marker = Bytes[i + 1];
    const size_t length = size_t{Bytes[i + 2]} << 8 | Bytes[i + 3];
    if (marker >= 0xC0 && marker <= 0xC3) {
      return {Bytes[i + 7] << 8 | Bytes[i + 8], Bytes[i + 5] << 8 | Bytes[i + 6]};
    }
    i += 2 + length;
  }
  return {0, 0};
}

// The first value of the first quantization table of a JPEG file (small for
// a high quality, large for a low one), or -1.
int JpegFirstQuantValue(const std::vector<uint8_t>& Bytes) {
  // Walks the segments as JpegSize does. In a quantization-table segment the byte at i+4 holds the
  // table's precision and number, so the first table value is at i+5.
  size_t i = 2;
  while (i + 5 < Bytes.size() && Bytes[i] == 0xFF) {
    const size_t length = size_t{Bytes[i + 2]} << 8 | Bytes[i + 3];
    if (Bytes[i + 1] == 0xDB) return Bytes[i + 5];
    i += 2 + length;
  }
  return -1;
}

// A 320×240 PNG with at least a thousand pixels that are not black.
void ExpectScreenPng(const std::string& Path) {
  // ASSERT_TRUE returns from this helper only, so a missing file skips the pixel checks while the
  // calling test goes on.
  ASSERT_TRUE(fs::exists(Path)) << Path;
  TPngImage png;
  png.LoadFromFile(Path);
  EXPECT_EQ(png.Width(), 320);
  EXPECT_EQ(png.Height(), 240);
  int lit = 0;
  for (int y = 0; y < png.Height(); ++y)
    for (int x = 0; x < png.Width(); ++x) {
      const TBgra p = png.Pixel(x, y);
      // A pixel counts as lit when any channel is above 16; more than 1000 of the 76,800 pixels
      // must be lit.
      if (p.R > 16 || p.G > 16 || p.B > 16) ++lit;
    }
  EXPECT_GT(lit, 1000) << Path << " is (nearly) all black";
}

// For runs with both streams on pipes: neither stream may hold an escape or a carriage return, the
// marks of colour and of a redrawn progress line.
void ExpectNoTerminalCodes(const TCliResult& R) {
  EXPECT_EQ(R.Out.find('\x1b'), std::string::npos) << "escape sequence on standard output";
  EXPECT_EQ(R.Out.find('\r'), std::string::npos) << "carriage return on standard output";
  EXPECT_EQ(R.Err.find('\x1b'), std::string::npos) << "progress line on standard error though it is a pipe";
  EXPECT_EQ(R.Err.find('\r'), std::string::npos) << "progress line on standard error though it is a pipe";
}

// Builds the log line a conversion prints for a written file, "name => N bytes", from the file's
// real size, so the expected output follows whatever was written.
std::string SizeLine(const std::string& Path) {
  return fs::path(Path).filename().string() + " => " + std::to_string(fs::file_size(Path)) + " bytes";
}

// ---------------------------------------------------------------- list

TEST(CliList, ShowsGamesInCatalogueOrderWithNameScreensAndMode) {
  TempDir dir;
  // The catalogue uses CR LF line endings, and alpha has no 000 key, so its name column falls back
  // to the driver. The expected rows pair 006 with Screens and 005 with Mode.
  WriteFile(dir.file("games.ini"),
            "[zeta_game]\r\n000=Zeta Game\r\n005=2\r\n006=2\r\n"
            "[alpha]\r\n005=1\r\n006=1\r\n"
            "[mid_game]\r\n000=Mid Game\r\n005=0\r\n006=1\r\n");
  const TCliResult r = RunCli({"list", "--catalogue", dir.file("games.ini")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 4u) << r.Out;

  // Columns sit where the header puts them.
  const std::string& header = lines[0];
  // The header words' offsets serve as the start of each column in every row.
  const size_t name = header.find("Name"), screens = header.find("Screens"), mode = header.find("Mode");
  ASSERT_EQ(header.rfind("Driver", 0), 0u) << header;
  ASSERT_TRUE(name != std::string::npos && screens != std::string::npos && mode != std::string::npos) << header;
  struct TRow {
    std::string Driver, Name, Screens, ModeDigit;
  };
  const TRow expected[] = {
      {"zeta_game", "Zeta Game", "2", "2"}, {"alpha", "alpha", "1", "1"}, {"mid_game", "Mid Game", "1", "0"}};
  for (size_t i = 0; i < 3; ++i) {
    const std::string& line = lines[i + 1];
    SCOPED_TRACE(line);
    // Each row must reach the Mode column, so the substr calls below cannot throw.
    ASSERT_GT(line.size(), mode);
    EXPECT_EQ(line.substr(0, line.find(' ')), expected[i].Driver);
    // The name is followed by at least two blanks, so it is neither cut short nor run into the
    // next column.
    EXPECT_EQ(line.substr(name, expected[i].Name.size() + 2), expected[i].Name + "  ");
    EXPECT_EQ(line.substr(screens, 1), expected[i].Screens);
    // Mode shows its digit followed by a space, because more text follows it, such as "background"
    // in a later test.
    EXPECT_EQ(line.substr(mode, 2), expected[i].ModeDigit + " ");
  }
}

// Control characters in catalogue text reach the terminal escaped; the
// columns stay aligned on the escaped text.
TEST(CliList, ControlCharactersInCatalogueTextAreShownEscaped) {
  TempDir dir;
  // The literal is split after \x9b because the hex escape would otherwise swallow the hex digit 2
  // that follows. The driver holds BEL, and the name holds ESC sequences, the two-byte UTF-8
  // encoding of a C1 control, and DEL.
  WriteFile(dir.file("games.ini"),
            "[evil\x07game]\n000=Red \x1b[31mAlert\x1b[0m \xc2\x9b"
            "2J\x7f!\n006=1\n"
            "[plain]\n000=Plain\n006=1\n");
  const TCliResult r = RunCli({"list", "--catalogue", dir.file("games.ini")});
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  ExpectNoTerminalCodes(r);
  EXPECT_EQ(r.Out.find('\x07'), std::string::npos);
  EXPECT_EQ(r.Out.find('\x7f'), std::string::npos);
  EXPECT_EQ(r.Out.find("\xc2\x9b"), std::string::npos);
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 3u) << r.Out;
  const std::string escapedDriver = "evil\\x07game";
  const std::string escapedName = "Red \\x1b[31mAlert\\x1b[0m \\u009b2J\\x7f!";
  EXPECT_EQ(lines[1].rfind(escapedDriver + "  " + escapedName + "  1 ", 0), 0u) << lines[1];
  // Alignment is measured on the escaped text: the Screens value starts where the header's Screens
  // does, and the plain row's name starts under Name.
  EXPECT_EQ(lines[1].find("1 "), lines[0].find("Screens")) << r.Out;
  EXPECT_EQ(lines[2].find("Plain"), lines[0].find("Name")) << r.Out;
}

// A catalogue that is not there is said plainly, by every command that reads one.
TEST(CliCatalogue, MissingCatalogueIsNamedWithExitTwo) {
  TempDir dir;
  // Each command names the same missing file and must report it with exit 2 before writing
  // anything; the output folder is checked once after all of them.
  const std::string missing = dir.file("missing.ini");
  const std::vector<std::vector<std::string>> commands = {
      {"list", "--catalogue", missing},
      {"convert", "--all", "--catalogue", missing, "--output", dir.folder() + "out"},
      {"convert", "--game", "demo_juggler", "--catalogue", missing, "--output", dir.folder() + "out"},
      {"check", "--all", "--catalogue", missing}};
  for (const auto& args : commands) {
    // args[1] tells the two convert runs apart: --all and --game.
    SCOPED_TRACE(args[0] + " " + args[1]);
    const TCliResult r = RunCli(args);
    EXPECT_EQ(r.ExitCode, 2) << r.Err;
    EXPECT_EQ(r.Err, "Catalogue not found: " + missing + "\n");
    EXPECT_EQ(r.Out, "");
  }
  EXPECT_FALSE(fs::exists(dir.folder() + "out"));
}

// --catalogue may name the folder that holds games.ini.
TEST(CliCatalogue, FolderStandsForItsGamesIni) {
  // A folder given alone must give exactly the listing of its games.ini.
  const TCliResult file = RunCli({"list", "--catalogue", kDemoCatalogue});
  const TCliResult folder = RunCli({"list", "--catalogue", kDemo});
  ASSERT_EQ(folder.ExitCode, 0) << folder.Err;
  EXPECT_EQ(folder.Out, file.Out);
  EXPECT_NE(folder.Out.find("demo_juggler"), std::string::npos);

  TempDir empty;
  // An empty folder is reported by the games.ini path it would have held.
  const TCliResult none = RunCli({"list", "--catalogue", empty.folder()});
  EXPECT_EQ(none.ExitCode, 2);
  EXPECT_NE(none.Err.find("Catalogue not found: " + empty.folder() + "games.ini"), std::string::npos) << none.Err;
}

// A missing input folder is told as such, once, before any game.
TEST(CliCatalogue, MissingInputFolderIsNamed) {
  TempDir out;
  const std::string missing = out.folder() + "no-such-input";
  // Each command gets the demo catalogue and a missing --input appended to its own arguments. args
  // is a fresh copy per command, so the appends do not pile up.
  const std::vector<std::vector<std::string>> commands = {
      {"convert", "--all", "--output", out.folder()},
      {"check", "--all"},
      {"preview", "--game", "demo_juggler", "--out", out.file("p.png")},
  };
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(args[0]);
    args.insert(args.end(), {"--catalogue", kDemoCatalogue, "--input", missing});
    const TCliResult r = RunCli(args);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Out, "");
    EXPECT_EQ(r.Err, "Input folder not found: " + missing + "\n");
    // Not even preview's p.png is written, because the check comes before any work.
    EXPECT_TRUE(fs::is_empty(out.path()));
  }
}

TEST(CliList, EmptyCatalogueListsNothing) {
  TempDir dir;
  // A catalogue of one comment line gives exit 0 and no output at all, not even the header line a
  // non-empty list starts with.
  WriteFile(dir.file("games.ini"), "; no games yet\n");
  const TCliResult r = RunCli({"list", "--catalogue", dir.file("games.ini")});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "");
}

// A game whose values are out of range is listed with why, the others as
// usual, and the exit code says that not every game can be converted.
TEST(CliList, GameWithValuesOutOfRangeIsListedWithItsError) {
  TempDir dir;
  // gnw_bad has 005=7, yet list still prints both rows and exits 1.
  WriteFile(dir.file("games.ini"), "[gnw_good]\n000=Good\n005=0\n006=1\n[gnw_bad]\n000=Bad\n005=7\n006=1\n");
  const TCliResult r = RunCli({"list", "--catalogue", dir.file("games.ini")});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_EQ(lines.size(), 3u) << r.Out;
  EXPECT_NE(lines[1].find("gnw_good"), std::string::npos) << lines[1];
  // Mode 0 is shown as its digit followed by the word background.
  EXPECT_NE(lines[1].find("0 background"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("gnw_bad"), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("ERROR => Catalogue value out of range."), std::string::npos) << lines[2];
  EXPECT_NE(lines[2].find("005=7"), std::string::npos) << lines[2];
}

// ---------------------------------------------------------------- usage

struct TUsageCase {
  const char* Name;
  std::vector<std::string> Args;
};

// gtest prints a parameter with this PrintTo, so failures show the case's name instead of its
// bytes.
void PrintTo(const TUsageCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CliUsage : public ::testing::TestWithParam<TUsageCase> {};

TEST_P(CliUsage, ExitsWithTwoAndWritesNothing) {
  TempDir out;
  // @CAT becomes the demo catalogue and @OUT a prefix for the temporary folder, so
  // "@OUT/missing.ini" becomes the folder's path followed by "/missing.ini".
  std::vector<std::string> args = GetParam().Args;
  for (std::string& a : args) {
    if (a == "@CAT") a = kDemoCatalogue;
    if (a.rfind("@OUT", 0) == 0) a = out.path().string() + a.substr(4);
  }
  const TCliResult r = RunCli(args);
  EXPECT_EQ(r.ExitCode, 2) << r.Out << r.Err;
  EXPECT_FALSE(r.Err.empty()) << "a usage error says what is wrong";
  // A game's run begins with its name followed by " ...", so the absence of that text shows that
  // no conversion started.
  EXPECT_EQ(r.Out.find(" ..."), std::string::npos) << "no run started:\n" << r.Out;
  // Even a usage error found late, such as a second unknown driver, leaves the output folder
  // empty.
  EXPECT_TRUE(fs::is_empty(out.path())) << "nothing written";
}

// The lambda names each instance after its case, so names must stay unique and made of letters,
// digits and underscores. The cases cover bounds on both sides (JPEG quality 0 and 101), options
// that exclude each other, options a subcommand does not take, and missing files or folders.
INSTANTIATE_TEST_SUITE_P(
    Errors, CliUsage,
    ::testing::Values(
        TUsageCase{"NoSubcommand", {}}, TUsageCase{"UnknownSubcommand", {"frobnicate"}},
        TUsageCase{"UnknownOption", {"convert", "--all", "--catalogue", "@CAT", "--output", "@OUT", "--bogus"}},
        TUsageCase{"Colors16", {"convert", "--all", "--catalogue", "@CAT", "--output", "@OUT", "--colors", "16"}},
        TUsageCase{"Segments5Bit",
                   {"convert", "--all", "--catalogue", "@CAT", "--output", "@OUT", "--segments", "5-bit"}},
        TUsageCase{"JpegQuality0",
                   {"convert", "--all", "--catalogue", "@CAT", "--output", "@OUT", "--jpeg-quality", "0"}},
        TUsageCase{"JpegQuality101",
                   {"convert", "--all", "--catalogue", "@CAT", "--output", "@OUT", "--jpeg-quality", "101"}},
        TUsageCase{"Screen2", {"convert", "--all", "--catalogue", "@CAT", "--output", "@OUT", "--screen", "2"}},
        TUsageCase{"GameTogetherWithAll",
                   {"convert", "--game", "demo_juggler", "--all", "--catalogue", "@CAT", "--output", "@OUT"}},
        TUsageCase{"NeitherGameNorAll", {"convert", "--catalogue", "@CAT", "--output", "@OUT"}},
        TUsageCase{"UnknownDriver", {"convert", "--game", "no_such_game", "--catalogue", "@CAT", "--output", "@OUT"}},
        TUsageCase{"UnknownDriverAfterAKnownOne",
                   {"convert", "--game", "demo_juggler", "--game", "nope", "--catalogue", "@CAT", "--output", "@OUT"}},
        TUsageCase{"CheckAllOnMissingCatalogue", {"check", "--all", "--catalogue", "@OUT/missing.ini"}},
        TUsageCase{"ConvertAllOnMissingCatalogue",
                   {"convert", "--all", "--catalogue", "@OUT/missing.ini", "--output", "@OUT"}},
        TUsageCase{"PreviewOfTwoGames",
                   {"preview", "--game", "demo_juggler", "--game", "demo_kitchen", "--catalogue", "@CAT", "--out",
                    "@OUT/p.png"}},
        TUsageCase{"CheckUnknownDriver", {"check", "--game", "no_such_game", "--catalogue", "@CAT"}},
        TUsageCase{"PreviewUnknownDriver",
                   {"preview", "--game", "no_such_game", "--catalogue", "@CAT", "--out", "@OUT/p.png"}},
        TUsageCase{"PreviewWithoutOut", {"preview", "--game", "demo_juggler", "--catalogue", "@CAT"}},
        TUsageCase{"PreviewOfTwoGamesByComma",
                   {"preview", "--game", "demo_juggler,demo_kitchen", "--catalogue", "@CAT", "--out", "@OUT/p.png"}},
        TUsageCase{"PreviewToAnUnknownFormat",
                   {"preview", "--game", "demo_juggler", "--catalogue", "@CAT", "--out", "@OUT/p.gif"}},
        TUsageCase{"PreviewWithoutExtension",
                   {"preview", "--game", "demo_juggler", "--catalogue", "@CAT", "--out", "@OUT/p"}},
        TUsageCase{
            "PreviewTakesNoOutputFolder",
            {"preview", "--game", "demo_juggler", "--catalogue", "@CAT", "--output", "@OUT", "--out", "@OUT/p.png"}},
        TUsageCase{"PreviewTakesNoJpegQuality",
                   {"preview", "--game", "demo_juggler", "--catalogue", "@CAT", "--jpeg-quality", "50", "--out",
                    "@OUT/p.png"}},
        TUsageCase{"CheckTakesNoOutputFolder", {"check", "--all", "--catalogue", "@CAT", "--output", "@OUT"}},
        TUsageCase{"ConvertFromAMissingInputFolder",
                   {"convert", "--all", "--catalogue", "@CAT", "--input", "@OUT/none", "--output", "@OUT"}},
        TUsageCase{"InspectWithoutFile", {"inspect"}}),
    [](const ::testing::TestParamInfo<TUsageCase>& info) { return std::string(info.param.Name); });

// A mistyped option gets the closest option of its subcommand; an option of
// another subcommand is named as such. Told before any other usage error.
TEST(CliUsage, MistypedOptionSuggestsTheClosestOne) {
  struct TCase {
    std::vector<std::string> Args;
    std::string Message;
  };
  // For --jobz=2 only the part before "=" is named. An option of another subcommand is reported as
  // not taken rather than given a suggestion, and a word close to nothing gets no suggestion.
  const TCase cases[] = {
      {{"convert", "--all", "--outptu", "x"}, "Unknown option --outptu: did you mean --output?"},
      {{"convert", "--all", "--jobz=2"}, "Unknown option --jobz: did you mean --jobs?"},
      {{"check", "--inptu", "x", "--all"}, "Unknown option --inptu: did you mean --input?"},
      {{"preview", "--gme", "demo_juggler"}, "Unknown option --gme: did you mean --game?"},
      {{"list", "--quiet"}, "list does not take --quiet."},
      {{"preview", "--output", "x"}, "preview does not take --output."},
      {{"convert", "--all", "--zzzzzzzzzz"}, "Unknown option --zzzzzzzzzz."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    const TCliResult r = RunCli(c.Args);
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_EQ(r.Out, "");
    // The message is the first line of standard error, and the hint naming the subcommand follows
    // it.
    EXPECT_EQ(Lines(r.Err).front(), c.Message) << r.Err;
    EXPECT_NE(r.Err.find("Run brisolt-cli " + c.Args[0] + " --help for its options."), std::string::npos) << r.Err;
  }
}

TEST(CliUsage, UnknownSubcommandIsNamedWithTheValidOnes) {
  // An option after the unknown subcommand does not change the error.
  const TCliResult r = RunCli({"bogus", "--all"});
  EXPECT_EQ(r.ExitCode, 2);
  EXPECT_NE(r.Err.find("Unknown subcommand \"bogus\""), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("list, convert, preview, inspect, check, import"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Out, "");
}

TEST(CliUsage, VersionPrintsTheVersion) {
  const TCliResult r = RunCli({"--version"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, std::string("brisolt-cli ") + BRISOLT_VERSION + "\n");
}

// A mistyped driver name gets the closest names of the catalogue.
TEST(CliUsage, UnknownDriverSuggestsTheClosestNames) {
  struct TCase {
    const char* Typed;
    const char* Suggested;  // empty: nothing is close
  };
  // The cases cover swapped letters, different letter case, a name's tail without its prefix, and
  // a word close to nothing.
  const TCase cases[] = {{"demo_juglger", "demo_juggler"},
                         {"DEMO_KITCHN", "demo_kitchen"},
                         {"juggler", "demo_juggler"},
                         {"zzzzzzzzzzzzzzzzzz", ""}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Typed);
    const TCliResult r = RunCli({"check", "--game", c.Typed, "--catalogue", kDemoCatalogue});
    EXPECT_EQ(r.ExitCode, 2);
    EXPECT_NE(r.Err.find(std::string("The catalogue has no game \"") + c.Typed + "\"."), std::string::npos) << r.Err;
    // An empty Suggested marks the case where no "Did you mean" may appear.
    if (*c.Suggested) {
      EXPECT_NE(r.Err.find(std::string("Did you mean: ") + c.Suggested), std::string::npos) << r.Err;
    } else {
      EXPECT_EQ(r.Err.find("Did you mean"), std::string::npos) << r.Err;
    }
  }
}

// Help fits the terminal: COLUMNS, else the width of the terminal on standard
// output, else 80 columns.
TEST(CliHelp, WrapsToTheTerminalWidth) {
  struct TCase {
    const char* Name;
    TCliSetup Setup;
    size_t Width;
  };
  // COLUMNS is removed with nullopt where the width must come from elsewhere, so the runner's own
  // variable cannot leak in. Terminal70 puts standard output on a pseudo terminal 70 columns wide.
  const TCase cases[] = {
      {"Columns60", {false, false, 0, {{"COLUMNS", "60"}}, ""}, 60},
      {"Columns200", {false, false, 0, {{"COLUMNS", "200"}}, ""}, 200},
      {"PipeWithoutColumns", {false, false, 0, {{"COLUMNS", std::nullopt}}, ""}, 80},
      {"Terminal70", {true, false, 70, {{"COLUMNS", std::nullopt}}, ""}, 70},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const char* command : {"convert", "preview", "check"}) {
      SCOPED_TRACE(command);
      const TCliResult r = RunCli({command, "--help"}, c.Setup);
      EXPECT_EQ(r.ExitCode, 0) << r.Err;
      size_t widest = 0;
      // The line is taken by value so its CR can be dropped.
      for (std::string line : Lines(r.Out)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a terminal ends lines with CR LF
        widest = std::max(widest, line.size());
      }
      EXPECT_LE(widest, c.Width) << r.Out;
      // The lower bound shows that the width is used: the widest line must exceed the width minus
      // 12, with the width capped at 120 here, so more than 48 for 60 and more than 108 for 200.
      EXPECT_GT(widest, std::min<size_t>(c.Width, 120) - 12) << "the width is used\n" << r.Out;
    }
  }
}

// Each subcommand lists the options it uses and no other.
TEST(CliHelp, ListsOnlyTheOptionsOfTheSubcommand) {
  struct TCase {
    const char* Command;
    std::vector<std::string> Listed, NotListed;
  };
  // Options are found by substring, so "--out" would also match inside "--output"; listing
  // --output among preview's absent options catches help that shows it.
  const TCase cases[] = {
      {"preview",
       {"--game", "--out", "--catalogue", "--input", "--screen", "--with-unit", "--colors", "--segments", "--no-cache",
        "--ignore-crc", "--debug", "--quiet"},
       {"--output", "--jpeg-quality", "--jobs", "--all"}},
      {"check", {"--game", "--all", "--catalogue", "--input", "--quiet"}, {"--output", "--jobs", "--screen"}},
      {"list", {"--catalogue"}, {"--input", "--output", "--quiet"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Command);
    const TCliResult r = RunCli({c.Command, "--help"});
    EXPECT_EQ(r.ExitCode, 0) << r.Err;
    for (const std::string& option : c.Listed) EXPECT_NE(r.Out.find(option), std::string::npos) << option;
    for (const std::string& option : c.NotListed) EXPECT_EQ(r.Out.find(option), std::string::npos) << option;
  }
}

// --screen counts from 0; its help says which screen of the window's label that is.
TEST(CliHelp, ScreenHelpMatchesTheWindowsScreenLabel) {
  // COLUMNS 400 keeps the sentence from being wrapped, so it can be found in one piece.
  const TCliResult r = RunCli({"convert", "--help"}, TCliSetup{false, false, 0, {{"COLUMNS", "400"}}, ""});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Out.find("0 is the top screen (the window's \"Screen 1 of 2\"), 1 the bottom one (\"Screen 2 of 2\")"),
            std::string::npos)
      << r.Out;
}

TEST(CliHelp, ConvertHelpDocumentsEveryOption) {
  const TCliResult r = RunCli({"convert", "--help"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  for (const char* option :
       {"--game", "--all", "--catalogue", "--input", "--output", "--screen", "--with-unit", "--remove-borders",
        "--fullscreen", "--despeckle", "--remove-gradient", "--colors", "--segments", "--jpeg-quality", "--no-cache",
        "--debug", "--ignore-crc", "--jobs", "--quiet"}) {
    EXPECT_NE(r.Out.find(option), std::string::npos) << option;
  }
}

// ---------------------------------------------------------------- convert

// Without --output the files go to Brisolt/ in the home folder, whatever the
// current folder is; without a home folder to output/ in the current folder.
TEST(CliConvert, WithoutOutputTheFilesGoToBrisoltInTheHomeFolder) {
  struct TCase {
    const char* Name;
    bool HomeSet;
    std::string Expected;  // below the test's folder
  };
  // In the second case HOME is set to an empty string rather than removed; the working folder is
  // work/ in both cases.
  const TCase cases[] = {
      {"home set", true, "home/Brisolt/"},
      {"home empty", false, "work/output/"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir dir;
    fs::create_directories(dir.path() / "home");
    fs::create_directories(dir.path() / "work");
    TCliSetup setup;
    // XDG_CACHE_HOME points into the test's folder so the image cache stays out of the real user's
    // cache.
    setup.Environment = {{"HOME", c.HomeSet ? dir.folder() + "home" : ""}, {"XDG_CACHE_HOME", dir.folder() + "cache"}};
    const TCliResult r =
        RunCli({"convert", "--game", "demo_juggler", "--catalogue", kDemoCatalogue}, setup, dir.folder() + "work");
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    EXPECT_TRUE(fs::is_regular_file(dir.folder() + c.Expected + "demo_juggler.bin"));
    EXPECT_TRUE(fs::is_regular_file(dir.folder() + c.Expected + "demo_juggler.jpg"));
    const std::string other = c.HomeSet ? "work" : "home";
    // The folder not chosen must stay empty.
    EXPECT_TRUE(fs::is_empty(dir.path() / other)) << "nothing written to " << other;
  }
}

// One conversion of a demo game, then its game file read back by inspect.
TEST(CliConvert, OneGamePrintsTheRunLinesAndItsGameFileDecodes) {
  TempDir out, cacheHome;
  // The image cache goes to the user's cache folder, never beside the outputs.
  const char* oldCacheHome = std::getenv("XDG_CACHE_HOME");
  const std::string savedCacheHome = oldCacheHome ? oldCacheHome : "";
  // This RunCli takes no TCliSetup, so the variable is set in this process for the child to
  // inherit. The old value is copied first because the pointer from getenv may not survive setenv,
  // and it is restored right after so later tests see it.
  setenv("XDG_CACHE_HOME", cacheHome.path().c_str(), 1);
  // The input folder defaults to "input/" beside the catalogue.
  const TCliResult r =
      RunCli({"convert", "--game", "demo_juggler", "--catalogue", kDemoCatalogue, "--output", out.folder()});
  if (oldCacheHome)
    setenv("XDG_CACHE_HOME", savedCacheHome.c_str(), 1);
  else
    unsetenv("XDG_CACHE_HOME");
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  const std::string bin = out.file("demo_juggler.bin"), jpg = out.file("demo_juggler.jpg");
  ASSERT_TRUE(fs::is_regular_file(bin));
  ASSERT_TRUE(fs::is_regular_file(jpg));
  // The run prints the name line, one size line per file, OK and a blank line, and no debug marker
  // without --debug.
  EXPECT_EQ(r.Out, Join({"Ball Juggler ...", SizeLine(bin), SizeLine(jpg), "OK", ""}));
  EXPECT_EQ(r.Out.find("# BACKGROUND #"), std::string::npos);
  ExpectNoTerminalCodes(r);
  // The thumbnail is 256×192.
  EXPECT_EQ(JpegSize(ReadFile(jpg)), std::make_pair(256, 192));
  const int quant = JpegFirstQuantValue(ReadFile(jpg));
  EXPECT_TRUE(quant > 0 && quant <= 5) << "quality 90 by default: " << quant;
  // The cache lands in brisolt/<driver> below XDG_CACHE_HOME.
  EXPECT_FALSE(fs::is_empty(cacheHome.path() / "brisolt/demo_juggler")) << "the image cache is on by default";
  // No temporary file and no cache stays beside the outputs.
  for (const auto& entry : fs::directory_iterator(out.path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "demo_juggler.bin" || name == "demo_juggler.jpg") << name;
  }

  // inspect: the summary of the file just written and its rendered screen.
  const std::string render = out.file("render.png");
  const TCliResult ins = RunCli({"inspect", bin, "--render", render});
  ASSERT_EQ(ins.ExitCode, 0) << ins.Err;
  const std::vector<std::string> lines = Lines(ins.Out);
  ASSERT_FALSE(lines.empty());
  // The first line of inspect carries the file's size in bytes and its drawing mode.
  EXPECT_NE(lines[0].find(std::to_string(fs::file_size(bin)) + " bytes"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("drawing mode 1"), std::string::npos) << lines[0];
  // One line per blob, with its size; the background is absent in drawing mode 1.
  for (const char* blob : {"RomProgram", "RomMelody", "SegmentBitmaps", "SegmentInfo", "BitmapSegments"}) {
    // Blob lines start with two spaces and the blob's name followed by a space, so one name cannot
    // match another name that begins with it.
    const size_t at = ins.Out.find(std::string("  ") + blob + " ");
    ASSERT_NE(at, std::string::npos) << blob << "\n" << ins.Out;
    const std::string line = ins.Out.substr(at, ins.Out.find('\n', at) - at);
    EXPECT_NE(line.find(" bytes"), std::string::npos) << line;
  }
  EXPECT_NE(ins.Out.find("  BitmapBackground  absent\n"), std::string::npos) << ins.Out;
  EXPECT_NE(ins.Out.find("\n  Segments "), std::string::npos) << ins.Out;
  // "arning" matches both Warning and warning.
  EXPECT_EQ(ins.Out.find("arning"), std::string::npos) << ins.Out;
  ExpectScreenPng(render);

  // inspect: a drawing mode that does not fit the blobs is told once per finding.
  std::vector<uint8_t> bytes = ReadFile(bin);
  // Setting mode 0 on a file written without a background must make inspect warn exactly once.
  const std::string modeZero = out.file("mode0.bin");
  bytes[5] = 0;  // drawing mode
  WriteFile(modeZero, std::string(bytes.begin(), bytes.end()));
  const TCliResult warned = RunCli({"inspect", modeZero});
  EXPECT_EQ(warned.ExitCode, 0) << warned.Err;
  EXPECT_NE(warned.Out.find("drawing mode 0"), std::string::npos) << warned.Out;
  size_t warnings = 0;
  for (const std::string& line : Lines(warned.Out))
    if (line.find("without background") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1u) << warned.Out;

  // inspect: the same file cut short is refused, and nothing is rendered.
  bytes = ReadFile(bin);
  const std::string cut = out.file("cut.bin");
  // Half the bytes are kept; the cast gives the iterator offset a signed type.
  WriteFile(cut, std::string(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2)));
  const std::string cutRender = out.file("cut.png");
  const TCliResult bad = RunCli({"inspect", cut, "--render", cutRender});
  EXPECT_EQ(bad.ExitCode, 1);
  EXPECT_EQ(bad.Err.rfind("ERROR => Game file damaged: ", 0), 0u) << bad.Err;
  EXPECT_NE(bad.Err.find(cut), std::string::npos) << "names the file: " << bad.Err;
  // A refused file leaves no render behind.
  EXPECT_FALSE(fs::exists(cutRender));
}

// Also carries the options that only a conversion shows: colours, segment depth, JPEG quality.
// --cache-dir puts the image cache where it says; --jobs changes the threads,
// never the bytes; --jobs 0 is one per core, as the window's "Auto".
TEST(CliConvert, CacheDirAndJobsChooseTheCacheFolderAndThreads) {
  TempDir one, two, cache;
  // Run a keeps the cache in its own folder and uses one thread, while run b uses no cache and two
  // threads; their files must match byte for byte.
  const TCliResult a = RunCli({"convert", "--game", "demo_kitchen", "--catalogue", kDemoCatalogue, "--output",
                               one.folder(), "--cache-dir", cache.folder(), "--jobs", "1"});
  ASSERT_EQ(a.ExitCode, 0) << a.Out << a.Err;
  EXPECT_FALSE(fs::is_empty(cache.path() / "demo_kitchen"));
  // Nothing named cache appears in the output folder.
  EXPECT_FALSE(fs::exists(one.path() / "cache"));
  const TCliResult b = RunCli({"convert", "--game", "demo_kitchen", "--catalogue", kDemoCatalogue, "--output",
                               two.folder(), "--no-cache", "--jobs", "2"});
  ASSERT_EQ(b.ExitCode, 0) << b.Out << b.Err;
  EXPECT_TRUE(ReadFile(one.file("demo_kitchen.bin")) == ReadFile(two.file("demo_kitchen.bin")));
  EXPECT_TRUE(ReadFile(one.file("demo_kitchen.jpg")) == ReadFile(two.file("demo_kitchen.jpg")));
  TempDir three;
  // --jobs 0 must give the same bytes again.
  const TCliResult autoJobs = RunCli({"convert", "--game", "demo_kitchen", "--catalogue", kDemoCatalogue, "--output",
                                      three.folder(), "--no-cache", "--jobs", "0"});
  ASSERT_EQ(autoJobs.ExitCode, 0) << autoJobs.Out << autoJobs.Err;
  EXPECT_TRUE(ReadFile(one.file("demo_kitchen.bin")) == ReadFile(three.file("demo_kitchen.bin")));
  // 257 lies outside what --jobs accepts, so it is a usage error.
  const TCliResult bad = RunCli(
      {"convert", "--game", "demo_kitchen", "--catalogue", kDemoCatalogue, "--output", two.folder(), "--jobs", "257"});
  EXPECT_EQ(bad.ExitCode, 2);
}

// --debug: the phase markers, then every imaging step on one indented line
// with its call, its time and the picture it left; the game file's sizes.
TEST(CliConvert, DebugPrintsOneLinePerStepWithItsTime) {
  TempDir out;
  // The non-default settings (256 colours, 1-bit segments, quality 10) are checked in the written
  // files afterwards.
  const TCliResult r =
      RunCli({"convert", "--game", "demo_juggler", "--catalogue", kDemoCatalogue, "--input", kDemoInput, "--output",
              out.folder(), "--debug", "--no-cache", "--colors", "256", "--segments", "1-bit", "--jpeg-quality", "10"});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.front(), "Ball Juggler ...");
  // The run ends with OK and a blank line, which Lines keeps as a final empty element.
  EXPECT_EQ(lines[lines.size() - 2], "OK");
  EXPECT_EQ(lines.back(), "");
  const auto has = [&](const std::string& prefix) {
    for (const std::string& line : lines)
      if (line.rfind(prefix, 0) == 0) return true;
    return false;
  };
  EXPECT_TRUE(has("# BACKGROUND #"));
  EXPECT_TRUE(has("# SEGMENTS #"));
  EXPECT_TRUE(has("# SEGMENT "));
  int timed = 0, withPicture = 0;
  // Every line before the final blank one is checked. None may be empty, and a time or a picture
  // never stands on a line of its own. Step lines start with two spaces and Magick.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_FALSE(line.empty()) << "a step or marker without its empty line, line " << i << "\n" << r.Out;
    EXPECT_NE(line.rfind("=> ", 0), 0u) << "a time on a line of its own: " << line;
    EXPECT_NE(line.rfind("Width [", 0), 0u) << "a picture on a line of its own: " << line;
    EXPECT_NE(line.rfind("Magick", 0), 0u) << "a step that is not indented: " << line;
    if (line.rfind("  Magick", 0) != 0) continue;
    const size_t ms = line.find(" ms");
    // A step counts as timed when a digit stands right before " ms". More than five such lines are
    // needed, and more than five with a picture description.
    if (ms != std::string::npos && ms > 0 && std::isdigit(static_cast<unsigned char>(line[ms - 1]))) ++timed;
    if (line.find("  320x240 sRGB ") != std::string::npos || line.find(" depth 8") != std::string::npos) ++withPicture;
  }
  EXPECT_GT(timed, 5) << r.Out;
  EXPECT_GT(withPicture, 5) << r.Out;
  EXPECT_TRUE(has("  MagickReadImage"));
  EXPECT_TRUE(has("Stage picture of 1 layer(s) computed from the pictures' rows"));
  EXPECT_TRUE(has("Total "));
  EXPECT_TRUE(has(SizeLine(out.file("demo_juggler.bin"))));
  EXPECT_TRUE(has(SizeLine(out.file("demo_juggler.jpg"))));
  EXPECT_FALSE(fs::exists(out.folder() + "cache")) << "--no-cache writes no cache";
  ExpectNoTerminalCodes(r);

  const int quant = JpegFirstQuantValue(ReadFile(out.file("demo_juggler.jpg")));
  // Quality 10 gives a first quantization value above 30, against at most 5 at the default.
  EXPECT_GT(quant, 30) << "quality 10";
  const TCliResult ins = RunCli({"inspect", out.file("demo_juggler.bin")});
  ASSERT_EQ(ins.ExitCode, 0) << ins.Err;
  EXPECT_NE(ins.Out.find("Segment colours   320 x 240, palette of "), std::string::npos) << ins.Out;
  // "1 bits per level" reflects --segments 1-bit.
  EXPECT_NE(ins.Out.find(", 1 bits per level\n"), std::string::npos) << ins.Out;
}

TEST(CliConvert, AllGoesOnAfterAMissingFileAndCountsTheError) {
  TempDir dir;
  // Two games over the demo's juggler files: the first names a program ROM that is not there.
  std::string juggler;
  {
    const std::vector<uint8_t> ini = ReadFile(kDemoCatalogue);
    const std::string text(ini.begin(), ini.end());
    // Copies the body of the demo's [demo_juggler] section, from the line after its header up to
    // and including the newline before the next section.
    const size_t start = text.find("[demo_juggler]");
    const size_t end = text.find("\n[", start);
    ASSERT_NE(start, std::string::npos);
    juggler = text.substr(text.find('\n', start) + 1, end - text.find('\n', start));
  }
  std::string broken = juggler;
  // Replaces the whole value of 001 up to the newline; any \r before that newline goes with it, so
  // one is put back. The catalogue's path uses a backslash, and the error reports it with a slash
  // below the input folder.
  broken.replace(broken.find("001="), broken.find('\n', broken.find("001=")) - broken.find("001="),
                 "001=demo_juggler\\no_such_program.bin\r");
  broken.replace(broken.find("000="), broken.find('\n', broken.find("000=")) - broken.find("000="),
                 "000=Broken Juggler\r");
  // The broken game comes first, so the run must go on past its error to convert good.
  WriteFile(dir.file("games.ini"), "[broken]\r\n" + broken + "\r\n[good]\r\n" + juggler);
  const std::string output = dir.folder() + "out/";

  const TCliResult r = RunCli({"convert", "--all", "--no-cache", "--catalogue", dir.file("games.ini"), "--input",
                               kDemoInput, "--output", output});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  ASSERT_TRUE(fs::is_regular_file(output + "good.bin")) << r.Out;
  // Each game's block ends with a blank line, followed by the error count, a blank line and
  // FINISHED. The failed game writes neither file.
  EXPECT_EQ(r.Out, Join({"Broken Juggler ...",
                         "ERROR => File does not exist.  " + kDemoInput + "demo_juggler/no_such_program.bin", "",
                         "Ball Juggler ...", SizeLine(output + "good.bin"), SizeLine(output + "good.jpg"), "OK", "",
                         "1 ERROR", "", "FINISHED"}));
  EXPECT_FALSE(fs::exists(output + "broken.bin"));
  EXPECT_FALSE(fs::exists(output + "broken.jpg"));
  ExpectNoTerminalCodes(r);
  // Standard error names the catalogue and the output folder before the run;
  // the summary names them again, and the failed game with its error.
  const std::string where = " of " + dir.file("games.ini") + " into " + output;
  // Standard error holds exactly three lines: the start line, the summary, and one line for the
  // failed game with its driver, name and error.
  EXPECT_EQ(r.Err, Join({"Converting 2 games" + where, "Summary: 1 of 2 games" + where + " converted, 1 failed.",
                         "  FAILED  broken (Broken Juggler): File does not exist.  " + kDemoInput +
                             "demo_juggler/no_such_program.bin"}));
}

// An output folder that cannot be made is reported once, with the system's
// reason, before any game starts.
TEST(CliConvert, UnusableOutputFolderIsReportedOnceBeforeAnyGame) {
  TempDir dir;
  WriteFile(dir.file("plain-file"), "x");
  // Three outputs that cannot be made: a folder under /proc, a folder below a regular file, and
  // the regular file itself.
  const std::string cases[] = {"/proc/brisolt-nope/out", dir.file("plain-file") + "/out", dir.file("plain-file")};
  for (const std::string& output : cases) {
    SCOPED_TRACE(output);
    const TCliResult r = RunCli({"convert", "--all", "--catalogue", kDemoCatalogue, "--output", output});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, "") << "no game started";
    // The headline names the folder with a slash and two spaces added, and the system's reason
    // follows on the same line. The exit code is 1 and not 2, because this is not a usage error.
    const std::string headline = "ERROR => Output folder cannot be created.  " + output + "/  ";
    ASSERT_EQ(r.Err.rfind(headline, 0), 0u) << r.Err;
    EXPECT_GT(r.Err.size(), headline.size() + 2) << "the reason follows: " << r.Err;
    EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
  }
}

// A wrong artwork file: the message names its role and both CRC-32s; with
// --ignore-crc it is a warning and the game converts.
TEST(CliConvert, HashMismatchIsDetailedAndIgnoreCrcGoesOn) {
  TempDir dir;
  const std::string input = dir.folder() + "input/";
  fs::create_directories(input);
  // A private copy of the game's files keeps the altered SVG away from the demo.
  fs::copy(kDemoInput + "demo_juggler", input + "demo_juggler", fs::copy_options::recursive);
  const std::string svg = input + "demo_juggler/juggler.svg";
  {
    std::ofstream append(svg, std::ios::binary | std::ios::app);
    // Appending text changes the file's CRC-32.
    append << "\n<!-- another version -->\n";
  }
  std::string found = Crc32Of(svg);
  // This message shows CRC-32s in upper case, unlike check, which prints them in lower case.
  for (char& c : found) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The expected CRC-32 is the catalogue's, which the appended text no longer matches.
  const std::string detail =
      "File hash mismatch.  " + svg + "  segment SVG of screen 1, expected 21CAD5A2, found " + found;

  const std::vector<std::string> args = {"convert",      "--game",  "demo_juggler", "--no-cache", "--catalogue",
                                         kDemoCatalogue, "--input", input,          "--output",   dir.folder() + "out"};
  // Without --ignore-crc the game fails with exit 1 and writes no game file.
  const TCliResult strict = RunCli(args);
  EXPECT_EQ(strict.ExitCode, 1) << strict.Err;
  EXPECT_EQ(strict.Out, Join({"Ball Juggler ...", "ERROR => " + detail, ""}));
  EXPECT_FALSE(fs::exists(dir.folder() + "out/demo_juggler.bin"));

  std::vector<std::string> lenient = args;
  lenient.push_back("--ignore-crc");
  const TCliResult r = RunCli(lenient);
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  const std::string bin = dir.folder() + "out/demo_juggler.bin", jpg = dir.folder() + "out/demo_juggler.jpg";
  ASSERT_TRUE(fs::exists(bin)) << r.Out;
  // With --ignore-crc the same detail becomes a WARNING line, and both files follow.
  EXPECT_EQ(r.Out, Join({"Ball Juggler ...", "WARNING => " + detail, SizeLine(bin), SizeLine(jpg), "OK", ""}));
}

// --screen 1 names the second screen: a one-screen game warns and converts its only screen.
TEST(CliConvert, SecondScreenOfAOneScreenGameWarns) {
  TempDir out;
  // demo_juggler has one screen, so --screen 1 warns on standard error and still converts.
  const TCliResult r = RunCli(
      {"convert", "--game", "demo_juggler", "--screen", "1", "--catalogue", kDemoCatalogue, "--output", out.folder()});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_NE(r.Err.find("WARNING => --screen 1: demo_juggler has one screen"), std::string::npos) << r.Err;
  EXPECT_EQ(r.Out.find("WARNING"), std::string::npos) << "standard output keeps the log lines only";
  EXPECT_TRUE(fs::exists(out.file("demo_juggler.bin")));

  // demo_twinbridge has two screens, so --screen 1 gives no warning.
  const TCliResult two = RunCli({"preview", "--game", "demo_twinbridge", "--screen", "1", "--catalogue", kDemoCatalogue,
                                 "--out", out.file("p.png")});
  EXPECT_EQ(two.ExitCode, 0) << two.Err;
  EXPECT_EQ(two.Err.find("WARNING"), std::string::npos) << two.Err;
}

// A display name and a file name with control characters: the run's lines
// show them escaped, the error message still on one line.
TEST(CliConvert, ControlCharactersInRunLinesAreShownEscaped) {
  TempDir dir;
  // The name holds ESC ] … BEL and the file name holds ESC [2J; the error line shows both escaped.
  WriteFile(dir.file("games.ini"),
            "[demo_juggler]\n000=Juggler \x1b]0;owned\x07\n001=demo_juggler\\missing\x1b[2J.bin\n006=1\n");
  const TCliResult r = RunCli({"convert", "--all", "--no-cache", "--catalogue", dir.file("games.ini"), "--input",
                               kDemoInput, "--output", dir.folder() + "out/"});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  ExpectNoTerminalCodes(r);
  EXPECT_EQ(r.Out.find('\x07'), std::string::npos);
  EXPECT_EQ(r.Out, Join({"Juggler \\x1b]0;owned\\x07 ...",
                         "ERROR => File does not exist.  " + kDemoInput + "demo_juggler/missing\\x1b[2J.bin", "",
                         "1 ERROR", "", "FINISHED"}));
}

// Ctrl-C during a run acts as "Abort": the games running stop as "ABORTED",
// counted apart from errors, no later game starts. One game at a time, that
// is the first game alone.
TEST(CliConvert, InterruptAbortsTheRun) {
  TempDir out;
  // --jobs 1 runs one game at a time, so the abort can only meet the first game.
  TCliProcess run(
      {"convert", "--all", "--no-cache", "--jobs", "1", "--catalogue", kDemoCatalogue, "--output", out.folder()});
  const std::string first = "Fishing Pier ...\n";
  // Waiting for the first game's start line makes the signal arrive during a conversion.
  ASSERT_TRUE(
      run.ReadUntil([&](const std::string& o) { return o.find(first) != std::string::npos; }, std::chrono::seconds(30)))
      << run.Out();
  run.Signal(SIGINT);
  const TCliResult r = run.Wait();
  // Signal 0 with exit 130 shows that the program caught SIGINT and exited on its own rather than
  // being ended by it.
  EXPECT_EQ(r.Signal, 0);
  EXPECT_EQ(r.ExitCode, 130) << r.Err;
  EXPECT_EQ(r.Out, Join({"Fishing Pier ...", "ABORTED", "", "1 ABORTED", "", "FINISHED"}));
  // Standard error names the aborted game and counts the games the abort
  // skipped in the summary line, without a line for each.
  const std::string where = " of " + kDemoCatalogue + " into " + out.folder();
  // The demo catalogue holds six games: one is aborted and the five not started are counted as
  // skipped.
  EXPECT_EQ(r.Err, Join({"Converting 6 games" + where,
                         "Summary: 0 of 6 games" + where + " converted, 1 aborted, 5 skipped by the abort.",
                         "  ABORTED demo_fishing (Fishing Pier)"}));
  // An aborted game leaves neither file.
  EXPECT_FALSE(fs::exists(out.file("demo_fishing.bin")));
  EXPECT_FALSE(fs::exists(out.file("demo_fishing.jpg")));
  ExpectNoTerminalCodes(r);
}

// Two games at a time: every game that had started ends with "OK" or
// "ABORTED", its lines together and in list order; the rest are
// skipped; a game file never stands without its thumbnail.
TEST(CliConvert, InterruptAbortsEveryRunningGame) {
  TempDir out;
  // --jobs 2 lets two games run at once, so the signal may meet one or two of them.
  TCliProcess run(
      {"convert", "--all", "--no-cache", "--jobs", "2", "--catalogue", kDemoCatalogue, "--output", out.folder()});
  ASSERT_TRUE(run.ReadUntil([&](const std::string& o) { return o.find("Fishing Pier ...\n") != std::string::npos; },
                            std::chrono::seconds(30)))
      << run.Out();
  run.Signal(SIGINT);
  const TCliResult r = run.Wait();
  EXPECT_EQ(r.ExitCode, 130) << r.Err;
  // The demo games in catalogue order; started games must appear in this order.
  const std::vector<std::string> names{"Fishing Pier", "Ball Juggler", "Kitchen Panic",
                                       "Twin Bridge",  "Lighthouse",   "Rocket Run"};
  std::istringstream lines(r.Out);
  std::string line;
  size_t game = 0;
  int aborted = 0, converted = 0;
  while (std::getline(lines, line)) {
    // A line ending in " ..." marks a started game, and each must be the next name in order.
    if (line.size() > 4 && line.compare(line.size() - 4, 4, " ...") == 0) {
      ASSERT_LT(game, names.size()) << r.Out;
      EXPECT_EQ(line, names[game] + " ...") << r.Out;
      ++game;
    } else if (line == "ABORTED") {
      ++aborted;
    } else if (line == "OK") {
      ++converted;
    }
  }
  EXPECT_GE(aborted, 1) << r.Out;
  // Every started game ended with OK or ABORTED, and none failed.
  EXPECT_EQ(size_t(aborted + converted), game) << r.Out;
  EXPECT_EQ(r.Out.find("ERROR"), std::string::npos) << r.Out;
  EXPECT_NE(r.Out.find(std::to_string(aborted) + " ABORTED\n\nFINISHED\n"), std::string::npos) << r.Out;
  // The skipped count is six minus the games started.
  EXPECT_NE(r.Err.find("Summary: " + std::to_string(converted) + " of 6 games of " + kDemoCatalogue + " into " +
                       out.folder() + " converted, " + std::to_string(aborted) +
                       " aborted, " + std::to_string(6 - game) + " skipped by the abort."),
            std::string::npos)
      << r.Err;
  // A game file and its thumbnail exist together or not at all.
  for (const std::string driver :
       {"demo_fishing", "demo_juggler", "demo_kitchen", "demo_twinbridge", "demo_lighthouse", "demo_rocket"})
    EXPECT_EQ(fs::exists(out.file(driver + ".bin")), fs::exists(out.file(driver + ".jpg"))) << driver;
}

// On a terminal a progress line goes to standard error; standard output keeps only the log lines.
TEST(CliConvert, ProgressGoesToTheTerminalOnly) {
  TempDir out;
  // Standard error is on a pseudo terminal while standard output stays a pipe.
  TCliProcess run(
      {"convert", "--game", "demo_juggler", "--no-cache", "--catalogue", kDemoCatalogue, "--output", out.folder()},
      /*ErrOnTerminal=*/true);
  const TCliResult r = run.Wait();
  ASSERT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, Join({"Ball Juggler ...", SizeLine(out.file("demo_juggler.bin")),
                         SizeLine(out.file("demo_juggler.jpg")), "OK", ""}));
  // Only parts of the progress text are looked for: the game count and the word segment.
  EXPECT_NE(r.Err.find("game 1 of 1"), std::string::npos) << r.Err;
  EXPECT_NE(r.Err.find("segment "), std::string::npos) << r.Err;
}

// A catalogue of two games over the demo's files: the first names a ROM
// that is not there and fails at once, the second converts.
std::string BrokenAndGoodCatalogue(const TempDir& Dir, bool WithGood = true) {
  const std::vector<uint8_t> ini = ReadFile(kDemoCatalogue);
  const std::string text(ini.begin(), ini.end());
  // start is the first byte after the [demo_juggler] header line, and the body runs through the
  // newline before the next section.
  const size_t start = text.find("\n", text.find("[demo_juggler]")) + 1;
  const std::string juggler = text.substr(start, text.find("\n[", start) - start + 1);
  std::string broken = juggler;
  const size_t rom = broken.find("001=");
  // Only the program ROM is changed, so broken keeps the demo game's display name.
  broken.replace(rom, broken.find('\n', rom) - rom, "001=demo_juggler\\no_such_program.bin\r");
  // Without WithGood the catalogue holds the broken game alone.
  WriteFile(Dir.file("games.ini"), "[broken]\r\n" + broken + (WithGood ? "\r\n[good]\r\n" + juggler : ""));
  return Dir.file("games.ini");
}

// --quiet: the error lines and the summary, nothing else; no progress line.
TEST(CliConvert, QuietPrintsOnlyErrorsAndTheSummary) {
  TempDir dir;
  const std::string catalogue = BrokenAndGoodCatalogue(dir);
  // -q is the short form. Standard error is a terminal, so the missing progress comes from quiet
  // and not from a pipe.
  TCliProcess run({"convert", "--all", "-q", "--no-cache", "--catalogue", catalogue, "--input", kDemoInput, "--output",
                   dir.folder() + "out"},
                  /*ErrOnTerminal=*/true);
  const TCliResult r = run.Wait();
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  // Only the error line appears: no start line, size lines, OK, count or FINISHED.
  EXPECT_EQ(r.Out, "ERROR => File does not exist.  " + kDemoInput + "demo_juggler/no_such_program.bin\n");
  EXPECT_TRUE(fs::exists(dir.folder() + "out/good.bin"));
  EXPECT_EQ(r.Err.find("game 2 of 2"), std::string::npos) << "no progress: " << r.Err;
  EXPECT_EQ(r.Err.find("Converting"), std::string::npos) << "no start line: " << r.Err;
  EXPECT_NE(r.Err.find("Summary: 1 of 2 games of " + catalogue + " into " + dir.folder() + "out/ converted, 1 failed."),
            std::string::npos)
      << r.Err;
  EXPECT_NE(r.Err.find("  FAILED  broken"), std::string::npos) << r.Err;
}

// ERROR and WARNING lines are coloured on a terminal only, and not with NO_COLOR.
TEST(CliConvert, ErrorAndWarningLinesAreColouredOnATerminalOnly) {
  struct TCase {
    const char* Name;
    TCliSetup Setup;
    bool OutColoured, ErrColoured;
  };
  // NO_COLOR is removed, set to 1, or set empty, and only a non-empty value turns colour off.
  // OutputOnATerminal colours standard output alone.
  const TCase cases[] = {
      {"Pipes", {false, false, 0, {{"NO_COLOR", std::nullopt}}, ""}, false, false},
      {"Terminals", {true, true, 0, {{"NO_COLOR", std::nullopt}}, ""}, true, true},
      {"OutputOnATerminal", {true, false, 0, {{"NO_COLOR", std::nullopt}}, ""}, true, false},
      {"NoColor", {true, true, 0, {{"NO_COLOR", "1"}}, ""}, false, false},
      {"EmptyNoColor", {true, true, 0, {{"NO_COLOR", ""}}, ""}, true, true},
  };
  TempDir dir;
  const std::string catalogue = BrokenAndGoodCatalogue(dir, /*WithGood=*/false);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TCliResult r =
        RunCli({"convert", "--all", "--catalogue", catalogue, "--input", kDemoInput, "--output", dir.folder() + "out"},
               c.Setup);
    EXPECT_EQ(r.ExitCode, 1) << r.Err;
    // The colour escape stands directly before the ERROR text, and the text itself is present in
    // every case.
    EXPECT_EQ(r.Out.find("\x1b[1;31mERROR => File does not exist.") != std::string::npos, c.OutColoured) << r.Out;
    EXPECT_NE(r.Out.find("ERROR => File does not exist."), std::string::npos) << r.Out;
    EXPECT_EQ(r.Err.find("\x1b[1;31m  FAILED  broken") != std::string::npos, c.ErrColoured) << r.Err;
    EXPECT_NE(r.Out.find("1 ERROR"), std::string::npos);
    // No escape follows the count line's text.
    EXPECT_EQ(r.Out.find("1 ERROR\x1b"), std::string::npos) << "the count line is plain";
    if (!c.OutColoured) {
      EXPECT_EQ(r.Out.find('\x1b'), std::string::npos) << r.Out;
    }
  }
  // A warning on standard error.
  const TCliResult warned = RunCli(
      {"preview", "--game", "demo_juggler", "--screen", "1", "--catalogue", kDemoCatalogue, "--out", dir.file("p.png")},
      TCliSetup{false, true, 0, {{"NO_COLOR", std::nullopt}}, ""});
  // A preview with --screen 1 on a one-screen game warns, coloured because standard error is a
  // terminal.
  EXPECT_EQ(warned.ExitCode, 0) << warned.Err;
  EXPECT_NE(warned.Err.find("\x1b[1;33mWARNING => --screen 1"), std::string::npos) << warned.Err;
}

// ---------------------------------------------------------------- preview

// The file name's extension chooses the format.
TEST(CliPreview, WritesTheFormatItsNameSays) {
  TempDir out;
  struct TCase {
    const char* Name;
    std::string Magic;
  };
  // The first bytes are each format's signature, and .JPEG in capitals still counts as JPEG.
  const TCase cases[] = {{"p.png", "\x89PNG"}, {"p.jpg", "\xFF\xD8\xFF"}, {"p.JPEG", "\xFF\xD8\xFF"}, {"p.bmp", "BM"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TCliResult r =
        RunCli({"preview", "--game", "demo_juggler", "--catalogue", kDemoCatalogue, "--out", out.file(c.Name)});
    ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    const std::vector<uint8_t> bytes = ReadFile(out.file(c.Name));
    // More than 54 bytes ensures that the BMP header fields read below exist.
    ASSERT_GT(bytes.size(), 54u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + c.Magic.size()), c.Magic);
    if (c.Magic == "BM") {  // width and height in the info header
      // BMP stores width and height little-endian at offsets 18 and 22. The height is compared as
      // an absolute value because it is negative for rows stored top down.
      EXPECT_EQ(bytes[18] | bytes[19] << 8, 320);
      EXPECT_EQ(std::abs(static_cast<int32_t>(bytes[22] | bytes[23] << 8 | bytes[24] << 16 | bytes[25] << 24)), 240);
    }
    if (c.Magic == "\xFF\xD8\xFF") {
      EXPECT_EQ(JpegSize(bytes), std::make_pair(320, 240));
    }
  }
  ExpectScreenPng(out.file("p.png"));
  const TCliResult gif =
      RunCli({"preview", "--game", "demo_juggler", "--catalogue", kDemoCatalogue, "--out", out.file("p.gif")});
  // An unknown extension is a usage error, and no file is written.
  EXPECT_EQ(gif.ExitCode, 2);
  EXPECT_NE(gif.Err.find("name a .png, .jpg or .bmp file"), std::string::npos) << gif.Err;
  EXPECT_FALSE(fs::exists(out.file("p.gif")));
}

TEST(CliPreview, WritesTheScreenAsPng) {
  TempDir out;
  const std::string png = out.file("preview.png");
  const TCliResult r = RunCli({"preview", "--game", "demo_juggler", "--catalogue", kDemoCatalogue, "--out", png});
  ASSERT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  ExpectScreenPng(png);
  // A preview writes only its picture.
  EXPECT_FALSE(fs::exists(out.file("demo_juggler.bin"))) << "a preview converts nothing";
}

// Each option flag reaches the preview: with it the picture differs from the
// one without it, on a demo game where the option matters.
struct TFlagCase {
  const char* Name;
  const char* Game;
  std::vector<std::string> Base;  // flags of both pictures
  std::string Flag;               // the flag under test, with its value
};

void PrintTo(const TFlagCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CliPreviewFlag : public ::testing::TestWithParam<TFlagCase> {};

TEST_P(CliPreviewFlag, ChangesThePicture) {
  TempDir out;
  const TFlagCase& c = GetParam();
  // Flag is split at blanks, so "--colors 256" becomes two arguments, and Base goes into both
  // runs.
  const auto preview = [&](const std::string& png, bool withFlag) {
    std::vector<std::string> args{"preview",      "--game",     c.Game,  "--catalogue",
                                  kDemoCatalogue, "--no-cache", "--out", png};
    args.insert(args.end(), c.Base.begin(), c.Base.end());
    if (withFlag) {
      std::istringstream words(c.Flag);
      for (std::string w; words >> w;) args.push_back(w);
    }
    const TCliResult r = RunCli(args);
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
    return ReadFile(png);
  };
  const std::vector<uint8_t> without = preview(out.file("without.png"), false);
  const std::vector<uint8_t> with = preview(out.file("with.png"), true);
  ASSERT_FALSE(without.empty());
  ASSERT_FALSE(with.empty());
  // The two PNG files are compared as bytes.
  EXPECT_NE(with, without) << c.Flag << " made no difference";
}

// RemoveBorders keeps --with-unit in both runs, so only --remove-borders differs between them.
INSTANTIATE_TEST_SUITE_P(Flags, CliPreviewFlag,
                         ::testing::Values(TFlagCase{"WithUnit", "demo_fishing", {}, "--with-unit"},
                                           TFlagCase{
                                               "RemoveBorders", "demo_fishing", {"--with-unit"}, "--remove-borders"},
                                           TFlagCase{"Fullscreen", "demo_lighthouse", {}, "--fullscreen"},
                                           TFlagCase{"Despeckle", "demo_juggler", {}, "--despeckle"},
                                           TFlagCase{"RemoveGradient", "demo_kitchen", {}, "--remove-gradient"},
                                           TFlagCase{"Colors256", "demo_juggler", {}, "--colors 256"},
                                           TFlagCase{"Screen1", "demo_twinbridge", {}, "--screen 1"}),
                         [](const ::testing::TestParamInfo<TFlagCase>& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- inspect

struct TDamagedCase {
  const char* Name;
  std::string Bytes;
};

void PrintTo(const TDamagedCase& Case, std::ostream* Out) { *Out << Case.Name; }

class CliInspectDamaged : public ::testing::TestWithParam<TDamagedCase> {};

TEST_P(CliInspectDamaged, ExitsWithOneAndSaysWhy) {
  TempDir dir;
  const std::string file = dir.file("game.bin");
  // Each case's bytes are written as the whole game file.
  WriteFile(file, GetParam().Bytes);
  const TCliResult r = RunCli({"inspect", file, "--render", dir.file("r.png")});
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Out, "");
  EXPECT_EQ(r.Err.rfind("ERROR => Game file damaged: ", 0), 0u) << r.Err;
  // The reason stays on one line, and no render is written.
  EXPECT_EQ(Lines(r.Err).size(), 1u) << "one line: " << r.Err;
  EXPECT_FALSE(fs::exists(dir.file("r.png")));
}

// The damaged files are: empty, the four bytes GAME alone, 4096 copies of one byte, and GAME
// followed by 200 zero bytes.
INSTANTIATE_TEST_SUITE_P(Files, CliInspectDamaged,
                         ::testing::Values(TDamagedCase{"Empty", ""}, TDamagedCase{"MagicOnly", "GAME"},
                                           TDamagedCase{"Garbage", std::string(4096, '\x5a')},
                                           TDamagedCase{"HeaderOfZeros", "GAME" + std::string(200, '\0')}),
                         [](const ::testing::TestParamInfo<TDamagedCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST(CliInspect, MissingFileExitsWithOne) {
  TempDir dir;
  const TCliResult r = RunCli({"inspect", dir.file("none.bin")});
  // A missing file is a run error with exit 1, not a usage error.
  EXPECT_EQ(r.ExitCode, 1);
  EXPECT_EQ(r.Err.rfind("ERROR => ", 0), 0u) << r.Err;
  EXPECT_NE(r.Err.find(dir.file("none.bin")), std::string::npos) << r.Err;
}

// ---------------------------------------------------------------- check

TEST(CliCheck, EveryDemoGameIsGood) {
  const TCliResult r = RunCli({"check", "--all", "--catalogue", kDemoCatalogue});
  EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;
  // When every game is good there is no count line.
  EXPECT_EQ(r.Out, Join({"demo_fishing OK", "demo_juggler OK", "demo_kitchen OK", "demo_twinbridge OK",
                         "demo_lighthouse OK", "demo_rocket OK"}));
}

// --game takes several names separated by commas, and may still be repeated;
// --quiet leaves out the games that are good.
TEST(CliCheck, GamesSeparatedByCommasAndQuiet) {
  // Games named with --game are checked in the order given, not in catalogue order.
  const TCliResult r =
      RunCli({"check", "--game", "demo_rocket,demo_juggler", "--game", "demo_kitchen", "--catalogue", kDemoCatalogue});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, Join({"demo_rocket OK", "demo_juggler OK", "demo_kitchen OK"}));

  TempDir dir;
  const std::string catalogue = BrokenAndGoodCatalogue(dir);
  // --quiet drops the good game. The problem line names the role, the catalogue's path and the
  // file that path resolved to.
  const TCliResult quiet = RunCli({"check", "--all", "--quiet", "--catalogue", catalogue, "--input", kDemoInput});
  EXPECT_EQ(quiet.ExitCode, 1);
  EXPECT_EQ(quiet.Out, Join({"broken PROBLEMS",
                             "  program ROM demo_juggler\\no_such_program.bin: File does not exist.  " + kDemoInput +
                                 "demo_juggler/no_such_program.bin",
                             "1 GAME WITH PROBLEMS"}));
}

TEST(CliCheck, ControlCharactersInNamesAreShownEscaped) {
  TempDir dir;
  // The section name holds ESC [1m and the ROM name two backspaces; the input folder is the test
  // folder, where the ROM is missing.
  WriteFile(dir.file("games.ini"), "[bad\x1b[1m]\n001=rom\x08\x08.bin\n006=1\n");
  const TCliResult r = RunCli({"check", "--all", "--catalogue", dir.file("games.ini"), "--input", dir.folder()});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  ExpectNoTerminalCodes(r);
  EXPECT_EQ(r.Out.find('\x08'), std::string::npos);
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_GE(lines.size(), 2u) << r.Out;
  EXPECT_EQ(lines[0], "bad\\x1b[1m PROBLEMS");
  EXPECT_NE(lines[1].find("rom\\x08\\x08.bin"), std::string::npos) << lines[1];
}

TEST(CliCheck, ReportsAlteredAndMissingFiles) {
  TempDir dir;
  const std::string input = dir.folder() + "input/";
  // A private copy of all demo input is altered below: one byte is appended to the background and
  // the melody ROM is removed.
  fs::copy(kDemoInput, input, fs::copy_options::recursive);
  const std::string altered = input + "demo_juggler/juggler_bg.png";
  {
    std::ofstream append(altered, std::ios::binary | std::ios::app);
    append << "x";
  }
  const std::string removed = input + "demo_juggler/juggler_melody.bin";
  fs::remove(removed);

  const TCliResult r = RunCli(
      {"check", "--game", "demo_juggler", "--game", "demo_kitchen", "--catalogue", kDemoCatalogue, "--input", input});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  const std::vector<std::string> lines = Lines(r.Out);
  ASSERT_GE(lines.size(), 4u) << r.Out;
  EXPECT_EQ(lines[0], "demo_juggler PROBLEMS");
  const auto lineWith = [&](const std::string& what) -> std::string {
    for (size_t i = 1; i < lines.size(); ++i)
      if (lines[i].find(what) != std::string::npos) return lines[i];
    return "";
  };
  const std::string mismatch = lineWith("juggler_bg.png");
  // The expected CRC-32 comes from the catalogue, and the actual one is recomputed from the
  // altered file.
  EXPECT_NE(mismatch.find("51b9389d"), std::string::npos) << "expected CRC-32: " << mismatch;
  EXPECT_NE(mismatch.find(Crc32Of(altered)), std::string::npos) << "actual CRC-32: " << mismatch;
  EXPECT_NE(mismatch.find(altered), std::string::npos) << mismatch;
  const std::string missing = lineWith("juggler_melody.bin");
  EXPECT_NE(missing.find("File does not exist."), std::string::npos) << missing;
  EXPECT_NE(missing.find(removed), std::string::npos) << missing;
  // Only the two bad files are named; the other game is good.
  EXPECT_EQ(lines[1].rfind("  ", 0), 0u);
  EXPECT_EQ(lines[2].rfind("  ", 0), 0u);
  EXPECT_EQ(lines[3], "demo_kitchen OK") << r.Out;
  EXPECT_EQ(lines.back(), "1 GAME WITH PROBLEMS") << r.Out;
}

// A value its key does not allow fails that game in check and in convert with
// the same message, naming section, key, value and what is allowed; the other
// games are checked as usual.
TEST(CliCheck, ReportsAValueOutOfRangeAndChecksTheOtherGames) {
  TempDir dir;
  std::string text;
  {
    const std::vector<uint8_t> bytes = ReadFile(kDemoCatalogue);
    text.assign(bytes.begin(), bytes.end());
  }
  const size_t kitchen = text.find("[demo_kitchen]");
  ASSERT_NE(kitchen, std::string::npos);
  // The first 005=2 after [demo_kitchen] is its drawing mode, and 7 is outside 0 to 2.
  const size_t mode = text.find("005=2", kitchen);
  ASSERT_NE(mode, std::string::npos);
  text.replace(mode, 5, "005=7");
  const std::string catalogue = dir.file("games.ini");
  WriteFile(catalogue, text);
  const std::string message = "Catalogue value out of range.  [demo_kitchen] 005=7 (drawing mode): allowed 0, 1 or 2";

  const TCliResult r = RunCli({"check", "--all", "--catalogue", catalogue, "--input", kDemoInput});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  // Only demo_kitchen fails; the other five games are still checked, and the count line follows.
  EXPECT_EQ(r.Out, Join({"demo_fishing OK", "demo_juggler OK", "demo_kitchen PROBLEMS", "  " + message,
                         "demo_twinbridge OK", "demo_lighthouse OK", "demo_rocket OK", "1 GAME WITH PROBLEMS"}));

  // convert fails the game with the same message and writes no file.
  const TCliResult convert = RunCli({"convert", "--game", "demo_kitchen", "--catalogue", catalogue, "--input",
                                     kDemoInput, "--output", dir.folder() + "out"});
  EXPECT_EQ(convert.ExitCode, 1) << convert.Out << convert.Err;
  EXPECT_NE(convert.Out.find("ERROR => " + message), std::string::npos) << convert.Out;
  EXPECT_FALSE(fs::exists(dir.folder() + "out/demo_kitchen.bin"));
}

// A catalogue that is not UTF-8 text is an error naming the line, never a
// shorter or empty list of games.
TEST(CliCheck, ACatalogueThatIsNotUtf8IsAnErrorNamingTheLine) {
  TempDir dir;
  // An explicit length keeps the bytes after a NUL, where a C string would end. The Latin-1
  // literal is split after \xEA because the hex escape would otherwise take in the hex digits c
  // and e. The last case starts with the little-endian UTF-16 byte order mark.
  struct {
    const char* Name;
    std::string Bytes;
    const char* Detail;
  } cases[] = {
      {"nul.ini", std::string("[a]\n006=1\n\0[b]\n006=1\n", 17), "line 3: NUL byte"},
      {"latin1.ini",
       "[a]\n000=P\xEA"
       "che\n006=1\n",
       "line 2: byte 0xEA is not valid UTF-8"},
      {"utf16.ini", std::string("\xFF\xFE[\0a\0]\0\n\0", 10), "line 1: UTF-16 text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.file(c.Name);
    WriteFile(file, c.Bytes);
    const std::string expected = "ERROR => Catalogue is not UTF-8 text.  " + file + ", " + c.Detail;
    for (const char* command : {"check", "list"}) {
      // check and list fail the same way: exit 1, empty standard output, and the message at the
      // start of standard error.
      const TCliResult r = command == std::string("check")
                               ? RunCli({"check", "--all", "--catalogue", file, "--input", dir.folder()})
                               : RunCli({"list", "--catalogue", file});
      EXPECT_EQ(r.ExitCode, 1) << command << ": " << r.Out << r.Err;
      EXPECT_EQ(r.Out, "") << command;
      EXPECT_EQ(r.Err.rfind(expected, 0), 0u) << command << ": " << r.Err;
    }
  }
}

// Games whose folders are zip archives are checked member by member; an
// altered member, a missing member and an archive the reader refuses are each
// a problem named by archive and member.
TEST(CliCheck, ChecksFilesInsideArchives) {
  TempDir dir;
  const std::string input = dir.folder() + "input/";
  // Four games become zip archives and demo_twinbridge stays a folder, so archives and folders mix
  // in one input folder.
  for (const char* game : {"demo_fishing", "demo_juggler", "demo_kitchen", "demo_lighthouse"}) {
    ZipFolder(kDemoInput + game, input + game + ".zip");
  }
  fs::copy(kDemoInput + "demo_twinbridge", input + "demo_twinbridge", fs::copy_options::recursive);
  const TCliResult good = RunCli({"check", "--game", "demo_fishing", "--game", "demo_juggler", "--game",
                                  "demo_twinbridge", "--catalogue", kDemoCatalogue, "--input", input});
  EXPECT_EQ(good.ExitCode, 0) << good.Out << good.Err;
  EXPECT_EQ(good.Out, Join({"demo_fishing OK", "demo_juggler OK", "demo_twinbridge OK"}));

  // demo_juggler: an altered background and no melody ROM; demo_kitchen: its SVG encrypted.
  std::vector<TZipEntry> juggler;
  // The new juggler archive leaves out the melody ROM, and index 2, juggler_bg.png, gets one extra
  // byte.
  for (const char* name : {"juggler.bin", "juggler.svg", "juggler_bg.png", "juggler_colours.png", "juggler_unit.png"}) {
    const std::vector<uint8_t> bytes = ReadFile(kDemoInput + "demo_juggler/" + name);
    juggler.push_back({name, std::string(bytes.begin(), bytes.end())});
  }
  juggler[2].Bytes += "x";
  WriteZip(input + "demo_juggler.zip", juggler);
  std::vector<TZipEntry> kitchen;
  // The kitchen members are deflated, with a non-empty fourth field only for lcd/kitchen.svg,
  // which the check then reports as encrypted.
  for (const char* name : {"kitchen.bin", "Kitchen_BG.png", "Kitchen_Colours.png", "lcd/kitchen.svg"}) {
    const std::vector<uint8_t> bytes = ReadFile(kDemoInput + "demo_kitchen/" + name);
    kitchen.push_back({name, std::string(bytes.begin(), bytes.end()), ZIP_CM_DEFLATE,
                       std::string(name) == "lcd/kitchen.svg" ? "pw" : ""});
  }
  WriteZip(input + "demo_kitchen.zip", kitchen);

  const TCliResult r = RunCli({"check", "--game", "demo_juggler", "--game", "demo_kitchen", "--game", "demo_lighthouse",
                               "--catalogue", kDemoCatalogue, "--input", input});
  EXPECT_EQ(r.ExitCode, 1) << r.Err;
  const std::vector<std::string> lines = Lines(r.Out);
  const std::string jugglerZip = input + "demo_juggler.zip, member ";
  const std::vector<uint8_t> altered(juggler[2].Bytes.begin(), juggler[2].Bytes.end());
  // The actual CRC-32 is computed as Crc32Of does, from the altered bytes.
  const uLong crc = crc32(crc32(0, nullptr, 0), altered.data(), static_cast<uInt>(altered.size()));
  char actual[9];
  std::snprintf(actual, sizeof actual, "%08lx", crc);
  // Problems name the archive and the member, with / between folders, while the catalogue path
  // keeps its backslashes.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "demo_juggler PROBLEMS",
                       "  melody ROM demo_juggler\\juggler_melody.bin: File does not exist.  " + jugglerZip +
                           "juggler_melody.bin",
                       "  background demo_juggler\\juggler_bg.png: CRC-32 mismatch: expected 51b9389d, actual " +
                           std::string(actual) + "  " + jugglerZip + "juggler_bg.png",
                       "demo_kitchen PROBLEMS",
                       "  segments demo_kitchen\\lcd\\kitchen.svg: Archive member is encrypted.  " + input +
                           "demo_kitchen.zip, member lcd/kitchen.svg",
                       "demo_lighthouse OK",
                       "2 GAMES WITH PROBLEMS",
                   }))
      << r.Out;
}

}  // namespace
}  // namespace brisolt::test

namespace brisolt::test {
namespace {

// "Convert All" shares the cores by the run's thread budget, as the window
// does: with --debug the run's first line says the split.
TEST(CliConvert, ConvertAllSplitsThreadsAsTheWindowDoes) {
  TempDir out;
  TCliProcess run({"convert", "--all", "--no-cache", "--jobs", "2", "--debug", "--catalogue", kDemoCatalogue,
                   "--output", out.folder()});
  // The trailing newline ensures the whole line has arrived; the arguments match --jobs 2 and the
  // demo's six games.
  const std::string expected = ResolveThreadBudget(2, 6).Describe() + "\n";
  ASSERT_TRUE(run.ReadUntil([&](const std::string& o) { return o.find(expected) != std::string::npos; },
                            std::chrono::seconds(30)))
      << run.Out();
  // The run is stopped once the line is seen, and exit 130 shows it ended by the interrupt.
  run.Signal(SIGINT);
  const TCliResult r = run.Wait();
  EXPECT_EQ(r.ExitCode, 130) << r.Err;
  // The thread budget is the first line of standard output, before any game.
  EXPECT_EQ(r.Out.rfind("Threads: ", 0), 0u) << "the first line";
}

// One game and a preview are runs of one game: with --debug their first
// budget line says the threads they take (a preview has no --jobs: one per
// core).
TEST(CliConvert, OneGameAndAPreviewRunUnderTheBudgetOfOneGame) {
  TempDir out;
  const TCliResult convert = RunCli({"convert", "--game", "demo_juggler", "--no-cache", "--jobs", "2", "--debug",
                                     "--catalogue", kDemoCatalogue, "--output", out.folder()});
  ASSERT_EQ(convert.ExitCode, 0) << convert.Out << convert.Err;
  const std::vector<std::string> lines = Lines(convert.Out);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Ball Juggler ...");
  // For one game the budget line follows the game's start line, and the arguments match --jobs 2
  // and one game.
  EXPECT_EQ(lines[1], ResolveThreadBudget(2, 1).Describe());

  const TCliResult preview = RunCli({"preview", "--game", "demo_juggler", "--no-cache", "--debug", "--catalogue",
                                     kDemoCatalogue, "--out", out.file("p.png")});
  ASSERT_EQ(preview.ExitCode, 0) << preview.Out << preview.Err;
  // preview takes no --jobs, so its budget is the one for 0 jobs.
  EXPECT_EQ(Lines(preview.Out).at(0), ResolveThreadBudget(0, 1).Describe()) << preview.Out;
}

}  // namespace
}  // namespace brisolt::test
