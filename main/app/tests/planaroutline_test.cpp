// Planar masks through the roto splines' outline maker: sharp corners keep
// the polygon, smooth points follow the curve; and the planar trackers'
// garbage mattes through the outline of the shot's spline rows.
#include "app/planaroutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "planar/zimage.h"
#include "planar/zmask.h"
#include "planar/planarmasks.h"
#include "planar/tests/planartrackscene.h"
#include "roto/access/rotoaccess.h"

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

// A garbage matte over the left half of the frame (frame coordinates with x
// scaled by the aspect, as the spline rows keep them) cuts the left half out
// of a planar tracker's mask through the outline start-up installs.
class ProgramRotoMask : public PlanarTrackScene {
 protected:
  void SetUp() override {
    PlanarTrackScene::SetUp();
    SetPlanarRotoOutline(RotoSplineOutline);
  }
  void TearDown() override {
    SetPlanarRotoOutline(nullptr);
    PlanarTrackScene::TearDown();
  }
};

TEST_F(ProgramRotoMask, ASplineRowOfTheShotMasksItsArea) {
  for (int s = 0; s < scene.GetSafeCount(A_SPLINE); ++s) scene.SetInt(1, A_SPLINE, s, SplF::Ignored);
  const double a = static_cast<double>(shot.width) / shot.height;
  const int s = scene.CreateSpline(0, SplineShape::Box(-1.1 * a, -1.1, 0, 1.1));
  scene.SetInt(-1, A_SPLINE, s, SplF::Object);
  scene.SetInt(0, A_SPLINE, s, SplF::Ignored);
  scene.SetInt(0, A_SPLINE, s, SplF::LayerType);
  const ZRect r = {0, 0, shot.width, shot.height};
  ZImage* mask = BuildRotoMask(&scene, 0, 5, r);
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(mask->Row(90, 0)[20], 0.0f);
  EXPECT_EQ(mask->Row(90, 0)[300], 1.0f);
  ZImageFree(mask);
}

}  // namespace
