// The part nodes of trackers: planar corners keyed together, the plane's
// pose angles, and the cross-hair lines.
#include "graph/chantkpart.h"

#include <cmath>

#include "core/transform.h"
#include "graph/chantracker.h"
#include "graph/tests/chanscene.h"

namespace {

class ChanTkPartTest : public ChanScene {
 protected:
  // A 2-D planar tracker tracked over [0, 20] with corner records (u, v, 1)
  // of corner c at frame f: u = c + 0.01 f, v = -c.
  int Planar() {
    const int t = Tracked(0, 20);
    scene.SetInt(4, A_TRACKER, t, TrkF::Kind);
    scene.SetInt(0, A_TRACKER, t, TrkF::PlanarMotion);  // 2-D
    for (int f = 0; f <= 20; ++f) {
      Vector r[4];
      for (int c = 0; c < 4; ++c) r[c] = Vector{c + 0.01 * f, -double(c), 1};
      scene.PutPlanarCorners(t, f, r);
    }
    return t;
  }
  struct Curves {
    Tab<ChannelData*> list;
    ~Curves() { FreeChannelData(&list); }
  };
};

TEST_F(ChanTkPartTest, PartNodesFollowTheTrackersKindAndCrosshairKeys) {
  const int plain = Tracked(0, 5), planar = Planar();
  ChannelTracker plainNode(&editor, plain, cam.row), planarNode(&editor, planar, cam.row);
  EXPECT_EQ(plainNode.NChild(), 0);
  ASSERT_EQ(planarNode.NChild(), 1);
  EXPECT_NE(dynamic_cast<ChannelCorner*>(planarNode.Child(0)), nullptr);
  scene.SetInt(1, A_TRACKER, planar, TrkF::PlanarMotion);  // 3-D
  ChannelTracker threeD(&editor, planar, cam.row);
  ASSERT_EQ(threeD.NChild(), 2);
  EXPECT_NE(dynamic_cast<ChannelPose*>(threeD.Child(1)), nullptr);
  // A key on the second arm only: the cross-hair node comes first, with
  // values 2 and 3 and one key row.
  scene.SetCrossHair(1, plain, 3, 0.1, 0.2);
  ChannelTracker withHair(&editor, plain, cam.row);
  ASSERT_EQ(withHair.NChild(), 1);
  auto* hair = dynamic_cast<ChannelCrosshair*>(withHair.Child(0));
  ASSERT_NE(hair, nullptr);
  const bool present[4] = {false, false, true, true};
  for (int v = 0; v < 4; ++v) EXPECT_EQ(hair->IsChannelPresent(v), present[v]) << v;
  EXPECT_FALSE(hair->IsTrackUsed(0));
  EXPECT_TRUE(hair->IsTrackUsed(2));
  Curves c;
  ASSERT_EQ(hair->Fetch(3, 3, &c.list), 2);
  EXPECT_EQ(c.list[0]->value, 2);
  EXPECT_FLOAT_EQ(c.list[1]->values[0], 0.2f);
  EXPECT_EQ(c.list[1]->status[0], 2);
}

TEST_F(ChanTkPartTest, EditingOneCornerValueKeysAllFourCornersAtTheTrackedPositions) {
  const int t = Planar();
  ChannelCorner corners(&editor, t, 0);
  corners.SetValue(7, 10, 0.3);  // "Bottom Right V"
  for (int c = 0; c < 4; ++c) {
    ASSERT_TRUE(scene.IsPlanarCornerKeyed(c, t, 10)) << c;
    const Point uv = scene.GetPlanarCornerKey(c, t, 10);
    EXPECT_DOUBLE_EQ(uv.x, c + 0.1) << c;
    EXPECT_DOUBLE_EQ(uv.y, c == 3 ? 0.3 : -c) << c;
  }
  Curves keyed;
  ASSERT_EQ(corners.Fetch(10, 11, &keyed.list), 8);
  for (int v = 0; v < 8; ++v) {
    EXPECT_EQ(keyed.list[v]->status[0], 2) << v;
    EXPECT_EQ(keyed.list[v]->status[1], 1) << v;
  }
  // A second key, so that deleting one of "Top Left U" may go: the frame's
  // key goes for all eight values.
  corners.SetValue(0, 15, 0.5);
  corners.DeleteKey(0, 10);
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(scene.IsPlanarCornerKeyed(c, t, 10)) << c;
  EXPECT_TRUE(scene.IsPlanarCornerKeyed(0, t, 15));
}

TEST_F(ChanTkPartTest, ACornerWithoutWeightHasNoSample) {
  const int t = Planar();
  Vector r[4] = {{1, 2, 2}, {1, 1, 0}, {3, 3, 1}, {0, 0, 4}};
  scene.PutPlanarCorners(t, 6, r);
  ChannelCorner corners(&editor, t, 0);
  Curves c;
  ASSERT_EQ(corners.Fetch(6, 6, &c.list), 8);
  EXPECT_FLOAT_EQ(c.list[0]->values[0], 0.5f);
  EXPECT_FLOAT_EQ(c.list[1]->values[0], 1.0f);
  EXPECT_EQ(c.list[2]->status[0], 0);
  EXPECT_EQ(c.list[3]->status[0], 0);
  EXPECT_EQ(c.list[4]->status[0], 1);
  // An untracked frame has no values at all.
  Curves later;
  corners.Fetch(30, 30, &later.list);
  for (int v = 0; v < 8; ++v) EXPECT_EQ(later.list[v]->status[0], 0);
}

TEST(PlanePoseAngles, ThePoleGivesZeroPitch) {
  const double a = 0.3;
  struct Case {
    Transform pose;
    double angles[3];
  } cases[] = {
      // Rotated about y by 90 degrees: R00 = R01 = 0.
      {{{0, 0, -1, std::sin(a), std::cos(a), 0, std::cos(a), -std::sin(a), 0, 0, 0, 0}}, {0, M_PI / 2, -a}},
      {{{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7}}, {0, 0, 0}},
      {{{std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1, 0, 0, 0}}, {0, 0, a}},
  };
  for (const Case& t : cases) {
    double got[3];
    PlanePoseAngles(t.pose, got);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], t.angles[i], 1e-12) << i;
  }
}

}  // namespace
