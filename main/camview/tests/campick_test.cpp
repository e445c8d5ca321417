// Meshes under a click in the camera view: the nearest shown solid mesh is
// picked, and a press selects it, toggles it with Shift, or, with the Z-drop
// lock on, acts as on empty space.
#include <string>

#include "camview/camhooks.h"
#include "camview/cammouse.h"
#include "camview/camlasso.h"
#include "camview/meshhit.h"
#include "camview/tests/meshtest.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/prefids.h"
#include "scene/selection.h"
#include "scene/thing.h"

namespace {

constexpr unsigned kShowMeshes = 1u << 0, kSolid = 1u << 4;

class CamPickTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    SetAspect(1.0);
    MakeView(100, 100, 100, 100);
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetInt(4, PrefId::HitLineTol);
    TheWFPStore->Accept("Pick tolerance");
    CamViewHooks hooks;
    hooks.pickMesh = PickSolidMeshInView;
    hooks.toggleMeshSelected = [](QilI* s, int mesh) { SetMeshSelectedState(s, mesh, !IsMeshSelected(s, mesh)); };
    InstallCamViewHooks(hooks);
    scene.viewFlags = kShowMeshes | kSolid;
  }
  void TearDown() override {
    InstallCamViewHooks(CamViewHooks{});
    MeshTest::TearDown();
  }
  // Faces the camera; at depth 5 the view sees (40, 60), (60, 60), (50, 40),
  // at any depth d scaled by d / 5 the same pixels.
  int Triangle(double depth, double dx = 0) {
    const double k = depth / 5;
    return AddMesh({{k * (dx - 1), -k, -depth}, {k * (dx + 1), -k, -depth}, {k * dx, k, -depth}},
                   {{7, {0, 1, 2}}});
  }
  // The mesh row of the item under the point, -1 for none or another kind.
  int PickedMesh(int x, int y) {
    Thing* t = view->PickThing(0, POINT{x, y});
    const int mesh = t && t->GetKind() == KIND_MESH ? t->GetMesh() : -1;
    const bool other = t && t->GetKind() != KIND_MESH;
    delete t;
    return other ? -2 : mesh;
  }
};

TEST_F(CamPickTest, TheNearestShownSolidMeshIsPicked) {
  const int far = Triangle(5), nearer = Triangle(2.5);
  struct Case {
    const char* what;
    unsigned flags;
    int hideMesh, x, y, want;
  } cases[] = {
      {"nearer wins", kShowMeshes | kSolid, -1, 50, 55, nearer},
      {"hidden nearer", kShowMeshes | kSolid, nearer, 50, 55, far},
      {"both hidden", kShowMeshes | kSolid, -2, 50, 55, -1},
      {"beside the face", kShowMeshes | kSolid, -1, 42, 42, -1},
      {"meshes not shown", kSolid, -1, 50, 55, -1},
      {"wireframe", kShowMeshes, -1, 50, 55, -1},
  };
  for (const Case& c : cases) {
    scene.viewFlags = c.flags;
    SetMeshInt(far, MeshF::Show, c.hideMesh == -2 ? 0 : 1);
    SetMeshInt(nearer, MeshF::Show, c.hideMesh == nearer || c.hideMesh == -2 ? 0 : 1);
    EXPECT_EQ(PickedMesh(c.x, c.y), c.want) << c.what;
  }
}

// Show value 2 is for the viewports alone; of two meshes at one depth the
// lower row wins, whichever is shown first.
TEST_F(CamPickTest, ShowTwoIsNotPickedAndEqualDepthsPickTheLowerRow) {
  const int far = Triangle(5), nearer = Triangle(2.5);
  const int twin = Triangle(5);  // the far mesh's twin, a later row
  const struct {
    int showFar, showNearer, showTwin, want;
  } cases[] = {
      {1, 2, 0, far}, {2, 1, 0, nearer}, {2, 2, 0, -1}, {1, 0, 1, far}, {2, 0, 1, twin}, {1, 2, 1, far},
  };
  for (const auto& c : cases) {
    SetMeshInt(far, MeshF::Show, c.showFar);
    SetMeshInt(nearer, MeshF::Show, c.showNearer);
    SetMeshInt(twin, MeshF::Show, c.showTwin);
    EXPECT_EQ(PickedMesh(50, 55), c.want) << c.showFar << c.showNearer << c.showTwin;
  }
}

