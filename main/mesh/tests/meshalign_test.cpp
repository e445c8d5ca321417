// Aligning a mesh to its linked, solved trackers: translation only for one
// link, the similarity beside Eigen's umeyama, the per-axis refinement, the
// refusals, the tracker locks and moving the camera instead of the mesh.
#include "mesh/meshalign.h"

#include <Eigen/Geometry>

#include "core/base/str.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshlinks.h"
#include "phase/interface/applytransform.h"
#include "mesh/tests/meshfixture.h"

namespace {

constexpr int kFrame = 3;

class MeshAlignTest : public MeshTest {
protected:
  int Solved(ObjRef owner, Vector at, int state = 1) {
    const int t = scene.CreateTracker(owner.row);
    scene.SetInt(state, A_TRACKER, t, TrkF::SolveState);
    scene.Set(DT_VECTOR, &at, sizeof at, A_TRACKER, t, TrkF::SolvedPos);
    return t;
  }
  Vector World(int m, int v) { return GetMeshVertexWorldPos(&scene, m, v, kFrame); }
  Vector TrackerWorld(int t) {
    Vector p{};
    EXPECT_TRUE(scene.GetWorldPos3D(t, kFrame, &p));
    return p;
  }
  Transform Local(int m) {
    Transform t;
    scene.Get(DT_TRANSFORM, &t, sizeof t, A_MESH, m, MeshF::Xform);
    return t;
  }
  Vector Scale(int m) {
    Vector s;
    scene.Get(DT_VECTOR, &s, sizeof s, A_MESH, m, MeshF::Scale);
    return s;
  }
  void SetLocal(int m, double angle, Vector t) {
    const double c = std::cos(angle), s = std::sin(angle);
    SetMeshLocalTransform(&scene, m, Transform{{c, 0, -s, 0, 1, 0, s, 0, c, t.x, t.y, t.z}});
  }
  static void ExpectSame(const Transform& a, const Transform& b) {
    for (int i = 0; i < 12; ++i) EXPECT_EQ(a.m[i], b.m[i]) << i;
  }
  static void ExpectNear(Vector a, Vector b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
  }
};

// A tetrahedron's corners, and where its trackers sit: half its size,
// turned and moved.
const Vector kCorners[4] = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {0.4, 0.6, 2.2}};
Vector Layout(const Vector& v) {
  const double c = std::cos(0.9), s = std::sin(0.9);
  const Vector h{v.x / 2, v.y / 2, v.z / 2};
  return {c * h.x - s * h.y + 1, s * h.x + c * h.y - 2, h.z + 0.5};
}

TEST_F(MeshAlignTest, OneLinkOnlyTranslates) {
  const int m = MeshWith({kCorners[0], kCorners[1], kCorners[2]});
  SetLocal(m, 0.4, {1, 1, 1});
  const int t = Solved(cam, {5, -1, 2});
  LinkVertexToTracker(&scene, m, 1, t);
  const Transform before = Local(m);
  Str message;
  ASSERT_TRUE(AlignMeshViaLinks(&scene, m, kFrame, &message, kAlignUniformScale | kAlignAxisScale, -1));
  EXPECT_STREQ(message.Text(), "");
  ExpectNear(World(m, 1), {5, -1, 2}, 1e-12);
  const Transform after = Local(m);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(after.m[i], before.m[i], 1e-15);
  ExpectNear(Scale(m), {1, 1, 1}, 0);
}

// Twice the trackers' size with uniform scaling: the scale halves, the
// linked corners land and the whole mesh moves as Eigen's least-squares
// similarity moves it.
TEST_F(MeshAlignTest, UniformScaleMatchesUmeyama) {
  const int m = MeshWith({kCorners[0], kCorners[1], kCorners[2], kCorners[3], {7, -3, 1}});
  SetLocal(m, -0.3, {0.5, 0, 4});
  Eigen::Matrix<double, 3, 4> src, dst;
  for (int i = 0; i < 4; ++i) {
    const int t = Solved(cam, Layout(kCorners[i]));
    LinkVertexToTracker(&scene, m, i, t);
    const Vector w = World(m, i), l = Layout(kCorners[i]);
    src.col(i) << w.x, w.y, w.z;
    dst.col(i) << l.x, l.y, l.z;
  }
  const Vector free = World(m, 4);
  const Eigen::Matrix4d sim = Eigen::umeyama(src, dst, true);
  Str message;
  ASSERT_TRUE(AlignMeshViaLinks(&scene, m, kFrame, &message, kAlignUniformScale, -1));
  ExpectNear(Scale(m), {0.5, 0.5, 0.5}, 1e-12);
  for (int i = 0; i < 4; ++i) ExpectNear(World(m, i), Layout(kCorners[i]), 1e-12);
  const Eigen::Vector4d want = sim * Eigen::Vector4d(free.x, free.y, free.z, 1);
  ExpectNear(World(m, 4), {want.x(), want.y(), want.z()}, 1e-9);
}

