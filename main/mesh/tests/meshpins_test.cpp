// Pins: the shot lookup, deleting pins, nulling their errors (a point
// behind the camera keeps its mark), re-pinning the mesh back onto its
// marks, and the refusals (whole-scene flags cut back, a locked mesh, a
// shot without a camera).
#include "mesh/meshpins.h"

#include <cmath>
#include <vector>

#include "core/base/str.h"
#include "geoh/access/geohfields.h"
#include "geoh/geohrig.h"
#include "mesh/data/meshgeom.h"
#include "mesh/tests/meshfixture.h"

namespace {

constexpr int kFrame = 4;

class MeshPinsTest : public MeshTest {
protected:
  void SetUp() override {
    MeshTest::SetUp();
    PoseObject(cam, 0, {0, 0, 0});  // at the origin looking down -z
  }
  // A mesh 10 in front of the camera with pins on four of its corners.
  int Pinned(const std::vector<Vector>& pins) {
    const int m = MeshWith({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}});
    SetMeshLocalTransform(&scene, m, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, -0.2, -10}});
    SetMeshPinShot(&scene, m, 0);
    scene.SetInt(kFrame, A_MESH, m, MeshF::PinFrame);
    for (size_t i = 0; i < pins.size(); ++i) {
      scene.Set(DT_VECTOR, &pins[i], sizeof(Vector), A_MESH, m, MeshF::PinVertices, static_cast<int>(i));
      const Point zero{0, 0};
      scene.Set(DT_POINT, &zero, sizeof zero, A_MESH, m, MeshF::PinImage, static_cast<int>(i));
    }
    return m;
  }
  Point Mark(int m, int i) {
    Point p;
    scene.Get(DT_POINT, &p, sizeof p, A_MESH, m, MeshF::PinImage, i);
    return p;
  }
  Transform Local(int m) {
    Transform t;
    scene.Get(DT_TRANSFORM, &t, sizeof t, A_MESH, m, MeshF::Xform);
    return t;
  }
};

const std::vector<Vector> kCorners = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};

TEST_F(MeshPinsTest, ShotLookupAndDeletion) {
  const int m = Pinned({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}});
  EXPECT_EQ(GetMeshPinShot(&scene, m), 0);
  SetMeshPinShot(&scene, m, -1);
  EXPECT_EQ(GetMeshPinShot(&scene, m), -1);
  DeleteMeshPins(&scene, m, 2);
  ASSERT_EQ(scene.GetCount(A_MESH, m, MeshF::PinVertices), 4);
  EXPECT_EQ(scene.GetCount(A_MESH, m, MeshF::PinImage), 4);
  EXPECT_EQ(VertexOf(m, 0).x, -1);  // the mesh's own vertices stay
  Vector third;
  scene.Get(DT_VECTOR, &third, sizeof third, A_MESH, m, MeshF::PinVertices, 2);
  EXPECT_EQ(third.x, 3);
  DeleteMeshPins(&scene, m, -1);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::PinVertices), 0);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::PinImage), 0);
}

TEST_F(MeshPinsTest, NullingMovesMarksOntoTheImage) {
  // The last pin lies behind the camera (z 0 of the camera is 10 behind).
  const int m = Pinned({{-1, -1, 0}, {1, 1, 0}, {0, 0, 20}});
  NullMeshPinErrors(&scene, m);
  double fov = 0;
  scene.GetObjFOV(cam, kFrame, &fov);
  const double t = std::tan(fov / 2);
  double aspect = scene.GetDouble(A_SHOT, 0, ShotF::ImageAspect);
  EXPECT_NEAR(Mark(m, 0).x, -0.5 / (t * 10), 1e-12);
  EXPECT_NEAR(Mark(m, 0).y, 1.2 * aspect / (t * 10), 1e-12);
  EXPECT_NEAR(Mark(m, 1).x, 1.5 / (t * 10), 1e-12);
  EXPECT_EQ(Mark(m, 2).x, 0);
  EXPECT_EQ(Mark(m, 2).y, 0);
}

// Marks taken at one placement, the mesh moved off it: re-pinning the mesh
// brings every pin back onto its mark.
TEST_F(MeshPinsTest, RepinningPlacesTheMeshOnItsMarks) {
  const int m = Pinned(kCorners);
  NullMeshPinErrors(&scene, m);
  std::vector<Point> marks;
  for (int i = 0; i < 4; ++i) marks.push_back(Mark(m, i));
  SetMeshLocalTransform(&scene, m, Transform{{0.995, 0.0998, 0, -0.0998, 0.995, 0, 0, 0, 1, 0.8, 0.1, -11}});
  scene.SetInt(3, A_MESH, m, MeshF::PinFlags);
  ASSERT_EQ(RunMeshPins(&scene, m), 1);
  // The marks as the new placement images the pins: the old ones.
  NullMeshPinErrors(&scene, m);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(Mark(m, i).x, marks[i].x, 1e-6) << i;
    EXPECT_NEAR(Mark(m, i).y, marks[i].y, 1e-6) << i;
  }
}

