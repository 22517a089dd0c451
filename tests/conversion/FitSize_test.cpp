// The size-fitting rule shared by every rendering step.
#include "conversion/FitSize.h"

#include <gtest/gtest.h>

namespace brisolt {
namespace {

struct FitCase {
  uint32_t srcW, srcH, maxW, maxH;
  bool stretch;
  uint32_t outW, outH;
};

class FitSizeTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(FitSizeTest, Fits) {
  const FitCase& c = GetParam();
  const TFitSize r = GetFitSize(c.srcW, c.srcH, c.maxW, c.maxH, c.stretch);
  EXPECT_EQ(r.W, c.outW);
  EXPECT_EQ(r.H, c.outH);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FitSizeTest,
    ::testing::Values(FitCase{600, 450, 640, 480, false, 640, 480},   // same aspect ratio fills the box
                      FitCase{500, 500, 640, 480, false, 480, 480},   // narrower: height-limited
                      FitCase{1000, 300, 640, 480, false, 640, 192},  // wider: width-limited
                      FitCase{500, 500, 320, 240, true, 320, 240},    // stretch ignores the ratio
                      FitCase{480, 640, 480, 640, false, 480, 640},   // portrait stage
                      FitCase{4, 1, 2, 10, false, 2, 0},              // 0.5 rounds to 0 (even)
                      FitCase{4, 3, 2, 10, false, 2, 2},              // 1.5 rounds to 2
                      FitCase{4, 5, 2, 10, false, 2, 2},              // 2.5 rounds to 2
                      FitCase{4, 7, 2, 10, false, 2, 4},              // 3.5 rounds to 4
                      FitCase{0, 100, 640, 480, false, 0, 0}));       // empty source, no division by zero

}  // namespace
}  // namespace brisolt
