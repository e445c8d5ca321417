// The anamorphic adjustment: the depth threshold, the vertical scaling and
// its inverse, moving objects' own coordinates, and the prepared records
// for points and meshes.
#include <gtest/gtest.h>

#include <cmath>

#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/objaxs.h"
#include "scene/qili.h"

namespace {

// The first nine numbers are the images of the x, y and z axes, three at a time, and the last
// three are the move.
Transform Xf(double a, double b, double c, double d, double e, double f, double g, double h, double i, double tx,
             double ty, double tz) {
  return Transform{{a, b, c, d, e, f, g, h, i, tx, ty, tz}};
}
const Transform kIdentity = Xf(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
// A turn of 30 degrees about z, then a move.
const Transform kTurned = Xf(0.8660254037844387, 0.5, 0, -0.5, 0.8660254037844387, 0, 0, 0, 1, 4, -2, 1);

// Points are row vectors: x goes with m[0..2], y with m[3..5], z with m[6..8]. For example,
// kTurned takes (1, 0, 0) to about (4.866, -1.5, 1).
Vector Apply(const Transform& x, const Vector& p) {
  const double* m = x.m;
  return {p.x * m[0] + p.y * m[3] + p.z * m[6] + m[9], p.x * m[1] + p.y * m[4] + p.z * m[7] + m[10],
          p.x * m[2] + p.y * m[5] + p.z * m[8] + m[11]};
}

// What a user of the record does with one point.
Vector UseRecord(const AnamorphicAdjustRec& r, const Vector& v) {
  if (!r.active) return v;
  Vector c = Apply(r.toCamera, v);
  // The camera looks along negative z, so deeper points have smaller z. With distance 0.5 and z =
  // -10 the factor is 10 / 10.5, which takes y = 2 to about 1.905.
  if (c.z <= r.depthLimit) c.y *= c.z / (c.z - r.distance);
  return Apply(r.fromCamera, c);
}

// The tolerance is absolute and applies to each coordinate; 0 asks for exact equality.
void ExpectNear(const Vector& a, const Vector& b, double tol) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Holds a one-camera scene with a moving object. The camera sits at the identity pose unless a
// test moves it, so expected values can be written directly in camera coordinates.
class AnamorphicTest : public ::testing::Test {
protected:
  AnamorphicTest() : scene(1) {}
  void SetUp() override {
    cam = NewScene(&scene);
    // TearDown lowers this again, so the two must stay paired.
    scene.mondoDepth++;
    obj = scene.NewObject(1);
    scene.SetDouble(100, A_OBJ, cam.row, ObjF::WorldSize);
    SetPose(cam, kIdentity);  // camera coordinates are world coordinates
  }
  void TearDown() override { scene.mondoDepth--; }
  // Writes the pose at frame 0 on the seed path, the frame at which the tests ask for adjustments.
  void SetPose(ObjRef o, const Transform& x) {
    OldTransformKey k{x, 2, DefaultPathKeyTypes};
    scene.SetObjPose(o, 0, &k, kPathSeed);
  }
  int NewMesh(int parent, int far) {
    // The current row count is the index of the row about to be added.
    int r = scene.GetSafeCount(A_MESH);
    scene.NewNodeTab(A_MESH, r);
    scene.SetInt(parent, A_MESH, r, MeshF::Parent);
    scene.SetInt(far, A_MESH, r, MeshF::IsFar);
    return r;
  }
  QilI scene;
  ObjRef cam, obj;
};

TEST_F(AnamorphicTest, NoDistanceLeavesPointsAndPreparesNothing) {
  Vector out;
  scene.AnamorphicAdjustPoint(&out, cam, 0, {0.3, 2, -10});
  ExpectNear(out, {0.3, 2, -10}, 0);
  AnamorphicAdjustRec rec;
  scene.PrepareAnamorphicAdjust(&rec, cam, kIdentity, 0);
  EXPECT_EQ(rec.active, 0);
  EXPECT_EQ(rec.distance, 0);
}

// The expected point is in world coordinates, which match camera coordinates while the camera is
// at the identity.
struct PointCase {
  const char* what;
  double perspNear;
  Vector in, out;
};

TEST_F(AnamorphicTest, DeepPointsAreScaledVerticallyAndBackAgain) {
  const PointCase cases[] = {
      {"deep in front", 0, {0.3, 2, -10}, {0.3, 2 * 10 / 10.5, -10}},
      {"nearer than three distances", 0, {0.3, 2, -1.4}, {0.3, 2, -1.4}},
      {"behind the camera", 0, {0.3, 2, 10}, {0.3, 2, 10}},
      {"nearer than the scene's near distance", 4, {0.3, 2, -3}, {0.3, 2, -3}},
      {"beyond the scene's near distance", 4, {0.3, 2, -5}, {0.3, 2 * 5 / 5.5, -5}},
  };
  scene.SetObjAnamorphicDistanceKey(cam, 0, 0.5);
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.what);
    scene.SetDouble(c.perspNear, A_SCENE, ScnF::PerspNear);
    Vector out, back;
    scene.AnamorphicAdjustPoint(&out, cam, 0, c.in);
    ExpectNear(out, c.out, 1e-12);
    EXPECT_EQ(out.x, c.in.x);
    // AnamorphicAdjustVector undoes AnamorphicAdjustPoint: y is multiplied by 10.5 / 10 where it
    // had been multiplied by 10 / 10.5.
    scene.AnamorphicAdjustVector(&back, cam, 0, out);
    ExpectNear(back, c.in, 1e-12);
  }
}

