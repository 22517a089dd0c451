/*
 * SVG documents are read into a TMagickWand, from memory or from files, and the tests check the
 * rendered size, the straight-colour RGBA pixels, the wand's log lines and the exceptions that
 * broken documents raise. The fixture gives each test its own wand. ReadSvg sets a transparent
 * background and a size before the read, and Pixel exports one point of the drawing. Entities
 * declared inside a document are expanded, one whose text would come from a file is not, and an
 * entity loop fails the read.
 */
#include <gtest/gtest.h>

#include "ImagingTestSupport.h"
#include "TestSupport.h"
#include "common/Error.h"
#include "imaging/SvgRender.h"

namespace brisolt {
namespace {

using test::ExportRgba;
using test::LogRecorder;

// Google Test builds a new fixture for each test, so every test starts with an empty Wand and no
// log handler.
class SvgRenderTest : public test::ImagingTest {
 protected:
  // Reads Svg from memory into Wand after SetBackgroundColor(transparent) and SetSize.
  void ReadSvg(const std::string& Svg, uint32_t Width, uint32_t Height) {
    // With a transparent background, whatever the document leaves undrawn reads back as alpha 0,
    // which the tests check outside the shapes and in columns added by ExtentImage.
    TPixelWand transparent;
    transparent.SetColor("transparent");
    Wand.SetBackgroundColor(transparent);
    // A height of 0 lets the height follow the document's aspect ratio: 200 × 100 read at width
    // 640 gives 640 × 100 / 200 = 320.
    Wand.SetSize(Width, Height);
    Wand.ReadImageBlob(Svg.data(), Svg.size());
  }
  // Exports the single pixel at X, Y as four 8-bit samples in R, G, B, A order.
  std::vector<uint8_t> Pixel(uint32_t X, uint32_t Y) {
    std::vector<uint8_t> rgba(4);
    Wand.ExportImagePixels(static_cast<int32_t>(X), static_cast<int32_t>(Y), 1, 1, "RGBA", StorageType::CharPixel,
                           rgba.data());
    return rgba;
  }
  TMagickWand Wand;
};

// A 4 × 2 document: a red 2 × 2 square on the left, a blue 1 × 1 square at half fill opacity in
// column 2 of row 0, and nothing in column 3 or under the blue square, so its rendering at its own
// size is known pixel by pixel.
const char kTiny[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="2">)"
                     R"(<rect x="0" y="0" width="2" height="2" fill="#ff0000"/>)"
                     R"(<rect x="2" y="0" width="1" height="1" style="fill:#0000ff;fill-opacity:0.5"/></svg>)";

// Read without ReadSvg, so neither size nor background is set; the log's first line is the read
// with the blob's length, its third the properties of the image read.
TEST_F(SvgRenderTest, TinyDocumentAtItsOwnSizeGivesExactPixels) {
  LogRecorder log;
  Wand.OnLog = log.Event();
  const std::string svg = kTiny;
  Wand.ReadImageBlob(svg.data(), svg.size());
  EXPECT_EQ(log.Lines[0], "MagickReadImageBlob " + std::to_string(svg.size()));
  EXPECT_EQ(log.Lines[2], "Width [4] Height [2] Colorspace [sRGB] Type [TrueColorAlpha] Depth [8]");
  // Straight colour: the half-transparent blue keeps its full blue.
  EXPECT_EQ(ExportRgba(Wand), (std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 128, 0, 0, 0, 0,  //
                                                    255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 0,   0,   0, 0, 0, 0}));
}

// The 200 × 100 document at width 640 is scaled by 3.2: the green square from x 100 to 200 covers
// pixels 320 to 640, so (480, 160) lies inside it with alpha 0.5 × 255 ≈ 128, and (319, 319) lies
// just left of it.
TEST_F(SvgRenderTest, WidthFromSetSizeAndHeightFromTheAspectRatio) {
  const std::string svg =
      R"(<?xml version="1.0" encoding="UTF-8"?>
<!-- segment artwork -->
<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
  <rect x="100" y="0" width="100" height="100" style="fill:#00ff00;fill-opacity:0.5"/>
</svg>)";
  ReadSvg(svg, 640, 0);
  EXPECT_EQ(Wand.GetImageWidth(), 640u);
  EXPECT_EQ(Wand.GetImageHeight(), 320u);
  EXPECT_EQ(Pixel(10, 10)[3], 0);  // nothing drawn there
  EXPECT_EQ(Pixel(319, 319)[3], 0);
  const std::vector<uint8_t> shape = Pixel(480, 160);
  EXPECT_NEAR(shape[3], 128, 1);
  EXPECT_EQ(shape[1], 255);
  EXPECT_EQ(Wand.CreatePngImage()->ColorType(), COLOR_RGBALPHA);
}

