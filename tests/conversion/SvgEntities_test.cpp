// Segment artwork written the way Illustrator writes it (namespace and style
// texts as internal entities of the document type declaration) converts,
// through the real pipeline, into the same game file as the same artwork
// with its entities written out.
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

}  // namespace
}  // namespace brisolt
