// "Create/edit pins": a click on a face makes a pin at the clicked point,
// Control snaps it to the face's corner; pins of another frame or shot are
// dropped first; a pressed pin's mark follows the drag; Shift slides its
// point over the surface; Control deletes it; an unlocked view refuses.
#include "persp/permoderuveve.h"

#include <gtest/gtest.h>

#include "mesh/meshpins.h"
#include "persp/tests/pinviewfixture.h"
#include "platform/message.h"

namespace {

std::string gBoxText, gBoxTitle;

class PinModeTest : public PinViewTest {
 protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    InitApplication(0);
  }
  void SetUp() override {
    PinViewTest::SetUp();
    savedBox = ThePerspMessageBox;
    ThePerspMessageBox = [](HWND, const char* text, const char* title, UINT) {
      gBoxText = text, gBoxTitle = title;
      return IDOK;
    };
    gBoxText.clear(), gBoxTitle.clear();
  }
  void TearDown() override {
    ThePerspMessageBox = savedBox;
    PinViewTest::TearDown();
  }
  void ExpectNear(const Vector& v, Vector want, const char* what) {
    EXPECT_NEAR(v.x, want.x, 1e-9) << what;
    EXPECT_NEAR(v.y, want.y, 1e-9) << what;
    EXPECT_NEAR(v.z, want.z, 1e-9) << what;
  }
  void ExpectNear(const Point& p, Point want, const char* what) {
    EXPECT_NEAR(p.x, want.x, 1e-9) << what;
    EXPECT_NEAR(p.y, want.y, 1e-9) << what;
  }
  int (*savedBox)(HWND, const char*, const char*, UINT) = nullptr;
};

TEST_F(PinModeTest, AClickOnAFaceMakesAPinThere) {
  // Pixel (130, 30) sees ground (3.05, 1.95): mesh point (1.525, 0.975),
  // on face 1 whose nearest corner is vertex 2 (4, 2).
  const struct {
    int flags;
    Vector point;
  } cases[] = {{0, {1.525, 0.975, 0}}, {8, {4, 2, 0}}};
  for (const auto& c : cases) {
    scene.Accept("setup");
    ASSERT_EQ(mode->ButtonDown(view, 130, 30, c.flags), 2);
    EXPECT_EQ(mode->ButtonUp(view, 130, 30, c.flags), 1);
    EXPECT_FALSE(scene.holding);
    ASSERT_EQ(PinCount(quad), 1) << c.flags;
    ExpectNear(PinPoint(quad, 0), c.point, "pinned point");
    ExpectNear(PinMark(quad, 0), {0.305, -0.39}, "mark under the click");
    int64_t id = 0;
    scene.Get(DT_LONG, &id, sizeof id, A_MESH, quad, MeshF::PinShot);
    EXPECT_EQ(id, shotId);
    EXPECT_EQ(scene.GetInt(A_MESH, quad, MeshF::PinFrame), 0);
    EXPECT_TRUE(IsMeshSelected(&scene, quad));
    EXPECT_EQ(LastStep(), "Pin Mesh");
    EXPECT_FALSE(solves.empty());
    scene.Undo(0);
    EXPECT_EQ(PinCount(quad), 0) << "one undo step";
    scene.Begin(QM_BEGIN_TAG);
  }
}

TEST_F(PinModeTest, PinsOfAnotherFrameOrShotAreDroppedFirst) {
  const int otherShot = scene.GetSafeCount(A_SHOT);
  scene.NewNodeTab(A_SHOT, otherShot);
  const int64_t otherId = shotId + 1000;
  scene.Set(DT_LONG, &otherId, sizeof otherId, A_SHOT, otherShot, ShotF::UniqueId);
  const struct {
    int frame;
    int64_t shot;
    int after;
  } cases[] = {{0, shotId, 3}, {5, shotId, 1}, {0, otherId, 1}, {0, 0, 1}};
  for (const auto& c : cases) {
    Pins(quad, c.frame, {{{0, 0, 0}, {0, 0}}, {{1, 0, 0}, {0.1, 0}}});
    scene.Set(DT_LONG, &c.shot, sizeof c.shot, A_MESH, quad, MeshF::PinShot);
    scene.Accept("setup");
    ASSERT_EQ(mode->ButtonDown(view, 130, 30, 0), 2);
    mode->ButtonUp(view, 130, 30, 0);
    EXPECT_EQ(PinCount(quad), c.after) << c.frame << " " << c.shot;
    EXPECT_EQ(scene.GetSafeCount(A_MESH, quad, MeshF::PinImage), c.after);
    ExpectNear(PinMark(quad, c.after - 1), {0.305, -0.39}, "the new pin");
    scene.Begin(QM_BEGIN_TAG);
    for (int f : {MeshF::PinVertices, MeshF::PinImage}) scene.Delete(scene.GetCount(A_MESH, quad, f), A_MESH, quad, f, 0);
  }
}