TEST_F(CamPickTest, WithoutTheHookNoMeshIsPicked) {
  Triangle(5);
  InstallCamViewHooks(CamViewHooks{});
  EXPECT_EQ(PickedMesh(50, 55), -1);
}

// A tracker on the mesh answers first.
TEST_F(CamPickTest, ATrackerOverTheMeshWins) {
  Triangle(5);
  scene.viewFlags |= 1u << 5;  // Show Trackers
  const int t = scene.CreateTracker(cam.row);
  scene.SetEnable(t, 0, true);
  scene.SetPos2D(t, 0, 15, 0, 0.1, true, 1);  // client (50, 55)
  scene.SetInt(1, A_TRACKER, t, TrkF::Show);
  Thing* picked = view->PickThing(0, POINT{50, 55});
  ASSERT_NE(picked, nullptr);
  EXPECT_EQ(picked->GetKind(), KIND_TRACKER);
  EXPECT_EQ(picked->GetTracker(), t);
  delete picked;
}

class CamPickPress : public CamPickTest {
 protected:
  void SetUp() override {
    CamPickTest::SetUp();
    target = Triangle(5);
    other = Triangle(5, 3);  // off to the right, never under the click
    scene.mondoDepth--;      // holds record steps from here on
  }
  void TearDown() override {
    scene.ui.zdropLock = 0;
    scene.mondoDepth++;
    CamPickTest::TearDown();
  }
  std::string LastStep() {
    Str name;
    return scene.DescribeUndo(&name, 0) ? name.Text() : "";
  }
  void Send(UINT msg, WPARAM keys) { view->HandleMessage(nullptr, msg, keys, PackMousePoint(50, 55)); }
  int target = -1, other = -1;
};

TEST_F(CamPickPress, PlainSelectsShiftTogglesAndTheDropLockIgnoresTheMesh) {
  struct Case {
    const char* what;
    WPARAM keys;
    int zdropLock;
    bool targetBefore;
    int modeAfterPress;
    const char* step;  // "Reset": the press recorded no step of its own
    bool targetAfter, otherAfter;
  } cases[] = {
      {"plain", 0, 0, false, kCamIdle, "Select something", true, false},
      {"plain on a selected mesh", 0, 0, true, kCamIdle, "Select something", true, false},
      {"shift adds", MK_SHIFT, 0, false, kCamIdle, "Toggle Mesh Selection", true, true},
      {"shift removes", MK_SHIFT, 0, true, kCamIdle, "Toggle Mesh Selection", false, true},
      {"drop lock", 0, 1, false, kLassoMode, "Clear Selection", false, false},
      {"drop lock, shift", MK_SHIFT, 1, false, kLassoMode, "Reset", false, true},
  };
  for (const Case& c : cases) {
    scene.ui.zdropLock = 0;
    scene.Begin(QM_BEGIN_TAG);
    SelectThing(&scene, nullptr);
    SetMeshSelectedState(&scene, other, true);
    if (c.targetBefore) SetMeshSelectedState(&scene, target, true);
    scene.Accept("Reset");
    scene.ui.zdropLock = c.zdropLock;
    Send(WM_LBUTTONDOWN, c.keys);
    EXPECT_EQ(scene.camDrag.mouseMode, c.modeAfterPress) << c.what;
    Send(WM_LBUTTONUP, c.keys);
    EXPECT_EQ(scene.camDrag.mouseMode, kCamIdle) << c.what;
    EXPECT_EQ(LastStep(), c.step) << c.what;
    EXPECT_EQ(IsMeshSelected(&scene, target), c.targetAfter) << c.what;
    EXPECT_EQ(IsMeshSelected(&scene, other), c.otherAfter) << c.what;
    if (std::string(c.step) == "Reset") continue;
    // The step undoes to the state before the press and redoes to after it.
    scene.Undo(0);
    EXPECT_EQ(IsMeshSelected(&scene, target), c.targetBefore) << c.what << " undone";
    EXPECT_TRUE(IsMeshSelected(&scene, other)) << c.what << " undone";
    scene.Redo();
    EXPECT_EQ(IsMeshSelected(&scene, target), c.targetAfter) << c.what << " redone";
    EXPECT_EQ(IsMeshSelected(&scene, other), c.otherAfter) << c.what << " redone";
  }
}

}  // namespace
