// End-to-end conversions of the demo catalogue with the real imaging library,
// SVG renderer and LZ4: every drawing mode, both screens of a two-screen game,
// a portrait screen, the unit layout, both colour formats and every segment
// depth; each game file read back and rendered, the thumbnail, the image
// cache, the log lines, runs with a failing and an aborted game, and the
// refusals and errors that must end a conversion cleanly.
#include "conversion/Conversion.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CacheFiles.h"
#include "TestSupport.h"
#include "ZipTestSupport.h"
#include "catalogue/Catalogue.h"
#include "catalogue/CataloguePath.h"
#include "common/Error.h"
#include "common/FileLock.h"
#include "common/PngImage.h"
#include "common/PreviewCanvas.h"
#include "conversion/CacheFolder.h"
#include "imagecache/CachePicture.h"
#include "runs/ConvertAll.h"
#include "imagecache/ImageCache.h"
#include "conversion/OutputFiles.h"
#include "runs/Runs.h"
#include "RecordingReporter.h"
#include "gamefile/GameFileReader.h"
#include "imaging/MagickWand.h"
#include "svg/SvgDocument.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kCatalogue = kDemo + "/games.ini";
const std::string kInput = kDemo + "/input/";

// ---------------------------------------------------------------------------
// Helpers

// One conversion environment with its own canvas, log and abort flag. The
// game is loaded from a catalogue; the image cache is off unless a test
// turns it on.
struct TConversionRig {
  TPreviewCanvas Canvas;
  TRecordingReporter Reporter;
  std::vector<std::string>& Log = Reporter.Lines;
  std::atomic<bool>& Abort = Reporter.Abort;
  TConversionRequest Request;

  TConversionRig(const std::string& Driver, const std::string& Output, const std::string& Catalogue = kCatalogue,
                 const std::string& Input = kInput) {
    LoadGame(Catalogue, Driver, Request.Game);
    Request.Options.PathInput = Input;
    Request.Options.PathOutput = Output;
    Request.Options.PathCache = Output + "cache/";
    Request.Options.UseCache = false;
  }
  TConversionRig(const TConversionRig&) = delete;
  TConversionRig& operator=(const TConversionRig&) = delete;

  // Sets the abort flag once Count segments are done.
  void AbortAfterSegments(int Count) {
    Reporter.OnProgress = [this, Count](const TProgress& Progress) {
      if (Progress.SegmentCount > 0 && Progress.Segment >= Count) Abort = true;
    };
  }

  void Convert() { ConvertGame(Request, Canvas, Reporter); }
  void Preview() { RefreshPreview(Request, Canvas, Reporter); }
  // "Convert" of this game, as a run writes it.
  bool Run(const std::string& DisplayName, const TRunHooks& Hooks = {}) {
    return RunConvert(
        DisplayName, [this](TReporter& R) { ConvertGame(Request, Canvas, R); }, Reporter, Hooks);
  }

  std::string BinFile() const { return Request.Options.PathOutput + Request.Game.DriverName + ".bin"; }
  std::string JpgFile() const { return Request.Options.PathOutput + Request.Game.DriverName + ".jpg"; }
};

// Mean absolute difference per colour channel of two canvases.
double MeanAbsDiff(const TPreviewCanvas& A, const TPreviewCanvas& B) {
  double sum = 0;
  for (int y = 0; y < TPreviewCanvas::kHeight; ++y) {
    const uint8_t* a = A.Scanline(y);
    const uint8_t* b = B.Scanline(y);
    for (int i = 0; i < TPreviewCanvas::kWidth * 3; ++i) sum += std::abs(int(a[i]) - int(b[i]));
  }
  return sum / (TPreviewCanvas::kWidth * TPreviewCanvas::kHeight * 3);
}

double ChannelDiff(const TBgra& A, const TBgra& B) {
  return (std::abs(A.R - B.R) + std::abs(A.G - B.G) + std::abs(A.B - B.B)) / 3.0;
}

// Share of canvas pixels that are not black.
double LitShare(const TPreviewCanvas& C) {
  int lit = 0;
  for (int y = 0; y < TPreviewCanvas::kHeight; ++y)
    for (int x = 0; x < TPreviewCanvas::kWidth; ++x) {
      const TBgra p = C.Pixel(x, y);
      if (p.R | p.G | p.B) ++lit;
    }
  return double(lit) / (TPreviewCanvas::kWidth * TPreviewCanvas::kHeight);
}

// Every file below Folder, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& Folder) {
  std::set<std::string> out;
  std::error_code ec;
  if (!fs::exists(Folder, ec)) return out;
  for (const auto& e : fs::recursive_directory_iterator(Folder))
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), Folder).generic_string());
  return out;
}

// A cache picture's name without its key ("c1-image-1.<key>.pix" becomes
// "c1-image-1.pix"); other names as they are.
std::string WithoutKey(const std::string& Name) {
  static const std::regex key("\\.[0-9a-f]{32}\\.pix$");
  return std::regex_replace(Name, key, ".pix");
}

// Every file below Folder, cache pictures without their keys.
std::set<std::string> NamesBelow(const std::string& Folder) {
  std::set<std::string> out;
  for (const std::string& name : FilesBelow(Folder)) EXPECT_TRUE(out.insert(WithoutKey(name)).second) << name;
  return out;
}

// The cache's names of the LZ4 blocks of the blobs of 16 KiB or more that
// the game file BinFile holds (one cache file each), with Prefix in front.
std::set<std::string> BlockNames(const std::string& BinFile, const std::string& Prefix) {
  TGameFileReader reader;
  reader.LoadFromFile(BinFile);
  std::set<std::string> names;
  for (int i = 0; i < kBlobCount; ++i)
    if (reader.Header().Blobs[i].Size1 >= 16 * 1024) names.insert(Prefix + "lz4-block-" + std::to_string(i) + ".pix");
  return names;
}

std::set<std::string> Joined(std::set<std::string> A, const std::set<std::string>& B) {
  A.insert(B.begin(), B.end());
  return A;
}

// The file below Folder whose name without its key is Name.
std::string KeyedFile(const std::string& Folder, const std::string& Name) {
  for (const std::string& name : FilesBelow(Folder))
    if (WithoutKey(name) == Name) return Folder + name;
  ADD_FAILURE() << "no cache picture " << Name << " in " << Folder;
  return Folder + Name;
}

std::vector<std::string> TitlesOf(const std::string& SvgPath) { return ListSegments(*LoadSvg(SvgPath)); }

std::string CacheName(std::string Title) {
  for (char& c : Title)
    if (c == '.') c = '-';
  return Title;
}

// What the JPEG markers say: frame size, per-component sampling, and the DC
// entry of quantisation table 0.
struct TJpegInfo {
  int Width = 0, Height = 0;
  std::vector<int> Sampling;  // (H << 4) | V per component
  int LumaDc = -1;
};

TJpegInfo ParseJpeg(const std::vector<uint8_t>& B) {
  TJpegInfo info;
  if (B.size() < 4 || B[0] != 0xFF || B[1] != 0xD8) return info;
  size_t p = 2;
  while (p + 4 <= B.size()) {
    if (B[p] != 0xFF) break;
    const uint8_t marker = B[p + 1];
    if (marker == 0xD9 || marker == 0xDA) break;
    const size_t len = size_t(B[p + 2]) << 8 | B[p + 3];
    const size_t body = p + 4;
    if (body + len - 2 > B.size()) break;
    if (marker == 0xDB && info.LumaDc < 0) {
      for (size_t q = body; q < body + len - 2;) {
        const int precision = B[q] >> 4, table = B[q] & 15;
        if (table == 0) info.LumaDc = precision ? (B[q + 1] << 8 | B[q + 2]) : B[q + 1];
        q += 1 + 64 * (precision ? 2 : 1);
      }
    }
    if (marker >= 0xC0 && marker <= 0xC2) {
      info.Height = B[body + 1] << 8 | B[body + 2];
      info.Width = B[body + 3] << 8 | B[body + 4];
      const int n = B[body + 5];
      for (int c = 0; c < n; ++c) info.Sampling.push_back(B[body + 6 + 3 * c + 1]);
    }
    p = body + len - 2;
  }
  return info;
}

// The DC quantiser of the standard luminance table at a given JPEG quality.
int ExpectedLumaDc(int Quality) {
  const int scale = Quality < 50 ? 5000 / Quality : 200 - 2 * Quality;
  return std::clamp((16 * scale + 50) / 100, 1, 255);
}

// Bytes of one stored segment bitmap: the 8-byte header and the packed levels.
size_t SegmentBitmapBytes(const TGameFileSegment& S) {
  return 8 + (size_t(S.Header.Width) * S.Header.Height * S.Header.Bits + 7) / 8;
}

// Checks the segment table against the segment stream: every bitmap starts at
// a multiple of 4 right after the previous one, the gap filled with zeros.
void ExpectSegmentStreamPacked(const TGameFileReader& Reader) {
  const std::vector<uint8_t>& stream = Reader.Blob(kBlobSegmentBitmaps);
  size_t end = 0;
  for (const TGameFileSegment& s : Reader.Segments()) {
    SCOPED_TRACE("segment " + s.Title());
    EXPECT_EQ(s.Info.Data % 4, 0u);
    ASSERT_GE(s.Info.Data, end);
    EXPECT_LT(s.Info.Data - end, 4u);
    for (size_t i = end; i < s.Info.Data; ++i) EXPECT_EQ(stream[i], 0) << "fill byte at " << i;
    end = s.Info.Data + SegmentBitmapBytes(s);
  }
  EXPECT_EQ(end, stream.size());
}

