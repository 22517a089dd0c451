// A background picture's stage computed from its PNG's rows against the
// library's whole-picture steps (the chain's placement on wands, stacked on
// the black stage, settled to 8 bits): every byte of the stage is the same;
// a step rows cannot reproduce gives its reason instead of a plan. The
// builds of the demo take the rows wherever the pictures allow it.
#include "conversion/StageRows.h"

#include <gtest/gtest.h>

#include <random>

#include "DemoDebugLog.h"
#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "common/PngImage.h"
#include "conversion/Conversion.h"
#include "imaging/ImageMagickLoader.h"
#include "imaging/MagickWand.h"
#include "imaging/PixelWand.h"
#include "imaging/PngRows.h"

namespace brisolt {
namespace {

struct TGeometry {
  uint32_t PictureW = 0, PictureH = 0;
  TMameRect Placement, View;
  int ScreenRotate = 0;
  bool ResizeFilter = false;
};

TStageChain ChainOf(const TGeometry& G) {
  TMameGame game;
  game.ScreenRotate = G.ScreenRotate;
  TOptions options;
  options.UseResizeFilter = G.ResizeFilter;
  options.Filter = 22;
  TScreenLayout layout;
  layout.ViewRect = G.View;
  layout.SegmentRect = G.View;
  return TStageChain(game, options, layout);
}

// An RGB PNG of noise, with some flat patches, as scanned artwork has both.
std::vector<uint8_t> NoisyPng(uint32_t W, uint32_t H, uint32_t Seed) {
  std::mt19937 random(Seed);
  TPngImage picture(COLOR_RGB, 8, static_cast<int>(W), static_cast<int>(H));
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const bool flat = (x / 16 + y / 16) % 3 == 0;
      picture.SetPixel(x, y,
                       flat ? TBgra{40, 90, 200, 255}
                            : TBgra{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                    static_cast<uint8_t>(random()), 255});
    }
  return picture.SaveToMemory();
}

// The stage by the library's whole pictures, as a build stacks its layers.
std::vector<uint8_t> LibraryStage(const TStageChain& Chain, const TMameRect& Placement,
                                  const std::vector<uint8_t>& Png) {
  TPixelWand black, transparent;
  black.SetColor("black");
  transparent.SetColor("transparent");
  TMagickWand stage;
  stage.SetBackgroundColor(black);
  const TFitSize canvas = Chain.StageCanvas();
  stage.NewImage(canvas.W, canvas.H, black);
  TMagickWand layer;
  layer.SetBackgroundColor(transparent);
  layer.ReadImageBlob(Png.data(), Png.size());
  Chain.PlaceOnStage(layer, transparent, Placement);
  stage.CompositeImage(layer, TCompositeOperator::SrcOverCompositeOp, 0, 0, 0);
  std::vector<uint8_t> rgba(static_cast<size_t>(canvas.W) * canvas.H * 4);
  stage.ExportImagePixels(0, 0, canvas.W, canvas.H, "RGBA", StorageType::CharPixel, rgba.data());
  return rgba;
}

TEST(StageRowsTest, StageFromRowsHoldsTheLibrarysBytes) {
  ASSERT_TRUE(LoadImageMagick());
  const struct {
    const char* Name;
    TGeometry Geometry;
  } cases[] = {
      {"picture scaled down into the view it fills", {300, 220, {0, 0, 150, 110}, {0, 0, 150, 110}}},
      {"view cut from inside an enlarged placement", {300, 220, {0, 0, 400, 300}, {37, 21, 250, 190}}},
      {"portrait screen turned", {180, 260, {0, 0, 90, 130}, {5, 5, 80, 120}, 1}},
      {"placement left of and above the origin", {300, 200, {-20, -10, 300, 200}, {0, 0, 260, 180}}},
      {"nothing scaled", {640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}}},
      {"small picture enlarged to the stage", {100, 75, {0, 0, 100, 75}, {0, 0, 100, 75}}},
      {"odd sizes and offsets", {333, 251, {3, 2, 517, 389}, {10, 9, 500, 377}}},
      {"resize filter that scales nothing", {640, 480, {0, 0, 640, 480}, {0, 0, 640, 480}, 0, true}},
  };
  uint32_t seed = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TGeometry& g = c.Geometry;
    const TStageChain chain = ChainOf(g);
    const std::vector<uint8_t> png = NoisyPng(g.PictureW, g.PictureH, seed++);
    const TStageRowsPlan plan = PlanStageRows(chain.PlaceSteps(g.Placement), g.PictureW, g.PictureH);
    ASSERT_TRUE(plan.Usable) << plan.WholePictureReason;
    const TFitSize canvas = chain.StageCanvas();
    ASSERT_EQ(plan.StageW(), canvas.W);
    ASSERT_EQ(plan.StageH(), canvas.H);
    std::string whyNot;
    auto rows = OpenPngRows(png.data(), png.size(), whyNot);
    ASSERT_TRUE(rows) << whyNot;
    std::vector<uint8_t> stage;
    int checks = 0;
    ASSERT_TRUE(DrawStageRows(plan, *rows, stage, [&checks] { ++checks; }));
    EXPECT_TRUE(rows->Finish());
    EXPECT_GT(checks, 0);
    const std::vector<uint8_t> library = LibraryStage(chain, g.Placement, png);
    ASSERT_EQ(stage.size(), library.size());
    size_t differing = 0;
    for (size_t i = 0; i < stage.size(); ++i) differing += stage[i] != library[i];
    EXPECT_EQ(differing, 0u);
  }
}

