// The lens solver's outline: the shot's last roto spline evaluated through
// its curves by the roto layers, not its control polygon.
#include "lens/lensoutline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "roto/access/rotohooks.h"
#include "roto/rotolayer.h"
#include "roto/tests/rotohelp.h"
#include "scene/master.h"

namespace {

class LensOutlineTest : public ::testing::Test {
 protected:
  LensOutlineTest() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene).row;
    scene.mondoDepth++;
    InstallRotoHooks();
  }
  void TearDown() override {
    SetRotoHooks(RotoHooks{});
    scene.mondoDepth = 0;
  }
  // A smooth closed spline (no corners) through the four points.
  int SmoothSpline(const std::vector<std::pair<float, float>>& points) {
    const int sp = AddRotoSpline(scene, cam, points);
    for (int i = 0, n = scene.GetSafeCount(A_SPLINE, sp, SplF::PointFlags); i < n; ++i)
      scene.SetInt(0, A_SPLINE, sp, SplF::PointFlags, i);
    return sp;
  }
  QilI scene;
  int cam = 0;
};

TEST_F(LensOutlineTest, TheLastSplineGivesItsCurveNotItsPolygon) {
  SmoothSpline({{3.0f, 3.0f}, {4.0f, 3.0f}, {4.0f, 4.0f}, {3.0f, 4.0f}});  // not the last
  SmoothSpline({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
  std::unique_ptr<LensOutline> o(ReadShotOutline(&scene, 0, 0));
  ASSERT_NE(o, nullptr);
  // The closed curve through the square's corners bulges past its sides:
  // longer than the square and holding points just outside it.
  EXPECT_GT(o->xy.size() / 2, 9u);
  EXPECT_GT(o->Length(), 4.2);
  EXPECT_LT(o->Length(), 2 * M_PI * std::sqrt(0.5) + 0.05);
  EXPECT_TRUE(o->Contains(0.55, 0.0));
  EXPECT_TRUE(o->Contains(0.0, -0.55));
  EXPECT_FALSE(o->Contains(0.75, 0.0));
  EXPECT_FALSE(o->Contains(3.5, 3.5));
  // Closed once: the first point is not repeated before the closing copy.
  const size_t n = o->xy.size();
  EXPECT_FALSE(o->xy[n - 4] == o->xy[0] && o->xy[n - 3] == o->xy[1]);
}

TEST_F(LensOutlineTest, NoSplineOrNoRotoLayersGiveNoOutline) {
  EXPECT_EQ(ReadShotOutline(&scene, 0, 0), nullptr);
  SmoothSpline({{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}});
  SetRotoHooks(RotoHooks{});
  EXPECT_EQ(ReadShotOutline(&scene, 0, 0), nullptr);
  EXPECT_EQ(ReadShotOutline(&scene, 5, 0), nullptr);
}

}  // namespace