TEST_F(PinModeTest, ListsOfUnequalLengthKeepOnlyWholePins) {
  Pins(quad, 0, {{{0, 0, 0}, {0, 0}}});
  const Vector stray{3, 0, 0};
  for (int i : {1, 2}) scene.Set(DT_VECTOR, &stray, sizeof stray, A_MESH, quad, MeshF::PinVertices, i);
  scene.Accept("setup");
  ASSERT_EQ(mode->ButtonDown(view, 130, 30, 0), 2);
  mode->ButtonUp(view, 130, 30, 0);
  ASSERT_EQ(PinCount(quad), 2);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, quad, MeshF::PinImage), 2);
  ExpectNear(PinPoint(quad, 1), {1.525, 0.975, 0}, "the new pin's point beside its mark");
}

// Pin 0 ties the mesh origin (pixel (99.5, 49.5)) to image point (0.5, 0)
// (pixel (149.5, 49.5)): pixel (125, 49) lies on its offset line.
TEST_F(PinModeTest, DraggingAPinMovesItsMark) {
  Pins(quad, 0, {{{0, 0, 0}, {0.5, 0}}});
  scene.Accept("setup");
  ASSERT_EQ(mode->ButtonDown(view, 125, 49, 0), 2);
  ExpectNear(PinMark(quad, 0), {0.255, -0.01}, "the first step puts the mark under the pointer");
  EXPECT_EQ(mode->Drag(view, 135, 59, 0), 2);
  // Later steps keep the pin where it was relative to the pointer at the
  // press: (0.5, 0) - (0.255, -0.01) beside pointer (0.355, 0.19).
  ExpectNear(PinMark(quad, 0), {0.6, 0.2}, "then it keeps its distance");
  EXPECT_EQ(mode->ButtonUp(view, 135, 59, 0), 1);
  EXPECT_EQ(PinCount(quad), 1);
  ExpectNear(PinPoint(quad, 0), {0, 0, 0}, "the point stays");
  EXPECT_EQ(LastStep(), "Pin Mesh");
  EXPECT_EQ(solves.size(), 2u) << "solved at every step";
}

TEST_F(PinModeTest, ShiftSlidesThePointAndSolvesAtTheRelease) {
  Pins(quad, 0, {{{0, 0, 0}, {0.5, 0}}});
  scene.Accept("setup");
  ASSERT_EQ(mode->ButtonDown(view, 125, 49, 4), 2);
  EXPECT_EQ(mode->Drag(view, 130, 30, 4), 2);
  ExpectNear(PinPoint(quad, 0), {1.525, 0.975, 0}, "the point under the pointer");
  EXPECT_EQ(mode->Drag(view, 2, 2, 4), 2);  // off the mesh: ground (-9.75, 4.75)
  ExpectNear(PinPoint(quad, 0), {1.525, 0.975, 0}, "off the mesh the pin stays");
  ExpectNear(PinMark(quad, 0), {0.5, 0}, "the mark stays");
  EXPECT_TRUE(solves.empty());
  EXPECT_EQ(mode->ButtonUp(view, 2, 2, 4), 1);
  EXPECT_EQ(solves.size(), 1u);
  EXPECT_EQ(LastStep(), "Slide pin on surface");
}