TEST_F(AnamorphicTest, APlacedCameraScalesInItsOwnAxes) {
  SetPose(cam, kTurned);
  scene.SetObjAnamorphicDistanceKey(cam, 0, 0.5);
  Vector out;
  // The point is chosen in camera coordinates and carried to world, because the camera's accessor
  // takes and returns world points.
  scene.AnamorphicAdjustPoint(&out, cam, 0, Apply(kTurned, {0.3, 2, -10}));
  ExpectNear(out, Apply(kTurned, {0.3, 2 * 10 / 10.5, -10}), 1e-12);
}

TEST_F(AnamorphicTest, AMovingObjectsPointsStayInItsCoordinates) {
  // The distance is keyed on the object, not on the camera, and the object's value is the one that
  // applies.
  scene.SetObjAnamorphicDistanceKey(obj, 0, 0.5);
  SetPose(obj, kTurned);
  // The object point whose world position is (0.3, 2, -10) in front of the camera.
  Transform inv;
  XformInvert(&inv, &kTurned);
  Vector local = Apply(inv, {0.3, 2, -10}), out, back;
  scene.AnamorphicAdjustPoint(&out, obj, 0, local);
  ExpectNear(Apply(kTurned, out), {0.3, 2 * 10 / 10.5, -10}, 1e-12);
  scene.AnamorphicAdjustVector(&back, obj, 0, out);
  ExpectNear(back, local, 1e-12);
}

TEST_F(AnamorphicTest, ThePreparedRecordMovesPointsLikeTheAccessor) {
  SetPose(cam, kTurned);
  scene.SetObjAnamorphicDistanceKey(cam, 0, 0.5);
  const Transform x = Xf(2, 0, 0, 0, 2, 0, 0, 0, 2, 1, 1, 1);  // caller's coordinates to world
  AnamorphicAdjustRec rec;
  scene.PrepareAnamorphicAdjust(&rec, cam, x, 0);
  ASSERT_EQ(rec.active, 1);
  EXPECT_EQ(rec.distance, 0.5);
  EXPECT_EQ(rec.depthLimit, -1.5);
  // Depth is tested in camera space after the caller's transform. The three points reach camera z
  // of -12, -1 and 6, so the first is scaled, the second is nearer than the limit and the third is
  // behind the camera.
  for (Vector p : {Vector{0.1, 0.7, -6}, Vector{0.2, -1, -0.5}, Vector{0, 1, 3}}) {
    Vector viaAccessor;
    scene.AnamorphicAdjustPoint(&viaAccessor, cam, 0, Apply(x, p));
    ExpectNear(Apply(x, UseRecord(rec, p)), viaAccessor, 1e-9);
  }
}

TEST_F(AnamorphicTest, MeshRecordsScaleStoredVerticesAndSkipFarMeshes) {
  scene.SetObjAnamorphicDistanceKey(cam, 0, 0.5);
  SetPose(obj, kTurned);
  int m = NewMesh(obj.row, 0);
  const Transform place = Xf(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -3);
  scene.Set(DT_TRANSFORM, &place, sizeof place, A_MESH, m, MeshF::Xform);
  const Vector scale{2, 3, 4};
  scene.Set(DT_VECTOR, &scale, sizeof scale, A_MESH, m, MeshF::Scale);
  AnamorphicAdjustRec rec;
  scene.AnamorphicAdjustMesh(&rec, cam, m, nullptr, 0, 1);
  ASSERT_EQ(rec.active, 1);
  // A stored vertex is scaled, placed on the mesh and carried by the object.
  auto toWorld = [&](const Vector& v) { return Apply(kTurned, Apply(place, {v.x * 2, v.y * 3, v.z * 4})); };
  const Vector v{0.1, 0.2, -1};
  Vector expected;
  scene.AnamorphicAdjustPoint(&expected, cam, 0, toWorld(v));
  ExpectNear(toWorld(UseRecord(rec, v)), expected, 1e-9);
  // Makes sure the vertex really moves, since a record that did nothing would otherwise match an
  // accessor that did nothing.
  EXPECT_GT(std::fabs(expected.y - toWorld(v).y), 1e-3);
  // A transform given first applies before the scaling.
  const Transform pre = Xf(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0.5);
  scene.AnamorphicAdjustMesh(&rec, cam, m, &pre, 0, 1);
  scene.AnamorphicAdjustPoint(&expected, cam, 0, toWorld({0.1, 0.2, -0.5}));
  // The record returns points in the coordinates before the extra transform, so its move of 0.5 in
  // z has to be added before toWorld.
  Vector adjusted = UseRecord(rec, v);
  ExpectNear(toWorld({adjusted.x, adjusted.y, adjusted.z + 0.5}), expected, 1e-9);
  AnamorphicAdjustRec far;
  scene.AnamorphicAdjustMesh(&far, cam, NewMesh(obj.row, 1), nullptr, 0, 1);
  // A far mesh still reports the distance, so users must test active and not distance to know
  // whether to adjust.
  EXPECT_EQ(far.active, 0);
  EXPECT_EQ(far.distance, 0.5);
}

}  // namespace
