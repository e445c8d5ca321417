// The manipulator handles: their extent around a camera, the centre of an
// offset mesh's arrows, the edge handle's outline, and picking an arrow or
// the edge handle under the pointer.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "persp/perspect.h"
#include "persp/tests/viewfixture.h"
#include "scene/types/datatypes.h"
#include "curves/access/flexthing.h"
#include "scene/types/fields.h"
#include "scene/lights.h"
#include "scene/selection.h"
#include "scene/things.h"

namespace {

// Checks a perspective view's handles by numbers. The layout tests place a camera, light, flex or
// mesh in the scene, ask HandleLayoutOf for its handles and compare the frame, arrow ends and
// codes with sums done by hand. The picking test goes the other way: it projects world points to
// pixels with the view's own matrices and hands those to PickHandle. The view asks about mesh
// selection through a global hook that reads this set, so a picking test has to fill it besides
// selecting the mesh in the scene.
std::set<int> gSelected;

// A 100 x 100 view at (0, -10, 0) looking along +y, 90 degrees wide.
class PerspHandlesTest : public PerspViewTest {
 protected:
  void SetUp() override {
    const double loc[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, -10, 0};
    MakeView(loc, 3.14159265358979323846 / 2, 100, 100);
    gSelected.clear();
    // The lambda captures nothing, so it can only reach a set at namespace scope. Clearing that
    // set first keeps one test's selection out of the next.
    ThePerspMeshSelection.isSelected = [](QilI*, int m) { return gSelected.count(m) > 0; };
    scene.Begin(QM_BEGIN_TAG);
  }
  // Only the box corners are written, with no vertices or faces, so the extent a test sees comes
  // from lo and hi. The position goes in as the translation of an unrotated world transform.
  int Card(double x, double y, double z, Vector lo, Vector hi) {
    const int m = CreateMesh(&scene);
    scene.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
    scene.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
    SetMeshWorldTransform(&scene, m, 0, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}});
    return m;
  }
  // The client pixel of a world point.
  POINT Pixel(const double w[3]) {
    Transform v, d;
    view->ViewProjection(0, &v, &d);
    double c[3];
    for (int j = 0; j < 3; ++j) c[j] = w[0] * v.m[j] + w[1] * v.m[3 + j] + w[2] * v.m[6 + j] + v.m[9 + j];
    // The camera looks down its own -z, so depth is positive for points ahead. For (1.25, 0, 0) it
    // is 10, and with the scale of 1 that 90 degrees gives, x is (0.125 + 1) * 50 - 0.5 = 55.75,
    // pixel 56. A point level with the eye would divide by zero.
    const double depth = -c[2];
    return POINT{int(std::lround((c[0] * d.m[0] / depth + 1) * 50 - 0.5)), int(std::lround((c[1] * d.m[4] / depth + 1) * 50 - 0.5))};
  }
};

TEST_F(PerspHandlesTest, ACameraOfGlyphSizePointZeroSevenSpansPlusMinusItsHalfAndTheOverhang) {
  scene.SetDouble(0.07, A_SCENE, ScnF::PerspCameraSize);
  OldTransformKey key{};
  key.xform = Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4}};
  key.state = 2;
  scene.SetObjPose(cam, 0, &key, kPathSeed);
  ObjThing item(&scene, cam.row);
  // The pose has no rotation, so local and world handles must come out the same.
  for (int local : {0, 1}) {
    scene.ui.localHandles = local;
    HandleLayout h;
    ASSERT_TRUE(view->HandleLayoutOf(0, &item, -1, &h));
    EXPECT_EQ(h.frame.m[9], 2);
    EXPECT_EQ(h.frame.m[11], 4);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(h.arrows[k].code, 0x6000000 + k);
      for (int j = 0; j < 3; ++j) {
        // Arrow ends are relative to the frame, so the position (2, 3, 4) does not show in them.
        // Half of 0.07 is 0.035 and the overhang is 0.3 of that, so arrow k runs from -0.0455 to
        // 0.0455 on axis k and stays at 0 on the others.
        EXPECT_NEAR(h.arrows[k].base[j], j == k ? -0.035 - 0.0105 : 0, 1e-12) << k << j;
        EXPECT_NEAR(h.arrows[k].tip[j], j == k ? 0.035 + 0.0105 : 0, 1e-12) << k << j;
      }
    }
  }
}