// Width and height are both given, so the 4 × 2 document is stretched by 2 across and 4 down: red
// covers columns 0 to 3 of every row, and (7, 7) lies under the document's empty corner.
TEST_F(SvgRenderTest, AGivenHeightIsHonoured) {
  ReadSvg(kTiny, 8, 8);
  EXPECT_EQ(Wand.GetImageWidth(), 8u);
  EXPECT_EQ(Wand.GetImageHeight(), 8u);
  EXPECT_EQ(Pixel(3, 7), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(Pixel(7, 7)[3], 0);
}

// The two columns added right of the rendering take the transparent background ReadSvg set; the
// rendered pixels stay as they were.
TEST_F(SvgRenderTest, ExtentAfterRenderingFillsWithTheWandsBackground) {
  ReadSvg(kTiny, 4, 0);
  Wand.ExtentImage(6, 2, 0, 0);
  EXPECT_EQ(Pixel(5, 1), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(Pixel(0, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(SvgRenderTest, RealDrawingFeatures) {
  // viewBox scaled ×2; CSS styles, a translated group inside a scaled group,
  // an ellipse, a path with an arc and a curve.
  const std::string svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="50" viewBox="0 0 100 50">
  <g transform="scale(0.5)">
    <g style="fill:#0000ff" transform="translate(100,0)">
      <ellipse cx="20" cy="50" rx="20" ry="10"/>
    </g>
  </g>
  <path d="M 60 10 a 10 10 0 0 1 20 0 C 80 30 60 30 60 10 Z" style="fill:#ff0000;stroke:none"/>
  <rect x="0" y="40" width="10" height="10" style="fill:white;opacity:0.25"/>
</svg>)svg";
  // The viewBox equals the document's size, so only width 200 scales it, by 2: the ellipse's
  // centre (20 + 100, 50) halved is (60, 25), pixel (120, 50), and its vertical radius 10 halved
  // and doubled is 10 pixels, so (120, 35) lies above it. The white square at opacity 0.25 gives
  // alpha 0.25 × 255 ≈ 64 with its red still 255.
  ReadSvg(svg, 200, 0);
  ASSERT_EQ(Wand.GetImageHeight(), 100u);
  EXPECT_EQ(Pixel(120, 50), (std::vector<uint8_t>{0, 0, 255, 255}));  // ellipse centre (60, 25) ×2
  EXPECT_EQ(Pixel(120, 35)[3], 0);                                    // above the flat ellipse
  // (140, 16) is (70, 8) in document units, inside the half circle the arc draws above the chord
  // from (60, 10) to (80, 10); (140, 36) is (70, 18), inside the curve that closes the shape below
  // it.
  EXPECT_EQ(Pixel(140, 16), (std::vector<uint8_t>{255, 0, 0, 255}));  // inside the arc
  EXPECT_EQ(Pixel(140, 36), (std::vector<uint8_t>{255, 0, 0, 255}));  // inside the curve
  EXPECT_EQ(Pixel(10, 90)[3], 64);
  EXPECT_EQ(Pixel(10, 90)[0], 255);
}

// The name ends in an upper-case .SVG; the size set first reaches the read, as the log's first and
// third lines show, and width 8 gives height 4 by the 2:1 aspect ratio.
TEST_F(SvgRenderTest, FilesAreSvgByTheirExtension) {
  test::TempDir dir;
  test::WriteFile(dir.file("screen.SVG"), kTiny);
  LogRecorder log;
  Wand.OnLog = log.Event();
  Wand.SetSize(8, 0);
  Wand.ReadImage(dir.file("screen.SVG"));
  EXPECT_EQ(log.Lines[0], "MagickSetSize 8 0");
  EXPECT_EQ(log.Lines[2], "MagickReadImage \"" + dir.file("screen.SVG") + "\"");
  EXPECT_EQ(Wand.GetImageWidth(), 8u);
  EXPECT_EQ(Wand.GetImageHeight(), 4u);
}

TEST_F(SvgRenderTest, BrokenDocumentsFailAsReads) {
  test::TempDir dir;
  // The document stops inside an element, so it is no well-formed XML.
  test::WriteFile(dir.file("broken.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect");
  try {
    Wand.ReadImage(dir.file("broken.svg"));
    FAIL() << "expected an error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()).rfind("MagickReadImage failed\r\n\r\nCorruptImageError\r\n\r\n", 0), 0u)
        << e.what();
  }
  // No width or height in the document and no size set on the wand: the read throws.
  const std::string sizeless = R"(<svg xmlns="http://www.w3.org/2000/svg"><rect width="1" height="1"/></svg>)";
  EXPECT_THROW(Wand.ReadImageBlob(sizeless.data(), sizeless.size()), Exception);
}

// A document as Illustrator writes it, namespaces and styles as internal
// entities, renders like the same document with the entities written out,
// from memory and from a file.
TEST_F(SvgRenderTest, InternalEntitiesRenderLikeTheirText) {
  const std::string plain = kTiny;
  // The drawing of kTiny with the namespace and the blue square's style given as entities of the
  // document type's internal subset.
  const std::string illustrator =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\" [\n"
      "\t<!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n"
      "\t<!ENTITY st0 \"fill:#0000ff;fill-opacity:0.5\">\n"
      "]>\n"
      R"(<svg xmlns="&ns_svg;" width="4" height="2">)"
      R"(<rect x="0" y="0" width="2" height="2" fill="#ff0000"/>)"
      R"(<rect x="2" y="0" width="1" height="1" style="&st0;"/></svg>)";
  // The plain document's pixels are what both readings of the entity form must match.
  Wand.ReadImageBlob(plain.data(), plain.size());
  const std::vector<uint8_t> expected = ExportRgba(Wand);

  TMagickWand fromBlob;
  fromBlob.ReadImageBlob(illustrator.data(), illustrator.size());
  EXPECT_EQ(ExportRgba(fromBlob), expected);

  test::TempDir dir;
  test::WriteFile(dir.file("illustrator.svg"), illustrator);
  TMagickWand fromFile;
  fromFile.ReadImage(dir.file("illustrator.svg"));
  EXPECT_EQ(ExportRgba(fromFile), expected);
}

// An entity whose text would come from a file is never read: the file says
// red, the rectangle is not drawn red.
TEST_F(SvgRenderTest, ExternalEntitiesAreNeverRead) {
  test::TempDir dir;
  test::WriteFile(dir.file("colour.txt"), "#ff0000");
  // The entity's text is the file's path as a file URL; had it been read the rectangle would be
  // filled red, so the check is only that the pixel is not opaque red.
  const std::string svg = "<!DOCTYPE svg [<!ENTITY colour SYSTEM \"file://" + dir.file("colour.txt") +
                          "\">]><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\">"
                          "<rect width=\"2\" height=\"2\" fill=\"&colour;\"/></svg>";
  Wand.ReadImageBlob(svg.data(), svg.size());
  const std::vector<uint8_t> pixel = Pixel(0, 0);
  EXPECT_FALSE(pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 0 && pixel[3] == 255);
}

TEST_F(SvgRenderTest, EntityLoopFailsAsAReadWithTheReason) {
  // Entities a and b each expand to the other, so expanding &a; never ends; the read must stop and
  // name the entity.
  const std::string svg =
      "<!DOCTYPE svg [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"><title>&a;</title></svg>";
  try {
    Wand.ReadImageBlob(svg.data(), svg.size());
    FAIL() << "expected an error";
  } catch (const Exception& e) {
    EXPECT_EQ(std::string(e.what()),
              "MagickReadImageBlob failed\r\n\r\nCorruptImageError\r\n\r\nentity \"a\" refers to itself");
  }
}

TEST(LooksLikeSvg, Cases) {
  // A byte order mark, spaces, the XML declaration, a document type and comments are passed over
  // before the first element, which must be svg with or without a prefix; an element only starting
  // with svg, another first element, empty text and an unterminated comment or literal are no SVG.
  const std::pair<std::string, bool> cases[] = {
      {"<svg/>", true},
      {"\xEF\xBB\xBF  <?xml version=\"1.0\"?><!DOCTYPE svg PUBLIC \"x\" \"y\"><!-- c --><svg>", true},
      {"<svg:svg xmlns:svg=\"http://www.w3.org/2000/svg\">", true},
      {"<svgx>", false},
      {"<html><svg>", false},
      {"\x89PNG\r\n", false},
      {"", false},
      {"<!-- unterminated", false},
      // A document type declaration with an internal subset: its ">" and "]"
      // inside literals and comments do not end it.
      {"<?xml version=\"1.0\"?><!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"svg11.dtd\" [\n"
       "<!ENTITY ns_svg \"http://www.w3.org/2000/svg\"><!ENTITY odd 'a>b]c'><!-- ]> -->\n]>\n<svg xmlns=\"&ns_svg;\">",
       true},
      {"<!DOCTYPE html [<!ENTITY a \"<svg>\">]><html>", false},
      {"<!DOCTYPE svg [<!ENTITY a \"unterminated>]><svg>", false},
  };
  for (const auto& [text, svg] : cases) EXPECT_EQ(LooksLikeSvg(text.data(), text.size()), svg) << text;
}

}  // namespace
}  // namespace brisolt
