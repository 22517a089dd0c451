// Segment listing and isolation on small SVG documents held in memory.
#include "svg/SvgDocument.h"

#include "common/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace brisolt {
namespace {

const std::string kOpen =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape">)";
const std::string kClose = "</svg>";

// The namespaces are declared on the root so that inkscape:label parses as a prefixed attribute in
// every body.
std::string Wrap(const std::string& Body) { return kOpen + Body + kClose; }

// Isolates in a document made of Body and returns the body as saved.
std::string Isolate(const std::string& Body, const std::string& DriverName, const std::string& Title) {
  // The document is parsed, isolated and saved, and then the text between the opening and closing
  // root tags is cut out.
  auto Document = ParseSvg(Wrap(Body));
  IsolateSegment(*Document, DriverName, Title);
  const std::string Saved = SaveSvgToString(*Document);
  // A root left without children is written as an empty element.
  if (Saved == kOpen.substr(0, kOpen.size() - 1) + "/>") return "";
  // The saved text must start with the exact opening tag; otherwise cutting at kOpen.size() would
  // slice in the wrong place.
  EXPECT_EQ(Saved.rfind(kOpen, 0), 0u) << Saved;
  EXPECT_GE(Saved.size(), kOpen.size() + kClose.size());
  // This guard comes before substr, because the unsigned size subtraction would wrap around on a
  // shorter string.
  if (Saved.size() < kOpen.size() + kClose.size()) return Saved;
  return Saved.substr(kOpen.size(), Saved.size() - kOpen.size() - kClose.size());
}

// ---------------------------------------------------------------- ListSegments

TEST(ListSegments, EveryTitleInDocumentOrder) {
  // The expectation shows the rules. The root's title counts. Duplicates are kept. Surrounding
  // white space is trimmed. A comment splits no text, so "2.0.1" results. CDATA counts as text. A
  // nested title yields "outerinner" for the outer title and then "inner". Title, svg:title and a
  // processing instruction are not titles.
  const std::string Body =
      "<title>doc</title>"
      "<g><title>1.0.0</title>"
      "<path><title>1.0.1</title></path>"
      "<rect><title>1.0.2</title></rect>"
      "</g>"
      "<path><title>1.0.1</title></path>"                              // duplicate kept
      "<path><title>\n\t 2.0.0  \r\n</title></path>"                   // surrounding white space
      "<path><title>2.<!-- note -->0.1</title></path>"                 // comment is not text
      "<path><title><![CDATA[2.0.2]]></title></path>"                  // CDATA is text
      "<path><title>outer<title>inner</title></title></path>"          // a title inside a title
      "<path><Title>3.0.0</Title><svg:title>3.0.1</svg:title></path>"  // other names
      "<?title 9.9.9?>";                                               // a processing instruction
  const auto Document = ParseSvg(Wrap(Body));
  const std::vector<std::string> Expected = {"doc",   "1.0.0", "1.0.1", "1.0.2",      "1.0.1",
                                             "2.0.0", "2.0.1", "2.0.2", "outerinner", "inner"};
  EXPECT_EQ(ListSegments(*Document), Expected);
}

TEST(ListSegments, BelowTheNodeOnly) {
  // Listing from the group reaches only its own subtree, so path a's title is not included. The
  // group's title holds "b" and a nested title "c", giving "bc", then "c".
  const auto Document = ParseSvg(Wrap("<path><title>a</title></path><g><title>b<title>c</title></title></g>"));
  const pugi::xml_node Group = Document->Xml().child("svg").child("g");
  EXPECT_EQ(ListSegments(Group), (std::vector<std::string>{"bc", "c"}));
  EXPECT_EQ(ListSegments(Group.child("title")), (std::vector<std::string>{"c"}));
  // A document with no title yields an empty list.
  EXPECT_TRUE(ListSegments(*ParseSvg("<svg><path/></svg>")).empty());
}

// Every title ListSegments reports keeps its own element when isolated.
TEST(ListSegments, EveryListedTitleIsolatesItsElement) {
  // Each title is written in a different awkward way: a leading space, a trailing newline, a split
  // by a comment, or inside CDATA with spaces.
  const std::string Body =
      "<path id='a'><title> 0.0.1</title></path>"
      "<path id='b'><title>0.0.2\n</title></path>"
      "<path id='c'><title>0.<!--x-->0.3</title></path>"
      "<path id='d'><title><![CDATA[ 0.0.4 ]]></title></path>";
  const auto Titles = ListSegments(*ParseSvg(Wrap(Body)));
  ASSERT_EQ(Titles, (std::vector<std::string>{"0.0.1", "0.0.2", "0.0.3", "0.0.4"}));
  const std::vector<std::string> Ids = {"a", "b", "c", "d"};
  for (std::size_t I = 0; I < Titles.size(); ++I) {
    // Each title gets a fresh parse, because isolation removes elements from the document it
    // edits.
    auto Document = ParseSvg(Wrap(Body));
    IsolateSegment(*Document, "gnw_test", Titles[I]);
    std::vector<std::string> Left;
    // Only the direct path children of the root are read. After isolating a title, only the path
    // that carries it may remain.
    for (pugi::xml_node Path : Document->Xml().child("svg").children("path"))
      Left.push_back(Path.attribute("id").value());
    EXPECT_EQ(Left, std::vector<std::string>{Ids[I]}) << Titles[I];
  }
}

// -------------------------------------------------------------- IsolateSegment

struct TIsolateCase {
  const char* Name;
  std::string Body;
  std::string DriverName;
  std::string Title;
  std::string Expected;
};

void PrintTo(const TIsolateCase& Case, std::ostream* Out) { *Out << Case.Name; }

class IsolateSegmentCases : public testing::TestWithParam<TIsolateCase> {};

// Each case is a body, a driver name and a title, and the expected output is the body as saved
// with the root tags cut away; an empty string means the root was left with no children.
TEST_P(IsolateSegmentCases, Result) {
  const TIsolateCase& Case = GetParam();
  EXPECT_EQ(Isolate(Case.Body, Case.DriverName, Case.Title), Case.Expected);
}

// Used as the name generator for the parameterised suites. Each Name must be a valid test name and
// unique within its suite.
template <typename TCase>
std::string CaseName(const testing::TestParamInfo<TCase>& Info) {
  return Info.param.Name;
}

const std::string kTwoSegments =
    "<path id=\"a\"><title>1.1.1</title></path>"
    "<path id=\"b\"><title>1.1.2</title></path>";

// Titled elements of kinds path, g, rect, circle, ellipse, polygon, polyline and line go with
// their subtree when any of their direct titles differs. An empty title keeps them all. Titles
// compare exactly after trimming surrounding white space. Untitled elements stay. Other kinds,
// such as text, defs, prefixed or capitalised names, stay but their contents are searched.
// Anything with inkscape:label exactly "white" goes. A matching inner path still goes with a group
// whose title differs.
INSTANTIATE_TEST_SUITE_P(
    Titles, IsolateSegmentCases,
    testing::Values(
        TIsolateCase{"KeepsOnlyTheWantedPath", kTwoSegments, "gnw_x", "1.1.2",
                     "<path id=\"b\"><title>1.1.2</title></path>"},
        TIsolateCase{"EmptyTitleKeepsAll", kTwoSegments, "gnw_x", "", kTwoSegments},
        TIsolateCase{"UnknownTitleRemovesAllSegments", kTwoSegments, "gnw_x", "9.9.9", ""},
        TIsolateCase{"EveryTitledShapeIsASegment",
                     "<rect><title>1</title></rect><circle><title>2</title></circle>"
                     "<polygon><title>1</title></polygon><polyline><title>2</title></polyline>"
                     "<line><title>1</title></line><rect><title>2</title></rect>",
                     "gnw_x", "2", "<circle><title>2</title></circle><polyline><title>2</title></polyline>"
                     "<rect><title>2</title></rect>"},
        TIsolateCase{"UntitledShapesStay", "<rect id=\"r\"/><circle/><polygon/><polyline/><line/>", "gnw_x", "1",
                     "<rect id=\"r\"/><circle/><polygon/><polyline/><line/>"},
        TIsolateCase{"OtherKindsKeptButSearched",
                     "<defs><text><title>1</title></text><g><title>1</title></g></defs>", "gnw_x", "2",
                     "<defs><text><title>1</title></text></defs>"},
        TIsolateCase{"PrefixedNamesAreOtherKinds", "<svg:path><title>1</title></svg:path><Path><title>1</title></Path>",
                     "gnw_x", "2", "<svg:path><title>1</title></svg:path><Path><title>1</title></Path>"},
        TIsolateCase{"EllipseIsASegment", "<ellipse><title>1</title></ellipse><ellipse><title>2</title></ellipse>",
                     "gnw_x", "2", "<ellipse><title>2</title></ellipse>"},
        TIsolateCase{"NoTitleNeverRemoved", "<path id=\"p\"/><g><path/></g>", "gnw_x", "1",
                     "<path id=\"p\"/><g><path/></g>"},
        TIsolateCase{"AnyDifferingTitleRemoves",
                     "<path><title>1</title><title>2</title></path><path><title>1</title><title>1</title></path>",
                     "gnw_x", "1", "<path><title>1</title><title>1</title></path>"},
        TIsolateCase{"OnlyDirectTitlesCount", "<g><desc><title>2</title></desc></g>", "gnw_x", "1",
                     "<g><desc><title>2</title></desc></g>"},
        TIsolateCase{"TitleComparedExactly",
                     "<path><title>1.1.1</title></path><path><title>1.1.10</title></path><path><title>A</title></path>",
                     "gnw_x", "a", ""},
        TIsolateCase{"TitleWithSurroundingWhiteSpace",
                     "<path>\n  <title>\n    0.3.1\n  </title>\n</path><path><title>0.3.2</title></path>", "gnw_x",
                     "0.3.1", "<path>\n  <title>\n    0.3.1\n  </title>\n</path>"},
        TIsolateCase{"MatchingTitleLabelledWhiteRemoved",
                     "<path inkscape:label=\"white\"><title>1</title></path><path "
                     "inkscape:label=\"White\"><title>1</title></path>",
                     "gnw_x", "1", "<path inkscape:label=\"White\"><title>1</title></path>"},
        TIsolateCase{"LabelledWhiteRemovedWithEmptyTitle",
                     "<g inkscape:label=\"white\"><path/></g><g label=\"white\"/>", "gnw_x", "",
                     "<g label=\"white\"/>"},
        TIsolateCase{"KeptGroupLosesInnerPathsOfOtherTitles",
                     "<g><title>1.0.0</title><path><title>1.0.1</title></path><path id=\"x\"/>"
                     "<g><path><title>1.0.2</title></path></g></g>",
                     "gnw_x", "1.0.0", "<g><title>1.0.0</title><path id=\"x\"/><g/></g>"},
        TIsolateCase{"KeptInnerPathGoesWithItsGroup",
                     "<g><title>1.0.0</title><path><title>1.0.1</title></path></g><rect/>", "gnw_x", "1.0.1",
                     "<rect/>"},
        TIsolateCase{"CommentsAndInstructionsStay", "<!-- c --><?pi x?><path><title>1</title></path><!-- d -->",
                     "gnw_x", "2", "<!-- c --><?pi x?><!-- d -->"}),
    CaseName<TIsolateCase>);

// Only the lower-case style attribute of a path-like element is edited. The first fill of #ffffff
// and the first of #fffffe each become #000000, and the first fill-opacity value, even " 0.25 "
// with its spaces, becomes 1. Matching is case-sensitive, so #FFFFFF and Fill-Opacity are left
// alone.
INSTANTIATE_TEST_SUITE_P(
    Styles, IsolateSegmentCases,
    testing::Values(
        TIsolateCase{"WhiteFillAndOpacity", "<path style=\"stroke:#fff;fill-opacity:0;fill:#ffffff\"/>", "gnw_x", "",
                     "<path style=\"stroke:#fff;fill-opacity:1;fill:#000000\"/>"},
        TIsolateCase{"NearWhiteAndOpacityAtTheEnd", "<path style=\"fill:#fffffe;fill-opacity:.5\"/>", "gnw_x", "",
                     "<path style=\"fill:#000000;fill-opacity:1\"/>"},
        TIsolateCase{"CapitalsUnchanged", "<path style=\"fill:#FFFFFF\"/><path style=\"Fill-Opacity:0;fill:#FFFFFE\"/>",
                     "gnw_x", "", "<path style=\"fill:#FFFFFF\"/><path style=\"Fill-Opacity:0;fill:#FFFFFE\"/>"},
        TIsolateCase{"FirstOccurrenceOnlyOnOneVisit",
                     "<path style=\"fill:#ffffff;fill:#ffffff;fill-opacity:0;fill-opacity:0\"/>", "gnw_x", "",
                     "<path style=\"fill:#000000;fill:#ffffff;fill-opacity:1;fill-opacity:0\"/>"},
        TIsolateCase{"WhiteThenNearWhite", "<g style=\"fill:#fffffe;stroke:red;fill:#ffffff\"/>", "gnw_x", "",
                     "<g style=\"fill:#000000;stroke:red;fill:#000000\"/>"},
        TIsolateCase{"OpacityKeepsItsPlace", "<ellipse style=\"a:b;fill-opacity: 0.25 ;c:d\"/>", "gnw_x", "",
                     "<ellipse style=\"a:b;fill-opacity:1;c:d\"/>"},
        TIsolateCase{"OtherKindsNotRecoloured",
                     "<text style=\"fill:#ffffff;fill-opacity:0\"/><svg:path style=\"fill:#ffffff\"/>", "gnw_x", "",
                     "<text style=\"fill:#ffffff;fill-opacity:0\"/><svg:path style=\"fill:#ffffff\"/>"},
        TIsolateCase{"ShapesRecolouredAsPaths",
                     "<rect style=\"fill:#ffffff;fill-opacity:0\"/><circle style=\"fill:#fffffe\"/>", "gnw_x", "",
                     "<rect style=\"fill:#000000;fill-opacity:1\"/><circle style=\"fill:#000000\"/>"},
        TIsolateCase{"OnlyTheStyleAttribute", "<path fill=\"#ffffff\" fill-opacity=\"0\" STYLE=\"fill:#ffffff\"/>",
                     "gnw_x", "", "<path fill=\"#ffffff\" fill-opacity=\"0\" STYLE=\"fill:#ffffff\"/>"},
        TIsolateCase{
            "KeptGroupRecolouredInnerPathRemoved",
            "<g style=\"fill:#ffffff\"><title>1</title><path style=\"fill-opacity:0\"><title>2</title></path></g>",
            "gnw_x", "1", "<g style=\"fill:#000000\"><title>1</title></g>"}),
    CaseName<TIsolateCase>);

// After a removal the walk starts again at the first child, so earlier
// siblings and their subtrees are edited again.
INSTANTIATE_TEST_SUITE_P(
    Revisits, IsolateSegmentCases,
    testing::Values(TIsolateCase{"EarlierSiblingEditedOncePerRemoval",
                                 "<path style=\"fill:#ffffff;fill:#ffffff;fill:#ffffff\"/>"
                                 "<path><title>2</title></path><path><title>3</title></path>",
                                 "gnw_x", "1", "<path style=\"fill:#000000;fill:#000000;fill:#000000\"/>"},
                    TIsolateCase{"EarlierSubtreeRevisited",
                                 "<g><path style=\"fill:#fffffe;fill:#fffffe\"/></g><path><title>2</title></path>",
                                 "gnw_x", "1", "<g><path style=\"fill:#000000;fill:#000000\"/></g>"},
                    TIsolateCase{"LaterSiblingsNotRevisited",
                                 "<path><title>2</title></path><path style=\"fill:#ffffff;fill:#ffffff\"/>", "gnw_x",
                                 "1", "<path style=\"fill:#000000;fill:#ffffff\"/>"},
                    TIsolateCase{"Path108FirstOccurrenceOnFirstVisit",
                                 "<path id=\"path108\" d=\"M 17771.838,1 L 17771.838,2\"/>", "gnw_dkjr", "",
                                 "<path id=\"path108\" d=\"M 17700,1 L 17771.838,2\"/>"},
                    TIsolateCase{"Path108SecondOccurrenceOnRevisit",
                                 "<path id=\"path108\" d=\"M 17771.838,1 L 17771.838,2\"/>"
                                 "<path><title>2</title></path>",
                                 "gnw_dkjr", "1", "<path id=\"path108\" d=\"M 17700,1 L 17700,2\"/>"}),
    CaseName<TIsolateCase>);

// ------------------------------------------------------- per-game corrections

struct TGameCase {
  // Name is the readable test name. DriverName is passed to IsolateSegment as it stands, so it can
  // differ from Name by case or a trailing space.
  const char* Name;
  std::string DriverName;
  std::vector<std::string> RemovedIds;
  // RemovedIds lists the ids of kGameIds that the driver's correction must remove. The rest must
  // remain in order.
  std::string Path108;  // the "d" of path108 afterwards
};

void PrintTo(const TGameCase& Case, std::ostream* Out) { *Out << Case.Name; }

class GameCorrections : public testing::TestWithParam<TGameCase> {};

// These are the ids the per-game corrections act on. Only path108 is given a "d" to edit.
const std::vector<std::string> kGameIds = {"path108", "path348", "path380", "path386",
                                           "path242", "path748", "path750", "path46"};

// Every id of every game's rule on a titled path, as well as on a rect (never
// removed: the corrections name paths of the real artwork) and on an untitled group.
std::string GameBody() {
  std::string Body;
  for (const std::string& Id : kGameIds) {
    // The coordinate 17771.838 appears twice, so the test shows how many occurrences the dkjr
    // correction changes.
    const std::string D = Id == "path108" ? " d=\"M 17771.838 17771.838\"" : "";
    Body += "<path id=\"" + Id + "\"" + D + "><title>5.5.5</title></path>";
  }
  Body += "<rect id=\"path46\"/><rect id=\"path242\"/>";
  return Body;
}

// Only direct path children of the root are collected, in document order, so the rects of GameBody
// never show up here.
std::vector<std::string> RemainingPathIds(const TSvgDocument& Document) {
  std::vector<std::string> Ids;
  for (pugi::xml_node Path : Document.Xml().child("svg").children("path")) Ids.push_back(Path.attribute("id").value());
  return Ids;
}

TEST_P(GameCorrections, OnlyForTheExactDriverName) {
  const TGameCase& Case = GetParam();
  // With no title and with the shared title 5.5.5, isolation itself keeps every path, so any
  // removal comes from the driver's correction alone.
  for (const std::string Title : {"", "5.5.5"}) {
    SCOPED_TRACE("title to keep '" + Title + "'");
    auto Document = ParseSvg(Wrap(GameBody()));
    IsolateSegment(*Document, Case.DriverName, Title);

    std::vector<std::string> Expected;
    for (const std::string& Id : kGameIds)
      if (std::find(Case.RemovedIds.begin(), Case.RemovedIds.end(), Id) == Case.RemovedIds.end())
        Expected.push_back(Id);
    EXPECT_EQ(RemainingPathIds(*Document), Expected);
    // Both rects remain, even those whose ids a removal rule names.
    EXPECT_EQ(std::distance(Document->Xml().child("svg").children("rect").begin(),
                            Document->Xml().child("svg").children("rect").end()),
              2);
    const pugi::xml_node Path108 = Document->Xml().child("svg").find_child_by_attribute("path", "id", "path108");
    ASSERT_TRUE(Path108);
    EXPECT_STREQ(Path108.attribute("d").value(), Case.Path108.c_str());
  }
}

const std::string kUnchanged108 = "M 17771.838 17771.838";

// The driver name must match exactly. gnw_dkjr changes only the first 17771.838 in a single visit,
// and the other four named drivers remove their ids. gnw_dkj, upper case, a trailing space and an
// empty name change nothing.
INSTANTIATE_TEST_SUITE_P(
    Drivers, GameCorrections,
    testing::Values(TGameCase{"gnw_dkjr", "gnw_dkjr", {}, "M 17700 17771.838"},
                    TGameCase{"gnw_dkjrp", "gnw_dkjrp", {"path348", "path380", "path386"}, kUnchanged108},
                    TGameCase{"gnw_pchute", "gnw_pchute", {"path242"}, kUnchanged108},
                    TGameCase{"gnw_climber", "gnw_climber", {"path748", "path750"}, kUnchanged108},
                    TGameCase{"merrycook", "merrycook", {"path46"}, kUnchanged108},
                    TGameCase{"gnw_dkj", "gnw_dkj", {}, kUnchanged108},
                    TGameCase{"GNW_DKJRP", "GNW_DKJRP", {}, kUnchanged108},
                    TGameCase{"gnw_pchute_space", "gnw_pchute ", {}, kUnchanged108},
                    TGameCase{"empty", "", {}, kUnchanged108}),
    CaseName<TGameCase>);

TEST(GameCorrections, ApplyToGroupsAndEllipsesAndNeedTheirAttributes) {
  // Under gnw_pchute a group and an ellipse with id path242 are removed as paths are. The id is
  // compared case-sensitively, so Path242 stays.
  EXPECT_EQ(Isolate("<g id=\"path242\"><path/></g><ellipse id=\"path242\"/><g id=\"Path242\"/>", "gnw_pchute", ""),
            "<g id=\"Path242\"/>");
  // Without "d", or without "id", the dkjr correction has nothing to change.
  EXPECT_EQ(Isolate("<path id=\"path108\"/><path d=\"17771.838\"/><g id=\"path108\" d=\"17771.838\"/>", "gnw_dkjr", ""),
            "<path id=\"path108\"/><path d=\"17771.838\"/><g id=\"path108\" d=\"17700\"/>");
}

}  // namespace
}  // namespace brisolt
