// Conversions whose input files come from zip archives standing in for
// folders: the same game files and thumbnails as from the unpacked folders,
// the preview alike, nothing written into or beside the archives, and hostile
// or damaged archives failing their game with a clear error while a batch
// goes on with the next game.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "catalogue/Catalogue.h"
#include "common/Error.h"
#include "common/PreviewCanvas.h"
#include "conversion/Conversion.h"
#include "runs/Runs.h"
#include "RecordingReporter.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::TZipEntry;

// BRISOLT_DEMO_DIR is a compile-time macro giving the folder of the demo games and their
// catalogue.
const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kCatalogue = kDemo + "/games.ini";
const std::string kInput = kDemo + "/input/";

// Every file below Folder with its bytes, by path relative to Folder.
std::map<std::string, std::vector<uint8_t>> Snapshot(const fs::path& Folder) {
  std::map<std::string, std::vector<uint8_t>> files;
  std::error_code ec;
  // The error_code overload keeps a missing folder from throwing, and such a folder yields an
  // empty map.
  if (!fs::exists(Folder, ec)) return files;
  for (const auto& e : fs::recursive_directory_iterator(Folder)) {
    const std::string name = fs::relative(e.path(), Folder).generic_string();
    // Folders get a trailing "/" and empty contents, so an added or removed empty folder still
    // changes the snapshot.
    files[name + (e.is_directory() ? "/" : "")] =
        e.is_regular_file() ? test::ReadFile(e.path().string()) : std::vector<uint8_t>{};
  }
  return files;
}

// The demo input folder with some games packed into zip archives, each in a
// different shape: the whole game folder as one archive (once with an
// upper-case archive name), and sub-folders of a game as archives of their own.
void WriteZippedDemoInput(const std::string& Input) {
  test::ZipFolder(kInput + "demo_fishing", Input + "demo_fishing.zip");
  test::ZipFolder(kInput + "demo_kitchen", Input + "DEMO_KITCHEN.ZIP");
  // Mixed case in the archive name, next to the upper-case name above, so archive names must be
  // matched without regard to case.
  test::ZipFolder(kInput + "demo_juggler", Input + "Demo_Juggler.zip");
  test::ZipFolder(kInput + "demo_twinbridge", Input + "demo_twinbridge.zip");
  // demo_lighthouse: a folder whose "art" and "rom" folders are archives.
  fs::create_directories(Input + "demo_lighthouse");
  fs::copy_file(kInput + "demo_lighthouse/lighthouse.svg", Input + "demo_lighthouse/lighthouse.svg");
  test::ZipFolder(kInput + "demo_lighthouse/art", Input + "demo_lighthouse/art.zip");
  // "Rom.zip" differs in case from the "rom" folder it replaces.
  test::ZipFolder(kInput + "demo_lighthouse/rom", Input + "demo_lighthouse/Rom.zip");
}

struct TConverted {
  std::vector<uint8_t> Bin, Jpg;
  std::vector<std::string> Log;
};

// Converts one game of Catalogue from Input into a fresh output folder.
TConverted Convert(const std::string& Driver, const std::string& Input, int Screen, bool WithUnit) {
  // The output folder is removed when this function returns, so every call starts from an empty
  // one.
  TempDir out;
  TPreviewCanvas canvas;
  TConverted result;
  TConversionRequest env;
  // LoadGame fills the game description from the catalogue section named by Driver.
  LoadGame(kCatalogue, Driver, env.Game);
  env.Screen = Screen;
  env.Options.PathInput = Input;
  env.Options.PathOutput = out.folder();
  env.Options.PathCache = out.folder() + "cache/";
  env.Options.UseCache = false;  // the cache state cannot make the two sides differ
  env.Options.WithUnit = WithUnit;
  TRecordingReporter reporter;
  ConvertGame(env, canvas, reporter);
  result.Log = reporter.Lines;
  // Output files are named after the driver, so the two runs can be compared file by file.
  result.Bin = test::ReadFile(out.file(Driver + ".bin"));
  result.Jpg = test::ReadFile(out.file(Driver + ".jpg"));
  return result;
}