std::vector<uint8_t> Bytes(const std::string& Text) { return {Text.begin(), Text.end()}; }

void ExpectNoPartialFiles(const std::string& Folder) {
  for (const std::string& f : FilesBelow(Folder)) EXPECT_EQ(f.find(".partial"), std::string::npos) << f;
}

// The "=> N bytes" lines tell of files in place: a conversion that failed or
// was stopped writes none.
void ExpectNoSizeLines(const std::vector<std::string>& Log) {
  const std::regex sizeLine(R"(.* => \d+ bytes)");
  for (const std::string& line : Log) EXPECT_FALSE(std::regex_match(line, sizeLine)) << line;
}

// The output of one finished conversion, kept for several tests.
struct TConverted {
  TempDir Output;
  std::unique_ptr<TConversionRig> Rig;
  std::string Error;  // empty when the conversion succeeded
  TGameFileReader Reader;
  TPreviewCanvas Rendered;
};

// ---------------------------------------------------------------------------
// Conversions of the demo games, one per case, each run once and shared.

struct TGameCase {
  const char* Name;
  const char* Driver;
  int MultiScreen = 0;
  bool WithUnit = false;
  bool NoBorders = false;
  int ColorsLayer1 = 0;  // 0 "32K", 1 "256"
  bool OpaquePaint = false;
  bool Debug = false;
  int ThumbnailIndex = 10;  // JPEG quality 100 − index
  // Expected:
  uint8_t DrawMode;
  bool HasBackground;
  bool HasSegmentColours;
  bool HasMelody;
  int PictureWidth, PictureHeight;  // of the stored screen pictures
  size_t SegmentCount;
};
void PrintTo(const TGameCase& c, std::ostream* os) { *os << c.Name; }

const TGameCase kGameCases[] = {
    // Drawing mode 1: segment colours only; titles used twice are kept twice.
    {"JugglerMode1", "demo_juggler", 0, false, false, 0, false, false, 10, 1, false, true, true, 320, 240, 51},
    // Drawing mode 1 ignores "With Unit".
    {"JugglerMode1WithUnitChecked", "demo_juggler", 0, true, false, 0, false, false, 10, 1, false, true, true, 320, 240,
     51},
    // Drawing mode 2 with 256 colours and gradient removal; no melody ROM.
    {"KitchenMode2Palette", "demo_kitchen", 0, false, false, 1, true, false, 50, 2, true, true, false, 320, 240, 60},
    // Both screens of a two-screen game (mode 0); the first one logs every step.
    {"TwinBridgeTopScreenDebug", "demo_twinbridge", 0, false, false, 0, false, true, 10, 0, true, false, true, 320, 240,
     40},
    {"TwinBridgeBottomScreen", "demo_twinbridge", 1, false, false, 1, false, false, 0, 0, true, false, true, 320, 240,
     29},
    // Portrait artwork turned by 90 degrees: 420×630 view → 640×427 → 320×214.
    {"LighthousePortrait", "demo_lighthouse", 0, false, false, 0, false, false, 10, 2, true, true, true, 320, 214, 47},
    // Unit layout without FileImage3: 720×520 view → 640×462; ViewCrop2 cut.
    {"RocketUnit", "demo_rocket", 0, true, false, 0, false, false, 10, 2, true, true, true, 320, 231, 54},
    {"RocketUnitRemoveBorders", "demo_rocket", 0, true, true, 1, false, false, 10, 2, true, true, true, 320, 231, 54},
    {"RocketPlain", "demo_rocket", 0, false, false, 0, false, false, 10, 2, true, true, true, 320, 240, 54},
    // The largest screen, in the unit layout with its close-up background
    // (FileImage3): 780×560 view → 640×459, ViewCrop2 → 620×447 → 320×231.
    {"FishingUnitCloseUp", "demo_fishing", 0, true, false, 0, false, false, 10, 0, true, false, true, 320, 231, 167},
};

const TGameCase& GameCase(const std::string& Name) {
  for (const TGameCase& c : kGameCases)
    if (Name == c.Name) return c;
  throw std::logic_error("no case " + Name);
}

// Converts a case on first use; later uses get the same result.
const TConverted& Converted(const std::string& Name) {
  static std::map<std::string, std::unique_ptr<TConverted>> results;
  auto& slot = results[Name];
  if (slot) return *slot;
  const TGameCase& c = GameCase(Name);
  slot = std::make_unique<TConverted>();
  TConverted& r = *slot;
  r.Rig = std::make_unique<TConversionRig>(c.Driver, r.Output.folder());
  TConversionRequest& env = r.Rig->Request;
  env.Screen = c.MultiScreen;
  env.Options.WithUnit = c.WithUnit;
  env.Options.NoBorders = c.NoBorders;
  env.Options.PictureColours = c.ColorsLayer1 == 1 ? TPictureColours::Colours256 : TPictureColours::Colours32K;
  env.Options.RemoveGradient = c.OpaquePaint;
  env.Options.LogDebug = c.Debug;
  env.Options.JpegQuality = 100 - c.ThumbnailIndex;
  try {
    r.Rig->Convert();
    r.Reader.LoadFromFile(r.Rig->BinFile());
    r.Reader.Render(r.Rendered);
  } catch (const std::exception& e) {
    r.Error = e.what();
    if (r.Error.empty()) r.Error = "(empty message)";
  }
  return r;
}

void ExpectGameFileHoldsTheScreenAndRendersLikeThePreview(const TGameCase& c, const TConverted& r) {
  const TGnwFileHeader& h = r.Reader.Header();
  EXPECT_EQ(h.DrawMode, c.DrawMode);
  EXPECT_EQ(r.Reader.FileSize(), fs::file_size(r.Rig->BinFile()));
  EXPECT_GT(h.Blobs[kBlobRomProgram].Size1, 0u);
  EXPECT_EQ(h.Blobs[kBlobRomMelody].Size1 > 0, c.HasMelody);
  EXPECT_EQ(r.Reader.Background().has_value(), c.HasBackground);
  EXPECT_EQ(r.Reader.SegmentColors().has_value(), c.HasSegmentColours);
  EXPECT_TRUE(r.Reader.Warnings().empty()) << r.Reader.Summary();

  const uint8_t format = c.ColorsLayer1 == 1 ? kFormatPalette : kFormatDirect16;
  for (const auto* picture : {&r.Reader.Background(), &r.Reader.SegmentColors()}) {
    if (!picture->has_value()) continue;
    const TGnwBitmapHeader& ph = (*picture)->Header;
    EXPECT_EQ(ph.Width, c.PictureWidth);
    EXPECT_EQ(ph.Height, c.PictureHeight);
    EXPECT_EQ(ph.Format, format);
    if (format == kFormatPalette) {
      EXPECT_GT(ph.PaletteCount, 1);
      EXPECT_LE(ph.PaletteCount, 256);
    }
  }

  // Every segment of the screen's SVG, in document order, duplicates kept.
  const std::string svg = ResolveInputPath(kInput, r.Rig->Request.Game.Screen[c.MultiScreen].FileSegments.Name);
  std::vector<std::string> stored;
  for (const TGameFileSegment& s : r.Reader.Segments()) stored.push_back(s.Title());
  EXPECT_EQ(stored.size(), c.SegmentCount);
  std::vector<std::string> titles;
  ASSERT_NO_THROW(titles = TitlesOf(svg));
  EXPECT_EQ(stored, titles);
  ExpectSegmentStreamPacked(r.Reader);

  // The emulator's picture and the preview drawn during the conversion agree;
  // both show artwork, not a black screen.
  EXPECT_LT(MeanAbsDiff(r.Rendered, r.Rig->Canvas), 0.5);
  EXPECT_GT(LitShare(r.Rig->Canvas), 0.05);
}

void ExpectThumbnailIsA256By192JpegAtTheChosenQuality(const TGameCase& c, const TConverted& r) {
  const TJpegInfo jpeg = ParseJpeg(test::ReadFile(r.Rig->JpgFile()));
  EXPECT_EQ(jpeg.Width, 256);
  EXPECT_EQ(jpeg.Height, 192);
  EXPECT_EQ(jpeg.Sampling, (std::vector<int>{0x22, 0x11, 0x11}));
  EXPECT_EQ(jpeg.LumaDc, ExpectedLumaDc(100 - c.ThumbnailIndex));
  // It shows the converted screen: compared block by block (16 × 16 blocks,
  // so that scaling and JPEG losses average out) with the canvas.
  TMagickWand wand;
  ASSERT_NO_THROW(wand.ReadImage(r.Rig->JpgFile()));
  const auto thumb = wand.CreatePngImage();
  ASSERT_EQ(thumb->Width(), 256);
  ASSERT_EQ(thumb->Height(), 192);
  auto blockMean = [](auto&& pixel, int x0, int y0, int w, int h) {
    double sum[3] = {0, 0, 0};
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) {
        const TBgra p = pixel(x, y);
        sum[0] += p.R, sum[1] += p.G, sum[2] += p.B;
      }
    return TBgra{uint8_t(sum[2] / (w * h) + 0.5), uint8_t(sum[1] / (w * h) + 0.5), uint8_t(sum[0] / (w * h) + 0.5),
                 255};
  };
  double diff = 0, black = 0;
  for (int by = 0; by < 16; ++by)
    for (int bx = 0; bx < 16; ++bx) {
      const TBgra t = blockMean([&](int x, int y) { return thumb->Pixel(x, y); }, bx * 16, by * 12, 16, 12);
      const TBgra c = blockMean([&](int x, int y) { return r.Rig->Canvas.Pixel(x, y); }, bx * 20, by * 15, 20, 15);
      diff += ChannelDiff(t, c);
      black += ChannelDiff({}, c);
    }
  EXPECT_LT(diff / 256, 2.0);
  EXPECT_LT(diff, black / 4);
}

