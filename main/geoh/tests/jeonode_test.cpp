// The tracking tree: construction from the scene, channels at a frame,
// transforms in both directions, inherited meshes and the attached trackers.
#include "geoh/jeonode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "geoh/jeoproject_pvt.h"
#include "geoh/tests/geohfixture.h"
#include "scene/lens/lenseng.h"

namespace {

class JeoNodeTest : public GeoHTest {
 protected:
  std::unique_ptr<JeoNode> Tree(ObjRef root) {
    return std::make_unique<JeoNode>(&scene, root.row, nullptr);
  }
};

TEST_F(JeoNodeTest, KeyFrameFreesNothingAndStartValuesAreClamped) {
  ObjRef o = NewGeoH(ObjRef{-1}, 0);
  for (int c = 0; c < 6; ++c) scene.SetGeoHLocked(o, c, 0, 0);
  scene.SetGeoHLockKey(o, 0, 5, 1e6);
  scene.SetGeoHLockKey(o, 4, 5, -20);
  scene.SetGeoHLockKey(o, 6, 5, 1e6);
  auto root = Tree(o);
  root->LoadChannels(0, 1);
  EXPECT_EQ(root->freeMask & 0x3F, 0) << "frame 0 is a GeoH key frame";
  EXPECT_EQ(root->freeMask & 0x40, 0x40) << "the distance channel stays unlocked";
  root->LoadChannels(5, 1);
  EXPECT_EQ(root->freeMask & 0x3F, 0x3F);
  EXPECT_EQ(root->startValues[0], 100);
  EXPECT_EQ(root->startValues[4], kGeoHDefaultMin[4]);
  EXPECT_EQ(root->distanceValue, 1e6) << "never clamped";
}

TEST_F(JeoNodeTest, ChildWithoutMeshInheritsItsParents) {
  ObjRef r = NewGeoH(), c = NewGeoH(r), g = NewGeoH(c);
  const int mesh = MeshWith({{0, 0, 0}});
  SetMeshParent(&scene, mesh, r.row);
  const double scale[3] = {2, 3, 4};
  SetMeshScale(&scene, mesh, scale);
  SetMeshLocalTransform(&scene, mesh, Xf(0.2, 0, 0, 1, 0, 0));
  scene.SetGeoHPivot(c, Xf(0, 0.3, 0, 0, 1, 0));
  auto root = Tree(r);
  ASSERT_EQ(root->children.Count(), 1);
  JeoNode* child = root->Find(c.row);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(root->Find(g.row), child->children[0]);
  EXPECT_EQ(child->meshRow, mesh);
  EXPECT_EQ(child->inheritsMesh, 1);
  EXPECT_EQ(child->meshScale[2], 4);
  ExpectNear(child->meshXform, Xf(0, 0, 0, 0, 0, 0), 0, "identity mesh transform");
  child->values[3] = 0.4;
  child->values[1] = 2;
  root->ComputeTransforms(1);
  ExpectNear(child->meshSpace, Mul(Mul(child->jointXform, child->pivot), root->meshSpace), 1e-15,
             "meshSpace");
  Transform local;
  scene.Get(DT_TRANSFORM, &local, sizeof local, A_MESH, mesh, MeshF::Xform);
  Transform inv;
  XformInvert(&inv, &local);
  ExpectNear(root->meshSpace, inv, 1e-15, "the root's own mesh");
  ExpectNear(child->pose, Mul(Mul(child->jointXform, child->pivot), root->pose), 1e-15, "pose");
}

TEST_F(JeoNodeTest, RootWithoutMeshHasNone) {
  auto root = Tree(NewGeoH());
  EXPECT_EQ(root->meshRow, -1);
  EXPECT_EQ(root->inheritsMesh, 0);
  EXPECT_EQ(root->meshScale[0], 1);
  root->ComputeTransforms(1);
  ExpectNear(root->meshSpace, Xf(0, 0, 0, 0, 0, 0), 0, "identity");
}

// The stored path read back gives the values that build it again.
TEST_F(JeoNodeTest, PathPoseAndTransformsAreInverses) {
  ObjRef r = NewGeoH(), c = NewGeoH(r);
  scene.SetGeoHPivot(c, Xf(0.1, 0.2, -0.3, 1, 2, 3));
  SetPose(r, 4, Xf(0.3, -0.5, 0.2, 5, 6, 7));
  SetPose(c, 4, Xf(-0.7, 0.4, 1.1, -1, 0, 2));
  auto root = Tree(r);
  root->LoadPathPose(4, 1);
  JeoNode* child = root->children[0];
  const Transform stored = child->pose;
  root->ComputeTransforms(1);
  ExpectNear(child->pose, stored, 1e-9, "rebuilt pose");
}

// The joint transform the node builds as its channels move, one turn or
// several at a time, is the one built afresh from the channels, bit for
// bit; -0 is a turn of its own (its sine keeps the sign).
TEST_F(JeoNodeTest, JointTransformFollowsEveryChannelChange) {
  ObjRef o = NewGeoH();
  auto node = Tree(o);
  const double steps[][6] = {
      {1, 2, 3, 0.1, 0.2, 0.3},  {1, 2, 3, 0.1 + 1e-9, 0.2, 0.3}, {1, 2, 3, 0.1 - 1e-9, 0.2, 0.3},
      {1, 2, 4, 0.1, 0.2, 0.3},  {1, 2, 4, 0.1, -0.7, 0.3},       {1, 2, 4, 0.1, -0.7, 2.5},
      {0, 0, 0, 0, 0, 0},        {0, 0, 0, -0.0, -0.0, -0.0},     {0, 0, 0, 0, -0.0, 0},
      {5, 6, 7, -1.5, 1.5, -3.0}, {5, 6, 7, -1.5, 1.5, -3.0},
  };
  for (const auto& v : steps) {
    for (int c = 0; c < 6; ++c) node->values[c] = v[c];
    node->ComputeTransforms(0);
    Transform fresh{};
    XformFromGeoHChannels(v, &fresh);
    EXPECT_EQ(std::memcmp(node->jointXform.m, fresh.m, sizeof fresh.m), 0)
        << "turns " << v[3] << ", " << v[4] << ", " << v[5] << " (signs " << std::signbit(v[3]) << std::signbit(v[4])
        << std::signbit(v[5]) << ")";
  }
}

// The same for a tree's first evaluation with all turns zero (the kept ones,
// not computed), for angles without a finite sine (NaN, infinities), huge and
// tiny ones, a turn moved and moved back, and every node of the tree.
TEST_F(JeoNodeTest, JointTransformOfEveryNodeIsBuiltAfreshAtEdgeAngles) {
  ObjRef r = NewGeoH(), c = NewGeoH(r);
  NewGeoH(c);
  auto root = Tree(r);
  std::vector<JeoNode*> nodes;
  for (JeoNode* n = root.get(); n; n = n->children.Count() ? n->children[0] : nullptr) nodes.push_back(n);
  ASSERT_EQ(nodes.size(), 3u);
  const double nan = std::nan(""), inf = HUGE_VAL;
  const double turns[][3] = {
      {0, 0, 0},          {nan, 0, 0},         {nan, 0, 0},   {0, 0, 0},        {inf, -inf, 0.5},
      {-inf, inf, 0.5},   {0.5, 0.5, 0.5},     {1e300, -1e-310, 0.5}, {0.5, 0.5, 0.5}, {-0.0, nan, -inf},
      {0.0, -nan, -inf},  {0.0, -nan, -0.0},   {0, 0, 0},
  };
  for (const auto& t : turns) {
    for (size_t k = 0; k < nodes.size(); ++k) {
      // Each node a turn of its own so that a value kept for the wrong node shows.
      nodes[k]->values[0] = double(k);
      for (int i = 0; i < 3; ++i) nodes[k]->values[3 + i] = k == 1 ? t[2 - i] : t[i] * (k == 2 ? -1 : 1);
    }
    root->ComputeTransforms(1);
    for (size_t k = 0; k < nodes.size(); ++k) {
      Transform fresh{};
      XformFromGeoHChannels(nodes[k]->values, &fresh);
      EXPECT_EQ(std::memcmp(nodes[k]->jointXform.m, fresh.m, sizeof fresh.m), 0)
          << "node " << k << " turns " << nodes[k]->values[3] << ", " << nodes[k]->values[4] << ", "
          << nodes[k]->values[5];
    }
  }
}

// A node with a mesh of its own keeps the inverse of its mesh transform
// while the joints move, and inverts it again when the transform changes;
// its mesh space is the fresh inverse bit for bit, and a child inheriting
// the mesh follows its parent's. The first is all zeros, the bits of a
// transform never inverted: its inverse is not (its offsets are -0).
TEST_F(JeoNodeTest, MeshSpaceFollowsTheMeshTransform) {
  ObjRef r = NewGeoH(), c = NewGeoH(r);
  auto root = Tree(r);
  JeoNode* child = root->children[0];
  root->meshRow = 0;
  root->inheritsMesh = 0;
  child->inheritsMesh = 1;
  const double nan = std::nan("");
  const Transform meshes[] = {Transform{},
                              Xf(0, 0, 0, 0, 0, 0),
                              Xf(0.3, -0.2, 0.1, 4, 5, 6),
                              Xf(0.3, -0.2, 0.1, 4, 5, 6),
                              Xf(0.3, -0.2, 0.1, 4, 5, -6),
                              Xf(-0.0, 0, 0, 0, 0, 0),
                              Xf(0, 0, 0, 0, 0, 0),
                              Xf(nan, 0, 0, 0, 0, 0),
                              Xf(0.3, -0.2, 0.1, 4, 5, 6),
                              Xf(0, 0, 0, 0, 0, 0),
                              Xf(0, 0, 0, 0, 0, 0)};
  int step = 0;
  for (Transform mesh : meshes) {
    if (step == 9) mesh.m[1] = mesh.m[3] = -0.0;  // equal to the one before, but not its bits
    root->meshXform = mesh;
    root->values[3] = 0.1 * ++step;
    root->ComputeTransforms(1);
    const Transform fresh = geoh::Inverse(mesh);
    EXPECT_EQ(std::memcmp(root->meshSpace.m, fresh.m, sizeof fresh.m), 0) << "step " << step;
    const Transform inherited = geoh::Mul(geoh::Mul(child->jointXform, child->pivot), fresh);
    EXPECT_EQ(std::memcmp(child->meshSpace.m, inherited.m, sizeof inherited.m), 0) << "step " << step;
  }
  (void)c;
}

TEST_F(JeoNodeTest, OnlyLockedOrPerFrameTrackersAreTargets) {
  ObjRef o = NewGeoH();
  const struct {
    int locks, solveState;
    bool target;
  } cases[] = {{7, 0, true}, {3, 0, false}, {0xF, 0, false}, {0, 2, true}, {0x17, 1, true}};
  for (const auto& k : cases) {
    const int t = scene.CreateTracker(o.row);
    scene.SetInt(k.locks, A_TRACKER, t, TrkF::AxisLocks);
    scene.SetInt(k.solveState, A_TRACKER, t, TrkF::SolveState);
  }
  auto root = Tree(o);
  int want = 0;
  for (const auto& k : cases) want += k.target;
  ASSERT_EQ(root->targets.Count(), want);
  EXPECT_EQ(root->targets[1].is3D, 1);
  EXPECT_EQ(root->targets[2].is3D, 0) << "the pegged bit is not one of the four";
  EXPECT_EQ(root->targets[0].is3D, 0);
}

TEST_F(JeoNodeTest, LockedChannelsReturnToTheirStartValues) {
  ObjRef r = NewGeoH(ObjRef{-1}, 0);
  NewGeoH(r, 0);
  scene.SetGeoHLocked(r, 1, 0, 0);
  auto root = Tree(r);
  root->LoadChannels(3, 1);
  JeoNode* child = root->children[0];
  root->values[0] = 5;
  root->values[1] = 6;
  child->values[2] = 1;
  EXPECT_NE(root->ApplyLockedChannels(1, 0), 0);
  EXPECT_EQ(root->values[0], 0);
  EXPECT_EQ(root->values[1], 6) << "free";
  EXPECT_EQ(child->values[2], 0);
  EXPECT_EQ(root->pose.m[10], 6) << "recomputed";
  EXPECT_EQ(root->ApplyLockedChannels(1, 0), 0);
}

TEST_F(JeoNodeTest, SetFromChannelsKeysThePoseAndMarksTheFrame) {
  ObjRef o = NewGeoH(ObjRef{-1}, 0);
  scene.SetGeoHLockKey(o, 2, 8, 4);
  scene.SetGeoHPivot(o, Xf(0, 0, 0, 1, 0, 0));
  auto root = Tree(o);
  root->SetFromChannels(8, 1, 0);
  EXPECT_EQ(Pose(o, 8).m[9], 1);
  EXPECT_EQ(Pose(o, 8).m[11], 4);
  float e = 0;
  scene.Get(DT_FLOAT, &e, 4, A_OBJ, o.row, ObjF::GeoHFrameError, 8);
  EXPECT_EQ(e, 1.0f);
  scene.Get(DT_FLOAT, &e, 4, A_OBJ, o.row, ObjF::GeoHFrameError, 3);
  EXPECT_EQ(e, -1.0f);
}

}  // namespace

