// "Add Card": a lassoed group of trackers gives a card on their plane sized
// to the lasso, linked to the trackers on it, the one off it dropped; a
// short drag makes none; Control only selects.
#include "persp/permodecard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "mesh/data/meshgeom.h"
#include "mesh/meshlinks.h"
#include "mesh/meshprim.h"
#include "mesh/data/meshrow.h"
#include "mesh/meshsinglelink.h"
#include "mesh/tests/meshfixture.h"
#include "persp/permodelasso.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "persp/perspsample.h"
#include "persp/tests/downview.h"
#include "platform/keys.h"
#include "platform/message.h"
#include "core/base/folders.h"
#include "testing/testutil.h"

namespace {

// The view of downview.h: pixel (100 + 10 x, 50 - 10 y) sees ground point (x, y).
class AddCardTest : public MeshTest {
 protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    InitApplication(0);
    SupportFolder = strdup(MakeTempDir("support").c_str());  // debug.txt
  }
  void SetUp() override {
    MeshTest::SetUp();
    SetHardwareModifierFlags(0);
    PerspMeshOps ops;
    ops.createMesh = CreateMesh;
    ops.setParent = SetMeshParent;
    ops.generatePrimitive = GenerateMeshPrimitive;
    ops.setScale = SetMeshScale;
    ops.setLocalTransform = SetMeshLocalTransform;
    ops.linkTrackerToCard = LinkTrackerToCard;
    InstallPerspMeshOps(ops);
    ThePerspMeshWorldTransform = GetMeshWorldTransform;
    view = NewDownView(&scene);
    scene.ui.rectangularLasso = 0;
    PoseObject(cam, 0, {0, 0, 10});
  }
  void TearDown() override {
    delete view;
    InstallPerspMeshOps(PerspMeshOps{});
    ThePerspMeshWorldTransform = nullptr;
    MeshTest::TearDown();
  }
  int Solved(Vector at) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
    scene.SetInt(1, A_TRACKER, t, TrkF::Show);
    scene.Set(DT_VECTOR, &at, sizeof at, A_TRACKER, t, TrkF::SolvedPos);
    return t;
  }
  std::string LastStep(int back = 0) {
    Str s;
    return scene.DescribeUndo(&s, back) ? s.Text() : "";
  }
  // Lassoes ground x in [-6, 6], y in [-4, 4].
  // (pixel centres: x in [-5.95, 6.05], y in [-4.05, 3.95]); before the
  // release, `check` sees the selection the drag left.
  void LassoBox(int flags, const std::function<void()>& check = [] {}) {
    PerspectMode* mode = FindPerspectMode("Add Card", 0);
    ASSERT_EQ(mode->ButtonDown(view, 40, 10, flags), 1);
    for (auto [x, y] : {std::pair{160, 10}, std::pair{160, 90}, std::pair{40, 90}, std::pair{41, 11}})
      EXPECT_EQ(mode->Drag(view, x, y, flags), 2);
    check();
    EXPECT_EQ(mode->ButtonUp(view, 41, 11, flags), 1);
  }
  bool Selected(int t) {
    scene.RefreshSelection();
    for (int i = 0; i < scene.SelectedCount(); ++i)
      if (scene.GetSelected(i) == t) return true;
    return false;
  }
  // Four solved trackers on the ground, round the middle of the view.
  std::vector<int> SolvedSquare() {
    std::vector<int> out;
    for (Vector p : {Vector{-3, -2, 0}, Vector{3, -2, 0}, Vector{3, 2, 0}, Vector{-3, 2, 0}}) out.push_back(Solved(p));
    return out;
  }
  // Whether the drawn card outline has a corner at lasso-plane point p.
  bool OutlineCorner(const double p[2]) {
    for (size_t i = 0; i + 1 < view->cardOutline.size(); i += 2)
      if (std::abs(view->cardOutline[i] - p[0]) < 1e-9 && std::abs(view->cardOutline[i + 1] - p[1]) < 1e-9) return true;
    return false;
  }
  Perspect* view = nullptr;
};

TEST_F(AddCardTest, LassoedTrackersGiveALinkedCard) {
  std::vector<int> on;
  for (Vector p : {Vector{-3, -2, 0}, Vector{3, -2, 0}, Vector{3, 2, 0}, Vector{-3, 2, 0}, Vector{0, 1, 0}}) on.push_back(Solved(p));
  const int off = Solved({1, -1, 2});
  const int outside = Solved({8, 0, 0});
  scene.fileName.Set("F/shot.qmf");
  scene.Accept("setup");
  LassoBox(0, [&] {
    EXPECT_FALSE(Selected(off));  // off the plane: dropped
    EXPECT_FALSE(Selected(outside));
    for (int tr : on) EXPECT_TRUE(Selected(tr));
  });
  EXPECT_EQ(LastStep(), "Select Card");
  EXPECT_EQ(LastStep(1), "Add Card");
  ASSERT_EQ(scene.GetSafeCount(A_MESH), 1);
  EXPECT_EQ(Name(0), "Card01");
  Vector sc;
  scene.Get(DT_VECTOR, &sc, sizeof sc, A_MESH, 0, MeshF::Scale);
  EXPECT_NEAR(sc.x, 12, 1e-9);
  EXPECT_NEAR(sc.y, 8, 1e-9);
  // Facing the camera, centred on the lasso's box.
  Transform t;
  scene.Get(DT_TRANSFORM, &t, sizeof t, A_MESH, 0, MeshF::Xform);
  EXPECT_NEAR(t.m[8], 1, 1e-9);
  EXPECT_NEAR(t.m[9], 0.05, 1e-9);
  EXPECT_NEAR(t.m[10], -0.05, 1e-9);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, 0, MeshF::TripleLinks), 5);
  Str file;
  scene.GetString(&file, A_MESH, 0, MeshF::TextureFile);
  EXPECT_STREQ(file.Text(), "F/shotCard01.png");
  EXPECT_EQ(scene.GetInt(A_MESH, 0, MeshF::TextureMode), 1);
  // The card's linked corners carry the trackers: each lies on the card.
  for (int k = 0; k < 5; ++k) {
    TripleLink l;
    scene.Get(DT_TRIPLELINK, &l, sizeof l, A_MESH, 0, MeshF::TripleLinks, k);
    Vector at{0, 0, 0};
    const double w[3] = {l.a, l.b, l.c};
    for (int c = 0; c < 3; ++c) {
      const Vector v = GetMeshVertexWorldPos(&scene, 0, l.v[c], 0);
      at = {at.x + w[c] * v.x, at.y + w[c] * v.y, at.z + w[c] * v.z};
    }
    Vector want;
    scene.Get(DT_VECTOR, &want, sizeof want, A_TRACKER, l.tracker, TrkF::SolvedPos);
    EXPECT_NEAR(at.x, want.x, 1e-5);
    EXPECT_NEAR(at.y, want.y, 1e-5);
  }
}