TEST_F(PinModeTest, ControlClickDeletesThePin) {
  Pins(quad, 0, {{{0, 0, 0}, {0.5, 0}}, {{-2, -1, 0}, {-0.5, 0.5}}});
  scene.Accept("setup");
  EXPECT_EQ(mode->ButtonDown(view, 125, 49, 8), 0);
  EXPECT_FALSE(scene.holding);
  ASSERT_EQ(PinCount(quad), 1);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, quad, MeshF::PinImage), 1);
  ExpectNear(PinMark(quad, 0), {-0.5, 0.5}, "the other pin is left");
  EXPECT_EQ(solves.size(), 1u);
  EXPECT_EQ(LastStep(), "Delete pin");
}

TEST_F(PinModeTest, CancelLeavesNoChange) {
  scene.Accept("setup");
  const std::string before = LastStep();
  ASSERT_EQ(mode->ButtonDown(view, 130, 30, 0), 2);
  mode->Drag(view, 140, 30, 0);
  mode->Cancel(view);
  EXPECT_FALSE(scene.holding);
  EXPECT_EQ(PinCount(quad), 0);
  EXPECT_EQ(LastStep(), before);
}

TEST_F(PinModeTest, RefusalsChangeNothing) {
  scene.Accept("setup");
  const std::string before = LastStep();
  view->lockObject = -1;
  EXPECT_EQ(mode->ButtonDown(view, 130, 30, 0), 0);
  EXPECT_EQ(gBoxText, "Perspective window must be locked to a camera or object");
  EXPECT_EQ(gBoxTitle, "Pin Mesh");
  view->lockObject = cam.row;
  gBoxText.clear();
  EXPECT_EQ(mode->ButtonDown(view, 2, 2, 0), 0) << "nothing under the pointer";
  EXPECT_EQ(gBoxText, "");
  EXPECT_FALSE(scene.holding);
  EXPECT_EQ(PinCount(quad), 0);
  EXPECT_EQ(LastStep(), before);
}

TEST_F(PinModeTest, TheMeshFollowsItsPins) {
  PerspMeshOps ops;
  ops.runPins = RunMeshPins;
  InstallPerspMeshOps(ops);
  scene.Accept("setup");
  // Five pins made where the quad shows, so it stays where it is.
  for (auto [x, y] : {std::pair{60, 30}, std::pair{140, 30}, std::pair{60, 70}, std::pair{140, 70}, std::pair{100, 50}}) {
    ASSERT_EQ(mode->ButtonDown(view, x, y, 0), 2);
    mode->ButtonUp(view, x, y, 0);
  }
  ASSERT_EQ(PinCount(quad), 5);
  Transform w;
  GetMeshWorldTransform(&scene, quad, 0, &w);
  EXPECT_NEAR(w.m[9], 0, 1e-6);
  // Moved one unit along x (ten pixels), the quad comes back when the last
  // pin, now drawn from (110, 50) to its mark at (100, 50), is deleted.
  scene.Begin(QM_BEGIN_TAG);
  w.m[9] = 1;
  SetMeshWorldTransform(&scene, quad, 0, w);
  scene.Accept("moved");
  ASSERT_EQ(mode->ButtonDown(view, 105, 50, 8), 0);
  ASSERT_EQ(PinCount(quad), 4);
  GetMeshWorldTransform(&scene, quad, 0, &w);
  for (int j = 9; j < 12; ++j) EXPECT_NEAR(w.m[j], 0, 1e-6) << j;
  EXPECT_EQ(LastStep(), "Delete pin");
  // Moved again, a press on pin 0's mark (its offset line's end) writes the
  // mark again and the solve brings the quad back at once.
  scene.Begin(QM_BEGIN_TAG);
  w.m[9] = 1;
  SetMeshWorldTransform(&scene, quad, 0, w);
  scene.Accept("moved");
  ASSERT_EQ(mode->ButtonDown(view, 60, 30, 0), 2);
  GetMeshWorldTransform(&scene, quad, 0, &w);
  for (int j = 9; j < 12; ++j) EXPECT_NEAR(w.m[j], 0, 1e-6) << j;
  mode->ButtonUp(view, 60, 30, 0);
  EXPECT_EQ(PinCount(quad), 4);
  EXPECT_EQ(LastStep(), "Pin Mesh");
}

}  // namespace