TEST_F(PerspHandlesTest, ALightsArrowsSpanOneAndAHalfLightSizes) {
  scene.SetDouble(2, A_SCENE, ScnF::PerspLightSize);
  const int light = CreateLight(&scene);
  const Vector at{1, 2, 3};
  scene.Set(DT_VECTOR, &at, sizeof at, A_LIGHT, light, LightF::FixedPos);
  // The light's index goes in the upper 16 bits. The lower 16, where a flex carries its point
  // number, are all ones here.
  LightThing item(&scene, light << 16 | 0xFFFF);
  ASSERT_EQ(item.GetIndex(), light);
  scene.ui.localHandles = 1;
  HandleLayout h;
  ASSERT_TRUE(view->HandleLayoutOf(0, &item, -1, &h));
  EXPECT_NEAR(h.frame.m[9], 1, 1e-12);
  EXPECT_NEAR(h.frame.m[11], 3, 1e-12);
  // A size of 2 gives a reach of 1.5 * 2 = 3 each way, plus an overhang of 0.3 * 3 = 0.9.
  EXPECT_NEAR(h.arrows[0].base[0], -3 - 0.9, 1e-12);
  EXPECT_NEAR(h.arrows[2].tip[2], 3 + 0.9, 1e-12);
}

TEST_F(PerspHandlesTest, AFlexsHandlesSitOnItsChosenPoint) {
  scene.SetDouble(0.4, A_SCENE, ScnF::PerspCameraSize);
  const int flex = scene.NewFlex();
  const Vector points[2] = {{1, 0, 0}, {3, 1, 2}};
  for (int i = 0; i < 2; ++i) scene.Set(DT_VECTOR, &points[i], sizeof(Vector), A_FLEX, flex, FlexF::SeedPoints, i);
  scene.ui.localHandles = 1;
  struct Case {
    int part;
    double x, y, z;
  };
  // Part 7 is past the two seed points: the layout still succeeds, with its frame at the origin.
  for (const Case& c : {Case{1, 3, 1, 2}, Case{0, 1, 0, 0}, Case{7, 0, 0, 0}}) {
    FlexThing item(&scene, flex << 16 | (c.part & 0xFFFF));
    HandleLayout h;
    ASSERT_TRUE(view->HandleLayoutOf(0, &item, -1, &h)) << c.part;
    EXPECT_NEAR(h.frame.m[9], c.x, 1e-12) << c.part;
    EXPECT_NEAR(h.frame.m[10], c.y, 1e-12) << c.part;
    EXPECT_NEAR(h.frame.m[11], c.z, 1e-12) << c.part;
    EXPECT_NEAR(h.arrows[0].tip[0], 0.2 + 0.06, 1e-12);
  }
}

TEST_F(PerspHandlesTest, AnOffsetMeshsArrowsCrossAtItsBoxCentreOrWithEditPivotsAtItsOrigin) {
  const int m = Card(0, 0, 0, {2, 1, 0}, {4, 3, 2});
  for (int pivots : {0, 1}) {
    scene.ui.editPivots = pivots;
    HandleLayout h;
    ASSERT_TRUE(view->HandleLayoutOf(0, nullptr, m, &h));
    const double centre[3] = {pivots ? 0.0 : 3.0, pivots ? 0.0 : 2.0, pivots ? 0.0 : 1.0};
    // Each of these three checks reads an arrow on an axis it does not run along, since that is
    // where the crossing point shows.
    EXPECT_NEAR(h.arrows[0].base[1], centre[1], 1e-12) << pivots;
    EXPECT_NEAR(h.arrows[1].base[2], centre[2], 1e-12) << pivots;
    EXPECT_NEAR(h.arrows[2].base[0], centre[0], 1e-12) << pivots;
    // The ends follow the box in both modes: the half-extents are 1, so the x arrow starts at 1.7
    // even when it crosses at the origin.
    EXPECT_NEAR(h.arrows[0].base[0], 2 - 0.3, 1e-12) << "overhang 0.3 of the largest half-extent";
    // Mesh codes come in fours, and m + 1 keeps them clear of the plain object's codes: mesh 0 has
    // 0x6000004 to 0x6000006 for its arrows and 0x6000007 for its edge handle.
    EXPECT_EQ(h.arrows[1].code, 0x6000000 + 4 * (m + 1) + 1);
  }
}

TEST_F(PerspHandlesTest, EdgeOutlineFollowsThePrimitivesSegments) {
  struct Case {
    int type;
    Vector segments;
    size_t points;
  };
  // Types 0 and 2 follow the first two divisions: 2 * (4 + 3) steps plus the repeated first point
  // make 15. Types 5 and -1 give 48 steps plus one, though their divisions differ.
  for (const Case& c : {Case{0, {4, 3, 1}, 15}, Case{2, {4, 3, 1}, 15}, Case{5, {4, 3, 1}, 49}, Case{-1, {1, 1, 1}, 49}}) {
    const int m = Card(0, 0, 0, {-1, -1, 0}, {1, 1, 1});
    scene.SetInt(c.type, A_MESH, m, MeshF::PrimType);
    scene.Set(DT_VECTOR, &c.segments, sizeof c.segments, A_MESH, m, MeshF::Divisions);
    const double lo[3] = {-1, -1, 0}, hi[3] = {1, 1, 1};
    std::vector<double> p;
    EdgeHandleOutline(&scene, m, lo, hi, &p);
    ASSERT_EQ(p.size(), 3 * c.points) << c.type;
    for (size_t i = 2; i < p.size(); i += 3) EXPECT_EQ(p[i], 0) << "at the box's bottom";
    EXPECT_EQ(p[0], p[p.size() - 3]) << "closed";
    EXPECT_EQ(p[1], p[p.size() - 2]) << "closed";
  }
}

