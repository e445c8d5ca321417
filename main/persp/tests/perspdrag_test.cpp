// The handle drags on a window-less view: moving along an arrow (world or
// local axes, all selected meshes together, back to the start exactly, a
// whole path), turning about it (pi / 10 per unit at distance 10 and 90
// degrees), and scaling a card from its edge with and without Shift.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mesh/data/meshrow.h"
#include "persp/tests/viewfixture.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "phase/interface/wholepath.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "scene/wholepath.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
std::set<int> gSelected;

// A window-less 100 x 100 view, 90 degrees wide, at (0, -10, 0) looking
// along +y with z up.
class PerspDragTest : public PerspViewTest {
 protected:
  void SetUp() override {
    const double loc[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, -10, 0};
    MakeView(loc, kPi / 2, 100, 100);
    gSelected.clear();
    ThePerspMeshSelection.isSelected = [](QilI*, int m) { return gSelected.count(m) > 0; };
    scene.Begin(QM_BEGIN_TAG);
  }
  void TearDown() override {
    TheWholePathTransform = nullptr;
    PerspViewTest::TearDown();
  }
  int Card(const Transform& world) {
    const int m = CreateMesh(&scene);
    const Vector corners[4] = {{-1, -0.5, 0}, {1, -0.5, 0}, {1, 0.5, 0}, {-1, 0.5, 0}};
    for (int i = 0; i < 4; ++i) scene.Set(DT_VECTOR, &corners[i], sizeof(Vector), A_MESH, m, MeshF::Vertices, i);
    const Vector lo{-1, -0.5, 0}, hi{1, 0.5, 0};
    scene.Set(DT_VECTOR, &lo, sizeof lo, A_MESH, m, MeshF::BoxLow);
    scene.Set(DT_VECTOR, &hi, sizeof hi, A_MESH, m, MeshF::BoxHigh);
    SetMeshWorldTransform(&scene, m, 0, world);
    return m;
  }
  Transform World(int m) {
    Transform t;
    GetMeshWorldTransform(&scene, m, 0, &t);
    return t;
  }
  // Press on a handle, then steps as the window procedure makes them: each
  // from the state at the press.
  void Press(int code, int x, int y) {
    view->handleCode = code;
    view->dragStartX = x, view->dragStartY = y;
    scene.Accept("set-up");
    scene.Begin(QM_BEGIN_TAG);
  }
  void Step(int kind, int x, int y) {
    scene.Cancel();
    scene.Begin(QM_BEGIN_TAG);
    if (kind == 3) view->DragMove(x, y);
    if (kind == 4) view->DragRotate(x, y);
    if (kind == 5) view->DragScaleEdge(x, y);
  }
  static int MeshCode(int m, int axis) { return 0x6000000 + 4 * (m + 1) + axis; }
};

const Transform kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};

TEST_F(PerspDragTest, MoveFollowsWorldAxesOrTheMeshsOwnAndReturnsExactly) {
  // A card turned 90 degrees about z at the origin: its own x is world y.
  const Transform turned{{0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}};
  const int m = Card(turned);
  gSelected = {m};
  for (int local : {0, 1}) {
    scene.ui.localHandles = local;
    Press(MeshCode(m, 0), 50, 50);
    Step(3, 70, 50);
    const Transform t = World(m);
    if (local) {
      EXPECT_NEAR(t.m[9], 0, 1e-9);
      EXPECT_NE(t.m[10], 0) << "along the mesh's own first axis";
    } else {
      EXPECT_GT(t.m[9], 0.5) << "along world x";
      EXPECT_NEAR(t.m[10], 0, 1e-9);
      EXPECT_NEAR(t.m[11], 0, 1e-9);
    }
    for (int j = 0; j < 9; ++j) EXPECT_EQ(t.m[j], turned.m[j]) << "a move does not turn";
    Step(3, 50, 50);
    const Transform back = World(m);
    for (int j = 0; j < 12; ++j) EXPECT_EQ(back.m[j], turned.m[j]) << "back at the press point, exactly";
  }
}

TEST_F(PerspDragTest, WithEditPivotsAMeshMovesItsPivotNotItsVertices) {
  static Transform placed;
  static int calls;
  calls = 0;
  PerspMeshOps ops;
  ops.setPivotTransform = [](QilI*, int, int, const Transform& p) {
    placed = p;
    ++calls;
  };
  InstallPerspMeshOps(ops);
  const int m = Card(kIdentity);
  gSelected = {m};
  scene.ui.editPivots = 1;
  Press(MeshCode(m, 0), 50, 50);
  Step(3, 70, 50);
  EXPECT_EQ(calls, 1);
  EXPECT_GT(placed.m[9], 0.5);
  EXPECT_EQ(World(m).m[9], 0) << "the transform itself is the pivot setter's to change";
  InstallPerspMeshOps(PerspMeshOps{});
}