// What does not make a fit, and what does not count as a link.
TEST_F(MeshAlignTest, RefusesTooFewLinks) {
  struct Case {
    int solvedLinks;
    bool unsolvedExtra;
    const char* message;
  } cases[] = {
      {0, false, "Need at least 3 solved and linked trackers for this operation"},
      {2, false, "Need at least 3 solved and linked trackers for this operation"},
      {2, true, "Need at least 3 solved and linked trackers for this operation"},
  };
  for (const Case& c : cases) {
    const int m = MeshWith({kCorners[0], kCorners[1], kCorners[2], kCorners[3]});
    for (int i = 0; i < c.solvedLinks; ++i) LinkVertexToTracker(&scene, m, i, Solved(cam, Layout(kCorners[i])));
    if (c.unsolvedExtra) LinkVertexToTracker(&scene, m, 3, Solved(cam, {9, 9, 9}, 0));
    const Transform before = Local(m);
    Str message;
    EXPECT_FALSE(AlignMeshViaLinks(&scene, m, kFrame, &message, kAlignUniformScale, -1));
    EXPECT_STREQ(message.Text(), c.message);
    ExpectSame(before, Local(m));
  }
  Str message;
  EXPECT_FALSE(AlignMeshViaLinks(&scene, -1, kFrame, &message, 0, -1));
  EXPECT_STREQ(message.Text(), "Must have a valid mesh");
}

// A locked mesh is refused before anything is fitted or stored: no success
// over an unchanged mesh, no tracker lock written.
TEST_F(MeshAlignTest, LockedMeshIsRefused) {
  const int m = MeshWith({kCorners[0], kCorners[1], kCorners[2], kCorners[3]});
  int t0 = -1;
  for (int i = 0; i < 4; ++i) {
    const int t = Solved(cam, Layout(kCorners[i]));
    if (i == 0) t0 = t;
    LinkVertexToTracker(&scene, m, i, t);
  }
  scene.SetInt(1, A_MESH, m, MeshF::Lock);
  Str message;
  EXPECT_FALSE(AlignMeshViaLinks(&scene, m, kFrame, &message, kAlignUniformScale | kAlignStoreLocks, -1));
  EXPECT_STREQ(message.Text(), kLockedText);
  EXPECT_EQ(scene.GetInt(A_TRACKER, t0, TrkF::AxisLocks) & 7, 0);
  ExpectNear(World(m, 1), kCorners[1], 0);
}

// A mesh stretched along x only, its trackers those of a turned and moved
// moving object while the mesh has no parent: the per-axis refinement
// works in one frame, so it ends on the trackers with the stretch undone.
TEST_F(MeshAlignTest, PerAxisScaleUndoesAStretch) {
  const ObjRef obj = scene.NewObject(1);
  PoseObject(obj, 0.6, {2, -1, 3});
  std::vector<Vector> stretched;
  for (const Vector& v : kCorners) stretched.push_back({2 * v.x, v.y, v.z});
  const int m = MeshWith(stretched);
  std::vector<int> trackers;
  for (int i = 0; i < 4; ++i) {
    trackers.push_back(Solved(obj, kCorners[i]));
    LinkVertexToTracker(&scene, m, i, trackers.back());
  }
  Str message;
  ASSERT_TRUE(AlignMeshViaLinks(&scene, m, kFrame, &message, kAlignAxisScale, -1));
  const Vector s = Scale(m);
  EXPECT_NEAR(s.x / s.y, 0.5, 1e-6);
  EXPECT_NEAR(s.z / s.y, 1, 1e-6);
  for (int i = 0; i < 4; ++i) ExpectNear(World(m, i), TrackerWorld(trackers[i]), 1e-6);
}

