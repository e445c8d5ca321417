// The view's grid kinds: their transforms, object grids following the
// frame being drawn, the custom grid's fits, "Make Grid the Ground" and the
// "Grid" popup's items.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "mesh/data/meshrow.h"
#include "persp/perspect.h"
#include "platform/message.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

std::vector<std::string> TheMessages;
int Record(HWND, const char* text, const char*, UINT) {
  TheMessages.push_back(text);
  return IDOK;
}

class PerspGridKindTest : public ::testing::Test {
 protected:
  PerspGridKindTest() : scene(1) {}
  static void SetUpTestSuite() {
    InitApplication(0);
    if (!TheWFPrefs) WFPStore::Create();
  }
  void SetUp() override {
    NewScene(&cam, &scene);
    scene.activeObject = cam;
    scene.mondoDepth++;
    view = std::make_unique<Perspect>(nullptr, &scene, 13, nullptr);
    view->lockObject = -1;
    // Above the origin looking down.
    const double down[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
    std::copy(down, down + 12, view->viewLocation);
    saved = ThePerspMessageBox;
    ThePerspMessageBox = Record;
    TheMessages.clear();
  }
  void TearDown() override {
    ThePerspMessageBox = saved;
    if (scene.holding) scene.Cancel();
    scene.mondoDepth--;
  }
  void Pose(ObjRef o, int frame, const Transform& xf, int which) {
    OldTransformKey key{};
    key.xform = xf;
    key.state = 2;
    scene.SetObjPose(o, frame, &key, which);
  }
  int SolvedTracker(double x, double y, double z) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetSolvedPos3D(t, Vector{x, y, z}, 1);
    scene.SetSelected(t, 1);
    return t;
  }
  Transform Grid() {
    Transform g;
    view->GridTransform(&g);
    return g;
  }
  static void ExpectNear(const Transform& got, const std::vector<double>& want, const std::string& what) {
    for (int i = 0; i < 12; i++) EXPECT_NEAR(got.m[i], want[i], 1e-9) << what << " element " << i;
  }
  QilI scene;
  ObjRef cam;
  std::unique_ptr<Perspect> view;
  int (*saved)(HWND, const char*, const char*, UINT) = nullptr;
};

TEST_F(PerspGridKindTest, WorldKindsTheCameraGridAndAnUnknownKind) {
  view->gridPos = 3;
  const struct {
    int kind;
    std::vector<double> want;
  } cases[] = {
      {0, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 3}},
      {1, {-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 3}},
      {2, {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 3, 0}},
      {3, {-1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 3, 0}},
      {4, {0, 1, 0, 0, 0, 1, 1, 0, 0, 3, 0, 0}},
      {5, {0, -1, 0, 0, 0, 1, -1, 0, 0, 3, 0, 0}},
      {6, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 7}},    // 3 in front of the camera at height 10
      {14, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 3}},   // a stored kind out of range: the floor
      {-2, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 3}},
  };
  for (const auto& c : cases) {
    view->gridMode = c.kind;
    ExpectNear(Grid(), c.want, "kind " + std::to_string(c.kind));
  }
}