TEST_F(PerspDragTest, TwoSelectedMeshesMoveByTheSameVector) {
  const Transform a{{1, 0, 0, 0, 1, 0, 0, 0, 1, -2, 1, 0}};
  const Transform b{{0, 1, 0, -1, 0, 0, 0, 0, 1, 3, 0, 1}};
  const int ma = Card(a), mb = Card(b), mc = Card(kIdentity);
  gSelected = {ma, mb};
  Press(MeshCode(ma, 0), 40, 50);
  Step(3, 65, 50);
  const Transform ta = World(ma), tb = World(mb), tc = World(mc);
  EXPECT_GT(std::fabs(ta.m[9] - a.m[9]), 0.1);
  for (int j = 9; j < 12; ++j) EXPECT_NEAR(ta.m[j] - a.m[j], tb.m[j] - b.m[j], 1e-12) << j;
  for (int j = 0; j < 12; ++j) EXPECT_EQ(tc.m[j], kIdentity.m[j]) << "an unselected mesh stays";
}

TEST_F(PerspDragTest, RotateTurnsPiOverTenPerUnitAtDistanceTenAndNinetyDegrees) {
  // The handle origin is 10 from the camera; the x arrow is dragged along.
  const int m = Card(kIdentity);
  gSelected = {m};
  Press(MeshCode(m, 0), 50, 50);
  Step(3, 75, 50);
  const double units = World(m).m[9];  // the same pixels' motion along the axis
  ASSERT_GT(units, 1);
  Step(4, 75, 50);
  const Transform t = World(m);
  // A turn about x: the y axis goes towards z.
  // (Its sign is the angle convention's.)
  const double angle = std::atan2(t.m[5], t.m[4]);
  EXPECT_NEAR(std::fabs(angle), kPi / 10 * units, 1e-9);
  EXPECT_NEAR(t.m[0], 1, 1e-12);
  for (int j = 9; j < 12; ++j) EXPECT_NEAR(t.m[j], 0, 1e-12) << "the handle origin stays";
}

