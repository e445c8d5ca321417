// "Move Vertices" and "Add vertices": picking and sliding the selection in
// the grid plane or along its normal, adding vertices on the grid with
// their normal, texture coordinate and colour, triangles facing the camera,
// lifting by Shift, one undo step per drag, and the refusal without an
// edit mesh.
#include "persp/permodemesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mesh/data/meshgeom.h"
#include "mesh/data/meshsel.h"
#include "mesh/tests/meshfixture.h"
#include "persp/permodes.h"
#include "persp/perspect.h"
#include "persp/perspmeshops.h"
#include "persp/perspsample.h"
#include "persp/tests/downview.h"
#include "platform/keys.h"
#include "platform/message.h"

namespace {

// The view of downview.h: pixel (100 + 10 x, 50 - 10 y) sees ground point (x, y).
class PerspModeMeshTest : public MeshTest {
 protected:
  // This hides the static method of the same name in the base class, so it has to call that one
  // itself; the base's preparation would otherwise be skipped.
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    InitApplication(0);
  }
  void SetUp() override {
    MeshTest::SetUp();
    SetHardwareModifierFlags(0);
    // Only the operations that moving, adding and selecting vertices need are filled in. The table
    // is global, so TearDown installs an empty one again.
    PerspMeshOps ops;
    ops.setVertexWorldPos = SetMeshVertexWorldPos;
    ops.setVertexSelected = SetMeshVertexSelected;
    ops.clearVertexSelection = ClearMeshVertexSelection;
    ops.clearFaceSelection = ClearMeshFaceSelection;
    InstallPerspMeshOps(ops);
    ThePerspMeshWorldTransform = GetMeshWorldTransform;
    view = NewDownView(&scene);
  }
  void TearDown() override {
    // The view was given a pointer to the scene, so it goes before the base class tears its part
    // down.
    delete view;
    InstallPerspMeshOps(PerspMeshOps{});
    ThePerspMeshWorldTransform = nullptr;
    MeshTest::TearDown();
  }
  // Makes m the edit mesh and ends the fixture's hold: the modes open their own.
  void Edit(int m) {
    // The write needs an open hold, which Accept then closes as the step "setup". A test that
    // builds a second mesh must therefore call Begin first.
    scene.SetInt(m, A_SCENE, ScnF::EditMesh);
    scene.Accept("setup");
  }
  // Gives the name of the newest undo step, or an empty string when there is nothing to undo.
  std::string LastStep() {
    Str s;
    return scene.DescribeUndo(&s, 0) ? s.Text() : "";
  }
  Vector Vertex(int m, int i) { return VertexOf(m, i); }
  Face FaceAt(int m, int i) {
    Face f{};
    scene.Get(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, i);
    return f;
  }
  static void ExpectNear(const Vector& a, const Vector& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-12) << what;
    EXPECT_NEAR(a.y, b.y, 1e-12) << what;
    EXPECT_NEAR(a.z, b.z, 1e-12) << what;
  }

  Perspect* view = nullptr;
};

// A mesh does exist here, so the refusal comes from the edit mesh being -1 and not from an empty
// scene. A refused press must not leave a hold open either.
TEST_F(PerspModeMeshTest, BothRefuseThePressWithoutAnEditMesh) {
  MeshWith({{0, 0, 0}});
  scene.SetInt(-1, A_SCENE, ScnF::EditMesh);
  scene.Accept("setup");
  for (const char* name : {"Move Vertices", "Add vertices"}) {
    EXPECT_EQ(FindPerspectMode(name, 0)->ButtonDown(view, 100, 50, 0), 0) << name;
    EXPECT_FALSE(scene.holding) << name;
  }
}

