// Which trackers' errors stand far above the rest: at or above both the
// floor and five times the median, largest first.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "solver/faroff.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  const char* what;
  std::vector<double> errorsHPix;
  double floorHPix;
  std::vector<int> named;
};

TEST(FarAboveTheRest, NamesErrorsAboveBothTheFloorAndFiveTimesTheMedian) {
  const Case cases[] = {
      {"one jumper among clean trackers", {0.2, 0.21, 0.19, 0.2, 0.22, 12.96, 0.18, 0.2}, 2.0, {5}},
      {"a clean shot", {0.2, 0.21, 0.19, 0.2, 0.22, 0.18}, 2.0, {}},
      {"ten times the median but under the floor", {0.2, 0.2, 0.2, 0.2, 1.9}, 2.0, {}},
      {"exactly at the floor", {0.2, 0.2, 0.2, 0.2, 2.0}, 2.0, {4}},
      {"a shot poor alike: over the floor, under five medians", {3.0, 3.1, 2.9, 3.2, 4.0, 15.7}, 2.0, {}},
      {"a poor shot names five medians and more", {3.0, 3.1, 2.9, 3.2, 4.0, 15.8}, 2.0, {5}},
      {"largest first, ties by index", {0.3, 5, 0.3, 9, 0.3, 5, 0.3}, 2.0, {3, 1, 5}},
      {"an even count takes the middle two's mean", {1, 1, 2, 4, 10.5, 19}, 2.0, {5}},
      {"not-a-number and infinite errors are never named", {kNaN, 0.2, 0.2, 12, kInf}, 2.0, {3}},
      {"no floor: the median alone", {0.01, 0.01, 0.012, 0.01, 0.2}, 0.0, {4}},
      {"no trackers", {}, 2.0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FarOffRule rule;
    rule.floorHPix = c.floorHPix;
    EXPECT_EQ(FarAboveTheRest(c.errorsHPix, rule), c.named);
  }
}

}  // namespace
