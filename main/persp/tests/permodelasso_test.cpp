// The lasso modes: the outline's rectangle rule and inside test, trackers
// (solved and seed positions, Shift adds, Control removes, a click is
// "Clear Selection"), and meshes by their box centre.
#include "persp/permodelasso.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mesh/data/meshgeom.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "mesh/tests/meshfixture.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspsample.h"
#include "platform/message.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(LassoOutline, RectangleRule) {
  std::vector<double> p;
  AddLassoPoint(&p, 0, 0, true);
  AddLassoPoint(&p, 2, 1, true);
  EXPECT_EQ(p, (std::vector<double>{0, 0, 0, 1, 2, 1, 2, 0}));
  AddLassoPoint(&p, 3, -1, true);
  EXPECT_EQ(p, (std::vector<double>{0, 0, 0, -1, 3, -1, 3, 0})) << "each move redraws the rectangle";
  std::vector<double> free;
  for (double x : {0.0, 2.0, 3.0}) AddLassoPoint(&free, x, x * x, false);
  EXPECT_EQ(free, (std::vector<double>{0, 0, 2, 4, 3, 9}));
}

TEST(LassoOutline, InsideByWinding) {
  const std::vector<double> square = {0, 0, 4, 0, 4, 4, 0, 4};
  const std::vector<double> backwards = {0, 0, 0, 4, 4, 4, 4, 0};
  // A bow tie: two lobes of opposite winding, both inside.
  const std::vector<double> bow = {0, 0, 4, 4, 4, 0, 0, 4};
  struct {
    const std::vector<double>* poly;
    double x, y;
    bool inside;
  } cases[] = {{&square, 2, 2, true},   {&square, 5, 2, false},   {&backwards, 1, 3, true},
               {&bow, 3.5, 2, true},    {&bow, 0.5, 2, true},      {&bow, 2, 3.5, false}};
  for (const auto& k : cases) EXPECT_EQ(LassoContains(*k.poly, k.x, k.y), k.inside) << k.x << " " << k.y;
  EXPECT_FALSE(LassoContains({0, 0, 4, 4}, 2, 2)) << "two points hold nothing";
}

// Ten units above the ground looking straight down, 90 degrees across a
// 200 x 100 client: ground point (x, y) is near pixel (100 + 10 x, 50 - 10 y).
class PerspModeLassoTest : public MeshTest {
 protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    InitApplication(0);
  }
  void SetUp() override {
    MeshTest::SetUp();
    ThePerspMeshWorldTransform = GetMeshWorldTransform;
    ThePerspMeshSelection = {IsMeshSelected, SetMeshSelectedState};
    scene.activeObject = cam;
    view = new Perspect(nullptr, &scene, 13, nullptr);
    const double down[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
    std::copy(down, down + 12, view->viewLocation);
    view->fov = kPi / 2;
    view->clientWidth = 200, view->clientHeight = 100;
    view->lockObject = -1;
  }
  void TearDown() override {
    delete view;
    ThePerspMeshWorldTransform = nullptr;
    ThePerspMeshSelection = {};
    MeshTest::TearDown();
  }
  int Tracker(Vector solved) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetSolvedPos3D(t, solved, 1);
    return t;
  }
  // A lasso around the pixels (x0, y0)-(x1, y1) as a free outline.
  void Lasso(const char* mode, int x0, int y0, int x1, int y1, int flags = 0) {
    if (scene.holding) scene.Accept("setup");
    PerspectMode* m = FindPerspectMode(mode, 0);
    ASSERT_EQ(m->ButtonDown(view, x0, y0, flags), 1);
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) m->Drag(view, x, y, flags);
    EXPECT_EQ(m->ButtonUp(view, x0, y1, flags), 1);
    EXPECT_TRUE(view->lassoPoints.empty());
  }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  bool Selected(int t) { return scene.GetInt(A_TRACKER, t, TrkF::Selected) != 0; }
  Perspect* view = nullptr;
};

