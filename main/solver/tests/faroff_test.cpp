// Which trackers' errors stand far above the rest: at or above both the
// floor and five times the median, largest first.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solver/faroff.h"

namespace {

// In the row that uses these, the finite errors 0.2, 0.2 and 12 have median 0.2, so 12 is named.
// Counting infinity too would lift the median to 6.1 and the limit to 30.5, and 12 would drop out.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
  const char* what;
  std::vector<double> errorsHPix;
  double floorHPix;
  // Zero-based indices into errorsHPix, compared in order as well as in content.
  std::vector<int> named;
};

TEST(FarAboveTheRest, NamesErrorsAboveBothTheFloorAndFiveTimesTheMedian) {
  // Two rows pin the median of an even count. For 1, 1, 2, 4, 10.5, 19 it is 3 and the limit 15,
  // so only 19 passes; taking 2 would also name 10.5, taking 4 would name none. In the poor shots
  // it is 3.15, limit 15.75, between 15.7 and 15.8.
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

// Names count from 1, so the error at index 5 belongs to Tracker6.
std::vector<std::string> Names(size_t n) {
  std::vector<std::string> names;
  for (size_t i = 0; i < n; ++i) names.push_back("Tracker" + std::to_string(i + 1));
  return names;
}

TEST(FarOffLines, NameTheTrackersWithTheirErrorsAndTheCleanUp) {
  struct Lines {
    const char* what;
    std::vector<double> errorsHPix;
    std::vector<std::string> lines;
  };
  // Thirty low errors outnumber the twelve high ones, which keeps the median at 0.3. The high
  // ones, 20 to 31, fall to Tracker31 to Tracker42; the two smallest become the "2 more".
  std::vector<double> twelve(30, 0.3);
  for (int i = 0; i < 12; ++i) twelve.push_back(20 + i);
  const Lines cases[] = {
      {"none far above", {0.2, 0.3, 0.25}, {}},
      {"one",
       {0.2, 0.21, 0.19, 0.2, 0.22, 12.96, 0.18, 0.2},
       {"Camera01: 1 tracker far above the rest (median 0.20 hpix): Tracker6 at 12.96 hpix.",
        "Camera01: Track > Clean up trackers deletes it as high-error; then solve again."}},
      {"twelve: ten named, largest first",
       twelve,
       {"Camera01: 12 trackers far above the rest (median 0.30 hpix): Tracker42 at 31.00 hpix, Tracker41 at "
        "30.00 hpix, Tracker40 at 29.00 hpix, Tracker39 at 28.00 hpix, Tracker38 at 27.00 hpix, Tracker37 at "
        "26.00 hpix, Tracker36 at 25.00 hpix, Tracker35 at 24.00 hpix, Tracker34 at 23.00 hpix, Tracker33 at "
        "22.00 hpix, and 2 more.",
        "Camera01: Track > Clean up trackers deletes them as high-error; then solve again."}},
  };
  for (const Lines& c : cases) {
    SCOPED_TRACE(c.what);
    // The default rule applies here, so its floor must stay at or below 12.96 for the single
    // tracker to be reported.
    EXPECT_EQ(FarOffLines("Camera01", Names(c.errorsHPix.size()), c.errorsHPix, FarOffRule{}), c.lines);
  }
}

}  // namespace
