// "Lasso Vertices": vertices hidden by a plane primitive or the mesh
// itself, outside the view, or only on faces turned away stay out; a
// coincident vertex joins; faces with all vertices in are selected; a
// short release picks one vertex; no edit mesh refuses the press.
#include "persp/permodelassovtx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "mesh/tests/meshfixture.h"
#include "persp/meshvis.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "persp/perspsample.h"
#include "platform/message.h"
#include "persp/tests/slopedsheet.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Ten units above the ground looking straight down, 90 degrees across a
// 200 x 100 client: ground point (x, y) is near pixel (100 + 10 x, 50 - 10 y).
class PerspModeLassoVtxTest : public MeshTest {
 protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    InitApplication(0);
  }
  void SetUp() override {
    MeshTest::SetUp();
    ThePerspMeshWorldTransform = GetMeshWorldTransform;
    PerspMeshOps ops;
    ops.setVertexSelected = SetMeshVertexSelected;
    ops.setFaceSelected = SetMeshFaceSelected;
    ops.clearVertexSelection = ClearMeshVertexSelection;
    ops.clearFaceSelection = ClearMeshFaceSelection;
    InstallPerspMeshOps(ops);
    view = new Perspect(nullptr, &scene, 13, nullptr);
    const double down[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 10};
    std::copy(down, down + 12, view->viewLocation);
    view->fov = kPi / 2;
    view->clientWidth = 200, view->clientHeight = 100;
    view->lockObject = -1;
    view->nearClip = 0.1;
    mode = FindPerspectMode("Lasso Vertices", 0);
  }
  void TearDown() override {
    delete view;
    ThePerspMeshWorldTransform = nullptr;
    InstallPerspMeshOps(PerspMeshOps{});
    MeshTest::TearDown();
  }
  void Edit(int m) {
    scene.SetInt(m, A_SCENE, ScnF::EditMesh);
    scene.Accept("setup");
  }
  // A lasso over the pixels (x0, y0)-(x1, y1).
  void Lasso(int x0, int y0, int x1, int y1, int flags = 0) {
    ASSERT_EQ(mode->ButtonDown(view, x0, y0, flags), 1);
    for (auto [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) mode->Drag(view, x, y, flags);
    EXPECT_EQ(mode->ButtonUp(view, x0, y1, flags), 1);
  }
  std::vector<int> SelectedVertices(int m) { return Ints(A_MESH, m, MeshF::SelVertices); }
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  Perspect* view = nullptr;
  PerspectMode* mode = nullptr;
};

TEST_F(PerspModeLassoVtxTest, RefusedWithoutAnEditMesh) {
  scene.SetInt(-1, A_SCENE, ScnF::EditMesh);
  scene.Accept("setup");
  EXPECT_EQ(mode->ButtonDown(view, 10, 10, 0), 0);
  EXPECT_FALSE(scene.holding);
}

TEST_F(PerspModeLassoVtxTest, HiddenAndOutsideVerticesStayOut) {
  // A card at height 1 covering x 1 .. 3 (a plane primitive), over the
  // edit mesh's loose vertices: 0 free, 1 under the card, 2 outside the
  // view (x 12 is past pixel 200), 3 at the same place as 0, 4 on the
  // card's plane.
  const int card = MeshWith({{1, -2, 1}, {3, -2, 1}, {3, 2, 1}, {1, 2, 1}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  scene.SetInt(2, A_MESH, card, MeshF::PrimType);
  const int m = MeshWith({{0, 0, 0}, {2, 0, 0}, {12, 0, 0}, {0, 0, 0}, {2.5, 0.5, 1}});
  scene.SetInt(1, A_MESH, m, MeshF::BackFace);
  Edit(m);
  Lasso(90, 40, 250, 60);  // beyond the view's right edge
  EXPECT_EQ(LastStep(), "Lasso Mesh Selection");
  EXPECT_EQ(SelectedVertices(m), (std::vector<int>{0, 3, 4}));
}

TEST_F(PerspModeLassoVtxTest, BackFacesHideTheirVerticesAndFacesFollow) {
  // 0-1-2 faces the camera, 3-5-4 and 6-5-4 face away; vertex 6, only on
  // a face turned away, sits where vertex 0 is and joins it.
  const int m = MeshWith({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, -1, 0}, {0, -3, 0}, {2, -1, 0}, {0, 0, 0}},
                         {{7, {0, 1, 2}}, {7, {3, 5, 4}}, {7, {6, 5, 4}}});
  scene.SetInt(0, A_MESH, m, MeshF::BackFace);
  Edit(m);
  Lasso(95, 15, 125, 85);
  EXPECT_EQ(SelectedVertices(m), (std::vector<int>{0, 1, 2, 6}));
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelFaces), (std::vector<int>{0}));
  // Drawn back faces count too.
  scene.Begin(QM_BEGIN_TAG);
  scene.SetInt(1, A_MESH, m, MeshF::BackFace);
  scene.Accept("back faces");
  Lasso(95, 15, 125, 85);
  EXPECT_EQ(SelectedVertices(m), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelFaces), (std::vector<int>{0, 1, 2}));
  // Control removes.
  Lasso(115, 35, 125, 55, 8);
  EXPECT_EQ(SelectedVertices(m), (std::vector<int>{0, 2, 3, 4, 5, 6}));
}

