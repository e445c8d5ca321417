// Planar masks through the roto splines' outline maker: sharp corners keep
// the polygon, smooth points follow the curve.
#include "app/planaroutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "planar/zimage.h"
#include "planar/zmask.h"

namespace {

double Sum(const ZImage* m) {
  double s = 0;
  for (int y = 0; y < m->hei; ++y)
    for (int x = 0; x < m->wid; ++x) s += m->Row(y, 0)[x];
  return s;
}

// The mask of an outline over a 100 x 100 plane, with or without the maker.
ZImage* Render(const std::vector<double>& xy, const std::vector<unsigned char>& corners, bool roto) {
  ZSetOutlineMaker(roto ? &RotoOutline : nullptr);
  ZImage* m = ZImageNew(100, 100, 1);
  ZRenderPlaneOutline((int)corners.size(), xy.data(), corners.data(), 0, 2, m, 1.0, nullptr);
  ZSetOutlineMaker(nullptr);
  return m;
}

TEST(PlanarRotoOutline, CornersKeepThePolygon) {
  const std::vector<double> xy = {0.1, 0.2, 0.8, 0.15, 0.9, 0.7, 0.3, 0.85};
  const std::vector<unsigned char> sharp(4, 1);
  ZImage* a = Render(xy, sharp, false);
  ZImage* b = Render(xy, sharp, true);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 100; ++x) ASSERT_EQ(a->Row(y, 0)[x], b->Row(y, 0)[x]) << x << ", " << y;
  ZImageFree(a);
  ZImageFree(b);
}

// Twelve smooth points on a circle of radius 40 pixels: the curve's mask
// holds the circle's area within 0.5 %, the polygon's falls about 4 % short.
TEST(PlanarRotoOutline, SmoothPointsFollowTheCurve) {
  std::vector<double> xy;
  for (int i = 0; i < 12; ++i) {
    const double t = 2 * M_PI * i / 12;
    xy.push_back(0.5 + 0.4 * std::cos(t));
    xy.push_back(0.5 + 0.4 * std::sin(t));
  }
  const std::vector<unsigned char> smooth(12, 0);
  const double circle = M_PI * 40 * 40;
  ZImage* curve = Render(xy, smooth, true);
  ZImage* polygon = Render(xy, smooth, false);
  EXPECT_NEAR(Sum(curve), circle, 0.005 * circle);
  EXPECT_LT(Sum(polygon), 0.97 * circle);
  ZImageFree(curve);
  ZImageFree(polygon);
}

}  // namespace