// Looking straight down at a 2 x 1 card from 10 above: pixel column x sees
// world x = 10 s (2 (x + 0.5) / 100 - 1).
class PerspEdgeDragTest : public PerspDragTest {
 protected:
  void SetUp() override {
    PerspDragTest::SetUp();
    const double loc[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
    std::copy(loc, loc + 12, view->viewLocation);
    // Column 74 sees x = 3, twice the card's width from its low edge at -1.
    view->fov = 2 * std::atan(3 / (10 * (2 * 74.5 / 100 - 1)));
  }
};

TEST_F(PerspEdgeDragTest, ShiftOnTheXEdgeScalesTheHeightToo) {
  struct Case {
    int keys;
    double sx, sy;
  };
  for (const Case& c : {Case{0, 2, 1}, Case{4, 2, 2}}) {
    const int m = Card(kIdentity);
    gSelected = {m};
    view->BeginEdgeDrag(58, 49, MeshCode(m, 3), c.keys);
    Press(MeshCode(m, 3), 58, 49);
    Step(5, 74, 49);
    double s[3];
    MeshThing(&scene, m).GetScale(s);
    EXPECT_NEAR(s[0], c.sx, 1e-9) << c.keys;
    EXPECT_NEAR(s[1], c.sy, 1e-9) << c.keys;
    EXPECT_NEAR(s[2], 1, 1e-12);
    const Transform t = World(m);
    EXPECT_NEAR(t.m[9] + s[0] * -1, -1, 1e-9) << "the -x edge stays";
    EXPECT_NEAR(t.m[9] + s[0] * 1, 3, 1e-9) << "the +x edge follows the mouse";
    EXPECT_NEAR(t.m[10], 0, 1e-9) << "the centre line stays";
    scene.Accept("card");
    scene.Begin(QM_BEGIN_TAG);
  }
}

TEST_F(PerspEdgeDragTest, CtrlTurnsTheCardAboutItsOwnAxis) {
  const int m = Card(kIdentity);
  gSelected = {m};
  view->BeginEdgeDrag(74, 49, MeshCode(m, 3), 8);
  EXPECT_EQ(view->edgeFlags, 0x800);
  Press(MeshCode(m, 3), 74, 49);
  Step(5, 49, 74);  // from +x to -y about the origin: a quarter turn clockwise
  const Transform t = World(m);
  EXPECT_NEAR(std::atan2(t.m[1], t.m[0]), std::atan2(-3, -0.0612) - std::atan2(0.0612, 3), 0.002);
  double s[3];
  MeshThing(&scene, m).GetScale(s);
  EXPECT_EQ(s[0], 1);
}

TEST_F(PerspDragTest, AWholePathDragMovesEveryKeyOfThePath) {
  TheWholePathTransform = ApplyWholePathTransform;
  scene.wholePath = 1;
  // A solved camera path of three keys, the camera somewhere to the side.
  for (int f = 0; f < 3; ++f) {
    OldTransformKey key{};
    key.xform = Transform{{1, 0, 0, 0, 0, 1, 0, -1, 0, 5.0 + f, 20, 1}};
    key.state = 2;
    scene.SetObjPose(cam, f, &key, kPathSolved);
  }
  ObjThing item(&scene, cam.row);
  SelectThing(&scene, &item);
  Press(0x6000000, 50, 50);
  Step(3, 70, 50);
  OldTransformKey at1{};
  scene.GetObjPose(cam, 1, &at1, kPathSolved);
  const double dx = at1.xform.m[9] - 6.0;
  EXPECT_GT(std::fabs(dx), 0.1);
  for (int f = 0; f < 3; ++f) {
    OldTransformKey key{};
    scene.GetObjPose(cam, f, &key, kPathSolved);
    EXPECT_NEAR(key.xform.m[9], 5.0 + f + dx, 1e-9) << f;
    EXPECT_NEAR(key.xform.m[10], 20, 1e-9) << f;
    EXPECT_NEAR(key.xform.m[11], 1, 1e-9) << f;
  }
}

TEST_F(PerspDragTest, AGeoHObjectMovesItsPivotOrIsKeyedAndTrackedAgain) {
  static std::vector<std::string> calls;
  calls.clear();
  PerspMeshOps ops;
  ops.setGeoHPivotWorld = [](QilI*, ObjRef o, int frame, const Transform& p, int children) {
    calls.push_back("pivot " + std::to_string(o.row) + " " + std::to_string(frame) + " " +
                    std::to_string(p.m[9] > 0.5) + " " + std::to_string(children));
  };
  ops.trackGeoHFrame = [](QilI*, int row, int frame, int direction, int) {
    calls.push_back("track " + std::to_string(row) + " " + std::to_string(frame) + " " + std::to_string(direction));
    return 1;
  };
  InstallPerspMeshOps(ops);
  const ObjRef obj = scene.NewObject(1);
  scene.SetInt(10, A_OBJ, obj.row, ObjF::SolverMode);
  ObjThing item(&scene, obj.row);
  SelectThing(&scene, &item);
  scene.ui.editPivots = 1;
  scene.ui.lockChildren = 1;
  Press(0x6000000, 50, 50);
  Step(3, 70, 50);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "pivot " + std::to_string(obj.row) + " 0 1 1");
  scene.ui.editPivots = 0;
  calls.clear();
  Step(3, 70, 50);
  EXPECT_EQ(calls, (std::vector<std::string>{"track " + std::to_string(obj.row) + " 0 -99"}));
  EXPECT_TRUE(scene.IsGeoHKeyFrame(obj, 0));
  InstallPerspMeshOps(PerspMeshOps{});
}

}  // namespace

// A camera travelling along (1, 1, 0): with "Path-relative handles" its x
// arrow drags it along the travel, without them along world x.
TEST_F(PerspDragTest, APathRelativeMoveFollowsTheCamerasTravel) {
  KeyDiagonalTravel(2);
  ObjThing item(&scene, cam.row);
  SelectThing(&scene, &item);
  for (int pathHandles : {1, 0}) {
    if (scene.ui.pathHandles != pathHandles) view->OnCommand(40247, 0);
    ASSERT_EQ(scene.ui.pathHandles, pathHandles);
    Press(0x6000000, 50, 50);
    Step(3, 70, 50);
    Transform t;
    item.GetWorldTransform(0, t);
    EXPECT_GT(t.m[9], 0.1) << pathHandles;
    EXPECT_NEAR(t.m[10], pathHandles ? t.m[9] : 0, 1e-9) << pathHandles;
    EXPECT_NEAR(t.m[11], 0, 1e-9) << pathHandles;
    Step(3, 50, 50);
  }
}