void ExpectOutputFolderHoldsOnlyTheTwoFiles(const TGameCase& c, const TConverted& r) {
  const std::string d = c.Driver;
  // No cache folder with "Use Image Cache" off, no temporary files left.
  EXPECT_EQ(FilesBelow(r.Output.folder()), (std::set<std::string>{d + ".bin", d + ".jpg"}));
  EXPECT_FALSE(fs::exists(r.Output.path() / "cache"));
}

void ExpectLogHoldsTheSizeLinesAndDebugLinesOnlyWithDebug(const TGameCase& c, const TConverted& r) {
  const std::string d = c.Driver;
  const std::string binLine = d + ".bin => " + std::to_string(fs::file_size(r.Rig->BinFile())) + " bytes";
  const std::string jpgLine = d + ".jpg => " + std::to_string(fs::file_size(r.Rig->JpgFile())) + " bytes";
  const std::vector<std::string>& log = r.Rig->Log;
  if (!c.Debug) {
    EXPECT_EQ(log, (std::vector<std::string>{binLine, jpgLine}));
    return;
  }
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.back(), jpgLine);
  EXPECT_EQ(std::count(log.begin(), log.end(), binLine), 1);
  auto at = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  const auto background = at("# BACKGROUND #"), segments = at("# SEGMENTS #"), bin = at(binLine);
  ASSERT_LT(background, segments);
  ASSERT_LT(segments, bin);
  EXPECT_EQ(log[background + 1], "");
  EXPECT_EQ(log[segments + 1], "");
  EXPECT_EQ(log[segments + 2], "# SEGMENT 0.0.0 #");
  const auto segmentMarkers = std::count_if(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("# SEGMENT ", 0) == 0 && l != "# SEGMENTS #";
  });
  EXPECT_EQ(size_t(segmentMarkers), c.SegmentCount);
  // Imaging steps with their timing and picture summaries.
  const std::regex timing(R"(=> \d+ ms)");
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return std::regex_match(l, timing); }));
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("Width [", 0) == 0; }));
  EXPECT_TRUE(
      std::any_of(log.begin(), log.end(), [](const std::string& l) { return l.rfind("MagickReadImage", 0) == 0; }));
}

// One conversion per case (a test process of its own under CTest), checked
// from every side.
class DemoGameTest : public ::testing::TestWithParam<TGameCase> {};

TEST_P(DemoGameTest, ConvertsIntoAGameFileAndThumbnailThatReadBack) {
  const TGameCase& c = GetParam();
  const TConverted& r = Converted(c.Name);
  ASSERT_EQ(r.Error, "");
  {
    SCOPED_TRACE("game file");
    ExpectGameFileHoldsTheScreenAndRendersLikeThePreview(c, r);
  }
  {
    SCOPED_TRACE("thumbnail");
    ExpectThumbnailIsA256By192JpegAtTheChosenQuality(c, r);
  }
  {
    SCOPED_TRACE("output folder");
    ExpectOutputFolderHoldsOnlyTheTwoFiles(c, r);
  }
  {
    SCOPED_TRACE("log");
    ExpectLogHoldsTheSizeLinesAndDebugLinesOnlyWithDebug(c, r);
  }
}

