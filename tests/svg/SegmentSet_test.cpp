// Isolating a set of segments in one pass, compared with isolating one title
// at a time on small SVG documents held in memory.
#include "svg/SegmentSet.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace brisolt {
namespace {

const std::string kOpen =
    R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape">)";
const std::string kClose = "</svg>";

std::string Wrap(const std::string& Body) { return kOpen + Body + kClose; }

// This gives the reference result: a fresh parse isolated with IsolateSegment for one title, then
// saved.
std::string OneTitle(const std::string& Body, const std::string& Driver, const std::string& Title) {
  auto document = ParseSvg(Wrap(Body));
  IsolateSegment(*document, Driver, Title);
  return SaveSvgToString(*document);
}

// The fourth argument is false here. The marking test passes true and reads the roots of the
// result. Exact is reported only when the caller asks for it.
std::string TitleSet(const std::string& Body, const std::string& Driver, const std::unordered_set<std::string>& Titles,
                     bool* Exact = nullptr) {
  auto document = ParseSvg(Wrap(Body));
  const TSegmentSetIsolation result = IsolateSegmentSet(*document, Driver, Titles, false);
  if (Exact) *Exact = result.Exact;
  return SaveSvgToString(*document);
}

struct TSetCase {
  const char* Name;
  std::string Body;
  std::string Driver;
};
// This lets googletest name a failing case by its Name instead of dumping the struct's bytes.
void PrintTo(const TSetCase& c, std::ostream* os) { *os << c.Name; }

class SingleTitleSet : public ::testing::TestWithParam<TSetCase> {};

// With a single title the set isolation leaves exactly the document the
// one-title isolation leaves, for every title of the document.
TEST_P(SingleTitleSet, MatchesIsolateSegmentForEveryTitle) {
  const TSetCase& c = GetParam();
  // Titles come from ListSegments, so duplicates and inner titles are each checked in turn, and
  // the comparison is of the whole saved documents.
  const std::vector<std::string> titles = ListSegments(*ParseSvg(Wrap(c.Body)));
  ASSERT_FALSE(titles.empty());
  for (const std::string& title : titles) {
    SCOPED_TRACE(title);
    bool exact = false;
    // Both sides start from a fresh parse, since each isolation edits its document in place.
    EXPECT_EQ(TitleSet(c.Body, c.Driver, {title}, &exact), OneTitle(c.Body, c.Driver, title));
    EXPECT_TRUE(exact);
  }
}

// The bodies cover shapes other than paths, groups with inner titles, conflicting titles, a
// "white" label and near-white fills. The last case uses gnw_dkjr and path108's coordinate, so the
// per-game corrections must also come out the same.
INSTANTIATE_TEST_SUITE_P(
    Documents, SingleTitleSet,
    ::testing::Values(
        TSetCase{"FlatPaths",
                 R"(<path id="a" style="fill:#ffffff;fill-opacity:0.5"><title>1</title></path>)"
                 R"(<path id="b"><title>2</title></path><ellipse><title>3</title></ellipse>)",
                 "gnw_x"},
        TSetCase{"GroupsWithInnerTitles",
                 R"(<g><title>1</title><path><title>2</title></path><path style="fill:#fffffe"/></g>)"
                 R"(<g><path><title>2</title></path><g><title>3</title><path><title>3</title></path></g></g>)",
                 "gnw_x"},
        TSetCase{"ConflictingTitlesAndWhiteLabel",
                 R"(<path><title>1</title><title>2</title></path><path inkscape:label="white"><title>1</title></path>)"
                 R"(<path><title>2</title></path><rect><title>4</title></rect>)",
                 "gnw_x"},
        TSetCase{"BasicShapes",
                 R"(<rect id="r" style="fill:#ffffff"><title>1</title></rect><circle><title>2</title></circle>)"
                 R"(<g><title>3</title><polygon><title>3</title></polygon><line/></g><polyline/>)"
                 R"(<line><title>1</title></line><rect/>)",
                 "gnw_x"},
        TSetCase{
            "GameCorrections",
            R"(<path id="path348"><title>1</title></path><path id="path108" d="M 17771.838 0"><title>2</title></path>)"
            R"(<path id="path46"><title>3</title></path>)",
            "gnw_dkjr"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The group titled 1 stays but keeps only its title, even though its inner path carries 2, a title
// in the set. The top-level path titled 2 stays, 3 goes, and the untitled x stays.
TEST(IsolateSegmentSet, KeepsTheUnionOfItsTitlesAndWhatBelongsToNone) {
  const std::string body = R"(<g><title>1</title><path><title>2</title></path></g>)"
                           R"(<path><title>2</title></path><path><title>3</title></path><path id="x"/>)";
  EXPECT_EQ(TitleSet(body, "gnw_x", {"1", "2"}),
            Wrap(R"(<g><title>1</title></g><path><title>2</title></path><path id="x"/>)"));
  // An empty set removes every titled element and leaves only what belongs to no title.
  EXPECT_EQ(TitleSet(body, "gnw_x", {}), Wrap(R"(<path id="x"/>)"));
  // Titled shapes of every kind are segments; untitled ones belong to none.
  const std::string shapes = R"(<rect><title>1</title></rect><circle><title>2</title></circle><rect/>)";
  EXPECT_EQ(TitleSet(shapes, "gnw_x", {"2"}), Wrap(R"(<circle><title>2</title></circle><rect/>)"));
  EXPECT_EQ(TitleSet(shapes, "gnw_x", {}), Wrap(R"(<rect/>)"));
}

// Roots are listed in document order. The group keeps its existing id, the bare path gets a new
// non-empty id that differs from the one already present, and the path inside the untitled group
// is itself a root and keeps its own id "p".
TEST(IsolateSegmentSet, MarksEverySegmentRootWithAUniqueId) {
  auto document = ParseSvg(Wrap(R"(<g id="brisolt-segment-0"><title>1</title><path><title>1</title></path></g>)"
                                R"(<path><title>2</title></path><g><path id="p"><title>3</title></path></g>)"));
  const TSegmentSetIsolation result = IsolateSegmentSet(*document, "gnw_x", {"1", "2", "3"}, true);
  ASSERT_EQ(result.Roots.size(), 3u);
  EXPECT_EQ(result.Roots[0].Id, "brisolt-segment-0");
  EXPECT_EQ(result.Roots[0].Title, "1");
  EXPECT_EQ(result.Roots[1].Title, "2");
  EXPECT_NE(result.Roots[1].Id, "brisolt-segment-0");
  EXPECT_FALSE(result.Roots[1].Id.empty());
  EXPECT_EQ(result.Roots[2].Id, "p");
  EXPECT_EQ(result.Roots[2].Title, "3");
  EXPECT_TRUE(result.Exact);
}

// Content whose drawing a batched rendering could not reproduce exactly.
TEST(IsolateSegmentSet, TellsWhenTheSetDocumentMayDrawDifferently) {
  // Each body holds something whose drawing a batched rendering may not reproduce: a repeated
  // white fill, a reference by use, a style sheet, a filter over a segment, or a title inside
  // definitions. Exact starts true, so only the call can clear it.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"repeated white fill", R"(<path style="fill:#ffffff;fill:#ffffff"/><path><title>2</title></path>)"},
      {"use", R"(<path id="p"><title>1</title></path><use href="#p"/>)"},
      {"style sheet", R"(<style>path{fill:red}</style><path><title>1</title></path>)"},
      {"filter", R"x(<g filter="url(#f)"><path><title>1</title></path></g>)x"},
      {"title in definitions", R"(<defs><path id="d"><title>1</title></path></defs>)"},
  };
  for (const auto& [name, body] : cases) {
    bool exact = true;
    TitleSet(body, "gnw_x", {"1", "2"}, &exact);
    EXPECT_FALSE(exact) << name;
  }
  // Two elements sharing the id "d" also make the result inexact.
  auto duplicated = ParseSvg(Wrap(R"(<path id="d"><title>1</title></path><rect id="d"/>)"));
  EXPECT_FALSE(IsolateSegmentSet(*duplicated, "gnw_x", {"1"}, true).Exact) << "duplicated id";
}

}  // namespace
}  // namespace brisolt
