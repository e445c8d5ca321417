// The channel views of a GeoH object: what each view shows, which edit a
// value stands for, the refusals, and the keys set from tracked values.
#include "geoh/geohchannels.h"

#include <gtest/gtest.h>

#include "geoh/tests/geohfixture.h"
#include "mesh/data/meshrow.h"

namespace {

// Reads and edits the seven channels of a GeoH object through its views and checks where an edit
// lands: in the solved pose, a lock key or the pivot. Rig gives the object joint values and lock
// values that differ at frame 5, so a number read back tells which of the two it came from.
// Channels 0 to 2 are translations, 3 to 5 rotations and 6 the camera distance. Tests that need
// another lock state change the rig after Rig returns, since a locked object would refuse the
// setters Rig uses.
class GeoHChannelsTest : public GeoHTest {
 protected:
  // Created (and so keyed) at frame 0, channels 0 and 4 locked from frame
  // 0 with lock values 0.5 and 0.25 at frame 5, channel 6 locked at 40;
  // its pose at frame 5 is the joint (1, 2, 3, 0.1, 0.2, 0.3), the
  // camera's the identity.
  ObjRef Rig() {
    ObjRef o = NewGeoH(ObjRef{-1}, 0);
    // Creation has locked channels 0 to 5 at frame 0, so the free ones need an explicit 0 here;
    // without it channels 1, 2, 3 and 5 would show lock values too.
    for (int c = 0; c < 6; ++c) scene.SetGeoHLocked(o, c, 0, c == 0 || c == 4);
    scene.SetGeoHLockKey(o, 0, 5, 0.5);
    scene.SetGeoHLockKey(o, 4, 5, 0.25);
    scene.SetGeoHLockKey(o, 6, 5, 40);
    scene.SetGeoHLocked(o, 6, 0, 1);
    // Xf takes the rotations first while the channels start with the translations. With the camera
    // at the origin, channel 6 becomes sqrt(1 + 4 + 9).
    SetPose(o, 5, Xf(0.1, 0.2, 0.3, 1, 2, 3));
    SetPose(cam, 5, Xf(0, 0, 0, 0, 0, 0));
    return o;
  }
  std::vector<double> View(ObjRef o, int view, int frame) {
    std::vector<double> v(7);
    EXPECT_EQ(GetGeoHChannels(&scene, view, o.row, frame, v.data()), 1) << "view " << view;
    return v;
  }
  static void Near(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
    for (int c = 0; c < 7; ++c) EXPECT_NEAR(a[c], b[c], 1e-9) << what << " channel " << c;
  }
};

TEST_F(GeoHChannelsTest, JointsLocksViewMixesByLockAndKey) {
  ObjRef o = Rig();
  const std::vector<double> joints = View(o, kGeoHViewJoints, 5);
  Near(joints, {1, 2, 3, 0.1, 0.2, 0.3, std::sqrt(14.0)}, "joints; 6 the camera distance");
  const std::vector<double> locks = View(o, kGeoHViewLocks, 5);
  Near(View(o, kGeoHViewJointsLocks, 5), {0.5, 2, 3, 0.1, 0.25, 0.3, 40}, "locked channels show their locks");
  // The key frame overrides the per-channel choice: channel 1, free and showing 2 until now,
  // switches to its lock value.
  scene.SetGeoHKeyFrame(o, 5, 1);
  Near(View(o, kGeoHViewJointsLocks, 5), locks, "a key frame shows all seven lock values");
}

TEST_F(GeoHChannelsTest, JointsLocksEditIsALockKeyOrAPose) {
  ObjRef o = Rig();
  // The arguments after the view are channel, row, frame, lockChildren and value. Channel 1 is the
  // y translation, element 10 of the pose.
  ASSERT_EQ(SetGeoHChannel(&scene, kGeoHViewJointsLocks, 1, o.row, 5, 0, 7), 1);
  EXPECT_NEAR(Pose(o, 5).m[10], 7, 1e-9) << "a free channel moves the solved pose";
  EXPECT_EQ(scene.FindGeoHLockKey(o, 1, 5), -1) << "and keys no lock value";
  ASSERT_EQ(SetGeoHChannel(&scene, kGeoHViewJointsLocks, 0, o.row, 5, 0, 0.75), 1);
  EXPECT_EQ(scene.EvalGeoHLock(o, 0, 5), 0.75);
  EXPECT_NEAR(Pose(o, 5).m[9], 1, 1e-9) << "a locked channel leaves the pose";
}

TEST_F(GeoHChannelsTest, RefusedViewsAndChannelsChangeNothing) {
  ObjRef o = Rig();
  // With channel 6 free, the joints and locks view would show the camera distance, which cannot be
  // set. The lock key of 40 stays and serves as the value that must not change.
  scene.SetGeoHLocked(o, 6, 0, 0);
  const struct {
    int view, channel;
  } cases[] = {{kGeoHViewWorld, 0}, {kGeoHViewMinimums, 6}, {kGeoHViewMaximums, 6}, {kGeoHViewJoints, 6},
               {kGeoHViewPivotParent, 6}, {kGeoHViewPivotWorld, 6}, {kGeoHViewJointsLocks, 6}, {8, 0}, {-1, 0},
               {kGeoHViewLocks, 7}};
  const Transform before = Pose(o, 5);
  for (const auto& c : cases) {
    EXPECT_EQ(SetGeoHChannel(&scene, c.view, c.channel, o.row, 5, 0, 9), 0) << c.view << "/" << c.channel;
    ExpectNear(Pose(o, 5), before, 0, "pose");
    EXPECT_EQ(scene.EvalGeoHLock(o, 6, 5), 40);
  }
  double v[7];
  // The array is not initialised, so the zero read afterwards proves that a refused read still
  // clears its output.
  EXPECT_EQ(GetGeoHChannels(&scene, kGeoHViewJoints, scene.GetSafeCount(A_OBJ) + 2, 5, v), 0);
  EXPECT_EQ(v[6], 0);
}

// A locked object refuses the pivot, and its meshes stay where they are.
TEST_F(GeoHChannelsTest, PivotViewsOfALockedObjectMoveNothing) {
  for (int view : {kGeoHViewPivotParent, kGeoHViewPivotWorld}) {
    ObjRef o = Rig();
    const int mesh = MeshWith({{0, 0, 0}});
    SetMeshParent(&scene, mesh, o.row);
    Transform meshBefore, pivotBefore;
    GetMeshWorldTransform(&scene, mesh, 5, &meshBefore);
    scene.GetGeoHPivot(o, &pivotBefore);
    // The lock comes last because it would refuse the setup above. Rig runs again for each view,
    // so the second pass starts from an unlocked object.
    scene.SetInt(1, A_OBJ, o.row, ObjF::GeoHLock);
    posted.clear();
    EXPECT_EQ(SetGeoHChannel(&scene, view, 0, o.row, 5, 1, 3), 0) << view;
    EXPECT_EQ(posted.size(), 1u) << "the lock refusal";
    Transform meshAfter, pivotAfter;
    GetMeshWorldTransform(&scene, mesh, 5, &meshAfter);
    scene.GetGeoHPivot(o, &pivotAfter);
    ExpectNear(meshAfter, meshBefore, 0, "mesh");
    ExpectNear(pivotAfter, pivotBefore, 0, "pivot");
  }
}

// Moving a pivot moves the parented meshes by the compensation; the GeoH
// children's pivots only with lockChildren.
TEST_F(GeoHChannelsTest, PivotEditCompensatesMeshesAndOptionallyChildren) {
  for (int lockChildren : {0, 1}) {
    ObjRef o = Rig(), child = NewGeoH(o);
    // The child's pivot is offset along y only, so a z element other than 0 after the edit can
    // come only from the compensation.
    scene.SetGeoHPivot(child, Xf(0, 0, 0, 0, 1, 0));
    const int mesh = MeshWith({{0, 0, 0}});
    SetMeshParent(&scene, mesh, o.row);
    ASSERT_EQ(SetGeoHChannel(&scene, kGeoHViewPivotParent, 2, o.row, 5, lockChildren, 4), 1);
    EXPECT_EQ(View(o, kGeoHViewPivotParent, 5)[2], 4);
    Transform local;
    scene.Get(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
    EXPECT_NE(local.m[11], 0) << "the mesh is compensated";
    Transform childPivot;
    scene.GetGeoHPivot(child, &childPivot);
    EXPECT_EQ(childPivot.m[11] != 0, lockChildren == 1) << lockChildren;
  }
}

TEST_F(GeoHChannelsTest, KeysAtFrameFromTrackedValues) {
  ObjRef o = Rig(), child = NewGeoH(o, 0);
  for (int c = 0; c < 6; ++c) scene.SetGeoHLocked(child, c, 0, 0);
  SetGeoHKeysAtFrame(&scene, o.row, 5, 1, 1);
  EXPECT_NE(scene.IsGeoHKeyFrame(o, 5), 0);
  EXPECT_NE(scene.IsGeoHKeyFrame(child, 5), 0) << "recursive";
  // Channel 2 is free and takes the pose's z translation, 3; channel 0 is locked and keeps its key
  // of 0.5.
  EXPECT_EQ(scene.EvalGeoHLock(o, 2, 5), 3) << "free: the tracked value";
  EXPECT_EQ(scene.EvalGeoHLock(o, 0, 5), 0.5) << "locked: untouched";
  // Clearing takes away the key frame and the lock key that setting it had made on free channel 2.
  SetGeoHKeysAtFrame(&scene, o.row, 5, 0, 0);
  EXPECT_EQ(scene.IsGeoHKeyFrame(o, 5), 0);
  EXPECT_EQ(scene.FindGeoHLockKey(o, 2, 5), -1);
  EXPECT_NE(scene.IsGeoHKeyFrame(child, 5), 0) << "not recursive";
}

}  // namespace