INSTANTIATE_TEST_SUITE_P(Demo, DemoGameTest, ::testing::ValuesIn(kGameCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Decodes a stored screen picture into an image for comparisons.
std::unique_ptr<TPngImage> StoredBackground(const TConverted& R) {
  EXPECT_TRUE(R.Reader.Background().has_value());
  return R.Reader.Background()->ToPngImage();
}

// The unit layout cuts ViewCrop2 (8, 8, 6, 6 at the 640×462 stage) unless
// "Remove Borders" is checked: the cut picture equals the uncut one magnified
// about the crop window, not the uncut one itself.
TEST(UnitLayoutTest, RemoveBordersTurnsTheUnitCropOff) {
  const TConverted& cut = Converted("RocketUnit");
  const TConverted& uncut = Converted("RocketUnitRemoveBorders");
  const TConverted& plain = Converted("RocketPlain");
  ASSERT_EQ(cut.Error, "");
  ASSERT_EQ(uncut.Error, "");
  ASSERT_EQ(plain.Error, "");
  const auto a = StoredBackground(cut);
  const auto b = StoredBackground(uncut);
  ASSERT_EQ(a->Width(), b->Width());
  ASSERT_EQ(a->Height(), b->Height());
  // Stage 640×462; the cut keeps 624×450 from (8, 6); both end 320 wide.
  double mapped = 0, same = 0;
  int n = 0;
  for (int y = 10; y < a->Height() - 10; ++y)
    for (int x = 10; x < a->Width() - 10; ++x) {
      const int sx = int(std::lround((8 + (x + 0.5) * 624.0 / 320.0) / 2.0 - 0.5));
      const int sy = int(std::lround((6 + (y + 0.5) * 450.0 / a->Height()) / 2.0 - 0.5));
      mapped += ChannelDiff(a->Pixel(x, y), b->Pixel(sx, sy));
      same += ChannelDiff(a->Pixel(x, y), b->Pixel(x, y));
      ++n;
    }
  EXPECT_LT(mapped / n, same / n * 0.8) << "mapped " << mapped / n << " same " << same / n;
  // The unit layout shows other artwork than the plain one.
  EXPECT_GT(MeanAbsDiff(cut.Rig->Canvas, plain.Rig->Canvas), 5.0);
}

TEST(TwoScreenTest, ScreensShareTheOutputNameButNotTheirContent) {
  const TConverted& top = Converted("TwinBridgeTopScreenDebug");
  const TConverted& bottom = Converted("TwinBridgeBottomScreen");
  ASSERT_EQ(top.Error, "");
  ASSERT_EQ(bottom.Error, "");
  EXPECT_EQ(fs::path(top.Rig->BinFile()).filename(), fs::path(bottom.Rig->BinFile()).filename());
  EXPECT_GT(MeanAbsDiff(top.Rig->Canvas, bottom.Rig->Canvas), 5.0);
}

TEST(DrawModeTest, OtherDrawingModeStoresSegmentsOnlyAndDrawsNothing) {
  TempDir out;
  TConversionRig rig("demo_twinbridge", out.folder());
  rig.Request.Screen = 1;
  rig.Request.Game.ScreenType = 0x103;  // the game file keeps the low byte
  ASSERT_NO_THROW(rig.Convert());
  // The reader refuses drawing modes the emulator does not know, so the
  // header is read directly.
  const std::vector<uint8_t> bytes = test::ReadFile(rig.BinFile());
  ASSERT_GE(bytes.size(), kGnwHeaderSize);
  const TGnwFileHeader h = DecodeHeader(bytes.data());
  EXPECT_EQ(h.Magic, kGnwMagic);
  EXPECT_EQ(h.DrawMode, 3);
  EXPECT_EQ(h.Blobs[kBlobBitmapBackground].Size1, 0u);
  EXPECT_EQ(h.Blobs[kBlobBitmapSegments].Size1, 0u);
  EXPECT_EQ(h.Blobs[kBlobSegmentInfo].Size1, 29 * kGnwSegmentInfoSize);
  EXPECT_EQ(LitShare(rig.Canvas), 0.0);
  EXPECT_TRUE(fs::exists(rig.JpgFile()));
}

// ---------------------------------------------------------------------------
// Segment depths, on a small screen.

class SegmentDepthTest : public ::testing::TestWithParam<int> {};

TEST_P(SegmentDepthTest, EverySegmentHoldsLevelsOfTheChosenDepth) {
  const int index = GetParam();
  const int bits = 4 - index;
  TempDir out;
  TConversionRig rig("demo_twinbridge", out.folder());
  rig.Request.Screen = 1;
  rig.Request.Options.SegmentBits = bits;
  ASSERT_NO_THROW(rig.Convert());
  TGameFileReader reader;
  ASSERT_NO_THROW(reader.LoadFromFile(rig.BinFile()));
  ASSERT_EQ(reader.Segments().size(), 29u);
  int top = 0;
  std::set<int> levels;
  for (const TGameFileSegment& s : reader.Segments()) {
    SCOPED_TRACE(s.Title());
    EXPECT_EQ(s.Header.Format, kFormatAlphaLevels);
    EXPECT_EQ(s.Header.Bits, bits);
    EXPECT_GT(s.Header.Width, 0);
    EXPECT_GT(s.Header.Height, 0);
    for (uint8_t l : s.Levels) {
      EXPECT_LT(l, 1 << bits);
      top = std::max<int>(top, l);
      levels.insert(l);
    }
  }
  EXPECT_EQ(top, (1 << bits) - 1);  // solid segment pixels reach the top level
  if (bits > 1) {
    EXPECT_GT(levels.size(), 2u);  // edges keep intermediate levels
  }
  ExpectSegmentStreamPacked(reader);
  TPreviewCanvas rendered;
  reader.Render(rendered);
  EXPECT_LT(MeanAbsDiff(rendered, rig.Canvas), 0.5);
}

INSTANTIATE_TEST_SUITE_P(Depths, SegmentDepthTest, ::testing::Values(0, 1, 2, 3),
                         [](const auto& info) { return std::to_string(4 - info.param) + "bit"; });

// ---------------------------------------------------------------------------
// The image cache.

// Mean absolute difference per colour channel of two pictures of one size.
double PictureDiff(const TPngImage& A, const TPngImage& B) {
  EXPECT_EQ(A.Width(), B.Width());
  EXPECT_EQ(A.Height(), B.Height());
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.Width() == 0) return 1e9;
  double sum = 0;
  for (int y = 0; y < A.Height(); ++y)
    for (int x = 0; x < A.Width(); ++x) sum += ChannelDiff(A.Pixel(x, y), B.Pixel(x, y));
  return sum / (double(A.Width()) * A.Height());
}

// A copy of one demo game's input folder, for tests that change inputs.
void CopyDemoGame(const TempDir& Input, const std::string& Folder) {
  fs::copy(kInput + Folder, Input.path() / Folder, fs::copy_options::recursive);
}

// A screen with no colour at all (a grey or black background under black
// segments) still gets the three-component 2×2,1×1,1×1 JPEG every reader of
// the game file expects, not a one-component greyscale one.
TEST(ThumbnailTest, GreyAndBlackScreensGiveAColourJpeg) {
  const std::string background = "demo_fishing/artwork/Fishing_Background.png";
  // Levels that stay grey through the screen's 5-6-5 colours.
  for (const uint8_t level : {uint8_t{230}, uint8_t{0}}) {
    SCOPED_TRACE("grey level " + std::to_string(level));
    TempDir input, out;
    CopyDemoGame(input, "demo_fishing");
    TPngImage original;
    original.LoadFromFile(kInput + background);
    TPngImage grey(COLOR_RGB, 8, original.Width(), original.Height());
    for (int y = 0; y < grey.Height(); ++y)
      for (int x = 0; x < grey.Width(); ++x) grey.SetPixel(x, y, TBgra{level, level, level, 255});
    grey.SaveToFile(input.folder() + background);

    TConversionRig rig("demo_fishing", out.folder(), kCatalogue, input.folder());
    rig.Request.Game.Screen[0].FileImage1.Hash.clear();
    ASSERT_NO_THROW(rig.Convert());
    // The converted screen really is without colour.
    for (int y = 0; y < TPreviewCanvas::kHeight; ++y)
      for (int x = 0; x < TPreviewCanvas::kWidth; ++x) {
        const TBgra p = rig.Canvas.Pixel(x, y);
        ASSERT_TRUE(p.R == p.G && p.G == p.B)
            << x << "," << y << ": " << int(p.R) << " " << int(p.G) << " " << int(p.B);
      }
    const TJpegInfo jpeg = ParseJpeg(test::ReadFile(rig.JpgFile()));
    EXPECT_EQ(jpeg.Width, 256);
    EXPECT_EQ(jpeg.Height, 192);
    EXPECT_EQ(jpeg.Sampling, (std::vector<int>{0x22, 0x11, 0x11}));
  }
}

// A hash mismatch names the file's role and both CRC-32s; with "Ignore CRC
// Mismatches" each becomes a warning line and the game converts.
TEST(HashMismatchTest, RoleAndCrcsAreNamedAndIgnoringGoesOn) {
  struct TCase {
    const char* Name;
    std::function<void(TMameGame&)> Break;
    std::string Path;  // below the input folder
    std::string Detail;
  };
  const TCase cases[] = {
      {"ProgramRom", [](TMameGame& g) { g.FileRomProgram.Hash = "1a2b3c4d"; }, "demo_twinbridge/twinbridge.bin",
       "program ROM, expected 1A2B3C4D"},
      {"BackgroundOfScreen2", [](TMameGame& g) { g.Screen[1].FileImage1.Hash = "89abcdef"; },
       "demo_twinbridge/bottom/bridge_bottom.png", "background of screen 2, expected 89ABCDEF"},
      {"SegmentSvgOfScreen2", [](TMameGame& g) { g.Screen[1].FileSegments.Hash = "00000001"; },
       "demo_twinbridge/bottom/bridge_bottom.svg", "segment SVG of screen 2, expected 00000001"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempDir out;
    TConversionRig rig("demo_twinbridge", out.folder());
    rig.Request.Screen = 1;
    c.Break(rig.Request.Game);
    const std::string start = "File hash mismatch.\r\n\r\n" + kInput + c.Path + "\r\n\r\n" + c.Detail + ", found ";
    try {
      rig.Convert();
      ADD_FAILURE() << "converted despite the mismatch";
    } catch (const Exception& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.rfind(start, 0), 0u) << message;
      EXPECT_TRUE(std::regex_match(message.substr(std::min(start.size(), message.size())), std::regex("[0-9A-F]{8}")))
          << message;
    }
    EXPECT_FALSE(fs::exists(rig.BinFile()));

    rig.Log.clear();
    rig.Request.Options.IgnoreCrc = true;
    ASSERT_NO_THROW(rig.Convert());
    EXPECT_TRUE(fs::exists(rig.BinFile()));
    ASSERT_FALSE(rig.Log.empty());
    EXPECT_EQ(rig.Log.front().rfind("WARNING => " + OneLineMessage(start), 0), 0u) << rig.Log.front();
  }
}

TEST(ImageCacheTest, CacheFilesAreWrittenThenUsedForTheSameInputs) {
  TempDir input, out;
  CopyDemoGame(input, "demo_twinbridge");
  auto convert = [&] {
    TConversionRig rig("demo_twinbridge", out.folder(), kCatalogue, input.folder());
    rig.Request.Screen = 1;
    rig.Request.Options.UseCache = true;
    rig.Request.OneSegmentAtATime = true;  // one cache picture per segment
    rig.Convert();
    return test::ReadFile(rig.BinFile());
  };
  std::vector<uint8_t> first;
  ASSERT_NO_THROW(first = convert());

  const std::string cache = out.folder() + "cache/demo_twinbridge/";
  const std::vector<std::string> titles = TitlesOf(input.folder() + "demo_twinbridge/bottom/bridge_bottom.svg");
  std::set<std::string> expected{"c1-b-image-1.pix"};
  for (const std::string& t : titles) expected.insert("c1-b-image-3-seg-" + CacheName(t) + ".pix");
  EXPECT_EQ(NamesBelow(cache), Joined(expected, BlockNames(out.file("demo_twinbridge.bin"), "c1-b-")));
  ASSERT_TRUE(expected.count("c1-b-image-3-seg-0-1-0.pix"));
  // Every cache picture holds the whole 640×480 stage, whatever it shows.
  for (const std::string& name : expected) {
    std::vector<uint8_t> stored, rgba;
    int width = 0, height = 0;
    ASSERT_TRUE(test::ReadNamedCacheFile(KeyedFile(cache, name), stored)) << name;
    ASSERT_TRUE(DecodeCachePicture(stored.data(), stored.size(), width, height, rgba)) << name;
    EXPECT_EQ(width, 640) << name;
    EXPECT_EQ(height, 480) << name;
  }

  // The next conversion of the same inputs takes its pictures from the cache:
  // a segment picture replaced there shows up in the game file (a 20×20
  // block in the corner of the 640×480 stage becomes a 10×10 segment at 0, 0).
  std::vector<uint8_t> block(640 * 480 * 4, 0);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) block[(y * 640 + x) * 4 + 3] = 255;  // opaque black
  ASSERT_EQ(test::WriteNamedCacheFile(KeyedFile(cache, "c1-b-image-3-seg-0-1-0.pix"),
                                     EncodeCachePicture(block.data(), 640, 480)),
            "");

  std::vector<uint8_t> second;
  ASSERT_NO_THROW(second = convert());
  TGameFileReader a, b;
  a.LoadFromMemory(first.data(), first.size());
  b.LoadFromMemory(second.data(), second.size());
  ASSERT_TRUE(a.Background().has_value());
  ASSERT_TRUE(b.Background().has_value());
  EXPECT_EQ(PictureDiff(*a.Background()->ToPngImage(), *b.Background()->ToPngImage()), 0.0);
  ASSERT_EQ(a.Segments().size(), b.Segments().size());
  for (size_t i = 0; i < a.Segments().size(); ++i) {
    const TGameFileSegment &was = a.Segments()[i], &now = b.Segments()[i];
    SCOPED_TRACE(now.Title());
    if (now.Title() == "0.1.0") {
      EXPECT_EQ(now.Info.X, 0);
      EXPECT_EQ(now.Info.Y, 0);
      EXPECT_EQ(now.Header.Width, 10);
      EXPECT_EQ(now.Header.Height, 10);
      EXPECT_NE(was.Header.Width, 10);
    } else {
      EXPECT_EQ(now.Info.X, was.Info.X);
      EXPECT_EQ(now.Info.Y, was.Info.Y);
      EXPECT_EQ(now.Levels, was.Levels);
    }
  }
}

TEST(ImageCacheTest, CacheOffNeitherReadsNorWritesTheCache) {
  TempDir out;
  const std::string cache = out.folder() + "cache/demo_twinbridge/";
  TConversionRig on("demo_twinbridge", out.folder());
  on.Request.Screen = 1;
  on.Request.Options.UseCache = true;
  on.Request.OneSegmentAtATime = true;
  ASSERT_NO_THROW(on.Convert());
  // Every picture the cache would read, made unreadable.
  const std::set<std::string> seeded = FilesBelow(cache);
  ASSERT_FALSE(seeded.empty());
  for (const std::string& f : seeded) test::WriteFile(cache + f, "not a picture");

  TConversionRig off("demo_twinbridge", out.folder());
  off.Request.Screen = 1;
  ASSERT_NO_THROW(off.Convert());
  EXPECT_EQ(FilesBelow(cache), seeded);
  for (const std::string& f : seeded) {
    const std::vector<uint8_t> bytes = test::ReadFile(cache + f);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "not a picture") << f;
  }
}

