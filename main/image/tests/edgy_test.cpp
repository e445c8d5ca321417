// Edge and corner detection: kernel sizes, frames too small for the kernels,
// the vector filtering against the plain twins, and chains and corners on
// drawn shapes.
#include "image/edgy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "core/cpufeatures.h"

namespace {

using Shape = std::function<bool(int x, int y)>;

// A grey frame: bright where the shape holds, dark elsewhere.
std::vector<uint16_t> Draw(int w, int h, const Shape& bright) {
  std::vector<uint16_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[static_cast<size_t>(y) * w + x] = bright(x, y) ? 50000 : 10000;
  return px;
}

struct Detection {
  EdgeDetector det;
  Detection(int w, int h, const std::vector<uint16_t>& px, EdgeSettings s = {},
            bool plainKernels = false)
      : det(s, w, h, 1.0, 1) {
    DetectProcessorFeatures();
    det.plainKernels = plainKernels;
    det.ComputeGradients(px.data(), w);
    det.Detect();
  }
};

bool AllBlack(const uint8_t* pixels, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (pixels[i]) return false;
  return true;
}

TEST(EdgeKernel, TapCountsFollowTheStoreFormat) {
  struct Case {
    int size, format, taps;
  } cases[] = {{3, 0, 13}, {3, 1, 11}, {3, 3, 11}, {1, 1, 7}, {5, 1, 17}};
  for (const Case& c : cases) {
    for (bool derivative : {false, true}) {
      int size = c.size;
      Tab<int16_t> taps;
      MakeEdgeKernel(&size, derivative, c.format, &taps);
      EXPECT_EQ(size, c.taps) << c.size << " format " << c.format;
      ASSERT_EQ(taps.Count(), c.taps);
      int n = c.taps / 2;
      for (int i = 0; i <= n; i++) {
        // Smoothing is symmetric, the derivative antisymmetric.
        EXPECT_EQ(taps[n + i], derivative ? -taps[n - i] : taps[n - i]);
      }
    }
  }
}

// Reachable from the settings: a frame no larger than the kernels gives an
// empty result (no gradient, no chain, no corner, a black picture) rather
// than an assertion failure.
TEST(EdgeDetector, FrameSmallerThanTheKernelsGivesAnEmptyResult) {
  const int sizes[][2] = {{10, 10}, {10, 40}, {40, 10}, {1, 1}, {0, 0}};
  for (const auto& s : sizes) {
    std::vector<uint16_t> px = Draw(s[0], s[1], [](int x, int) { return x % 2 == 0; });
    Detection run(s[0], s[1], px);
    EXPECT_EQ(run.det.chains.Count(), 0);
    EXPECT_EQ(run.det.corners.Count(), 0);
    BITMAPINFOHEADER header;
    uint8_t* pixels = nullptr;
    ASSERT_EQ(run.det.DrawGradient(&header, &pixels), 1);
    EXPECT_EQ(header.biWidth, s[0]);
    EXPECT_EQ(header.biHeight, s[1]);
    EXPECT_TRUE(AllBlack(pixels, static_cast<size_t>((3 * s[0] + 3) & ~3) * s[1]));
    free(pixels);
  }
}

TEST(EdgeDetector, VectorFilteringAgreesWithPlainTwins) {
  const int w = 97, h = 61;
  std::vector<uint16_t> px(static_cast<size_t>(w) * h);
  srand(5);
  for (auto& v : px) v = static_cast<uint16_t>(rand() & 0xFFFF);
  Detection vec(w, h, px), ref(w, h, px, {}, true);
  EXPECT_EQ(std::memcmp(vec.det.magnitude, ref.det.magnitude, sizeof(uint16_t) * w * h), 0);
  EXPECT_EQ(std::memcmp(vec.det.direction, ref.det.direction, static_cast<size_t>(w) * h), 0);
}

TEST(EdgeDetector, FlatFrameHasNoChainAndABlackChainDisplay) {
  const int w = 80, h = 60;
  Detection run(w, h, Draw(w, h, [](int, int) { return false; }));
  EXPECT_EQ(run.det.chains.Count(), 0);
  BITMAPINFOHEADER header;
  uint8_t* pixels = nullptr;
  ASSERT_EQ(run.det.DrawEdgeChains(&header, &pixels), 1);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_TRUE(AllBlack(pixels, static_cast<size_t>((3 * w + 3) & ~3) * h));
  free(pixels);
}

TEST(EdgeDetector, StraightEdgeIsOneChainWithoutCorner) {
  const int w = 120, h = 100;
  Detection run(w, h, Draw(w, h, [](int x, int) { return x >= 60; }));
  ASSERT_EQ(run.det.chains.Count(), 1);
  EXPECT_EQ(run.det.corners.Count(), 0);
  // The chain lies on the step, within a pixel.
  const Tab<EdgePoint>& pts = run.det.chains[0]->points;
  for (int i = 0; i < pts.Count(); i++) EXPECT_NEAR(pts[i].x, 59.5, 1.0);
}

TEST(EdgeDetector, RightAngleGivesOneCornerNearTheMeetingPoint) {
  const int w = 160, h = 160;
  Detection run(w, h, Draw(w, h, [](int x, int y) { return x >= 70 && y >= 70; }));
  EXPECT_EQ(run.det.chains.Count(), 2);
  ASSERT_EQ(run.det.corners.Count(), 1);
  EXPECT_NEAR(run.det.corners[0].point.x, 69.5, 3.0);
  EXPECT_NEAR(run.det.corners[0].point.y, 69.5, 3.0);

  Tab<uint8_t> blips;
  run.det.StoreCornerBlips(&blips);
  ASSERT_EQ(blips.Count(), 32);
  float uv[2];
  std::memcpy(uv, &blips[8], 8);
  EXPECT_NEAR(uv[0], 2 * (run.det.corners[0].point.x + 0.5) / w - 1, 1e-6);
  uint16_t code;
  std::memcpy(&code, &blips[24], 2);
  EXPECT_EQ(code & 0xFC00, 0x2000);
  EXPECT_EQ(blips[0], 0xFF);
  EXPECT_EQ(blips[30], 0xFF);
}

TEST(EdgeDetector, CornerNearerTheBorderThanTheKernelIsDropped) {
  const int w = 160, h = 160;
  Detection run(w, h, Draw(w, h, [](int x, int y) { return x >= 8 && y >= 8; }));
  EXPECT_EQ(run.det.corners.Count(), 0);
}

TEST(EdgeDetector, ShortChainsAreDroppedButKeepTheirPixelsUsed) {
  const int w = 120, h = 100;
  EdgeSettings s;
  s.minLength = 1000;
  Detection run(w, h, Draw(w, h, [](int x, int) { return x >= 60; }), s);
  EXPECT_EQ(run.det.chains.Count(), 0);
  int used = 0;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) used += run.det.Used(x, y);
  EXPECT_GT(used, 50);
}