struct TGameCase {
  const char* Driver;
  int Screen;
  bool WithUnit;
};
// Gives gtest a readable name for each parameter in failure messages.
void PrintTo(const TGameCase& c, std::ostream* os) { *os << c.Driver << " screen " << c.Screen; }

class ArchiveInputTest : public ::testing::TestWithParam<TGameCase> {};

TEST_P(ArchiveInputTest, ConvertsToTheSameBytesAsFromTheUnpackedFolders) {
  const TGameCase& c = GetParam();
  TempDir zipped;
  WriteZippedDemoInput(zipped.folder());
  // demo_lighthouse keeps a real folder, with archives inside it, so only the other games must
  // have no folder.
  if (c.Driver != std::string("demo_lighthouse")) {
    ASSERT_FALSE(fs::exists(zipped.file(c.Driver))) << "no folder, so that the archive stands in for it";
  }
  // Taken before either conversion, so any write into the archives' folder shows up at the end.
  const auto inputBefore = Snapshot(zipped.path());

  // The unpacked demo folders are the reference that the archives must reproduce.
  const TConverted fromFolders = Convert(c.Driver, kInput, c.Screen, c.WithUnit);
  const TConverted fromArchives = Convert(c.Driver, zipped.folder(), c.Screen, c.WithUnit);
  // Minimum sizes keep two empty or failed outputs from passing as equal.
  ASSERT_GT(fromFolders.Bin.size(), 80u);
  ASSERT_GT(fromFolders.Jpg.size(), 100u);
  EXPECT_TRUE(fromArchives.Bin == fromFolders.Bin) << "game files differ";
  EXPECT_TRUE(fromArchives.Jpg == fromFolders.Jpg) << "thumbnails differ";
  // Identical logs mean reading from archives adds no messages of its own.
  EXPECT_EQ(fromArchives.Log, fromFolders.Log);
  EXPECT_TRUE(Snapshot(zipped.path()) == inputBefore) << "the input folder changed";
}

INSTANTIATE_TEST_SUITE_P(Demo, ArchiveInputTest,
                         ::testing::Values(TGameCase{"demo_fishing", 0, true}, TGameCase{"demo_kitchen", 0, false},
                                           TGameCase{"demo_juggler", 0, false}, TGameCase{"demo_lighthouse", 0, false},
                                           TGameCase{"demo_twinbridge", 1, false}),
                         [](const auto& info) {
                           // Yields names such as "demo_fishing_screen0_unit".
                           return std::string(info.param.Driver) + "_screen" + std::to_string(info.param.Screen) +
                                  (info.param.WithUnit ? "_unit" : "");
                         });

TEST(ArchiveInputPreviewTest, PreviewFromArchivesShowsTheSameScreen) {
  TempDir zipped, out;
  WriteZippedDemoInput(zipped.folder());
  auto preview = [&](const std::string& Input, TPreviewCanvas& Canvas) {
    TConversionRequest env;
    LoadGame(kCatalogue, "demo_twinbridge", env.Game);
    env.Options.PathInput = Input;
    env.Options.PathOutput = out.folder();
    env.Options.PathCache = out.folder() + "cache/";
    env.Options.UseCache = false;
    TLineCollector log;
    RefreshPreview(env, Canvas, log);
  };
  TPreviewCanvas fromFolders, fromArchives;
  preview(kInput, fromFolders);
  preview(zipped.folder(), fromArchives);
  // Counts the nonzero bytes, so the equality check below cannot pass on two blank canvases.
  int lit = 0;
  for (int y = 0; y < TPreviewCanvas::kHeight; ++y) {
    const uint8_t* a = fromFolders.Scanline(y);
    const uint8_t* b = fromArchives.Scanline(y);
    // Each row is kWidth·3 bytes, and the whole of it must match.
    ASSERT_TRUE(std::equal(a, a + TPreviewCanvas::kWidth * 3, b)) << "row " << y;
    for (int i = 0; i < TPreviewCanvas::kWidth * 3; ++i) lit += a[i] != 0;
  }
  EXPECT_GT(lit, 1000) << "the preview shows something";
}