// Cache names by layout and drawing mode, seen in conversions one segment at
// a time aborted after their first two segments.
struct TCacheNameCase {
  const char* Name;
  const char* Driver;
  bool WithUnit;
  std::set<std::string> Files;
};
void PrintTo(const TCacheNameCase& c, std::ostream* os) { *os << c.Name; }

class CacheNameTest : public ::testing::TestWithParam<TCacheNameCase> {};

TEST_P(CacheNameTest, AbortedConversionLeavesTheCacheOfItsFinishedSteps) {
  const TCacheNameCase& c = GetParam();
  TempDir out;
  TConversionRig rig(c.Driver, out.folder());
  rig.Request.Options.UseCache = true;
  rig.Request.Options.WithUnit = c.WithUnit;
  rig.Request.OneSegmentAtATime = true;
  rig.AbortAfterSegments(2);
  try {
    rig.Convert();
    ADD_FAILURE() << "the conversion did not stop";
  } catch (const EAbort& e) {
    EXPECT_STREQ(e.what(), "ABORT");
  }
  EXPECT_EQ(NamesBelow(out.folder() + "cache/" + c.Driver), c.Files);
  EXPECT_FALSE(fs::exists(rig.BinFile()));
  EXPECT_FALSE(fs::exists(rig.JpgFile()));
  ExpectNoPartialFiles(out.folder());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, CacheNameTest,
    ::testing::Values(TCacheNameCase{"FishingPlain",
                                     "demo_fishing",
                                     false,
                                     {"c1-image-1.pix", "c1-image-3-seg-0-0-0.pix", "c1-image-3-seg-0-0-1.pix"}},
                      TCacheNameCase{"FishingUnit",
                                     "demo_fishing",
                                     true,
                                     {"c2-image-1.pix", "c2-image-3-seg-0-0-0.pix", "c2-image-3-seg-0-0-1.pix"}},
                      TCacheNameCase{"JugglerMode1",
                                     "demo_juggler",
                                     false,
                                     {"c1-image-2.pix", "c1-image-3-seg-0-0-0.pix", "c1-image-3-seg-0-0-1.pix"}},
                      TCacheNameCase{"KitchenMode2",
                                     "demo_kitchen",
                                     false,
                                     {"c1-image-1.pix", "c1-image-2.pix", "c1-image-3-seg-0-0-0.pix",
                                      "c1-image-3-seg-0-0-1.pix"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Runs.

// The text of one section of the demo catalogue, header line included.
std::string DemoSection(const std::string& Driver) {
  const std::vector<uint8_t> bytes = test::ReadFile(kCatalogue);
  const std::string text(bytes.begin(), bytes.end());
  const size_t start = text.find("[" + Driver + "]");
  EXPECT_NE(start, std::string::npos) << Driver;
  const size_t end = text.find("\n[", start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end + 1 - start);
}

std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  const size_t at = Text.find(From);
  EXPECT_NE(at, std::string::npos) << From;
  if (at != std::string::npos) Text.replace(at, From.size(), To);
  return Text;
}

// Runs "Convert All" over a catalogue as the window does: load, then convert.
struct TRunRig {
  TConversionRig Rig;
  std::vector<TGameListEntry> Games;
  std::string Catalogue;

  TRunRig(const std::string& CatalogueFile, const std::string& Output)
      : Rig(LoadGameList(CatalogueFile).at(0).DriverName, Output, CatalogueFile),
        Games(LoadGameList(CatalogueFile)),
        Catalogue(CatalogueFile) {}

  // "Convert All" on Jobs threads; the picture of each game that converted
  // is copied to the rig's canvas, the list's last one staying.
  int ConvertAll(int Jobs = 1) {
    TConversionRequest base = Rig.Request;
    base.Options.Jobs = Jobs;
    TConvertAllHooks hooks;
    std::mutex canvasMutex;
    int shown = -1;
    hooks.OnGamePicture = [&](int Index, std::shared_ptr<const TPreviewCanvas> Picture) {
      std::lock_guard<std::mutex> lock(canvasMutex);
      if (Index < shown) return;
      shown = Index;
      Rig.Canvas = *Picture;
    };
    return ConvertGames(TCatalogue::ReadFile(Catalogue), Games, base, Rig.Reporter, hooks);
  }

  std::string SizeLine(const std::string& Driver, const char* Ext) const {
    const std::string file = Rig.Request.Options.PathOutput + Driver + Ext;
    return Driver + Ext + " => " + std::to_string(fs::exists(file) ? fs::file_size(file) : 0) + " bytes";
  }
};

// Games run one after another or two at a time: the log is the same, each
// game's lines together and in list order, and so are the files.
TEST(ConvertAllTest, FailingGameInTheMiddleIsOneErrorLineAndTheRunGoesOn) {
  TempDir dir;
  const std::string broken =
      Replaced(Replaced(Replaced(DemoSection("demo_twinbridge"), "[demo_twinbridge]", "[demo_broken]"),
                        "000=Twin Bridge", "000=Broken Bridge"),
               "001=demo_twinbridge\\twinbridge.bin", "001=demo_twinbridge\\missing.bin");
  const std::string catalogue = dir.file("games.ini");
  test::WriteFile(catalogue, DemoSection("demo_twinbridge") + broken + DemoSection("demo_juggler"));

  std::map<std::string, std::vector<uint8_t>> firstFiles;
  for (const int jobs : {1, 2}) {
    SCOPED_TRACE("jobs " + std::to_string(jobs));
    TempDir out;
    TRunRig run(catalogue, out.folder());
    run.Rig.Request.Options.PathInput = kInput;
    ASSERT_EQ(run.Games.size(), 3u);
    EXPECT_EQ(run.ConvertAll(jobs), 1);
    EXPECT_EQ(run.Rig.Log, (std::vector<std::string>{
                               "Twin Bridge ...",
                               run.SizeLine("demo_twinbridge", ".bin"),
                               run.SizeLine("demo_twinbridge", ".jpg"),
                               "OK",
                               "",
                               "Broken Bridge ...",
                               "ERROR => File does not exist.  " + kInput + "demo_twinbridge/missing.bin",
                               "",
                               "Ball Juggler ...",
                               run.SizeLine("demo_juggler", ".bin"),
                               run.SizeLine("demo_juggler", ".jpg"),
                               "OK",
                               "",
                               "1 ERROR",
                               "",
                               "FINISHED",
                           }));
    const std::set<std::string> names{"demo_twinbridge.bin", "demo_twinbridge.jpg", "demo_juggler.bin",
                                      "demo_juggler.jpg"};
    EXPECT_EQ(FilesBelow(out.folder()), names);
    for (const std::string& name : names) {
      const std::vector<uint8_t> bytes = test::ReadFile(out.file(name));
      if (jobs == 1)
        firstFiles[name] = bytes;
      else
        EXPECT_EQ(bytes, firstFiles[name]) << name;
    }
  }
}

// A cancel reaches the conversion wherever it is, in the middle of an imaging
// operation too: the conversion ends with ABORT and the previous files stay;
// a cancel that comes after the work is done changes nothing.
TEST(CancelTest, ACancelAtAnyMomentEndsWithAbortAndKeepsThePreviousFiles) {
  struct TCancelAfter : TReporter {
    explicit TCancelAfter(int Queries) : Limit(Queries) {}
    void Log(const std::string& Line) override { Lines.push_back(Line); }
    bool Cancelled() const override { return ++Asked > Limit; }
    int Limit;
    mutable std::atomic<int> Asked{0};
    std::vector<std::string> Lines;
  };
  int aborted = 0, completed = 0;
  for (const int queries : {0, 3, 30, 300, 3000, 30000, 1 << 30}) {
    SCOPED_TRACE("cancel after " + std::to_string(queries) + " queries");
    TempDir out;
    test::WriteFile(out.file("demo_twinbridge.bin"), "previous");
    test::WriteFile(out.file("demo_twinbridge.jpg"), "previous");
    TConversionRig rig("demo_twinbridge", out.folder());
    TCancelAfter reporter(queries);
    try {
      ConvertGame(rig.Request, rig.Canvas, reporter);
      ++completed;
      EXPECT_NE(test::ReadFile(rig.BinFile()), Bytes("previous"));
      EXPECT_EQ(reporter.Lines.size(), 2u);
    } catch (const EAbort&) {
      ++aborted;
      EXPECT_EQ(test::ReadFile(rig.BinFile()), Bytes("previous"));
      EXPECT_EQ(test::ReadFile(rig.JpgFile()), Bytes("previous"));
      ExpectNoSizeLines(reporter.Lines);
    }
    ExpectNoPartialFiles(out.folder());
  }
  EXPECT_GE(aborted, 4);
  EXPECT_GE(completed, 1);
}

TEST(ConvertAllTest, AbortStopsTheCurrentGameBeforeItsNextSegmentAndSkipsTheRest) {
  for (const bool oneAtATime : {true, false}) {
    SCOPED_TRACE(oneAtATime ? "one segment at a time" : "layers");
    TempDir out;
    TRunRig run(kCatalogue, out.folder());
    run.Rig.Request.OneSegmentAtATime = oneAtATime;
    ASSERT_EQ(run.Games.at(0).DriverName, "demo_fishing");
    ASSERT_GT(run.Games.size(), 1u);
    // Aborted once the third segment (one at a time) or the second layer is done.
    int reports = 0, segmentsDone = 0, abortedAt = 0;
    run.Rig.Reporter.OnProgress = [&](const TProgress& Progress) {
      if (Progress.SegmentCount == 0) return;  // a game's end, not a segment's
      ++reports;
      segmentsDone = Progress.Segment;
      if (reports == (oneAtATime ? 3 : 2)) {
        abortedAt = Progress.Segment;
        run.Rig.Abort = true;
      }
    };
    EXPECT_EQ(run.ConvertAll(), 0) << "an abort is no error";
    EXPECT_EQ(reports, oneAtATime ? 3 : 2);
    EXPECT_EQ(segmentsDone, abortedAt);
    EXPECT_EQ(run.Rig.Log, (std::vector<std::string>{"Fishing Pier ...", "ABORTED", "", "1 ABORTED", "", "FINISHED"}));
    EXPECT_EQ(FilesBelow(out.folder()), std::set<std::string>{});
    // Only a game that converted hands out its picture.
    EXPECT_EQ(LitShare(run.Rig.Canvas), 0.0);
  }
}

// ---------------------------------------------------------------------------
// Refusals and failures: one error, nothing left half-done.

struct TDriverNameCase {
  const char* Name;
  std::string Driver;
};
void PrintTo(const TDriverNameCase& c, std::ostream* os) { *os << c.Name; }

class DriverNameTest : public ::testing::TestWithParam<TDriverNameCase> {};

TEST_P(DriverNameTest, UnsafeDriverNameIsRefusedBeforeAnythingIsTouched) {
  const TDriverNameCase& c = GetParam();
  TempDir out;
  // Files the conversion would delete if it took the name.
  const std::set<std::string> present{"keep.bin", "a/b.bin", "a/b.jpg", "a\\b.bin", ".bin", ".jpg", "..bin", "...bin"};
  for (const std::string& f : present) test::WriteFile(out.file(f), "old");
  TConversionRig rig("demo_twinbridge", out.folder());
  rig.Request.Options.UseCache = true;
  rig.Request.Game.DriverName = c.Driver;
  try {
    rig.Convert();
    ADD_FAILURE() << "converted under the name \"" << c.Driver << "\"";
  } catch (const Exception& e) {
    if (!c.Driver.empty()) {
      EXPECT_NE(std::string(e.what()).find("Invalid driver name."), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(FilesBelow(out.folder()), present);
  EXPECT_TRUE(rig.Log.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, DriverNameTest,
                         ::testing::Values(TDriverNameCase{"Empty", ""}, TDriverNameCase{"Dot", "."},
                                           TDriverNameCase{"DotDot", ".."}, TDriverNameCase{"Slash", "a/b"},
                                           TDriverNameCase{"Backslash", "a\\b"}, TDriverNameCase{"ParentSlash", "../x"},
                                           TDriverNameCase{"FormatPrefix", "png:x"},
                                           TDriverNameCase{"LeadingDot", ".x"},
                                           TDriverNameCase{"LikeATemporary", ".x-1.partial"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(ScreenCountTest, OtherCountsThanOneOrTwoAreRefusedWithoutTouchingOutputs) {
  for (int count : {0, 3, -1}) {
    SCOPED_TRACE(count);
    TempDir out;
    test::WriteFile(out.file("demo_twinbridge.bin"), "old");
    TConversionRig rig("demo_twinbridge", out.folder());
    rig.Request.Game.ScreenCount = count;
    EXPECT_FALSE(rig.Run("Twin Bridge"));
    EXPECT_EQ(rig.Log, (std::vector<std::string>{
                           "Twin Bridge ...", "ERROR => ScreenCount " + std::to_string(count) + " not supported", ""}));
    EXPECT_EQ(FilesBelow(out.folder()), std::set<std::string>{"demo_twinbridge.bin"});
    EXPECT_EQ(test::ReadFile(out.file("demo_twinbridge.bin")), Bytes("old"));
  }
}

// A game whose definition or options cannot be converted: one "ERROR => "
// line with a message that names the fault; the previous outputs stay as they
// were and nothing new appears.
struct TBadGameCase {
  const char* Name;
  std::function<void(TConversionRequest&)> Change;
  std::string Message;
};
void PrintTo(const TBadGameCase& c, std::ostream* os) { *os << c.Name; }

class BadGameTest : public ::testing::TestWithParam<TBadGameCase> {};

TEST_P(BadGameTest, FailsWithOneErrorLineAndKeepsThePreviousOutputs) {
  const TBadGameCase& c = GetParam();
  TempDir out;
  test::WriteFile(out.file("demo_twinbridge.bin"), "stale");
  test::WriteFile(out.file("demo_twinbridge.jpg"), "stale");
  TConversionRig rig("demo_twinbridge", out.folder());
  c.Change(rig.Request);
  EXPECT_FALSE(rig.Run("Twin Bridge"));
  EXPECT_EQ(rig.Log, (std::vector<std::string>{"Twin Bridge ...", "ERROR => " + c.Message, ""}));
  EXPECT_EQ(FilesBelow(out.folder()), (std::set<std::string>{"demo_twinbridge.bin", "demo_twinbridge.jpg"}));
  EXPECT_EQ(test::ReadFile(out.file("demo_twinbridge.bin")), Bytes("stale"));
  EXPECT_EQ(test::ReadFile(out.file("demo_twinbridge.jpg")), Bytes("stale"));
}

const std::string kTop = kInput + "demo_twinbridge/top/";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadGameTest,
    ::testing::Values(
        TBadGameCase{"ViewWidthZero", [](TConversionRequest& e) { e.Game.Screen[0].View1.W = 0; },
                     "Invalid view rectangle."},
        TBadGameCase{"ViewHeightNegative", [](TConversionRequest& e) { e.Game.Screen[0].View1.H = -480; },
                     "Invalid view rectangle."},
        TBadGameCase{"BackgroundWidthNegative", [](TConversionRequest& e) { e.Game.Screen[0].Background1.W = -1; },
                     "Invalid picture rectangle.  " + kTop + "bridge_top.png"},
        TBadGameCase{"ViewOutsideEveryPicture",
                     [](TConversionRequest& e) {
                       e.Game.Screen[0].View1 = {800, 0, 640, 480};
                     },
                     "View rectangle lies outside every picture."},
        TBadGameCase{"SegmentRectangleEmpty", [](TConversionRequest& e) { e.Game.Screen[0].Screen1.H = 0; },
                     "Invalid segment rectangle."},
        TBadGameCase{"CropLeavesNothing",
                     [](TConversionRequest& e) {
                       e.Options.NoBorders = true;
                       e.Game.Screen[0].ViewCrop1 = {320, 320, 0, 0};
                     },
                     "Crop leaves no picture."},
        TBadGameCase{"NoColourSelection",
                     [](TConversionRequest& e) { e.Options.PictureColours = static_cast<TPictureColours>(-1); },
                     "colors layer 1 error"},
        TBadGameCase{"NoSegmentDepthSelection", [](TConversionRequest& e) { e.Options.SegmentBits = 5; },
                     "colors layer 2 error"},
        TBadGameCase{"MissingSvg",
                     [](TConversionRequest& e) {
                       e.Game.Screen[0].FileSegments = {"demo_twinbridge\\top\\none.svg", ""};
                     },
                     "File does not exist.  " + kTop + "none.svg"},
        TBadGameCase{"MelodyHashMismatch", [](TConversionRequest& e) { e.Game.FileRomMelody.Hash = "00000000"; },
                     "File hash mismatch.  " + kInput +
                         "demo_twinbridge/twinbridge_melody.bin  melody ROM, expected 00000000, found 12B3F340"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Damaged artwork in a copy of the inputs (expected CRC-32 cleared, as for
// artwork the catalogue does not pin down).
struct TDamagedInputCase {
  const char* Name;
  const char* File;  // below demo_twinbridge/top/
  std::function<std::string(const std::string&)> Damage;
  std::string MessageStart;
  bool NamesFile = true;  // the message carries the damaged file's path
};
void PrintTo(const TDamagedInputCase& c, std::ostream* os) { *os << c.Name; }

class DamagedInputTest : public ::testing::TestWithParam<TDamagedInputCase> {};

TEST_P(DamagedInputTest, DamagedArtworkGivesAClearErrorAndKeepsThePreviousOutput) {
  const TDamagedInputCase& c = GetParam();
  TempDir input, out;
  CopyDemoGame(input, "demo_twinbridge");
  const std::string path = input.folder() + "demo_twinbridge/top/" + c.File;
  const std::vector<uint8_t> original = test::ReadFile(path);
  test::WriteFile(path, c.Damage(std::string(original.begin(), original.end())));
  test::WriteFile(out.file("demo_twinbridge.bin"), "stale");

  TConversionRig rig("demo_twinbridge", out.folder(), kCatalogue, input.folder());
  rig.Request.Game.Screen[0].FileImage1.Hash.clear();
  rig.Request.Game.Screen[0].FileSegments.Hash.clear();
  try {
    rig.Convert();
    ADD_FAILURE() << "converted damaged " << c.File;
  } catch (const Exception& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind(c.MessageStart, 0), 0u) << message;
    if (c.NamesFile) {
      EXPECT_NE(message.find(path), std::string::npos) << message;
    } else {
      EXPECT_EQ(message, c.MessageStart);
    }
  }
  EXPECT_EQ(FilesBelow(out.folder()), std::set<std::string>{"demo_twinbridge.bin"});
  EXPECT_EQ(test::ReadFile(out.file("demo_twinbridge.bin")), Bytes("stale"));
}

const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedInputTest,
    ::testing::Values(TDamagedInputCase{"PngGarbage", "bridge_top.png",
                                        [](const std::string&) { return kPngSignature + std::string(500, '\x5a'); },
                                        "MagickReadImage failed"},
                      TDamagedInputCase{"PngTruncated", "bridge_top.png",
                                        [](const std::string& s) { return s.substr(0, s.size() / 3); },
                                        "MagickReadImage failed"},
                      TDamagedInputCase{"PngEmpty", "bridge_top.png", [](const std::string&) { return std::string(); },
                                        "MagickReadImage failed"},
                      TDamagedInputCase{"SvgCut", "bridge_top.svg",
                                        [](const std::string& s) { return s.substr(0, s.size() / 2); },
                                        "XML load failed"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------------------
// Previous outputs, temporary files, names.

struct TOutputs {
  std::vector<uint8_t> Bin, Jpg;
};

TOutputs ReadOutputs(const TConversionRig& Rig) {
  return {test::ReadFile(Rig.BinFile()), test::ReadFile(Rig.JpgFile())};
}

// A conversion that fails or is stopped, in a folder holding the good files of
// an earlier conversion: "ERROR => " or "ABORTED" in the log, and the earlier
// files stay byte for byte.
struct TFailingRunCase {
  const char* Name;
  std::function<void(TConversionRig&, const TempDir& Input)> Break;
  std::string Message;  // start of the game's result line; the input folder's path replaces "{in}"
};
void PrintTo(const TFailingRunCase& c, std::ostream* os) { *os << c.Name; }

class PreviousOutputTest : public ::testing::TestWithParam<TFailingRunCase> {};

TEST_P(PreviousOutputTest, FailedOrStoppedConversionKeepsTheEarlierGoodFiles) {
  const TFailingRunCase& c = GetParam();
  TempDir input, out;
  CopyDemoGame(input, "demo_twinbridge");
  TConversionRig good("demo_twinbridge", out.folder(), kCatalogue, input.folder());
  good.Request.Screen = 1;
  ASSERT_NO_THROW(good.Convert());
  const TOutputs before = ReadOutputs(good);
  ASSERT_GT(before.Bin.size(), 80u);
  ASSERT_GT(before.Jpg.size(), 2u);

  TConversionRig rig("demo_twinbridge", out.folder(), kCatalogue, input.folder());
  rig.Request.Screen = 1;
  rig.Request.Options.UseCache = true;
  c.Break(rig, input);
  EXPECT_FALSE(rig.Run("Twin Bridge"));
  std::string message = c.Message;
  if (const size_t at = message.find("{in}"); at != std::string::npos) message.replace(at, 4, input.folder());
  ASSERT_GE(rig.Log.size(), 3u);
  const std::string& result = rig.Log[rig.Log.size() - 2];
  EXPECT_EQ(result.rfind(message, 0), 0u) << result;

  ExpectNoSizeLines(rig.Log);

  const TOutputs after = ReadOutputs(rig);
  EXPECT_EQ(after.Bin, before.Bin);
  EXPECT_EQ(after.Jpg, before.Jpg);
  ExpectNoPartialFiles(out.folder());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, PreviousOutputTest,
    ::testing::Values(
        TFailingRunCase{"AbortedAfterFiveSegments", [](TConversionRig& r, const TempDir&) { r.AbortAfterSegments(5); },
                        "ABORTED"},
        TFailingRunCase{"DamagedArtwork",
                        [](TConversionRig& r, const TempDir& in) {
                          test::WriteFile(in.folder() + "demo_twinbridge/bottom/bridge_bottom.png",
                                          "\x89PNG\r\n\x1a\n");
                          r.Request.Game.Screen[1].FileImage1.Hash.clear();
                        },
                        "ERROR => MagickReadImage failed"},
        TFailingRunCase{"RomHashMismatch",
                        [](TConversionRig& r, const TempDir&) { r.Request.Game.FileRomProgram.Hash = "00000000"; },
                        "ERROR => File hash mismatch.  {in}demo_twinbridge/twinbridge.bin"},
        TFailingRunCase{"RomTooLarge",
                        [](TConversionRig& r, const TempDir& in) {
                          test::WriteFile(in.folder() + "demo_twinbridge/twinbridge.bin", std::string(3 << 20, '\0'));
                          r.Request.Game.FileRomProgram.Hash.clear();
                        },
                        "ERROR => ROM file is too large (3145728 bytes, at most 1048576).  "
                        "{in}demo_twinbridge/twinbridge.bin"},
        TFailingRunCase{"RomTooLargeInArchive",
                        [](TConversionRig& r, const TempDir& in) {
                          std::string rom(3 << 20, '\0');
                          for (size_t i = 0; i < rom.size(); ++i) rom[i] = char((i * 2654435761u) >> 13);
                          test::WriteFile(in.folder() + "demo_twinbridge/twinbridge.bin", rom);
                          test::ZipFolder(in.folder() + "demo_twinbridge", in.folder() + "demo_twinbridge.zip");
                          fs::remove_all(in.folder() + "demo_twinbridge");
                          r.Request.Game.FileRomProgram.Hash.clear();
                        },
                        "ERROR => ROM file is too large (3145728 bytes, at most 1048576).  {in}demo_twinbridge.zip"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The two new files replace the old ones together: when the thumbnail's
// place is taken by a folder, the old game file stays too.
TEST(PreviousOutputTest, ThumbnailThatCannotBeWrittenLeavesTheGameFileAsItWas) {
  TempDir out;
  test::WriteFile(out.file("demo_twinbridge.bin"), "old game file");
  fs::create_directory(out.path() / "demo_twinbridge.jpg");
  TConversionRig rig("demo_twinbridge", out.folder());
  rig.Request.Screen = 1;
  try {
    rig.Convert();
    ADD_FAILURE() << "wrote a thumbnail over a folder";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot write file.\r\n\r\n" + rig.JpgFile() + "\r\n\r\nIs a directory");
  }
  ExpectNoSizeLines(rig.Log);
  EXPECT_EQ(test::ReadFile(rig.BinFile()), Bytes("old game file"));
  EXPECT_TRUE(fs::is_directory(rig.JpgFile()));
  ExpectNoPartialFiles(out.folder());
}

// Whether a thread or process waits for the lock of the file Path (the
// kernel's table of locks lists waiters with "->").
bool SomeoneWaitsForLock(const std::string& Path) {
  struct stat st {};
  if (::stat(Path.c_str(), &st) != 0) return false;
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);)
    if (line.find(" -> ") != std::string::npos && line.find(inode) != std::string::npos) return true;
  return false;
}

// Conversions of one game into one folder put their pairs in place one at a
// time: while another writer holds the game's lock, a finished conversion
// waits, and the previous pair stays until it has the lock.
TEST(OneWriterTest, ConversionWaitsForTheOtherWriterOfItsGame) {
  TempDir out;
  test::WriteFile(out.file("demo_juggler.bin"), "previous");
  test::WriteFile(out.file("demo_juggler.jpg"), "previous");
  TConversionRig rig("demo_juggler", out.folder());
  const std::string lockFile = out.file(".demo_juggler.lock");
  auto otherWriter = std::make_unique<TFileLock>(lockFile);
  ASSERT_TRUE(otherWriter->Held());
  std::atomic<bool> finished{false};
  std::string failure;
  std::thread conversion([&] {
    try {
      rig.Convert();
    } catch (const Exception& e) {
      failure = e.what();
    }
    finished = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!finished && !SomeoneWaitsForLock(lockFile) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(finished) << "the conversion did not wait for the game's lock";
  EXPECT_EQ(test::ReadFile(rig.BinFile()), Bytes("previous"));
  EXPECT_EQ(test::ReadFile(rig.JpgFile()), Bytes("previous"));

  otherWriter.reset();
  conversion.join();
  EXPECT_EQ(failure, "");
  EXPECT_NE(test::ReadFile(rig.BinFile()), Bytes("previous"));
  EXPECT_EQ(rig.Log, (std::vector<std::string>{
                         "demo_juggler.bin => " + std::to_string(fs::file_size(rig.BinFile())) + " bytes",
                         "demo_juggler.jpg => " + std::to_string(fs::file_size(rig.JpgFile())) + " bytes"}));
  EXPECT_EQ(FilesBelow(out.folder()), (std::set<std::string>{"demo_juggler.bin", "demo_juggler.jpg"}));
  EXPECT_FALSE(fs::exists(lockFile));
}

// Something other than a lock file at a game's lock name fails that game with
// a message naming the file and what to do, and leaves the previous pair:
// a FIFO never hangs the conversion, a folder or link never lets it go on
// without the lock.
TEST(OneWriterTest, NoLockFileAtTheLockNameFailsThatGameClearly) {
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> planted = {
      {"a FIFO", [](const std::string& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0644), 0); }},
      {"a folder", [](const std::string& P) { fs::create_directory(P); }},
      {"a symbolic link", [](const std::string& P) { fs::create_symlink(P + ".elsewhere", P); }},
  };
  for (const auto& [what, plant] : planted) {
    SCOPED_TRACE(what);
    TempDir out;
    test::WriteFile(out.file("demo_juggler.bin"), "previous");
    test::WriteFile(out.file("demo_juggler.jpg"), "previous");
    const std::string lockFile = out.file(".demo_juggler.lock");
    plant(lockFile);
    TConversionRig rig("demo_juggler", out.folder());
    try {
      rig.Convert();
      ADD_FAILURE() << "converted without the game's lock";
    } catch (const Exception& e) {
      const std::string message = OneLineMessage(e.what());
      EXPECT_NE(message.find(lockFile), std::string::npos) << message;
      EXPECT_NE(message.find(what), std::string::npos) << message;
      EXPECT_NE(message.find("remove it"), std::string::npos) << message;
    }
    EXPECT_EQ(test::ReadFile(rig.BinFile()), Bytes("previous"));
    EXPECT_EQ(test::ReadFile(rig.JpgFile()), Bytes("previous"));
    EXPECT_FALSE(fs::exists(lockFile + ".elsewhere"));
  }
}

// Holds an exclusive lock on a file, as a writer that is still running does.
class TLockedFile {
 public:
  explicit TLockedFile(const std::string& Path) {
    test::WriteFile(Path, "being written");
    FFd = ::open(Path.c_str(), O_RDONLY);
    EXPECT_GE(FFd, 0);
    EXPECT_EQ(::flock(FFd, LOCK_EX | LOCK_NB), 0);
  }
  ~TLockedFile() {
    if (FFd >= 0) ::close(FFd);
  }
  TLockedFile(const TLockedFile&) = delete;
  TLockedFile& operator=(const TLockedFile&) = delete;

 private:
  int FFd = -1;
};

TEST(TemporaryFilesTest, ConversionRemovesLeftoversOfKilledRunsInItsFoldersOnly) {
  TempDir out;
  const std::string key = TCacheKey("a picture").Hex();
  ASSERT_EQ(PrepareCacheFolder(out.folder() + "cache/", false), "");  // a cache folder used before
  // Left by writers that were killed: this version's names and an earlier
  // version's (which took no lock, so they count as left once old enough).
  const std::vector<std::string> leftovers = {
      ".demo_twinbridge.bin~99999-0123456789abcdef.partial",
      ".demo_fishing.jpg~12-00000000000000ff.partial",
      "cache/demo_twinbridge/.c1-b-image-1." + key + ".pix~77-0000000000000abc.partial",
      ".demo_twinbridge-123.partial.jpg",
  };
  for (const std::string& f : leftovers) {
    test::WriteFile(out.file(f), "partial");
    fs::last_write_time(out.file(f), fs::file_time_type::clock::now() - std::chrono::minutes(10));
  }
  // Of runs still going, of a folder this conversion does not use, and
  // files of other programs whose names only look like leftovers (the cache
  // never wrote the earlier form, and names none of its files without a key).
  const std::set<std::string> kept = {
      ".demo_juggler.bin~4243-000000000000beef.partial",
      "cache/demo_twinbridge/.c1-b-image-2." + key + ".pix~4244-000000000000feed.partial",
      "cache/demo_juggler/.c1-image-2." + key + ".pix~5-0123456789abcdef.partial",
      ".demo_kitchen-55.partial.bin",  // an earlier version's, written just now
      "cache/demo_twinbridge/.c1-b-image-3-seg-0-1-0-4242.partial.png",
      "cache/demo_twinbridge/.c1-b-image-1.png~78-0000000000000abc.partial",
      ".notes-7.partial.txt",
      ".notes.txt~12-00000000000000ff.partial",
  };
  for (const std::string& f : kept) {
    test::WriteFile(out.file(f), "partial");
    fs::last_write_time(out.file(f), fs::file_time_type::clock::now() - std::chrono::minutes(10));
  }
  TLockedFile running1(out.file(".demo_juggler.bin~4243-000000000000beef.partial"));
  TLockedFile running2(out.file("cache/demo_twinbridge/.c1-b-image-2." + key + ".pix~4244-000000000000feed.partial"));
  fs::last_write_time(out.file(".demo_kitchen-55.partial.bin"), fs::file_time_type::clock::now());

  TConversionRig rig("demo_twinbridge", out.folder());
  rig.Request.Screen = 1;
  rig.Request.Options.UseCache = true;
  rig.Request.OneSegmentAtATime = true;  // one cache picture per segment
  ASSERT_NO_THROW(rig.Convert());

  std::set<std::string> expected = kept;
  expected.insert({"demo_twinbridge.bin", "demo_twinbridge.jpg", "cache/CACHEDIR.TAG",
                   "cache/demo_twinbridge/c1-b-image-1.pix"});
  for (const std::string& t : TitlesOf(kInput + "demo_twinbridge/bottom/bridge_bottom.svg"))
    expected.insert("cache/demo_twinbridge/c1-b-image-3-seg-" + CacheName(t) + ".pix");
  EXPECT_EQ(NamesBelow(out.folder()),
            Joined(expected, BlockNames(rig.BinFile(), "cache/demo_twinbridge/c1-b-")));
}

// Characters that the imaging library would read as a scene number ("%d"),
// a frame ("[0]") or a format ("png:") name plain files: in driver names, in
// segment titles (whose cache names they reach) and in artwork names.
class PlainNameTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PlainNameTest, DriverNameIsUsedAsItStands) {
  const std::string driver = GetParam();
  TempDir out;
  std::set<std::string> cacheFiles{"c1-b-image-1.pix"};
  for (const std::string& t : TitlesOf(kInput + "demo_twinbridge/bottom/bridge_bottom.svg"))
    cacheFiles.insert("c1-b-image-3-seg-" + CacheName(t) + ".pix");
  std::set<std::string> expected{driver + ".bin", driver + ".jpg", "cache/CACHEDIR.TAG"};
  for (const std::string& f : cacheFiles) expected.insert("cache/" + driver + "/" + f);

  auto convert = [&](bool Debug) {
    auto rig = std::make_unique<TConversionRig>("demo_twinbridge", out.folder());
    rig->Request.Game.DriverName = driver;
    rig->Request.Screen = 1;
    rig->Request.Options.UseCache = true;
    rig->Request.OneSegmentAtATime = true;  // one cache picture per segment
    rig->Request.Options.LogDebug = Debug;
    rig->Convert();
    return rig;
  };
  ASSERT_NO_THROW(convert(false));
  expected = Joined(expected, BlockNames(out.file(driver + ".bin"), "cache/" + driver + "/c1-b-"));
  EXPECT_EQ(NamesBelow(out.folder()), expected);
  TGameFileReader reader;
  EXPECT_NO_THROW(reader.LoadFromFile(out.file(driver + ".bin")));
  EXPECT_EQ(reader.Segments().size(), 29u);

  // The second conversion reads its cache pictures back by those names.
  std::unique_ptr<TConversionRig> again;
  ASSERT_NO_THROW(again = convert(true));
  for (const std::string& f : {std::string("c1-b-image-1.pix"), std::string("c1-b-image-3-seg-0-1-0.pix")}) {
    const std::string line = "MagickReadImage \"" + KeyedFile(out.folder() + "cache/" + driver + "/", f) + "\"";
    EXPECT_NE(std::find(again->Log.begin(), again->Log.end(), line), again->Log.end()) << line;
  }
  EXPECT_EQ(NamesBelow(out.folder()), expected);
}

INSTANTIATE_TEST_SUITE_P(Names, PlainNameTest, ::testing::Values("a%d", "a[0]", "b%s%n%x", "%03d[1-2]"),
                         [](const auto& info) {
                           std::string name;
                           for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return "Name_" + name;
                         });

TEST(PlainNameTest, SegmentTitlesAndArtworkNamesAreUsedAsTheyStand) {
  TempDir input, out;
  CopyDemoGame(input, "demo_twinbridge");
  const std::string folder = input.folder() + "demo_twinbridge/bottom/";
  // Titles keep their three numbers; what follows reaches the cache names.
  const std::map<std::string, std::string> retitled = {
      {"0.1.0", "0.1.0.%d"}, {"0.1.1", "0.1.1.[0]"}, {"0.1.2", "0.1.2.png:x"}, {"0.1.3", "0.1.3.a:b"}};
  const std::vector<uint8_t> svgBytes = test::ReadFile(folder + "bridge_bottom.svg");
  std::string svg(svgBytes.begin(), svgBytes.end());
  for (const auto& [from, to] : retitled) svg = Replaced(svg, ">" + from + "</title>", ">" + to + "</title>");
  test::WriteFile(folder + "png:%d[0].svg", svg);
  fs::rename(folder + "bridge_bottom.png", folder + "png:bridge[0]%d.png");

  std::set<std::string> expected{"demo_twinbridge.bin", "demo_twinbridge.jpg", "cache/CACHEDIR.TAG",
                                 "cache/demo_twinbridge/c1-b-image-1.pix"};
  const std::vector<std::string> titles = TitlesOf(folder + "png:%d[0].svg");
  for (const std::string& t : titles)
    expected.insert("cache/demo_twinbridge/c1-b-image-3-seg-" + SegmentCacheName(t) + ".pix");
  for (const char* name : {"0-1-0-%d", "0-1-1-[0]", "0-1-2-png_x", "0-1-3-a_b"})
    EXPECT_TRUE(expected.count("cache/demo_twinbridge/c1-b-image-3-seg-" + std::string(name) + ".pix")) << name;

  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "filling the cache" : "reading the cache");
    TConversionRig rig("demo_twinbridge", out.folder(), kCatalogue, input.folder());
    rig.Request.Screen = 1;
    rig.Request.Options.UseCache = true;
    rig.Request.OneSegmentAtATime = true;  // one cache picture per segment
    rig.Request.Game.Screen[1].FileSegments = {"demo_twinbridge\\bottom\\png:%d[0].svg", ""};
    rig.Request.Game.Screen[1].FileImage1 = {"demo_twinbridge\\bottom\\png:bridge[0]%d.png", ""};
    ASSERT_NO_THROW(rig.Convert());
    EXPECT_EQ(NamesBelow(out.folder()),
              Joined(expected, BlockNames(rig.BinFile(), "cache/demo_twinbridge/c1-b-")));
    TGameFileReader reader;
    ASSERT_NO_THROW(reader.LoadFromFile(rig.BinFile()));
    // The game file keeps the three numbers of each title.
    std::vector<std::string> stored;
    for (const TGameFileSegment& s : reader.Segments()) stored.push_back(s.Title());
    EXPECT_EQ(stored, TitlesOf(kInput + "demo_twinbridge/bottom/bridge_bottom.svg"));
    EXPECT_TRUE(reader.Background().has_value());
  }
}

}  // namespace
}  // namespace brisolt