// A wedge of 15 degrees, below half a 40-degree sharpness: its two edges
// meet but are too close to parallel to make a corner; with a 20-degree
// sharpness the same wedge has one. The curvature limit is wide enough for
// the staircase of the slanted edge.
TEST(EdgeDetector, NarrowWedgeGivesACornerOnlyAboveTheSharpness) {
  const int w = 300, h = 200;
  const double slope = std::tan(15 * M_PI / 180);
  auto wedge =
      Draw(w, h, [slope](int x, int y) { return x > 40 && y > 60 && y < 60 + slope * (x - 40); });
  EdgeSettings s;
  s.curvature = 45;
  s.intersect = 40;  // the edges blur together for some way from the tip
  s.sharpness = 40;
  Detection strict(w, h, wedge, s);
  EXPECT_GE(strict.det.chains.Count(), 2);
  EXPECT_EQ(strict.det.corners.Count(), 0);
  s.sharpness = 20;
  Detection lenient(w, h, wedge, s);
  EXPECT_EQ(lenient.det.corners.Count(), 1);
}

// A wedge of 60 degrees has its corner at the tip.
TEST(EdgeDetector, WideWedgeGivesItsTipCorner) {
  const int w = 200, h = 160;
  const double slope = std::tan(60 * M_PI / 180);
  Detection run(w, h, Draw(w, h, [slope](int x, int y) {
                  return x > 40 && y > 40 && y < 40 + slope * (x - 40);
                }));
  ASSERT_EQ(run.det.corners.Count(), 1);
  EXPECT_NEAR(run.det.corners[0].point.x, 40.5, 4.0);
  EXPECT_NEAR(run.det.corners[0].point.y, 40.5, 4.0);
}

}  // namespace