// The aligned points become the trackers' locked positions in the mesh's
// parent frame; higher lock bits stay, trackers of another object are left.
TEST_F(MeshAlignTest, StoresTrackerLocks) {
  const ObjRef obj = scene.NewObject(1);
  const int m = MeshWith({kCorners[0], kCorners[1], kCorners[2], kCorners[3]});
  std::vector<int> trackers;
  for (int i = 0; i < 3; ++i) {
    trackers.push_back(Solved(cam, Layout(kCorners[i])));
    LinkVertexToTracker(&scene, m, i, trackers.back());
  }
  scene.SetInt(0x18, A_TRACKER, trackers[1], TrkF::AxisLocks);
  // Solved in the world by way of a moving object at rest.
  const int other = Solved(obj, Layout(kCorners[3]));
  LinkVertexToTracker(&scene, m, 3, other);
  Str message;
  ASSERT_TRUE(AlignMeshViaLinks(&scene, m, kFrame, &message, kAlignUniformScale | kAlignStoreLocks, -1));
  for (int i = 0; i < 3; ++i) {
    Vector lock;
    scene.Get(DT_VECTOR, &lock, sizeof lock, A_TRACKER, trackers[i], TrkF::LockPos);
    ExpectNear(lock, World(m, i), 1e-12);
  }
  EXPECT_EQ(scene.GetInt(A_TRACKER, trackers[0], TrkF::AxisLocks), 7);
  EXPECT_EQ(scene.GetInt(A_TRACKER, trackers[1], TrkF::AxisLocks), 0x17);
  EXPECT_EQ(scene.GetInt(A_TRACKER, other, TrkF::AxisLocks) & 7, 0);
}

// Moving the camera instead: the mesh stays and the camera's trackers come
// to its linked corners, scale included.
TEST_F(MeshAlignTest, MovesTheCameraToTheMesh) {
  const int m = MeshWith({kCorners[0], kCorners[1], kCorners[2], kCorners[3]});
  SetLocal(m, 0.2, {0, 1, -6});
  std::vector<int> trackers;
  for (int i = 0; i < 4; ++i) {
    trackers.push_back(Solved(cam, Layout(kCorners[i])));
    LinkVertexToTracker(&scene, m, i, trackers.back());
  }
  const Transform before = Local(m);
  Str message;
  ASSERT_TRUE(AlignMeshViaLinks(&scene, m, kFrame, &message, kAlignUniformScale | kAlignAxisScale | kAlignStoreLocks,
                                cam.row));
  ExpectSame(before, Local(m));
  for (int i = 0; i < 4; ++i) ExpectNear(TrackerWorld(trackers[i]), World(m, i), 1e-9);
  EXPECT_EQ(scene.GetInt(A_TRACKER, trackers[0], TrkF::AxisLocks) & 7, 0);  // no locks with an object
}

// Moving an object as a whole (turned, moved and scaled) carries the
// meshes parented to it with its trackers: vertices placed on its trackers
// stay on them.
TEST_F(MeshAlignTest, WholeObjectMoveCarriesItsMeshes) {
  const ObjRef obj = scene.NewObject(1);
  PoseObject(obj, 0.3, {1, 2, 3});
  PoseObject(cam, -0.2, {0, -5, 1});
  for (const ObjRef parent : {obj, cam}) {
    std::vector<int> trackers;
    for (const Vector& v : kCorners) trackers.push_back(Solved(parent, v));
    const int m = MeshWith({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    SetMeshParent(&scene, m, parent.row);
    SetLocal(m, 0.5, {0.5, -1, 2});
    const double scale[3] = {0.5, 2, 1};
    SetMeshScale(&scene, m, scale);
    for (int i = 0; i < 4; ++i) SetMeshVertexWorldPos(&scene, m, i, TrackerWorld(trackers[i]), kFrame);
    const double c = std::cos(0.7), s = std::sin(0.7);
    const Transform z{{c, s, 0, -s, c, 0, 0, 0, 1, 4, -2, 1}};
    ApplyTransform(&scene, &parent, kFrame, &z, kXfWorld, 0, 1.5);
    for (int i = 0; i < 4; ++i) ExpectNear(World(m, i), TrackerWorld(trackers[i]), 1e-9);
    EXPECT_NEAR(Scale(m).y, 3, 1e-12) << parent.row;
  }
}

}  // namespace