TEST_F(PerspModeMeshTest, AddedVertexLiesOnTheGridWithItsExtras) {
  const int m = MeshWith({{0, 0, 0}, {0, 5, 0}});
  // The old vertices get values unlike those expected of the new one, so a vertex that merely
  // copied its neighbour's normal, texture coordinate or colour would fail below.
  for (int i = 0; i < 2; ++i) {
    const Vector n{1, 0, 0};
    const Point uv{0.5, 0.5};
    scene.Set(DT_VECTOR, &n, sizeof n, A_MESH, m, MeshF::Normals, i);
    scene.Set(DT_POINT, &uv, sizeof uv, A_MESH, m, MeshF::TexCoords, i);
    scene.SetInt(0x11223344, A_MESH, m, MeshF::VertexColors, i);
  }
  // With x doubled, world and local positions differ: the world x of 10 expected below is a local
  // x of 5.
  const Vector scale{2, 1, 1};
  scene.Set(DT_VECTOR, &scale, sizeof scale, A_MESH, m, MeshF::Scale);
  Edit(m);
  PerspectMode* mode = FindPerspectMode("Add vertices", 0);
  // The press sees ground point (5, 0) and the drag ends over (10, 1). The count must still be 3
  // after both, as the new vertex follows the cursor.
  ASSERT_EQ(mode->ButtonDown(view, 150, 50, 0), 1);
  EXPECT_EQ(mode->Drag(view, 200, 40, 0), 2);
  ASSERT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 3) << "each move replaces the vertex";
  ExpectNear(GetMeshVertexWorldPos(&scene, m, 2, 0), {10, 1, 0}, "on the grid");
  Vector n;
  scene.Get(DT_VECTOR, &n, sizeof n, A_MESH, m, MeshF::Normals, 2);
  ExpectNear(n, {0, 0, 1}, "grid normal, divided by the scale");
  Point uv;
  scene.Get(DT_POINT, &uv, sizeof uv, A_MESH, m, MeshF::TexCoords, 2);
  EXPECT_EQ(uv.x, 0);
  EXPECT_EQ(uv.y, 0);
  // The colour has its top bit set, so as a signed int it is negative; the cast lets it be
  // compared with the unsigned constant.
  EXPECT_EQ(static_cast<uint32_t>(scene.GetInt(A_MESH, m, MeshF::VertexColors, 2)), 0xff0080ffu);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Faces), 0) << "no face without Control";
  EXPECT_EQ(mode->ButtonUp(view, 200, 40, 0), 1);
  EXPECT_EQ(LastStep(), "Add Mesh Vertices");
  // A single undo must take away the vertex together with its drag.
  scene.Undo(0);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 2);
}

TEST_F(PerspModeMeshTest, ControlClosesATriangleFacingTheCamera) {
  struct {
    Vector second;
    int x, y;
  } cases[] = {
      {{0, 5, 0}, 150, 50},  // (0,0,0), (0,5,0), (5,0,0) winds away from the eye
      {{5, 0, 0}, 100, 0},   // (0,0,0), (5,0,0), (0,5,0) already faces it
  };
  for (const auto& k : cases) {
    // Edit closed the hold in the previous pass, and MeshWith needs an open one. Each pass builds
    // a mesh of its own, so the face counted below is that pass's only face.
    if (!scene.holding) scene.Begin(QM_BEGIN_TAG);
    const int m = MeshWith({{0, 0, 0}, k.second});
    Edit(m);
    PerspectMode* mode = FindPerspectMode("Add vertices", 0);
    ASSERT_EQ(mode->ButtonDown(view, k.x, k.y, 8), 1);
    mode->ButtonUp(view, k.x, k.y, 8);
    ASSERT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Faces), 1);
    const Face f = FaceAt(m, 0);
    EXPECT_EQ(f.flags, 7);
    const Vector a = Vertex(m, f.v[0]), b = Vertex(m, f.v[1]), c = Vertex(m, f.v[2]);
    // The z part of the cross product of two edges. In the order clicked, the first case gives 0 x
    // 0 - 5 x 5 = -25, so its last two corners must be swapped to give 25; the second case gives
    // 25 as it is.
    const double nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    EXPECT_GT(nz, 0) << "the face's normal points up at the camera";
    // Vertex 0 stays the first corner in both cases, so the turn may only exchange the other two.
    EXPECT_EQ(f.v[0], 0);
  }
}

