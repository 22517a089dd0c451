// Grouping segments into layers: no two segments of a layer meet at any step
// of the chain, every segment is in exactly one layer, and crowded segments
// do not force more layers than needed.
#include "conversion/SegmentLayers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace brisolt {
namespace {

// Traces of Count segments over one step per pair in Meeting: at step k the
// two segments of pair k share a box, every other segment has a box of its own.
std::vector<TBoxTrace> TracesMeeting(size_t Count, const std::vector<std::pair<size_t, size_t>>& Meeting) {
  std::vector<TBoxTrace> traces(Count);
  for (size_t step = 0; step < Meeting.size(); ++step)
    for (size_t i = 0; i < Count; ++i) {
      const bool meets = i == Meeting[step].first || i == Meeting[step].second;
      const int64_t x = meets ? 0 : 100 * static_cast<int64_t>(i + 1);
      traces[i].push_back({x, 0, x + 10, 10});
    }
  return traces;
}

void ExpectValidLayers(const std::vector<std::vector<size_t>>& Layers, size_t Count,
                       const std::vector<std::pair<size_t, size_t>>& Meeting) {
  std::vector<int> layerOf(Count, -1);
  for (size_t k = 0; k < Layers.size(); ++k)
    for (size_t i : Layers[k]) {
      ASSERT_LT(i, Count);
      EXPECT_EQ(layerOf[i], -1) << "segment " << i << " in two layers";
      layerOf[i] = static_cast<int>(k);
    }
  for (size_t i = 0; i < Count; ++i) EXPECT_NE(layerOf[i], -1) << "segment " << i << " in no layer";
  for (size_t k = 0; k < Layers.size(); ++k) {
    EXPECT_TRUE(std::is_sorted(Layers[k].begin(), Layers[k].end()));
    if (k > 0) {
      EXPECT_LT(Layers[k - 1].front(), Layers[k].front()) << "layers in the order of their first segment";
    }
  }
  for (const auto& [a, b] : Meeting) EXPECT_NE(layerOf[a], layerOf[b]) << a << " and " << b << " meet";
}

struct TGroupingCase {
  const char* Name;
  size_t Count;
  std::vector<std::pair<size_t, size_t>> Meeting;
  size_t Layers;
};
void PrintTo(const TGroupingCase& c, std::ostream* os) { *os << c.Name; }

class GroupIntoLayersTest : public ::testing::TestWithParam<TGroupingCase> {};

TEST_P(GroupIntoLayersTest, SegmentsThatMeetNeverShareALayer) {
  const TGroupingCase& c = GetParam();
  const auto layers = GroupIntoLayers(TracesMeeting(c.Count, c.Meeting));
  ExpectValidLayers(layers, c.Count, c.Meeting);
  EXPECT_EQ(layers.size(), c.Layers);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GroupIntoLayersTest,
    ::testing::Values(TGroupingCase{"NoneMeet", 5, {}, 1}, TGroupingCase{"Empty", 0, {}, 0},
                      TGroupingCase{"AllMeet", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}}, 4},
                      TGroupingCase{"Chain", 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}}, 2},
                      // a0 b0 a1 b1 a2 b2 in list order, a_i meeting b_j for i != j: taking
                      // them in list order needs three layers, two suffice.
                      TGroupingCase{"CrownInListOrder", 6, {{0, 3}, {0, 5}, {2, 1}, {2, 5}, {4, 1}, {4, 3}}, 2}),
    [](const auto& Info) { return Info.param.Name; });

// Segments meet when their boxes overlap at any one step, not only the last.
TEST(GroupIntoLayersTest, BoxesOverlappingAtAnEarlyStepOnlyStillMeet) {
  std::vector<TBoxTrace> traces(2);
  traces[0] = {{0, 0, 10, 10}, {0, 0, 5, 5}};
  traces[1] = {{5, 5, 15, 15}, {50, 50, 60, 60}};
  EXPECT_EQ(GroupIntoLayers(traces).size(), 2u);
  traces[1][0] = {10, 10, 20, 20};  // touching edges do not overlap
  EXPECT_EQ(GroupIntoLayers(traces).size(), 1u);
}

}  // namespace
}  // namespace brisolt