TEST_F(PerspHandlesTest, PickingFindsTheArrowOrTheEdgeUnderThePointer) {
  // The box reaches down to -3, so the edge handle lies well below the
  // arrows that cross at the mesh's origin.
  const int m = Card(0, 0, 0, {-1, -1, -3}, {1, 1, 1});
  SetMeshSelectedState(&scene, m, true);
  gSelected = {m};
  // Both tips lie outside the box, which ends at 1, but within the overhang: the largest
  // half-extent is 2, so the arrows reach 1 + 0.6. The edge point is on the bottom side nearest
  // the eye.
  const double xTip[3] = {1.25, 0, 0}, zTip[3] = {0, 0, 1.25}, edge[3] = {-0.5, -1, -3};
  EXPECT_EQ(view->PickHandle(0, Pixel(xTip)), 0x6000000 + 4 * (m + 1));
  EXPECT_EQ(view->PickHandle(0, Pixel(zTip)), 0x6000000 + 4 * (m + 1) + 2);
  EXPECT_EQ(view->PickHandle(0, Pixel(edge)), 0x6000000 + 4 * (m + 1) + 3);
  const double away[3] = {3, 0, 3};
  EXPECT_EQ(view->PickHandle(0, Pixel(away)), -1);
  scene.SetInt(0, A_MESH, m, MeshF::Show);
  EXPECT_EQ(view->PickHandle(0, Pixel(xTip)), -1) << "a hidden mesh shows no handles";
  // Shown again before deselecting, so that the last -1 can only come from the missing selection.
  scene.SetInt(1, A_MESH, m, MeshF::Show);
  SetMeshSelectedState(&scene, m, false);
  gSelected.clear();
  EXPECT_EQ(view->PickHandle(0, Pixel(xTip)), -1) << "no selection, no handles";
}

TEST_F(PerspHandlesTest, ClampHandlePointMovesAPointThatManyPixelsAwayFromItsNeighbour) {
  Transform v, d;
  view->ViewProjection(0, &v, &d);
  auto screenX = [&](const double* w) {
    double c[3];
    for (int j = 0; j < 3; ++j) c[j] = w[0] * v.m[j] + w[1] * v.m[3 + j] + w[2] * v.m[6 + j] + v.m[9 + j];
    return (c[0] * d.m[0] / -c[2] + 1) * 50;
  };
  const double p[3] = {0.5, 0, 0}, q[3] = {-1, 0, 0};
  double out[3];
  // With a scale of 1, q falls at 45 and p at 52.5, so the result at 56.5 is 4 pixels from p on
  // the side away from q.
  ASSERT_TRUE(view->ClampHandlePoint(out, p, q, v, 4));
  EXPECT_NEAR(screenX(out) - screenX(p), 4, 1e-6);
  EXPECT_EQ(out[1], 0);
  // Behind the eye: left where it is.
  const double behind[3] = {0.5, -20, 0};
  EXPECT_FALSE(view->ClampHandlePoint(out, behind, q, v, 4));
  EXPECT_EQ(out[1], -20);
}

}  // namespace

// A camera travelling along (1, 1, 0) through frames 0-4: "Path-relative
// handles" turns its arrows along the travel, at its own position; off again,
// they follow the world axes.
TEST_F(PerspHandlesTest, PathRelativeHandlesFollowTheCamerasTravelAndToggleBack) {
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(4, A_SHOT, 0, ShotF::Stop);
  KeyDiagonalTravel(4);
  ObjThing item(&scene, cam.row);
  const double r = std::sqrt(0.5);
  struct Case {
    int pathHandles;
    double row0[3];
  };
  // The command is a toggle: sent once here and again only for the second case, so the cases must
  // stay in this order.
  view->OnCommand(40247, 0);
  ASSERT_EQ(scene.ui.pathHandles, 1);
  for (const Case& c : {Case{1, {r, r, 0}}, Case{0, {1, 0, 0}}}) {
    if (c.pathHandles == 0) view->OnCommand(40247, 0);
    ASSERT_EQ(scene.ui.pathHandles, c.pathHandles);
    HandleLayout h;
    ASSERT_TRUE(view->HandleLayoutOf(2, &item, -1, &h));
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(h.frame.m[j], c.row0[j], 1e-9) << c.pathHandles << j;
    EXPECT_NEAR(h.frame.m[9], 2, 1e-12);
    EXPECT_NEAR(h.frame.m[10], 2, 1e-12);
  }
}
