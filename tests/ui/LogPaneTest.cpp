// The log pane: which lines stand out, and following new lines only while
// the user is not reading back.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "UiTestSupport.h"
#include "ui/LogPane.h"

namespace brisolt {
namespace {

TEST(LogPane, ProblemLinesStandOutOthersDoNot) {
  struct TCase {
    const char* Line;
    bool Coloured;
  };
  const TCase cases[] = {
      {"ERROR => File does not exist.", true},
      {"WARNING => CRC mismatch", true},
      {"ABORTED", true},
      {"gnw_x: skipped: no SVG", true},
      {"gnw_x: imported", false},
      {"Skipped: 1", false},
      {"OK", false},
      {"Ball Juggler ...", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(TLogPane::LineColor(c.Line).isValid(), c.Coloured) << c.Line;
}

TEST(LogPane, FollowsNewLinesOnlyWhileShowingTheEnd) {
  test::App();
  TLogPane pane;
  pane.resize(300, 120);
  pane.show();
  for (int i = 0; i < 200; ++i) pane.AddLine(QString("line %1").arg(i));
  QScrollBar* bar = pane.verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum()) << "at the end, new lines stay in view";

  bar->setValue(10);  // the user reads back
  for (int i = 0; i < 50; ++i) pane.AddLine("more");
  EXPECT_EQ(bar->value(), 10) << "reading back keeps its place";
  EXPECT_LT(bar->value(), bar->maximum());

  bar->setValue(bar->maximum());  // back at the end: following again
  pane.AddLine("last");
  EXPECT_EQ(bar->value(), bar->maximum());
  EXPECT_EQ(pane.Lines().back(), "last");
}

}  // namespace
}  // namespace brisolt
