// A layer computed on windows against the library's whole-picture chain
// (extent, scale, turn, settle to 8 bits, scale): inside the boxes asked
// for, every byte of the screen picture is the same.
#include "conversion/LayerWindows.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "conversion/Conversion.h"
#include "imaging/ClearComposition.h"
#include "imaging/ImageMagickLoader.h"
#include "imaging/MagickWand.h"
#include "imaging/PixelWand.h"

namespace brisolt {
namespace {

TSvgRaster NoisyRaster(uint32_t W, uint32_t H, uint32_t Seed) {
  std::mt19937 random(Seed);
  TSvgRaster raster;
  raster.Width = W;
  raster.Height = H;
  raster.Rgba.resize(static_cast<size_t>(W) * H * 4);
  for (size_t i = 0; i < raster.Rgba.size(); i += 4) {
    const uint32_t roll = random() % 3;  // clear, opaque or soft
    for (int c = 0; c < 3; ++c) raster.Rgba[i + c] = roll == 0 ? 0 : static_cast<uint8_t>(random());
    raster.Rgba[i + 3] = roll == 0 ? 0 : roll == 1 ? 255 : static_cast<uint8_t>(random());
  }
  return raster;
}

// The chain as whole pictures, with the library's own steps.
std::unique_ptr<TPngImage> WholeChain(const TLayerWindowPlan& Plan, const TSvgRaster& Raster) {
  TPixelWand transparent;
  transparent.SetColor("transparent");
  TMagickWand wand;
  wand.SetBackgroundColor(transparent);
  wand.ReadRgbaPixels(Raster.Width, Raster.Height, Raster.Rgba.data());
  if (Plan.PlaceAlways) wand.ExtentImage(Plan.ViewW, Plan.ViewH, Plan.OffsetX, Plan.OffsetY);
  wand.ScaleImage(Plan.FitW, Plan.FitH);
  if (Plan.Turn) wand.RotateImage(transparent, 90);
  std::vector<uint8_t> settled(static_cast<size_t>(Plan.StageW) * Plan.StageH * 4);
  wand.ExportImagePixels(0, 0, Plan.StageW, Plan.StageH, "RGBA", StorageType::CharPixel, settled.data());
  TMagickWand stage;
  stage.ReadRgbaPixels(Plan.StageW, Plan.StageH, settled.data());
  stage.ScaleImage(Plan.ScreenW, Plan.ScreenH);
  return stage.CreatePngImage();
}

TLayerWindowPlan Plan(uint32_t RasterW, uint32_t RasterH, uint32_t ViewW, uint32_t ViewH, int32_t OffsetX,
                      int32_t OffsetY, uint32_t FitW, uint32_t FitH, bool Turn, uint32_t ScreenW, uint32_t ScreenH) {
  TLayerWindowPlan plan;
  plan.Usable = true;
  plan.RasterW = RasterW;
  plan.RasterH = RasterH;
  plan.ViewW = ViewW;
  plan.ViewH = ViewH;
  plan.OffsetX = OffsetX;
  plan.OffsetY = OffsetY;
  plan.PlaceAlways = !(ViewW == RasterW && ViewH == RasterH && OffsetX == 0 && OffsetY == 0);
  plan.FitW = FitW;
  plan.FitH = FitH;
  plan.Turn = Turn;
  plan.StageW = Turn ? FitH : FitW;
  plan.StageH = Turn ? FitW : FitH;
  plan.ScreenW = ScreenW;
  plan.ScreenH = ScreenH;
  return plan;
}

TEST(LayerWindowsTest, BoxesHoldTheWholeChainsBytes) {
  ASSERT_TRUE(LoadImageMagick());
  ASSERT_NE(TClearComposition::Measured(), nullptr);
  const struct {
    const char* Name;
    TLayerWindowPlan Plan;
  } cases[] = {
      {"raster inside a larger view, both halved", Plan(60, 43, 68, 51, -4, -4, 64, 48, false, 32, 24)},
      {"view cut from inside the raster", Plan(80, 60, 50, 40, 10, 7, 61, 49, false, 30, 24)},
      {"portrait screen turned", Plan(40, 60, 44, 66, -2, -3, 43, 64, true, 32, 21)},
      {"no placement, no fitting", Plan(64, 48, 64, 48, 0, 0, 64, 48, false, 32, 24)},
      {"stage stretched up to the screen", Plan(30, 20, 30, 20, 0, 0, 30, 20, false, 45, 37)},
  };
  const std::vector<TPixelBox> boxes = {{2, 3, 9, 11}, {0, 0, 4, 4}, {20, 12, 60, 40}, {-5, 15, 3, 19}, {13, 5, 14, 6}};
  uint32_t seed = 7;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSvgRaster raster = NoisyRaster(c.Plan.RasterW, c.Plan.RasterH, seed++);
    const auto whole = WholeChain(c.Plan, raster);
    ASSERT_EQ(whole->Width(), static_cast<int>(c.Plan.ScreenW));
    ASSERT_EQ(whole->Height(), static_cast<int>(c.Plan.ScreenH));
    const std::vector<uint8_t> stage = SettleStageWindows(c.Plan, raster, boxes);
    const auto windows = ScreenPictureFromStage(c.Plan, stage, boxes);
    ASSERT_EQ(windows->Width(), whole->Width());
    ASSERT_EQ(windows->Height(), whole->Height());
    int compared = 0, differences = 0;
    for (const TPixelBox& box : boxes)
      for (int64_t y = std::max<int64_t>(box.Y0, 0); y < std::min<int64_t>(box.Y1, whole->Height()); ++y)
        for (int64_t x = std::max<int64_t>(box.X0, 0); x < std::min<int64_t>(box.X1, whole->Width()); ++x) {
          const TBgra a = windows->Pixel(static_cast<int>(x), static_cast<int>(y));
          const TBgra b = whole->Pixel(static_cast<int>(x), static_cast<int>(y));
          ++compared;
          if (a.B != b.B || a.G != b.G || a.R != b.R || a.A != b.A) ++differences;
        }
    EXPECT_GT(compared, 100);
    EXPECT_EQ(differences, 0);
  }
}

// Which path the layers of real builds take, as the debug log tells: every
// screen of every demo game is computed on windows with the default options;
// a step windows cannot reproduce sends its layers to whole pictures, with
// the reason in the log.
struct TLayerPaths {
  int Windowed = 0, Whole = 0;
  std::vector<std::string> Reasons;
};

TLayerPaths LayerPathsOf(const std::string& Driver, int Screen, bool WithUnit, bool ResizeFilter) {
  const std::string demo = BRISOLT_DEMO_DIR;
  test::TempDir out;
  TConversionRequest request;
  LoadGame(demo + "/games.ini", Driver, request.Game);
  request.Screen = Screen;
  request.Options.PathInput = demo + "/input/";
  request.Options.PathOutput = out.folder();
  request.Options.UseCache = false;
  request.Options.LogDebug = true;
  request.Options.WithUnit = WithUnit;
  request.Options.UseResizeFilter = ResizeFilter;
  request.Options.Filter = 22;
  TPreviewCanvas canvas;
  TLineCollector log;
  ConvertGame(request, canvas, log);
  TLayerPaths paths;
  const std::string whole = "segments computed on whole pictures: ";
  for (const std::string& line : log.Lines) {
    if (line.rfind("Layer of ", 0) != 0) continue;
    if (line.find("segments computed on their windows") != std::string::npos) ++paths.Windowed;
    if (const size_t at = line.find(whole); at != std::string::npos) {
      ++paths.Whole;
      paths.Reasons.push_back(line.substr(at + whole.size()));
    }
  }
  return paths;
}

TEST(LayerPathsTest, EveryDemoScreenTakesWindowsWhereItCanAndAWholePictureSaysWhy) {
  const std::string catalogue = std::string(BRISOLT_DEMO_DIR) + "/games.ini";
  // The screens whose chain has a step windows do not reproduce yet.
  const std::map<std::string, std::string> whole = {
      {"demo_fishing unit", "the screen is cropped"},
      {"demo_rocket unit", "the screen is cropped"},
  };
  int screens = 0;
  for (const TGameListEntry& entry : LoadGameList(catalogue)) {
    TMameGame game;
    LoadGame(catalogue, entry.DriverName, game);
    for (int screen = 0; screen < game.ScreenCount; ++screen) {
      for (bool unit : {false, true}) {
        if (unit && (game.Screen[screen].FileImageUnit.Name.empty() || game.ScreenType == 1)) continue;
        const std::string name = entry.DriverName + (screen ? " screen 1" : "") + (unit ? " unit" : "");
        SCOPED_TRACE(name);
        const TLayerPaths paths = LayerPathsOf(entry.DriverName, screen, unit, false);
        const auto expected = whole.find(name);
        if (expected == whole.end()) {
          EXPECT_GT(paths.Windowed, 0);
          EXPECT_EQ(paths.Whole, 0) << (paths.Reasons.empty() ? "" : paths.Reasons.front());
        } else {
          EXPECT_EQ(paths.Windowed, 0);
          EXPECT_GT(paths.Whole, 0);
          for (const std::string& reason : paths.Reasons) EXPECT_EQ(reason, expected->second);
        }
        ++screens;
      }
    }
  }
  EXPECT_GE(screens, 8);
  const TLayerPaths filtered = LayerPathsOf("demo_fishing", 0, false, true);
  EXPECT_EQ(filtered.Windowed, 0);
  ASSERT_GT(filtered.Whole, 0);
  for (const std::string& reason : filtered.Reasons) EXPECT_EQ(reason, "a resize filter scales the stage");
}

}  // namespace
}  // namespace brisolt