// An object grid is the world kind then the object's pose at the frame
// being drawn (a preview movie's frame), not the scene's frame; a camera as
// its object gives the identity.
TEST_F(PerspGridKindTest, ObjectGridsFollowTheDrawnFrame) {
  const ObjRef moving = scene.NewObject(1);
  Pose(moving, 0, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}}, kPathSeed);
  Pose(moving, 2, Transform{{0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 0, 0}}, kPathSeed);
  view->gridMode = 10;  // upward-facing: the floor kind, then the pose
  view->gridObject = moving.row;
  view->gridPos = 1;
  scene.currentFrame = 0;
  ExpectNear(Grid(), {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1}, "scene frame 0");
  view->drawFrame = 2;
  ExpectNear(Grid(), {0, 1, 0, -1, 0, 0, 0, 0, 1, 5, 0, 1}, "drawn frame 2");
  view->gridObject = cam.row;
  ExpectNear(Grid(), {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "a camera");
  view->gridObject = 99;
  ExpectNear(Grid(), {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "no such object");
}

// Three trackers on the floor: R0 = +-(1, 0, 0), the normal towards the
// camera's side, the centre their mean.
TEST_F(PerspGridKindTest, ThreePointsOnTheFloorGiveAGridFacingTheCamera) {
  SolvedTracker(0, 0, 0), SolvedTracker(3, 0, 0), SolvedTracker(0, 3, 0);
  const struct {
    double eyeZ, normalZ;
  } cases[] = {{10, 1}, {-10, -1}};
  for (const auto& c : cases) {
    view->viewLocation[11] = c.eyeZ;
    view->FitCustomGrid();
    EXPECT_EQ(view->gridMode, 7);
    const double* g = scene.ui.customGrid;
    EXPECT_NEAR(std::fabs(g[0]), 1, 1e-12) << c.eyeZ;
    EXPECT_NEAR(g[1], 0, 1e-12);
    EXPECT_NEAR(g[2], 0, 1e-12);
    EXPECT_NEAR(g[8], c.normalZ, 1e-12) << c.eyeZ;
    EXPECT_NEAR(g[9], 1, 1e-12);
    EXPECT_NEAR(g[10], 1, 1e-12);
    EXPECT_NEAR(g[11], 0, 1e-12);
    // Right-handed: R0 x R1 = R2.
    EXPECT_NEAR(g[0] * g[4] - g[1] * g[3], g[8], 1e-12);
  }
}

// One selected face of a floor mesh at height 2 (the edit mesh) wins over
// selected trackers: R0 = +-(1, 0, 0), the normal up towards the camera.
TEST_F(PerspGridKindTest, OneSelectedFaceOfTheEditMeshGivesItsPlane) {
  SolvedTracker(0, 0, 7), SolvedTracker(1, 0, 7), SolvedTracker(0, 1, 8);
  const int mesh = CreateMesh(&scene);
  const Vector verts[4] = {{0, 0, 2}, {4, 0, 2}, {0, 4, 2}, {9, 9, 5}};
  for (int i = 0; i < 4; i++) scene.Set(DT_VECTOR, &verts[i], sizeof(Vector), A_MESH, mesh, MeshF::Vertices, i);
  const Face faces[2] = {{7, {3, 1, 2}}, {7, {2, 1, 0}}};  // the second is clockwise from above
  for (int f = 0; f < 2; f++) scene.Set(DT_FACE, &faces[f], sizeof(Face), A_MESH, mesh, MeshF::Faces, f);
  const int one = 1;
  scene.NewList(DT_INT, &one, sizeof one, A_MESH, mesh, MeshF::SelFaces);
  scene.SetInt(1, A_MESH, mesh, MeshF::SelFaces, 0);
  scene.SetInt(mesh, A_SCENE, ScnF::EditMesh);
  view->FitCustomGrid();
  EXPECT_EQ(view->gridMode, 7);
  const double* g = scene.ui.customGrid;
  EXPECT_NEAR(std::fabs(g[0]), 1, 1e-12);
  EXPECT_NEAR(g[1], 0, 1e-12);
  EXPECT_NEAR(g[8], 1, 1e-12);  // facing the camera above
  EXPECT_NEAR(g[11], 2, 1e-12);
  EXPECT_NEAR(g[9], 4.0 / 3, 1e-12);
}

TEST_F(PerspGridKindTest, ThreeCollinearPointsLeaveTheCustomGridAsItWas) {
  const double before[12] = {0, 1, 0, -1, 0, 0, 0, 0, 1, 4, 5, 6};
  std::copy(before, before + 12, scene.ui.customGrid);
  view->gridMode = 2;
  SolvedTracker(0, 0, 0), SolvedTracker(1, 1, 1), SolvedTracker(2, 2, 2);
  view->FitCustomGrid();
  for (int i = 0; i < 12; i++) EXPECT_EQ(scene.ui.customGrid[i], before[i]) << i;
  EXPECT_EQ(view->gridMode, 2);
}

TEST_F(PerspGridKindTest, ManyPointsFitTheirLeastSquaresPlane) {
  for (double x : {0.0, 4.0})
    for (double y : {0.0, 2.0}) SolvedTracker(x, y, 2 + 0.5 * y);
  view->FitCustomGrid();
  const double* g = scene.ui.customGrid;
  const double s = 1 / std::sqrt(1.25);  // normal of z = 2 + y / 2
  EXPECT_NEAR(g[6], 0, 1e-9);
  EXPECT_NEAR(g[7], -0.5 * s, 1e-9);
  EXPECT_NEAR(g[8], s, 1e-9);
  EXPECT_NEAR(g[9], 2, 1e-9);
  EXPECT_NEAR(g[10], 1, 1e-9);
  EXPECT_NEAR(g[11], 2.5, 1e-9);
}

// Two trackers turn the grid about its normal so that R0 runs along them;
// one moves its origin; the rest stays.
TEST_F(PerspGridKindTest, OneOrTwoPointsMoveOrTurnTheCurrentGrid) {
  view->gridMode = 0, view->gridPos = 2;
  const int a = SolvedTracker(1, 1, 0);
  view->FitCustomGrid();
  ExpectNear(Grid(), {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0}, "one point");
  SolvedTracker(1, 3, 0);
  view->FitCustomGrid();
  ExpectNear(Grid(), {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 1, 0}, "two points");
  scene.SetSelected(a, 0);
  SolvedTracker(1, 3, 5);  // along the normal from the other: no turn
  view->FitCustomGrid();
  ExpectNear(Grid(), {0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 1, 0}, "along the normal");
}

// The floor at height 4 made the ground moves the camera down by 4; the
// floor at 0 changes nothing; a singular custom grid is never applied.
TEST_F(PerspGridKindTest, MakeGridTheGroundMovesTheSolutionByTheGridsInverse) {
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(0, A_SHOT, 0, ShotF::Stop);
  Pose(cam, 0, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 10}}, kPathSolved);
  auto height = [&] {
    OldTransformKey k{};
    scene.GetObjPose(cam, 0, &k, kPathSolved);
    return k.xform.m[11];
  };
  view->gridMode = 0, view->gridPos = 0;
  EXPECT_TRUE(view->MakeGridTheGround());
  EXPECT_NEAR(height(), 10, 1e-12);
  view->gridPos = 4;
  EXPECT_TRUE(view->MakeGridTheGround());
  EXPECT_NEAR(height(), 6, 1e-12);
  EXPECT_EQ(view->gridMode, 0);
  std::fill(scene.ui.customGrid, scene.ui.customGrid + 12, 0.0);
  view->gridMode = 7;
  EXPECT_FALSE(view->MakeGridTheGround());
  EXPECT_NEAR(height(), 6, 1e-12);
  scene.ui.customGrid[0] = NAN;
  EXPECT_FALSE(view->MakeGridTheGround());
  EXPECT_NEAR(height(), 6, 1e-12);
  EXPECT_EQ(view->gridMode, 7);
}