TEST_F(PerspModeMeshTest, ShiftLiftsTheNewVertexByWorldUnitsAtTheCursor) {
  const int m = MeshWith({{0, 0, 0}});
  Edit(m);
  PerspectMode* mode = FindPerspectMode("Add vertices", 0);
  ASSERT_EQ(mode->ButtonDown(view, 100, 50, 0), 1);
  // Ten pixels up with Shift raise the vertex by 10 / (100 / sqrt(101)), about 1.005, while x and
  // y stay at the press point instead of following the cursor to (0, 1).
  mode->Drag(view, 100, 40, 4);
  // At pixel (100, 40) the grid lies sqrt(101) away: 100 / sqrt(101) pixels a unit.
  ExpectNear(GetMeshVertexWorldPos(&scene, m, 1, 0), {0, 0, std::sqrt(101.0) / 10}, "lifted at the press point");
  mode->Cancel(view);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 1) << "a cancelled press adds nothing";
  EXPECT_FALSE(scene.holding);
}

TEST_F(PerspModeMeshTest, MoveSlidesTheSelectionInTheGridOrAlongItsNormal) {
  struct {
    int flags, dx, dy;
    Vector moved;  // vertex 1 from (5, 0, 0)
  } cases[] = {
      {0, 10, 0, {5.2, 0, 0}},     // 0.0005 x 0.4 x 100 a pixel
      {0, 0, -10, {5, 0.2, 0}},
      {8, 10, 0, {5.02, 0, 0}},    // Control: ten times finer
      {4, 10, -10, {5, 0, 0.2}},   // Shift: along the normal only
  };
  for (const auto& k : cases) {
    if (!scene.holding) scene.Begin(QM_BEGIN_TAG);
    const int m = MeshWith({{0, 0, 0}, {5, 0, 0}, {-5, 0, 0}});
    // Vertex 2 is selected beforehand to tell the two kinds of press apart: a plain one drops it,
    // a Shift one keeps it.
    SetMeshVertexSelected(&scene, m, 2, true);
    Edit(m);
    PerspectMode* mode = FindPerspectMode("Move Vertices", 0);
    // Only the Shift bit reaches the press, so the Control case picks its vertex like a plain
    // press and is finer only while dragging.
    ASSERT_EQ(mode->ButtonDown(view, 150, 50, k.flags & 4), 1);
    // The way is split in two to check that steps add up. At 0.02 a pixel, 5 and then 5 more
    // pixels give 0.2; counting the second move from the press point on top of the first would
    // give 0.3.
    mode->Drag(view, 150 + k.dx / 2, 50 + k.dy / 2, k.flags);
    EXPECT_EQ(mode->Drag(view, 150 + k.dx, 50 + k.dy, k.flags), 2);
    mode->ButtonUp(view, 150 + k.dx, 50 + k.dy, k.flags);
    EXPECT_EQ(LastStep(), "Move/Select Vertex");
    ExpectNear(Vertex(m, 1), k.moved, "picked and moved");
    const Vector other = Vertex(m, 2);
    if (k.flags & 4)
      ExpectNear(other, {-5, 0, 0.2}, "Shift keeps the selection and moves it too");
    else
      ExpectNear(other, {-5, 0, 0}, "a plain press selects only the picked vertex");
  }
}

TEST_F(PerspModeMeshTest, MoveCancelPutsEverythingBack) {
  const int m = MeshWith({{0, 0, 0}, {5, 0, 0}});
  Edit(m);
  PerspectMode* mode = FindPerspectMode("Move Vertices", 0);
  ASSERT_EQ(mode->ButtonDown(view, 150, 50, 0), 1);
  // Without the cancel, 20 pixels right and 20 up would leave vertex 1 at (5.4, 0.4, 0) and
  // selected. Both the move and the selection made by the press must go.
  mode->Drag(view, 170, 30, 0);
  mode->Cancel(view);
  ExpectNear(Vertex(m, 1), {5, 0, 0}, "back");
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::SelVertices), 0);
  EXPECT_FALSE(scene.holding);
}

}  // namespace
