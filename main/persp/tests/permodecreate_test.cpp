// The perspective view's "Create mesh object": pixels become points where
// the view's rays meet the construction grid, and the mode drives the
// creation tool's stages with the view's drag protocol.
#include "persp/permodecreate.h"

#include <cmath>

#include "mesh/creation.h"
#include "mesh/meshprim.h"
#include "mesh/tests/meshfixture.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "platform/keys.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

class CreatePModeTest : public MeshTest {
protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    // No display here: cursor wrapping at the screen edge stays off.
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(0, 20);
    TheWFPStore->Accept("Create mode test preference");
  }
  void SetUp() override {
    MeshTest::SetUp();
    scene.SetDouble(20, A_OBJ, cam.row, ObjF::WorldSize);
    AcceptStep();
    scene.Cancel();  // each creation opens its own hold
    scene.ui.createMshMode = 1;
    SetHardwareModifierFlags(0);
    InstallPerspMeshOps({CreationButtonDown, CreationDrag, CreationButtonUp, CreationCancel});
    view = new Perspect(nullptr, &scene, 13, nullptr);
    // Ten units above the ground grid looking straight down (x right, y up
    // on the screen), 90 degrees across a 200 x 100 client.
    const double down[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
    std::copy(down, down + 12, view->viewLocation);
    view->fov = kPi / 2;
    view->clientWidth = 200, view->clientHeight = 100;
    view->lockObject = -1;
    mode = FindPerspectMode("Create mesh object", 0);
  }
  void TearDown() override {
    delete view;
    InstallPerspMeshOps(PerspMeshOps{});
    MeshTest::TearDown();
  }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }

  Perspect* view = nullptr;
  PerspectMode* mode = nullptr;
};

TEST_F(CreatePModeTest, PixelsMeetTheGridUnderTheView) {
  CreaCreator c(view);
  const struct {
    int x, y;
    Vector at;
  } cases[] = {{100, 50, {0, 0, 0}}, {200, 50, {10, 0, 0}}, {0, 50, {-10, 0, 0}}, {100, 0, {0, 5, 0}}, {150, 100, {5, -5, 0}}};
  for (const auto& k : cases) {
    const Vector p = c.PointAt(k.x, k.y);
    EXPECT_NEAR(p.x, k.at.x, 1e-12) << k.x << " " << k.y;
    EXPECT_NEAR(p.y, k.at.y, 1e-12) << k.x << " " << k.y;
    EXPECT_NEAR(p.z, k.at.z, 1e-12) << k.x << " " << k.y;
  }
  // 200 pixels span 20 units at ten units' distance.
  EXPECT_NEAR(c.PixelsPerUnit(100, 50), 10, 1e-12);
  // The 2-D zoom narrows what the pixels cover, as drawn.
  view->zoom2D = 2;
  EXPECT_NEAR(c.PointAt(200, 50).x, 5, 1e-12);
}

TEST_F(CreatePModeTest, RayAlongTheGridKeepsTheGridOrigin) {
  // Looking level along +y from above the ground: the centre ray never
  // meets the plane.
  const double level[12] = {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, -100, 10};
  std::copy(level, level + 12, view->viewLocation);
  Transform t;
  CreaCreator(view).PlaceAt(100, 50, &t);
  for (int j = 0; j < 12; ++j) EXPECT_TRUE(std::isfinite(t.m[j])) << j;
  EXPECT_EQ(t.m[9], 0);
  EXPECT_EQ(t.m[10], 0);
  EXPECT_EQ(t.m[11], 0);
}

TEST_F(CreatePModeTest, HelperPointLandsUnderTheCursor) {
  scene.ui.createType = kCreateHelper;
  const int helpers = scene.GetCount(A_HELPER);
  ASSERT_EQ(mode->ButtonDown(view, 100, 50, 0), 1);
  EXPECT_EQ(mode->Drag(view, 150, 100, 0), 2);
  EXPECT_EQ(mode->ButtonUp(view, 150, 100, 0), 1);
  ASSERT_EQ(scene.GetCount(A_HELPER), helpers + 1);
  Vector p{};
  scene.Get(DT_VECTOR, &p, sizeof p, A_HELPER, helpers, HelpF::Pos);
  EXPECT_NEAR(p.x, 5, 1e-12);
  EXPECT_NEAR(p.y, -5, 1e-12);
  EXPECT_EQ(LastStep(), "Created mesh object");
}