TEST_F(PerspModeLassoTest, TrackersReplaceAddAndRemove) {
  const int a = Tracker({1, 1, 0}), b = Tracker({-3, 1, 0}), c = Tracker({2, -2, 0});
  // A seed whose solve lies outside, but whose lock position is inside.
  const int seed = Tracker({-8, 4, 0});
  scene.SetInt(1, A_TRACKER, seed, TrkF::IsSeed);
  const double lock[3] = {1.5, 0.5, 0};
  scene.SetWorldLockPos(seed, 0, lock);
  scene.SetSelected(b, 1);
  Lasso("Lasso Trackers", 105, 35, 125, 50);  // ground x 0.5 .. 2.5, y 0 .. 1.5
  EXPECT_EQ(LastStep(), "Lasso Selection");
  EXPECT_TRUE(Selected(a));
  EXPECT_FALSE(Selected(b)) << "a plain lasso replaces the selection";
  EXPECT_FALSE(Selected(c));
  EXPECT_TRUE(Selected(seed)) << "tested at its lock position too";
  Lasso("Lasso Trackers", 115, 65, 125, 75, 4);  // Shift: around c
  EXPECT_TRUE(Selected(a));
  EXPECT_TRUE(Selected(c));
  Lasso("Lasso Trackers", 105, 35, 115, 45, 8);  // Control: around a
  EXPECT_FALSE(Selected(a));
  EXPECT_TRUE(Selected(c));
  scene.Undo(0);
  EXPECT_TRUE(Selected(a)) << "one step per lasso";
}

TEST_F(PerspModeLassoTest, AClickClearsOnlyThroughTheRelease) {
  const int a = Tracker({1, 1, 0});
  scene.SetSelected(a, 1);
  scene.Accept("setup");
  PerspectMode* m = FindPerspectMode("Lasso Trackers", 0);
  // A click without movement ends in Cancel: nothing changes.
  ASSERT_EQ(m->ButtonDown(view, 110, 40, 0), 1);
  m->Cancel(view);
  EXPECT_TRUE(Selected(a));
  EXPECT_FALSE(scene.holding);
  // With the selection lock on the view releases it instead.
  ASSERT_EQ(m->ButtonDown(view, 110, 40, 0), 1);
  EXPECT_EQ(m->ButtonUp(view, 110, 40, 0), 1);
  EXPECT_EQ(LastStep(), "Clear Selection");
  EXPECT_FALSE(Selected(a));
}

TEST_F(PerspModeLassoTest, RectangleShrinksAgain) {
  const int a = Tracker({1, 1, 0}), b = Tracker({3, 1, 0});
  scene.ui.rectangularLasso = 1;
  scene.Accept("setup");
  PerspectMode* m = FindPerspectMode("Lasso Trackers", 0);
  ASSERT_EQ(m->ButtonDown(view, 100, 50, 0), 1);
  m->Drag(view, 100, 50, 0);
  m->Drag(view, 140, 30, 0);
  EXPECT_TRUE(Selected(a));
  EXPECT_TRUE(Selected(b));
  m->Drag(view, 120, 30, 0);
  EXPECT_TRUE(Selected(a));
  EXPECT_FALSE(Selected(b)) << "recomputed from the press on every move";
  m->ButtonUp(view, 120, 30, 0);
}

TEST_F(PerspModeLassoTest, MeshesByTheirBoxCentre) {
  // A long mesh whose vertices reach into the lasso but whose centre does
  // not; a small one inside; one with an empty box.
  const int longMesh = MeshWith({{1, 1, 0}, {9, 1, 0}});
  const int small = MeshWith({{1, 0.5, 0}, {1.5, 1, 0}});
  const int empty = MeshWith({});
  for (int m : {longMesh, small, empty}) UpdateMeshBoundingBox(&scene, m);
  SetMeshWorldTransform(&scene, empty, 0, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0}});
  Lasso("Lasso Meshes", 105, 35, 125, 50);
  EXPECT_EQ(LastStep(), "Lasso Selection");
  EXPECT_FALSE(IsMeshSelected(&scene, longMesh));
  EXPECT_TRUE(IsMeshSelected(&scene, small));
  EXPECT_FALSE(IsMeshSelected(&scene, empty));
}

}  // namespace
