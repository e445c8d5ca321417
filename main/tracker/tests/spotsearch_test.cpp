// The spot search: its window, dark and bright spots, sub-pixel refinement,
// the border and too-large patterns.
#include "tracker/spotsearch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tracker/tests/synthframe.h"

namespace {

// A search image of w x h with a dark (or bright) Gaussian spot at (cx, cy).
ImageRegion16* SpotImage(int w, int h, double cx, double cy, bool bright) {
  SynthFrame f{w, h, [=](int x, int y, uint16_t out[4]) {
                 double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                 double v = 40000 * std::exp(-d / 8);
                 uint16_t g = static_cast<uint16_t>(bright ? 10000 + v : 50000 - v);
                 out[0] = out[1] = out[2] = g;
                 out[3] = 0;
               }};
  RECT all = {0, 0, w, h};
  return SynthFrame::Fetch(&f, 0, &all);
}

TEST(SpotSearch, WindowIsACosineBump) {
  SpotWindowCache cache;
  BuildSpotWindow(&cache, 5, 5);
  EXPECT_EQ(cache.weights[2 * 5 + 2], 65535);  // the centre, r = 0
  double r = std::sqrt(2 * (2.0 / 3) * (2.0 / 3));
  ASSERT_LT(r, 1);  // the corner is still inside the bump
  EXPECT_EQ(cache.weights[0], std::lround(65535 * std::cos(r * M_PI / 2)));
  double sum = 0;
  for (uint16_t w : cache.weights) sum += w;
  EXPECT_DOUBLE_EQ(cache.normaliser, sum * 65535 / 65536);
  cache.weights[0] = 7;
  BuildSpotWindow(&cache, 5, 5);  // same size: kept
  EXPECT_EQ(cache.weights[0], 7);
  BuildSpotWindow(&cache, 9, 9);
  EXPECT_EQ(cache.weights[0], 0);  // r = sqrt(2 x 0.8^2) > 1
  EXPECT_EQ(cache.weights[4 * 9 + 4], 65535);
}

TEST(SpotSearch, FindsDarkAndBrightSpots) {
  struct Case {
    double cx, cy;
    bool bright;
    int polarity, result;
  } cases[] = {
      {12.0, 10.0, false, 1, 1},
      {12.3, 9.6, false, 1, 1},
      {11.0, 13.0, true, -1, 1},
      {2.0, 2.0, false, 1, 2},  // the best placement is on the border
  };
  for (const Case& c : cases) {
    ImageRegion16* img = SpotImage(24, 20, c.cx, c.cy, c.bright);
    SpotWindowCache cache;
    double pos[2], level;
    EXPECT_EQ(SearchSpot(nullptr, img, RECT{0, 0, 7, 7}, pos, &level, &cache, c.polarity),
              c.result);
    // The window's top-left is 3 pixels before its centre.
    EXPECT_NEAR(pos[0] + 3, c.result == 1 ? c.cx : 3, c.result == 1 ? 0.25 : 1e-9) << c.cx;
    EXPECT_NEAR(pos[1] + 3, c.result == 1 ? c.cy : 3, c.result == 1 ? 0.25 : 1e-9) << c.cy;
    EXPECT_GT(level, 0);
    ReleaseImageRegion16(img);
  }
}

TEST(SpotSearch, WholePixelPositionsOnIntegerSpots) {
  ImageRegion16* img = SpotImage(24, 20, 12, 10, false);
  SpotWindowCache cache;
  double pos[2], level;
  ASSERT_EQ(SearchSpot(nullptr, img, RECT{0, 0, 7, 7}, pos, &level, &cache, 1), 1);
  EXPECT_NEAR(pos[0], 9, 1e-9);  // symmetric neighbours: no shift
  EXPECT_NEAR(pos[1], 7, 1e-9);
  ReleaseImageRegion16(img);
}

TEST(SpotSearch, PatternLargerThanTheSearchWindow) {
  ImageRegion16* img = SpotImage(8, 6, 4, 3, false);
  SpotWindowCache cache;
  double pos[2] = {-1, -1}, level = -1;
  EXPECT_EQ(SearchSpot(nullptr, img, RECT{0, 0, 9, 3}, pos, &level, &cache, 1), 0);
  EXPECT_EQ(SearchSpot(nullptr, img, RECT{0, 0, 3, 7}, pos, &level, &cache, 1), 0);
  EXPECT_EQ(SearchSpot(nullptr, img, RECT{0, 0, 8, 6}, pos, &level, &cache, 1),
            2);  // one placement
  ReleaseImageRegion16(img);
}

}  // namespace