// While the card is dragged out its corners are drawn on the lasso plane:
// ground point (x, y) seen from ten units up is (x / 10, y / 10) there.
TEST_F(AddCardTest, TheDraggedCardIsOutlinedUntilTheRelease) {
  SolvedSquare();
  scene.Accept("setup");
  LassoBox(0, [&] {
    ASSERT_EQ(view->cardOutline.size(), 8u);
    for (auto [x, y] :
         {std::pair{-5.95, -4.05}, std::pair{6.05, -4.05}, std::pair{6.05, 3.95}, std::pair{-5.95, 3.95}}) {
      const double p[2] = {x / 10, y / 10};
      EXPECT_TRUE(OutlineCorner(p)) << x << "," << y;
    }
  });
  EXPECT_TRUE(view->cardOutline.empty());
}

// With trackers selected the drag's press and cursor are opposite corners;
// a move back within three pixels still shows the card, and cancelling
// takes the outline away.
TEST_F(AddCardTest, APreselectedDragOutlinesFromThePressToTheCursor) {
  for (int t : SolvedSquare()) scene.SetSelected(t, 1);
  scene.Accept("setup");
  PerspectMode* mode = FindPerspectMode("Add Card", 0);
  ASSERT_EQ(mode->ButtonDown(view, 100, 50, 0), 1);
  EXPECT_TRUE(view->cardOutline.empty());
  mode->Drag(view, 102, 51, 0);
  EXPECT_TRUE(view->cardOutline.empty());  // not moved yet: no card
  mode->Drag(view, 140, 30, 0);
  double a[2], b[2];
  LassoPlanePoint(view, 100, 50, a);
  LassoPlanePoint(view, 140, 30, b);
  ASSERT_EQ(view->cardOutline.size(), 8u);
  EXPECT_TRUE(OutlineCorner(a));
  EXPECT_TRUE(OutlineCorner(b));
  mode->Drag(view, 160, 10, 0);
  EXPECT_FALSE(OutlineCorner(b));  // rebuilt for the new cursor
  mode->Drag(view, 101, 50, 0);
  EXPECT_EQ(view->cardOutline.size(), 8u);  // still moved: a thin card
  mode->Cancel(view);
  EXPECT_TRUE(view->cardOutline.empty());
  EXPECT_EQ(scene.GetSafeCount(A_MESH), 0);
}

std::string DebugText() {
  std::ifstream in(std::string(SupportFolder) + "/debug.txt");
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each move traces the card it builds to the debug log: the camera, the
// plane, the lasso's in-plane box, the corners and the size (the camera's
// own position may print as -0).
TEST_F(AddCardTest, EachMoveTracesTheCardToTheDebugLog) {
  SolvedSquare();
  scene.Accept("setup");
  const size_t before = DebugText().size();
  LassoBox(0);
  const std::string log = DebugText().substr(before);
  for (const char* line :
       {"0,10 \n", "slicing dot product 1\n", "plnrm 0,0,1 dot 0\n",
        "point 0.605,0.395 to in-plane 6.05,3.95\n", "drec mn -5.95,-4.05\n", "drec mx 6.05,3.95\n",
        "ptbeg -5.95,-4.05,0\n", "ptcorn 6.05,-4.05,0\n", "ptend 6.05,3.95,0\n", "plane w,h 12,8\n"})
    EXPECT_NE(log.find(line), std::string::npos) << line << "in:\n" << log;
}

TEST_F(AddCardTest, ShortDragMakesNoCardAndControlOnlySelects) {
  const int t = Solved({0, 0, 0});
  Solved({1, 1, 0});
  Solved({-1, 1, 0});
  scene.Accept("setup");
  PerspectMode* mode = FindPerspectMode("Add Card", 0);
  ASSERT_EQ(mode->ButtonDown(view, 100, 50, 0), 1);
  mode->Drag(view, 103, 53, 0);
  mode->Cancel(view);
  EXPECT_EQ(scene.GetSafeCount(A_MESH), 0);
  LassoBox(8);
  EXPECT_EQ(LastStep(), "Select Trackers");
  EXPECT_EQ(scene.GetSafeCount(A_MESH), 0);
  EXPECT_TRUE(Selected(t));
}

}  // namespace