TEST(StageRowsTest, AStepRowsCannotReproduceGivesItsReason) {
  ASSERT_TRUE(LoadImageMagick());
  const struct {
    const char* Reason;
    TGeometry Geometry;
  } cases[] = {
      {"a resize filter scales the stage", {300, 220, {0, 0, 150, 110}, {0, 0, 150, 110}, 0, true}},
      {"the view reaches beyond the picture", {300, 220, {10, 10, 100, 80}, {0, 0, 120, 100}}},
      {"the view lies outside the picture", {300, 220, {0, 0, 100, 80}, {200, 200, 50, 50}}},
      {"the view is empty", {300, 220, {0, 0, 100, 80}, {0, 0, 0, 50}}},
      {"the picture is empty", {0, 220, {0, 0, 100, 80}, {0, 0, 100, 80}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Reason);
    const TGeometry& g = c.Geometry;
    const TStageRowsPlan plan = PlanStageRows(ChainOf(g).PlaceSteps(g.Placement), g.PictureW, g.PictureH);
    EXPECT_FALSE(plan.Usable);
    EXPECT_EQ(plan.WholePictureReason, c.Reason);
  }
}

// The stage lines of a build's debug log: how many stage pictures came from
// rows, and the reasons of those that took whole pictures.
struct TStagePaths {
  int Rows = 0;
  std::vector<std::string> WholeReasons;
};

TStagePaths StagePathsOf(const std::string& Driver, bool WithUnit) {
  const std::vector<std::string> lines =
      test::DemoDebugLog(Driver, 0, [WithUnit](TOptions& Options) { Options.WithUnit = WithUnit; });
  TStagePaths paths;
  const std::string whole = "Stage picture computed on whole pictures: ";
  for (const std::string& line : lines) {
    if (line.rfind("Stage picture of ", 0) == 0 && line.find("from the pictures' rows") != std::string::npos)
      ++paths.Rows;
    if (line.rfind(whole, 0) == 0) paths.WholeReasons.push_back(line.substr(whole.size()));
  }
  return paths;
}

TEST(StagePathsTest, DemoBackgroundsComeFromRowsAndAUnitViewSaysWhyNot) {
  const std::string catalogue = std::string(BRISOLT_DEMO_DIR) + "/games.ini";
  int games = 0;
  for (const TGameListEntry& entry : LoadGameList(catalogue)) {
    SCOPED_TRACE(entry.DriverName);
    const TStagePaths paths = StagePathsOf(entry.DriverName, false);
    EXPECT_GT(paths.Rows, 0);
    EXPECT_TRUE(paths.WholeReasons.empty()) << paths.WholeReasons.front();
    ++games;
  }
  EXPECT_GE(games, 6);
  // The unit's view reaches beyond the background picture: the library stacks
  // the unit picture over the clear surroundings, which rows do not reproduce.
  const TStagePaths unit = StagePathsOf("demo_rocket", true);
  ASSERT_FALSE(unit.WholeReasons.empty());
  for (const std::string& reason : unit.WholeReasons) EXPECT_EQ(reason, "the view reaches beyond the picture");
}

}  // namespace
}  // namespace brisolt