TEST_F(PerspModeLassoVtxTest, AShortReleaseSelectsTheVertexUnderTheCursor) {
  const int m = MeshWith({{0, 0, 0}, {2, 0, 0}});
  SetMeshVertexSelected(&scene, m, 0, true);
  Edit(m);
  ASSERT_EQ(mode->ButtonDown(view, 120, 50, 0), 1);
  mode->Drag(view, 121, 50, 0);
  EXPECT_EQ(mode->ButtonUp(view, 121, 50, 0), 1);
  EXPECT_EQ(LastStep(), "Mesh vertex select");
  EXPECT_EQ(SelectedVertices(m), (std::vector<int>{1}));
  ASSERT_EQ(mode->ButtonDown(view, 120, 50, 8), 1);
  EXPECT_EQ(mode->ButtonUp(view, 120, 50, 8), 1);
  EXPECT_EQ(LastStep(), "Mesh vertex deselect");
  EXPECT_TRUE(SelectedVertices(m).empty());
}

TEST_F(PerspModeLassoVtxTest, DepthToleranceAndTheTaskOverThePool) {
  // A vertex just in front of the card is seen, one just behind is not; a
  // vertex of the card's own plane (coincident) joins.
  const int card = MeshWith({{-5, -5, 1}, {5, -5, 1}, {5, 5, 1}, {-5, 5, 1}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  scene.SetInt(2, A_MESH, card, MeshF::PrimType);
  const int m = MeshWith({{1, 1, 1.001}, {-1, 1, 0.99}, {1, -1, 1}});
  Edit(m);
  MeshVisibility vis(view);
  MeshVisibility::Build(&vis, card, 0, 0);
  MeshVisibility::Build(&vis, m, 0, 0);
  std::vector<float> slack;
  OwnSurfaceSlack(vis, &slack);
  EXPECT_TRUE(vis.VertexSeen(0, slack.data()));
  EXPECT_FALSE(vis.VertexSeen(1, slack.data()));
  EXPECT_TRUE(vis.VertexSeen(2, slack.data()));
  // The same answers through the pool in small quanta.
  std::vector<double> all = {-1, -1, 201, -1, 201, 101, -1, 101, -1, -1};
  std::vector<uint8_t> result(3, 0);
  ParallelLassoVtxTask task(&vis, slack.data(), all, result.data());
  ParallelPool::Run(TestPool(), &task, 0, 3, 1);
  EXPECT_EQ(result, (std::vector<uint8_t>{1, 0, 1}));
}

TEST_F(PerspModeLassoVtxTest, ADenseSlopedSheetIsNotHiddenByItself) {
  // A sheet z = 2x of 81 x 81 vertices, several to a pixel in places, its
  // depth changing by far more than the tolerance within a pixel; a card
  // at height 5 covers pixels x >= 110. The exact answer: a vertex is seen
  // unless its ray meets the card, that is unless its pixel x is past 110.
  constexpr int kSide = 81;
  std::vector<Vector> points;
  std::vector<Face> faces;
  SlopedSheet(kSide, &points, &faces);
  const int card = MeshWith({{0.5, -5, 5}, {3, -5, 5}, {3, 5, 5}, {0.5, 5, 5}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  scene.SetInt(2, A_MESH, card, MeshF::PrimType);
  const int m = MeshWith(points, faces);
  scene.SetInt(0, A_MESH, m, MeshF::BackFace);
  Edit(m);
  Lasso(1, 1, 198, 98);
  std::vector<uint8_t> selected(points.size(), 0);
  for (int v : SelectedVertices(m)) selected.at(v) = 1;
  int wrong = 0, seen = 0;
  for (size_t k = 0; k < points.size(); ++k) {
    const double px = 100 + 100 * points[k].x / (10 - points[k].z);
    if (std::fabs(px - 110) < 1.5) continue;  // along the card's edge
    seen += px < 110;
    wrong += selected[k] != (px < 110);
  }
  EXPECT_GT(seen, 3000);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
