// Segment artwork written the way Illustrator writes it (namespace and style
// texts as internal entities of the document type declaration) converts,
// through the real pipeline, into the same game file as the same artwork
// with its entities written out; titled basic shapes convert into the same
// segments as the same outlines written as paths.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "catalogue/Catalogue.h"
#include "common/Error.h"
#include "common/PreviewCanvas.h"
#include "conversion/Conversion.h"

namespace brisolt {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

const std::string kDemo = BRISOLT_DEMO_DIR;
const std::string kSvg = "demo_twinbridge/bottom/bridge_bottom.svg";

std::string ReadText(const std::string& Path) {
  const std::vector<uint8_t> bytes = test::ReadFile(Path);
  return std::string(bytes.begin(), bytes.end());
}

// Replaces every occurrence; the text must hold at least one.
std::string ReplaceAll(std::string Text, const std::string& From, const std::string& To) {
  size_t count = 0;
  for (size_t at = Text.find(From); at != std::string::npos; at = Text.find(From, at + To.size()), ++count)
    Text.replace(at, From.size(), To);
  EXPECT_GT(count, 0u) << From;
  return Text;
}

// The demo's bottom screen of "Twin Bridge" with the segment SVG replaced by
// Svg; returns the game file, or fails the test with the conversion's error.
std::vector<uint8_t> ConvertWithSvg(const std::string& Svg) {
  TempDir input, out;
  fs::copy(kDemo + "/input/demo_twinbridge", input.path() / "demo_twinbridge", fs::copy_options::recursive);
  test::WriteFile(input.folder() + kSvg, Svg);

  TPreviewCanvas canvas;
  TConversionRequest env;
  LoadGame(kDemo + "/games.ini", "demo_twinbridge", env.Game);
  env.Game.Screen[1].FileSegments.Hash.clear();  // the file is ours now
  env.Screen = 1;
  env.Options.PathInput = input.folder();
  env.Options.PathOutput = out.folder();
  env.Options.UseCache = false;
  try {
    TLineCollector log;
    ConvertGame(env, canvas, log);
  } catch (const Exception& e) {
    ADD_FAILURE() << e.what();
    return {};
  }
  return test::ReadFile(out.folder() + "demo_twinbridge.bin");
}

TEST(IllustratorSvgTest, EntitiesConvertLikeTheTextWrittenOut) {
  const std::string plain = ReadText(kDemo + "/input/" + kSvg);
  const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>";
  ASSERT_EQ(plain.rfind(declaration, 0), 0u);

  // Entities for the namespaces and for the most used segment style, whose
  // white fill and opacity the isolation must still see and correct.
  const std::string style = "fill:#ffffff;fill-opacity:0.9;stroke:none";
  std::string illustrator = ReplaceAll(plain, "\"http://www.w3.org/2000/svg\"", "\"&ns_svg;\"");
  illustrator = ReplaceAll(illustrator, "\"http://www.inkscape.org/namespaces/inkscape\"", "\"&ns_ink;\"");
  illustrator = ReplaceAll(illustrator, "style=\"" + style + "\"", "style=\"&st0;\"");
  illustrator.insert(declaration.size(),
                     "\n<!-- Generator: Adobe Illustrator 16.0.0, SVG Export Plug-In -->\n"
                     "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                     "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
                     "\t<!ENTITY ns_extend \"http://ns.adobe.com/Extensibility/1.0/\">\n"
                     "\t<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n"
                     "\t<!ENTITY ns_ink \"http://www.inkscape.org/namespaces/&ink;\">\n"
                     "\t<!ENTITY ink 'inkscape'>\n"
                     "\t<!-- a comment with a > and a ] -->\n"
                     "\t<!ENTITY st0 \"" +
                         style +
                         "\">\n"
                         "]>");

  const std::vector<uint8_t> expected = ConvertWithSvg(plain);
  const std::vector<uint8_t> converted = ConvertWithSvg(illustrator);
  ASSERT_GT(expected.size(), 80u);
  EXPECT_TRUE(converted == expected) << "game files differ: " << converted.size() << " and " << expected.size()
                                     << " bytes";
}


// A titled rect, circle, polygon, polyline or line is a segment of its own,
// exactly as the same outline written as a titled path (or ellipse): the game
// files are the same, while drawing such a shape as static artwork would put
// it into every segment's bitmap.
TEST(IllustratorSvgTest, TitledBasicShapesAreSegmentsLikeTheirPaths) {
  const std::string plain = ReadText(kDemo + "/input/" + kSvg);
  const std::string style = "style=\"fill:#ffffff;fill-opacity:0.9;stroke:#ffffff;stroke-width:4\"";
  const std::string shapes =
      "<rect " + style + " x=\"100\" y=\"100\" width=\"40\" height=\"30\"><title>7.0.0</title></rect>\n"
      "<circle " + style + " cx=\"300\" cy=\"120\" r=\"15\"><title>7.0.1</title></circle>\n"
      "<polygon " + style + " points=\"500,100 540,100 520,140\"><title>7.0.2</title></polygon>\n"
      "<polyline " + style + " points=\"700,100 740,100 740,140\"><title>7.0.3</title></polyline>\n"
      "<line " + style + " x1=\"900\" y1=\"100\" x2=\"940\" y2=\"140\"><title>7.0.4</title></line>\n";
  const std::string paths =
      "<path " + style + " d=\"M 100,100 H 140 V 130 H 100 Z\"><title>7.0.0</title></path>\n"
      "<ellipse " + style + " cx=\"300\" cy=\"120\" rx=\"15\" ry=\"15\"><title>7.0.1</title></ellipse>\n"
      "<path " + style + " d=\"M 500,100 L 540,100 L 520,140 Z\"><title>7.0.2</title></path>\n"
      "<path " + style + " d=\"M 700,100 L 740,100 L 740,140\"><title>7.0.3</title></path>\n"
      "<path " + style + " d=\"M 900,100 L 940,140\"><title>7.0.4</title></path>\n";
  const size_t end = plain.rfind("</svg>");
  ASSERT_NE(end, std::string::npos);
  const std::vector<uint8_t> expected = ConvertWithSvg(std::string(plain).insert(end, paths));
  const std::vector<uint8_t> converted = ConvertWithSvg(std::string(plain).insert(end, shapes));
  const std::vector<uint8_t> without = ConvertWithSvg(plain);
  ASSERT_GT(expected.size(), 80u);
  EXPECT_FALSE(expected == without) << "the added segments change nothing";
  EXPECT_TRUE(converted == expected) << "game files differ: " << converted.size() << " and " << expected.size()
                                     << " bytes";
}

}  // namespace
}  // namespace brisolt
