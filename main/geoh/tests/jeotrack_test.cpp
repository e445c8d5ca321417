// The entry of GeoH tracking: which hierarchies a frame tracks, the
// direction test, the playback stop on failure and the refusals of
// objects that are not tracked.
#include "geoh/jeotrack.h"

#include <gtest/gtest.h>

#include "geoh/jeonode.h"
#include "geoh/tests/geohfixture.h"
#include "ui/analytics.h"

namespace {

class JeoTrackTest : public GeoHTest {
 protected:
  void SetUp() override {
    GeoHTest::SetUp();
    scene.SetDouble(1.0, A_OBJ, cam.row, ObjF::WorldSize);
    scene.activeShot = 0;
    scene.playState = 0;
  }
  void TearDown() override {
    scene.playState = 0;
    GeoHTest::TearDown();
  }
  void Done(ObjRef o) { scene.SetInt(1, A_OBJ, o.row, ObjF::GeoHLock); }
  // An object whose one 3-D tracker holds it at (x, 0, -5) at the frame.
  ObjRef Tracked(ObjRef parent, int frame, double x) {
    ObjRef o = NewGeoH(parent, 0);
    for (int c = 0; c < 3; ++c) scene.SetGeoHLocked(o, c, 0, 0);
    const int t = scene.CreateTracker(o.row);
    scene.SetInt(2, A_TRACKER, t, TrkF::SolveState);
    const IndividKey rec{1, static_cast<float>(x), 0, -5};
    scene.Set(DT_INDIVIDKEY, &rec, sizeof rec, A_TRACKER, t, TrkF::PerFramePos, frame);
    return o;
  }
};

TEST_F(JeoTrackTest, ListHoldsEachHierarchyOnce) {
  // r: a tree whose child a is kept too; b affects a locked parent q, so
  // q is listed; s and t both climb to the locked u; w sits below the
  // locked v and is dropped when v's other child z climbs to it.
  ObjRef r = NewGeoH(), a = NewGeoH(r);
  ObjRef q = NewGeoH(), b = NewGeoH(q);
  ObjRef u = NewGeoH(), s = NewGeoH(u), t = NewGeoH(u);
  ObjRef w = NewGeoH(), v = NewGeoH(), z = NewGeoH(v);
  ASSERT_TRUE(scene.SetGeoHParent(w, v));
  scene.SetGeoHAffectParent(a, 0, 0);
  scene.SetGeoHAffectParent(w, 0, 0);
  for (ObjRef o : {b, s, t, z}) scene.SetGeoHAffectParent(o, 0, 1);
  for (ObjRef o : {q, u, v}) Done(o);
  EXPECT_EQ(GeoHTrackList(&scene, 3), (std::vector<int>{r.row, q.row, u.row, v.row}));
  EXPECT_EQ(TrackGeoHFrame(&scene, q.row, 3, 0, 1), 0) << "a done object is not tracked";
}

// Tracking runs only in the scene's direction (or with -99), and a failed
// entry while playback runs asks it to stop.
TEST_F(JeoTrackTest, DirectionAndPlaybackStop) {
  ObjRef ok = Tracked(ObjRef{-1}, 5, 2);
  SetPose(ok, 4, Xf(0, 0, 0, 0, 0, -5));
  scene.SetGeoHDirection(1);
  TrackGeoH(&scene, 5, 0);
  EXPECT_NEAR(Pose(ok, 5).m[9], 0, 1e-12) << "forward on a backward scene";
  SetPose(ok, 6, Xf(0, 0, 0, 0, 0, -5));
  TrackGeoH(&scene, 5, kGeoHSceneDirection);
  EXPECT_NEAR(Pose(ok, 5).m[9], 2, 1e-5) << "the scene's direction, from frame 6";

  scene.SetGeoHDirection(0);
  ObjRef bad = NewGeoH(ObjRef{-1}, 50);
  const int mesh = MeshWith({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}}, {{0, 1, 2}});
  SetMeshParent(&scene, mesh, bad.row);
  for (int c = 0; c < 6; ++c) scene.SetGeoHLocked(bad, c, 0, 0);
  const struct {
    int before, after;
  } cases[] = {{1, 2}, {0, 0}, {2, 2}};
  for (const auto& c : cases) {
    scene.playState = c.before;
    TrackGeoH(&scene, 0, 0);  // the image group has no frame before the shot start
    EXPECT_EQ(scene.playState.load(), c.after) << c.before;
  }
}

TEST_F(JeoTrackTest, OnlyGeoHTrackObjectsAreTracked) {
  ObjRef o = Tracked(ObjRef{-1}, 5, 2);
  SetPose(o, 4, Xf(0, 0, 0, 0, 0, -5));
  scene.SetInt(0, A_OBJ, o.row, ObjF::SolverMode);
  EXPECT_EQ(TrackGeoHFrame(&scene, o.row, 5, 0, 1), 0);
  EXPECT_EQ(TrackGeoHFrame(&scene, -1, 5, 0, 1), 0);
  EXPECT_NEAR(Pose(o, 5).m[9], 0, 1e-12) << "nothing written";
  scene.SetInt(kGeoHSolverMode, A_OBJ, o.row, ObjF::SolverMode);
  EXPECT_EQ(TrackGeoHFrame(&scene, o.row, 5, 0, 1), 1);
  EXPECT_NEAR(Pose(o, 5).m[9], 2, 1e-5);
}

TEST_F(JeoTrackTest, BuildGivesTheWholeTree) {
  ObjRef r = NewGeoH(), c = NewGeoH(r), g = NewGeoH(c);
  JeoNode* root = nullptr;
  JeoNode* node = BuildGeoHTrack(&scene, c.row, &root);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->objRow, r.row);
  EXPECT_EQ(node, root->Find(c.row));
  EXPECT_NE(root->Find(g.row), nullptr);
  delete root;
  EXPECT_EQ(BuildGeoHTrack(&scene, scene.GetSafeCount(A_OBJ) + 3, &root), nullptr);
  EXPECT_EQ(root, nullptr);
}

}  // namespace
