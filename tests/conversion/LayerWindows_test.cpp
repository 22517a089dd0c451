// A layer computed on windows against the library's whole-picture chain
// (the build's stage chain run on wands: placement, fitting, turn, settling,
// crop, fitting to the screen): inside the boxes asked for, every byte of the
// screen picture is the same; a step windows cannot reproduce gives its
// reason instead of a plan.
#include "conversion/LayerWindows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "DemoDebugLog.h"
#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "conversion/Compositing.h"
#include "conversion/Conversion.h"
#include "conversion/SegmentRaster.h"
#include "imaging/ClearComposition.h"
#include "imaging/ImageMagickLoader.h"
#include "imaging/MagickWand.h"
#include "imaging/PixelWand.h"

namespace brisolt {
namespace {

// A screen's geometry: the segment raster placed at Segment, seen through
// View, with the crop, the turn and the options.
struct TGeometry {
  TMameRect Segment, View;
  TCropRect Crop;
  int ScreenRotate = 0;
  bool Stretch = false;
  bool ResizeFilter = false;
};

struct TChainSetup {
  TConversionRequest Request;
  TStageChain Chain;
  explicit TChainSetup(const TGeometry& G) {
    Request.Game.ScreenRotate = G.ScreenRotate;
    Request.Options.Stretch = G.Stretch;
    Request.Options.UseResizeFilter = G.ResizeFilter;
    Request.Options.Filter = 22;
    TScreenLayout layout;
    layout.SegmentRect = G.Segment;
    layout.ViewRect = G.View;
    layout.Crop = G.Crop;
    Chain = TStageChain(Request.Game, Request.Options, layout);
  }
};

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

// The same raster clear but for its pixels inside Ink.
TSvgRaster InkOnly(TSvgRaster Raster, const TPixelBox& Ink) {
  for (int64_t y = 0; y < Raster.Height; ++y)
    for (int64_t x = 0; x < Raster.Width; ++x)
      if (x < Ink.X0 || x >= Ink.X1 || y < Ink.Y0 || y >= Ink.Y1)
        std::fill_n(&Raster.Rgba[(static_cast<size_t>(y) * Raster.Width + x) * 4], 4, uint8_t{0});
  return Raster;
}

// The screen picture of a raster by the build's whole-picture path: the
// chain's placement on wands, the settling of every build, the screen steps.
std::unique_ptr<TPngImage> WholePicture(const TChainSetup& Setup, const TSvgRaster& Raster) {
  TPreviewCanvas canvas;
  TLineCollector log;
  const TConversionEnv env(Setup.Request, canvas, log);
  TPixelWand transparent;
  transparent.SetColor("transparent");
  TMagickWand wand;
  wand.SetBackgroundColor(transparent);
  wand.ReadRgbaPixels(Raster.Width, Raster.Height, Raster.Rgba.data());
  Setup.Chain.PlaceOnStage(wand, transparent, Setup.Chain.SegmentRect());
  const auto settled = SettleStagePicture(env, wand, TCacheSlot(), TCacheKey("test stage"), "");
  TScreenBuild build;
  build.Chain = Setup.Chain;
  FitStageToScreen(build, *settled, transparent);
  return settled->CreatePngImage();
}

// Pixels of the two pictures inside Boxes that differ, and how many were compared.
std::pair<int, int> Differences(const TPngImage& A, const TPngImage& B, const std::vector<TPixelBox>& Boxes) {
  int compared = 0, differences = 0;
  for (const TPixelBox& box : Boxes)
    for (int64_t y = std::max<int64_t>(box.Y0, 0); y < std::min<int64_t>(box.Y1, A.Height()); ++y)
      for (int64_t x = std::max<int64_t>(box.X0, 0); x < std::min<int64_t>(box.X1, A.Width()); ++x) {
        const TBgra a = A.Pixel(static_cast<int>(x), static_cast<int>(y));
        const TBgra b = B.Pixel(static_cast<int>(x), static_cast<int>(y));
        ++compared;
        if (a.B != b.B || a.G != b.G || a.R != b.R || a.A != b.A) ++differences;
      }
  return {differences, compared};
}

const struct {
  const char* Name;
  TGeometry Geometry;
} kWindowedCases[] = {
    {"raster inside a larger view", {{4, 4, 60, 43}, {0, 0, 68, 51}, {}, 0, false, false}},
    {"view cut from inside the raster", {{0, 0, 80, 60}, {10, 7, 50, 40}, {}, 0, false, false}},
    {"portrait screen turned", {{2, 3, 40, 60}, {0, 0, 44, 66}, {}, 1, false, false}},
    {"no placement", {{0, 0, 64, 48}, {0, 0, 64, 48}, {}, 0, false, false}},
    {"stage stretched to the screen", {{0, 0, 30, 20}, {0, 0, 30, 20}, {}, 0, true, false}},
    {"crop margins", {{5, 5, 70, 50}, {0, 0, 80, 60}, {12, 10, 6, 9}, 0, false, false}},
    {"crop at the bottom only", {{5, 5, 70, 50}, {0, 0, 80, 60}, {0, 0, 0, 7}, 0, false, false}},
    {"crop moving the stage, same size", {{5, 5, 70, 50}, {0, 0, 80, 60}, {3, -3, 0, 0}, 0, false, false}},
    {"negative crop widening the stage", {{5, 5, 70, 50}, {0, 0, 80, 60}, {-8, 4, -5, -3}, 0, false, false}},
    {"portrait turned, cropped and stretched", {{2, 3, 40, 60}, {0, 0, 44, 66}, {6, 6, 4, 4}, 1, true, false}},
    {"unit-like: view wider than the segments, cropped",
     {{18, 11, 42, 30}, {0, 0, 78, 56}, {10, 10, 6, 6}, 0, false, false}},
    {"resize filter that scales nothing", {{0, 0, 640, 480}, {0, 0, 640, 480}, {8, 8, 6, 6}, 0, false, true}},
};

TEST(LayerWindowsTest, BoxesHoldTheWholePicturesBytes) {
  ASSERT_TRUE(LoadImageMagick());
  ASSERT_NE(TClearComposition::Measured(), nullptr);
  const std::vector<TPixelBox> boxes = {{2, 3, 9, 11},      {0, 0, 4, 4},         {20, 12, 60, 40},
                                        {-5, 15, 3, 19},    {13, 5, 14, 6},       {300, 200, 330, 250},
                                        {150, 100, 170, 130}, {100, 230, 140, 260}};
  uint32_t seed = 7;
  for (const auto& c : kWindowedCases) {
    SCOPED_TRACE(c.Name);
    const TChainSetup setup(c.Geometry);
    const TSvgRaster raster = NoisyRaster(c.Geometry.Segment.W, c.Geometry.Segment.H, seed++);
    const TLayerWindowPlan plan = PlanLayerWindows(setup.Chain.SegmentSteps(), raster.Width, raster.Height);
    ASSERT_TRUE(plan.Usable) << plan.WholePictureReason;
    const auto whole = WholePicture(setup, raster);
    ASSERT_EQ(whole->Width(), static_cast<int>(plan.ScreenW));
    ASSERT_EQ(whole->Height(), static_cast<int>(plan.ScreenH));
    const auto windows = ScreenPictureFromStage(plan, SettleStageWindows(plan, raster, boxes), boxes);
    ASSERT_EQ(windows->Width(), whole->Width());
    ASSERT_EQ(windows->Height(), whole->Height());
    const auto [differences, compared] = Differences(*windows, *whole, boxes);
    EXPECT_GT(compared, 1000);
    EXPECT_EQ(differences, 0);
  }
}

// An ink box traced through the chain holds every pixel the ink reaches on
// the screen, and the windows of that box alone give the whole picture.
TEST(LayerWindowsTest, TracedInkBoxHoldsAllTheInkAndItsWindowGivesTheWholePicture) {
  ASSERT_TRUE(LoadImageMagick());
  uint32_t seed = 70;
  for (const auto& c : kWindowedCases) {
    SCOPED_TRACE(c.Name);
    const TChainSetup setup(c.Geometry);
    const uint32_t w = c.Geometry.Segment.W, h = c.Geometry.Segment.H;
    const TPixelBox ink{w / 3, h / 4, w / 3 + 5, h / 4 + 4};
    const TSvgRaster raster = InkOnly(NoisyRaster(w, h, seed++), ink);
    const TStageSteps steps = setup.Chain.SegmentSteps();
    const TBoxTrace trace = TraceInkBox(
        steps, w, h,
        {static_cast<double>(ink.X0), static_cast<double>(ink.Y0), static_cast<double>(ink.X1),
         static_cast<double>(ink.Y1), false});
    const TPixelBox onScreen = trace.back();
    const auto whole = WholePicture(setup, raster);
    int inked = 0, outside = 0;
    for (int y = 0; y < whole->Height(); ++y)
      for (int x = 0; x < whole->Width(); ++x) {
        if (whole->Pixel(x, y).A == 0) continue;
        ++inked;
        if (x < onScreen.X0 || x >= onScreen.X1 || y < onScreen.Y0 || y >= onScreen.Y1) ++outside;
      }
    EXPECT_GT(inked, 0);
    EXPECT_EQ(outside, 0);
    const TLayerWindowPlan plan = PlanLayerWindows(steps, w, h);
    ASSERT_TRUE(plan.Usable) << plan.WholePictureReason;
    const auto windows = ScreenPictureFromStage(plan, SettleStageWindows(plan, raster, {onScreen}), {onScreen});
    const TPixelBox everything{0, 0, whole->Width(), whole->Height()};
    EXPECT_EQ(Differences(*windows, *whole, {everything}).first, 0);
  }
}

// Each step windows cannot reproduce keeps the whole-picture path and says why.
TEST(LayerWindowsTest, AStepWindowsCannotReproduceGivesItsReason) {
  ASSERT_TRUE(LoadImageMagick());
  const struct {
    const char* Reason;
    TGeometry Geometry;
    uint32_t RasterW, RasterH;
  } cases[] = {
      {"a resize filter scales the stage", {{4, 4, 60, 43}, {0, 0, 68, 51}, {}, 0, false, true}, 60, 43},
      {"the segments are placed left of or above the view's picture",
       {{-4, 2, 60, 43}, {0, 0, 68, 51}, {}, 0, false, false},
       60,
       43},
      {"the SVG renders at another size than its placement",
       {{4, 4, 60, 43}, {0, 0, 68, 51}, {}, 0, false, false},
       60,
       44},
      {"the view is empty", {{4, 4, 60, 43}, {0, 0, 0, 51}, {}, 0, false, false}, 60, 43},
      {"the crop leaves no picture", {{4, 4, 60, 43}, {0, 0, 68, 51}, {400, 300, 0, 0}, 0, false, false}, 60, 43},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const TChainSetup setup(c.Geometry);
    const TLayerWindowPlan plan = PlanLayerWindows(setup.Chain.SegmentSteps(), c.RasterW, c.RasterH);
    EXPECT_FALSE(plan.Usable);
    EXPECT_EQ(plan.WholePictureReason, c.Reason);
  }
  // The whole-picture path of a crop that leaves nothing stops with the user's message.
  const TChainSetup cropped(cases[4].Geometry);
  TMagickWand wand;
  TPixelWand transparent;
  transparent.SetColor("transparent");
  wand.NewImage(640, 480, transparent);
  try {
    cropped.Chain.FitToScreen(wand);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Crop leaves no picture.");
  }
}

// Which path the layers of real builds take, as the debug log tells: every
// screen of every demo game (plain and unit layouts, portrait and cropped
// ones included) is computed on windows, with the default options and with a
// stretched, cropped plain layout; a step windows cannot reproduce sends its
// layers to whole pictures, with the reason in the log.
struct TLayerPaths {
  int Windowed = 0, Whole = 0;
  std::vector<std::string> Reasons;
};

struct TPathOptions {
  bool WithUnit = false;
  bool FullscreenNoBorders = false;
  bool ResizeFilter = false;
};

TLayerPaths LayerPathsOf(const std::string& Driver, int Screen, const TPathOptions& Options) {
  const std::vector<std::string> lines = test::DemoDebugLog(Driver, Screen, [&Options](TOptions& O) {
    O.WithUnit = Options.WithUnit;
    O.Stretch = Options.FullscreenNoBorders;
    O.NoBorders = Options.FullscreenNoBorders;
    O.UseResizeFilter = Options.ResizeFilter;
    O.Filter = 22;
  });
  TLayerPaths paths;
  const std::string whole = "segments computed on whole pictures: ";
  for (const std::string& line : lines) {
    if (line.rfind("Layer of ", 0) != 0) continue;
    if (line.find("segments computed on their windows") != std::string::npos) ++paths.Windowed;
    if (const size_t at = line.find(whole); at != std::string::npos) {
      ++paths.Whole;
      paths.Reasons.push_back(line.substr(at + whole.size()));
    }
  }
  return paths;
}

TEST(LayerPathsTest, EveryDemoScreenTakesWindowsAndAWholePictureSaysWhy) {
  const std::string catalogue = std::string(BRISOLT_DEMO_DIR) + "/games.ini";
  int screens = 0, portrait = 0, cropped = 0;
  for (const TGameListEntry& entry : LoadGameList(catalogue)) {
    TMameGame game;
    LoadGame(catalogue, entry.DriverName, game);
    for (int screen = 0; screen < game.ScreenCount; ++screen) {
      const TMameScreen& s = game.Screen[screen];
      const bool hasUnit = !s.FileImageUnit.Name.empty() && game.ScreenType != 1;
      const struct {
        const char* Name;
        TPathOptions Options;
        bool Cropped;
      } variants[] = {
          {"plain", {}, false},
          {"unit", {true, false, false}, s.ViewCrop2 != TCropRect{}},
          {"fullscreen, no borders", {false, true, false}, s.ViewCrop1 != TCropRect{}},
      };
      for (const auto& variant : variants) {
        if (variant.Options.WithUnit && !hasUnit) continue;
        SCOPED_TRACE(entry.DriverName + " screen " + std::to_string(screen) + " " + variant.Name);
        const TLayerPaths paths = LayerPathsOf(entry.DriverName, screen, variant.Options);
        EXPECT_GT(paths.Windowed, 0);
        EXPECT_EQ(paths.Whole, 0) << (paths.Reasons.empty() ? "" : paths.Reasons.front());
        ++screens;
        portrait += game.ScreenRotate == 1 ? 1 : 0;
        cropped += variant.Cropped ? 1 : 0;
      }
    }
  }
  // The demo holds every shape of screen: landscape and turned, cropped or not.
  EXPECT_GE(screens, 16);
  EXPECT_GE(portrait, 2);
  EXPECT_GE(cropped, 7);
  const TLayerPaths filtered = LayerPathsOf("demo_fishing", 0, {false, false, true});
  EXPECT_EQ(filtered.Windowed, 0);
  ASSERT_GT(filtered.Whole, 0);
  for (const std::string& reason : filtered.Reasons) EXPECT_EQ(reason, "a resize filter scales the stage");
}

}  // namespace
}  // namespace brisolt