TEST_F(MeshPinsTest, RefusalsChangeNothing) {
  // Whole-scene pinning never fits the field of view or a scale.
  int m = Pinned(kCorners);
  scene.SetInt(0x207b, A_MESH, m, MeshF::PinFlags);
  RunMeshPins(&scene, m);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::PinFlags), 0x2003);
  // A locked mesh the pins would move.
  m = Pinned(kCorners);
  NullMeshPinErrors(&scene, m);
  const Point moved{0.3, 0.3};
  scene.Set(DT_POINT, &moved, sizeof moved, A_MESH, m, MeshF::PinImage, 0);
  scene.SetInt(3, A_MESH, m, MeshF::PinFlags);
  scene.SetInt(1, A_MESH, m, MeshF::Lock);
  const Transform before = Local(m);
  posted.clear();
  EXPECT_EQ(RunMeshPins(&scene, m), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Local(m).m[i], before.m[i]);
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back(), kLockedText);
  // A pin shot no camera films.
  scene.SetInt(0, A_MESH, m, MeshF::Lock);
  scene.SetInt(-7, A_OBJ, cam.row, ObjF::Shot);
  EXPECT_EQ(RunMeshPins(&scene, m), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Local(m).m[i], before.m[i]);
}

// Stands in for GeoH tracking: every joint channel is taken as locked, so
// the object's pose at the frame is its keyed joint on its pivot.
std::vector<std::vector<int>> tracked;
int TrackLockedJoint(QilI* s, int object, int frame, int direction, int reinterpolate) {
  tracked.push_back({object, frame, direction, reinterpolate});
  const ObjRef o{object};
  double v[6];
  for (int c = 0; c < 6; ++c) v[c] = s->EvalGeoHLock(o, c, frame);
  Transform joint, pivot;
  XformFromGeoHChannels(v, &joint);
  s->GetGeoHPivotWorld(o, frame, &pivot);
  OldTransformKey k{};
  XformMul(&k.xform, &joint, &pivot);
  k.state = 2;
  s->SetObjPose(o, frame, &k, kPathSolved);
  s->InterpolateObjPath(o, 0, 0);
  return 1;
}

// Pinning the object when the parent is a GeoH object: the joint is placed
// so the unchanged mesh sits on its marks again, the pin frame is keyed and
// the hierarchy re-tracked there. With no other key frame the rest
// placement is set (joint zero); with another, the joint is keyed on the
// same pivot and the other key frame keeps its keys.
TEST_F(MeshPinsTest, PinningAGeoHParentPlacesItsJoint) {
  for (const bool otherKey : {false, true}) {
    SCOPED_TRACE(otherKey ? "another key frame" : "only the pin frame");
    const ObjRef geo = CreateGeoHObject(&scene, 0, kFrame, cam, -1, 0);
    ASSERT_TRUE(geo.Ok());
    TrackLockedJoint(&scene, geo.row, kFrame, 0, 1);
    const int m = Pinned(kCorners);
    SetMeshParent(&scene, m, geo.row);
    SetMeshLocalTransform(&scene, m, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, -0.2, -10}});
    NullMeshPinErrors(&scene, m);
    std::vector<Point> marks;
    for (int i = 0; i < 4; ++i) marks.push_back(Mark(m, i));
    const Transform off{{0.995, 0.0998, 0, -0.0998, 0.995, 0, 0, 0, 1, 0.3, 0.1, -1}};
    if (otherKey) {
      scene.SetGeoHTransformWorld(geo, kFrame + 3, off, 1);
      scene.SetGeoHKeyFrame(geo, kFrame + 3, 1);
    }
    double otherBefore[6];
    for (int c = 0; c < 6; ++c) otherBefore[c] = scene.EvalGeoHLock(geo, c, kFrame + 3);
    Transform pivotBefore;
    scene.GetGeoHPivot(geo, &pivotBefore);
    scene.SetGeoHTransformWorld(geo, kFrame, off, 1);
    TrackLockedJoint(&scene, geo.row, kFrame, 0, 1);
    tracked.clear();
    TheMeshPinGeoHTrack = TrackLockedJoint;
    scene.ui.adjustRig = 1;  // the actual choice: every joint channel is keyed
    scene.SetInt(3 | kPinMoveCamera, A_MESH, m, MeshF::PinFlags);
    const int ok = RunMeshPins(&scene, m);
    TheMeshPinGeoHTrack = nullptr;
    ASSERT_EQ(ok, 1);
    NullMeshPinErrors(&scene, m);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(Mark(m, i).x, marks[i].x, 1e-6) << i;
      EXPECT_NEAR(Mark(m, i).y, marks[i].y, 1e-6) << i;
    }
    EXPECT_EQ(scene.IsGeoHKeyFrame(geo, kFrame), 1);
    EXPECT_EQ(tracked, (std::vector<std::vector<int>>{{geo.row, kFrame, kGeoHTrackSceneDirection, 1}}));
    Transform pivotAfter;
    scene.GetGeoHPivot(geo, &pivotAfter);
    bool pivotKept = true, jointZero = true;
    for (int i = 0; i < 12; ++i) pivotKept = pivotKept && std::abs(pivotAfter.m[i] - pivotBefore.m[i]) < 1e-12;
    for (int c = 0; c < 6; ++c) jointZero = jointZero && scene.EvalGeoHLock(geo, c, kFrame) == 0;
    EXPECT_EQ(pivotKept, otherKey);
    EXPECT_EQ(jointZero, !otherKey);
    if (otherKey) {
      for (int c = 0; c < 6; ++c) EXPECT_EQ(scene.EvalGeoHLock(geo, c, kFrame + 3), otherBefore[c]) << c;
    }
  }
}

}  // namespace