namespace {

TEST_F(JeoNodeTest, CameraProjectionIsSharedDownTheTree) {
  ObjRef r = NewGeoH(), c = NewGeoH(r);
  auto root = Tree(r);
  root->LoadCamera(0, 1);
  double fov = 0;
  scene.GetObjFOV(cam, 0, &fov);
  const double f = 1 / std::tan(fov / 2);
  EXPECT_NEAR(root->projScale[0], f, 1e-12);
  EXPECT_NEAR(root->projScale[1], -f * root->imageAspect, 1e-12);
  EXPECT_EQ(root->projScale[2], -1);
  ASSERT_NE(root->lensEngine, nullptr);
  JeoNode* child = root->Find(c.row);
  EXPECT_EQ(child->lensEngine, root->lensEngine) << "the root's, shared";
  EXPECT_EQ(child->cameraRow, cam.row);
  ExpectNear(child->worldToCamera, root->worldToCamera, 0, "the same camera");
  root->LoadCamera(1, 1);  // a second load replaces the engine without a leak
  EXPECT_EQ(child->lensEngine, root->lensEngine);
}

// The root keeps its lens engine while the lens stays the same and builds
// it again when the lens changes: a table of loads, each with what changed
// before it. After each, root and child hold one engine that maps points
// as a fresh engine of the scene's lens at that frame does.
TEST_F(JeoNodeTest, LensEngineFollowsTheCamerasLens) {
  ObjRef r = NewGeoH(), c = NewGeoH(r);
  auto root = Tree(r);
  JeoNode* child = root->Find(c.row);
  const struct {
    const char* what;
    int frame;
    std::function<void()> change;
  } steps[] = {
      {"first load", 0, [] {}},
      {"the same lens again", 0, [] {}},
      {"a classic quadratic term", 0, [&] { scene.SetDouble(0.08, A_OBJ, cam.row, ObjF::Distortion); }},
      {"the same at another frame", 1, [] {}},
      {"the term to -0", 1, [&] { scene.SetDouble(-0.0, A_OBJ, cam.row, ObjF::Distortion); }},
      {"an advanced model", 1, [&] { scene.SetObjAdvLensType(cam, 2); }},
      {"an animated parameter, frame 0", 0,
       [&] {
         scene.SetObjAdvLensParamKey(0, cam, 0, 0.05);
         scene.SetObjAdvLensParamKey(0, cam, 4, -0.1);
       }},
      {"the parameter at frame 4", 4, [] {}},
      {"back at frame 0", 0, [] {}},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    root->LoadCamera(step.frame, 1);
    ASSERT_NE(root->lensEngine, nullptr);
    EXPECT_EQ(child->lensEngine, root->lensEngine);
    LensParams lens;
    scene.GetObjLens(cam, step.frame, &lens);
    SolverLensEng fresh;
    SolverLensEng::Init(&fresh, lens, root->imageAspect);
    EXPECT_EQ(root->lensEngine->identity, fresh.identity);
    for (const double* p : {(const double[2]){0.7, -0.4}, (const double[2]){-0.9, 0.6}, (const double[2]){0.1, 0.2}}) {
      double got[2], want[2];
      root->lensEngine->Distort(nullptr, p[0], p[1], root->lensFocal, got);
      fresh.Distort(nullptr, p[0], p[1], root->lensFocal, want);
      EXPECT_EQ(std::memcmp(got, want, sizeof got), 0) << got[0] << " " << got[1] << " / " << want[0] << " " << want[1];
    }
  }
}

// A child holds the engine of the camera it last loaded: when the root is
// loaded again with another lens, the child keeps mapping points as before
// until it is loaded itself (the engine must outlive the root's change).
TEST_F(JeoNodeTest, AChildKeepsItsLensUntilItIsLoadedAgain) {
  ObjRef r = NewGeoH(), c = NewGeoH(r);
  auto root = Tree(r);
  JeoNode* child = root->Find(c.row);
  scene.SetObjAdvLensType(cam, 2);
  scene.SetObjAdvLensParamKey(0, cam, 0, 0.05);
  root->LoadCamera(0, 1);
  const double p[2] = {0.7, -0.4};
  double before[2];
  child->lensEngine->Distort(nullptr, p[0], p[1], child->lensFocal, before);
  jeoproject_pvt::Params params;
  child->ProjectionParams(&params);
  const int mode = params.lens;
  for (const double k : {-0.1, 0.2}) {
    SCOPED_TRACE(k);
    scene.SetObjAdvLensParamKey(0, cam, 0, k);
    root->LoadCamera(0, 0);
    ASSERT_NE(child->lensEngine, root->lensEngine) << "the lens changed";
    child->ProjectionParams(&params);
    EXPECT_EQ(params.lens, mode);
    double got[2];
    child->lensEngine->Distort(nullptr, p[0], p[1], child->lensFocal, got);
    EXPECT_EQ(std::memcmp(got, before, sizeof got), 0) << got[0] << " " << got[1];
  }
  child->LoadCamera(0, 0);
  EXPECT_EQ(child->lensEngine, root->lensEngine);
}

// A 3-D target is observed where its per-frame record is valid; a 2-D one
// that is done and has no position is dropped, not tracked.
TEST_F(JeoNodeTest, TargetsWithoutAnObservationAreDropped) {
  ObjRef o = NewGeoH();
  const int mocap = scene.CreateTracker(o.row), done = scene.CreateTracker(o.row);
  scene.SetInt(2, A_TRACKER, mocap, TrkF::SolveState);
  const IndividKey at3{1, 4, 5, 6};
  scene.Set(DT_INDIVIDKEY, &at3, sizeof at3, A_TRACKER, mocap, TrkF::PerFramePos, 3);
  scene.SetInt(7, A_TRACKER, done, TrkF::AxisLocks);
  scene.SetInt(1, A_TRACKER, done, TrkF::IsDone);
  auto root = Tree(o);
  ASSERT_EQ(root->targets.Count(), 2);
  root->GatherTargets(3);
  ASSERT_EQ(root->probeCount, 1);
  EXPECT_EQ(root->targets[0].tracker, mocap);
  EXPECT_EQ(root->targets[0].state, 2);
  EXPECT_EQ(root->targets[0].z, 6);
  EXPECT_EQ(root->freshTracked, 0);
  root = Tree(o);
  root->GatherTargets(2);
  EXPECT_EQ(root->probeCount, 0);
}

}  // namespace

namespace {

// A child list that repeats a child, or names an object whose parent link
// names another, visits each child once.
TEST_F(JeoNodeTest, DamagedChildListVisitsEachChildOnce) {
  ObjRef a = NewGeoH(), b = NewGeoH(a), stranger = NewGeoH();
  const int64_t ub = Uid(b), us = Uid(stranger);
  scene.Set(DT_LONG, &ub, 8, A_OBJ, a.row, ObjF::GeoHChildren, 1);
  scene.Set(DT_LONG, &us, 8, A_OBJ, a.row, ObjF::GeoHChildren, 2);
  auto root = Tree(a);
  ASSERT_EQ(root->children.Count(), 1);
  EXPECT_EQ(root->children[0]->objRow, b.row);
  const int mesh = MeshWith({{0, 0, 0}});
  EXPECT_EQ(scene.RebindGeoHMesh(a, mesh, mesh), 2) << "a and b";
}

}  // namespace