TEST_F(PerspGridKindTest, ObjectGridItemsNeedAMeshOrAnActiveMovingObject) {
  view->gridMode = 3;
  view->OnCommand(40138, 0);  // upward-facing
  EXPECT_EQ(TheMessages.size(), 1u);
  EXPECT_EQ(view->gridMode, 3);
  const ObjRef moving = scene.NewObject(1);
  scene.activeObject = moving;
  view->gridPos = 5;
  view->OnCommand(40138, 0);
  EXPECT_EQ(TheMessages.size(), 1u);
  EXPECT_EQ(view->gridMode, 10);
  EXPECT_EQ(view->gridObject, moving.row);
  EXPECT_EQ(view->gridPos, 0);
}

TEST_F(PerspGridKindTest, GridItemsChooseTheirKinds) {
  view->worldSize = 100;
  const struct {
    int id, kind;
    double pos;
  } cases[] = {{40118, 0, 0}, {40124, 1, 0}, {40119, 2, 0}, {40125, 3, 0}, {40120, 4, 0},
               {40126, 5, 0}, {40121, 6, 100}, {40130, 7, 100}};
  for (const auto& c : cases) {
    view->gridPos = 7;
    if (c.id == 40130) view->gridPos = 100;
    view->OnCommand(c.id, 0);
    EXPECT_EQ(view->gridMode, c.kind) << c.id;
    EXPECT_EQ(view->gridPos, c.pos) << c.id;
  }
}

}  // namespace