// ---------------------------------------------------------------------------
// Hostile and damaged archives in a batch.

std::string Section(const std::string& Driver) {
  // Cuts one game's section out of the demo catalogue: from its "[Driver]" header up to and
  // including the newline before the next header, or to the end.
  const std::vector<uint8_t> bytes = test::ReadFile(kCatalogue);
  const std::string text(bytes.begin(), bytes.end());
  const size_t start = text.find("[" + Driver + "]");
  const size_t end = text.find("\n[", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

std::string ReplacedAll(std::string Text, const std::string& From, const std::string& To) {
  // The search resumes after the inserted text, so a replacement that contains From is not
  // replaced again.
  for (size_t at = Text.find(From); at != std::string::npos; at = Text.find(From, at + To.size()))
    Text.replace(at, From.size(), To);
  return Text;
}

// The files of demo_juggler as archive entries.
std::vector<TZipEntry> JugglerEntries() {
  std::vector<TZipEntry> entries;
  for (const char* name : {"juggler.bin", "juggler.svg", "juggler_bg.png", "juggler_colours.png", "juggler_melody.bin",
                           "juggler_unit.png"}) {
    const std::vector<uint8_t> bytes = test::ReadFile(kInput + "demo_juggler/" + name);
    // Each member takes its file's bytes unchanged, stored as a string.
    entries.push_back({name, std::string(bytes.begin(), bytes.end())});
  }
  return entries;
}

// Returns a reference so that the cases can change a member in place; a missing name throws.
TZipEntry& Entry(std::vector<TZipEntry>& Entries, const std::string& Name) {
  for (TZipEntry& e : Entries)
    if (e.Name == Name) return e;
  throw std::runtime_error("no entry " + Name);
}

struct THostileCase {
  const char* Name;
  std::function<void(const std::string& ArchivePath)> Write;  // writes demo_hostile.zip
  // The start of the error line expected for this case.
  std::string Headline;
};
void PrintTo(const THostileCase& c, std::ostream* os) { *os << c.Name; }

class HostileArchiveTest : public ::testing::TestWithParam<THostileCase> {};

// A batch of three games, the middle one from the hostile archive: that game
// fails with one error line naming the archive, the others convert, and
// nothing is written anywhere but in the output folder.
TEST_P(HostileArchiveTest, FailsItsGameClearlyAndTheBatchGoesOn) {
  const THostileCase& c = GetParam();
  TempDir root;
  // Input and output share one root, so a single snapshot covers both.
  const std::string input = root.folder() + "input/";
  const std::string output = root.folder() + "output/";
  test::ZipFolder(kInput + "demo_kitchen", input + "demo_kitchen.zip");
  test::ZipFolder(kInput + "demo_juggler", input + "demo_juggler.zip");
  const std::string archive = input + "demo_hostile.zip";
  c.Write(archive);

  // The hostile game is demo_juggler's section renamed, so it asks for the same files as the good
  // juggler game.
  const std::string hostile =
      ReplacedAll(ReplacedAll(Section("demo_juggler"), "demo_juggler", "demo_hostile"), "Ball Juggler", "Hostile");
  const std::string catalogue = root.file("games.ini");
  // The hostile game sits between the two good ones, so the batch has to go on past it.
  test::WriteFile(catalogue, Section("demo_kitchen") + hostile + Section("demo_juggler"));
  const auto before = Snapshot(root.path());

  const std::vector<TGameListEntry> games = LoadGameList(catalogue);
  ASSERT_EQ(games.size(), 3u);
  TConversionRequest env;
  env.Options.PathInput = input;
  env.Options.PathOutput = output;
  env.Options.PathCache = output + "cache/";
  // The cache is turned on here, so cache writes too must stay inside the output folder.
  env.Options.UseCache = true;
  TLineCollector reporter;
  const int errors = RunConvertAll(
      3, [&](int i) { return games[i].DisplayName; },
      [&](int i, TReporter& GameReporter) {
        // Each game gets its own copy of the request and its own canvas.
        TConversionRequest request = env;
        LoadGame(catalogue, games[i].DriverName, request.Game);
        TPreviewCanvas own;
        ConvertGame(request, own, GameReporter);
      },
      2, reporter);
  const std::vector<std::string>& log = reporter.Lines;

  EXPECT_EQ(errors, 1);
  // The line that announces the hostile game by its display name; its error follows directly.
  const auto hostileLine = std::find(log.begin(), log.end(), "Hostile ...");
  ASSERT_NE(hostileLine, log.end());
  ASSERT_LT(hostileLine + 1, log.end());
  const std::string error = *(hostileLine + 1);
  // rfind with position 0 tests for a prefix: the headline, two spaces, then the archive path.
  EXPECT_EQ(error.rfind("ERROR => " + c.Headline + "  " + archive, 0), 0u) << error;
  EXPECT_EQ(std::count(log.begin(), log.end(), "OK"), 2);
  EXPECT_EQ(log.back(), "FINISHED");

  // Only the output folder changed; the good games' files are there, the hostile game's are not.
  auto after = Snapshot(root.path());
  for (auto it = after.begin(); it != after.end();) {
    // Output entries are dropped, leaving only what must match the earlier snapshot.
    it = it->first.rfind("output/", 0) == 0 ? after.erase(it) : std::next(it);
  }
  EXPECT_TRUE(after == before) << "something was written outside the output folder";
  // The absolute member must not have been extracted to its absolute path.
  EXPECT_FALSE(fs::exists("/tmp/brisolt-absolute-x"));
  for (const char* name : {"demo_kitchen.bin", "demo_kitchen.jpg", "demo_juggler.bin", "demo_juggler.jpg"})
    EXPECT_TRUE(fs::exists(output + name)) << name;
  EXPECT_FALSE(fs::exists(output + "demo_hostile.bin"));
  EXPECT_FALSE(fs::exists(output + "demo_hostile.jpg"));
}

INSTANTIATE_TEST_SUITE_P(
    Archives, HostileArchiveTest,
    ::testing::Values(THostileCase{"ParentMember",
                                   [](const std::string& p) {
                                     auto entries = JugglerEntries();
                                     entries.push_back({"../x", "escaped"});
                                     test::WriteZip(p, entries);
                                   },
                                   "Archive member name leaves the archive."},
                      THostileCase{"AbsoluteMember",
                                   [](const std::string& p) {
                                     auto entries = JugglerEntries();
                                     entries.push_back({"/tmp/brisolt-absolute-x", "escaped"});
                                     test::WriteZip(p, entries);
                                   },
                                   "Archive member name leaves the archive."},
                      THostileCase{"ZipBomb",
                                   [](const std::string& p) {
                                     auto entries = JugglerEntries();
                                     // 20u << 20 is 20 MiB of zeros, which compress to very little
                                     // inside the archive.
                                     Entry(entries, "juggler.bin").Bytes = std::string(20u << 20, '\0');
                                     test::WriteZip(p, entries);
                                   },
                                   "Archive member inflates too much."},
                      THostileCase{"EncryptedMember",
                                   [](const std::string& p) {
                                     auto entries = JugglerEntries();
                                     Entry(entries, "juggler.svg").Password = "secret";
                                     test::WriteZip(p, entries);
                                   },
                                   "Archive member is encrypted."},
                      THostileCase{"TruncatedArchive",
                                   [](const std::string& p) {
                                     test::WriteZip(p, JugglerEntries());
                                     // Cutting the file in half removes the central directory,
                                     // which a zip archive keeps at its end.
                                     fs::resize_file(p, fs::file_size(p) / 2);
                                   },
                                   "Archive is damaged."},
                      THostileCase{"MembersDifferingOnlyInCase",
                                   [](const std::string& p) {
                                     auto entries = JugglerEntries();
                                     // A second member with the same bytes, its name differing
                                     // from an existing one only in letter case.
                                     entries.push_back({"Juggler_BG.png", Entry(entries, "juggler_bg.png").Bytes});
                                     test::WriteZip(p, entries);
                                   },
                                   "Archive holds two members whose names differ only in letter case."}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace brisolt