// A cylinder's first two releases keep the view dragging; a press while
// it does is refused, and the third release finishes one step.
TEST_F(CreatePModeTest, CylinderStagesRunThroughTheMode) {
  scene.ui.createType = kPrimCylinder;
  const int steps = scene.undoable.Count();
  ASSERT_EQ(mode->ButtonDown(view, 100, 50, 0), 1);
  view->dragKind = 1;  // what the view sets for an accepted press
  mode->Drag(view, 120, 50, 0);
  EXPECT_EQ(mode->ButtonUp(view, 120, 50, 0), -1);
  EXPECT_EQ(mode->ButtonDown(view, 120, 50, 0), 0);
  mode->Drag(view, 130, 45, 0);
  EXPECT_EQ(mode->ButtonUp(view, 130, 45, 0), -1);
  mode->Drag(view, 130, 20, 0);
  EXPECT_EQ(mode->ButtonUp(view, 130, 20, 0), 1);
  EXPECT_EQ(scene.undoable.Count(), steps + 1);
  EXPECT_EQ(LastStep(), "Created mesh object");
  EXPECT_EQ(scene.GetCount(A_MESH), 1);
}

// Between a box's stages the button is up and the view keeps the capture:
// a pointer outside the 200 x 100 client (the time bar under a floating
// view, a panel beside it) neither raises the box nor finishes it; the next
// release over the view does, with the height of the last move over it.
TEST_F(CreatePModeTest, ABoxTakesItsHeightOnlyFromTheView) {
  scene.ui.createType = kPrimBox;
  ASSERT_EQ(mode->ButtonDown(view, 100, 50, 0), 1);
  view->dragKind = 1;
  mode->Drag(view, 120, 60, 0);
  ASSERT_EQ(mode->ButtonUp(view, 120, 60, 0), -1);
  EXPECT_EQ(mode->Drag(view, 120, 40, 0), 2);
  const double ppu = CreaCreator(view).PixelsPerUnit(120, 60);
  const struct {
    int x, y;
  } outside[] = {{120, 140}, {-5, 40}, {200, 40}, {120, -1}};
  for (const auto& p : outside) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    EXPECT_EQ(mode->Drag(view, p.x, p.y, 0), 0);
    EXPECT_EQ(mode->ButtonUp(view, p.x, p.y, 0), -1) << "still waiting for the height";
    EXPECT_TRUE(scene.holding);
  }
  EXPECT_EQ(mode->ButtonUp(view, 120, 40, 0), 1);
  ASSERT_EQ(scene.GetCount(A_MESH), 1);
  Vector scale{};
  scene.Get(DT_VECTOR, &scale, sizeof scale, A_MESH, 0, MeshF::Scale);
  EXPECT_NEAR(scale.z, 20 / ppu, 1e-9) << "the height of the move over the view";
  EXPECT_EQ(LastStep(), "Created mesh object");
}

TEST_F(CreatePModeTest, NoKindOrACancelLeavesNothing) {
  scene.ui.createType = -1;
  EXPECT_EQ(mode->ButtonDown(view, 100, 50, 0), 0);
  scene.ui.createType = kPrimCylinder;
  const int steps = scene.undoable.Count();
  ASSERT_EQ(mode->ButtonDown(view, 100, 50, 0), 1);
  mode->Drag(view, 120, 50, 0);
  mode->Cancel(view);
  EXPECT_EQ(scene.GetCount(A_MESH), 0);
  EXPECT_EQ(scene.undoable.Count(), steps);
  EXPECT_FALSE(scene.holding);
}

}  // namespace

namespace {

TEST_F(CreatePModeTest, CreationCommandsTurnTheModeOn) {
  PerspectMode* nav = PerspectModeAt(kNavRow);
  for (const int id : {40176, 40217, 40745, 56003, 40123}) {
    view->activeMode = nav;
    EXPECT_TRUE(PerspectCreationCommand(view, id)) << id;
    EXPECT_EQ(view->activeMode, mode) << id;
  }
  for (const int id : {40357, 40175, 56100, 40090}) {
    view->activeMode = nav;
    EXPECT_FALSE(PerspectCreationCommand(view, id)) << id;
    EXPECT_EQ(view->activeMode, nav) << id;
  }
}

}  // namespace
