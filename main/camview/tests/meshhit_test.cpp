// Solid mesh hit testing: the box test's margins, faces seen edge-on, back
// faces, vertices, and meshes behind the camera.
#include <gtest/gtest.h>

#include "camview/map3d.h"
#include "camview/meshhit.h"
#include "camview/tests/meshtest.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/prefids.h"

namespace {

class MeshHitTest : public MeshTest {
 protected:
  void SetUp() override {
    MeshTest::SetUp();
    SetAspect(1.0);
    MakeView(100, 100, 100, 100);
    SetTolerance(4);
  }
  void SetTolerance(int px) { SetLineHitTolerance(px); }
  double Hit(int mesh, int x, int y) {
    Map3DCamView map(view.get());
    return HitTestSolidMesh(&scene, mesh, 0, x, y, &map);
  }
  // View (40, 60), (60, 60), (50, 40): counter-clockwise, facing the camera.
  int Triangle(double z = -5) { return AddMesh({{-1, -1, z}, {1, -1, z}, {0, 1, z}}, {{7, {0, 1, 2}}}); }
};

// Each worker's slot keeps the nearest depth over all its chunks, in either
// order, and a worker whose first chunk hits stores it.
TEST(MeshHitSlots, AWorkerKeepsItsNearestDepthOverItsChunks) {
  const float projected[] = {10, 10, 7, 10, 10, 3, 10, 10, 3, 10, 10, 9};  // depths 7, 3, 3, 9
  const uint8_t visible[] = {0x0F};
  double results[3 * kMeshHitSlotDoubles] = {};
  ParallelCSVtxHitTest task;
  task.projected = projected;
  task.visBits = visible;
  task.point[0] = task.point[1] = 10;
  task.results = results;
  const struct {
    int first, worker;
    double kept;
  } steps[] = {{0, 0, 7}, {1, 0, 3}, {0, 0, 3}, {3, 0, 3}, {2, 1, 3}, {3, 2, 9}, {1, 2, 3}};
  for (const auto& c : steps) {
    task.Run(c.first, 1, c.worker);
    EXPECT_EQ(results[kMeshHitSlotDoubles * c.worker], c.kept) << c.first << " on " << c.worker;
  }
}

TEST_F(MeshHitTest, FaceDepthUnderThePoint) {
  int mesh = Triangle();
  EXPECT_NEAR(Hit(mesh, 50, 55), 5, 1e-5);
  EXPECT_NEAR(Hit(mesh, 40, 60), 5, 1e-5);  // a corner counts as inside
  EXPECT_EQ(Hit(mesh, 42, 42), 0);          // in the box, outside the face
}

TEST_F(MeshHitTest, BoxMarginsAreSixBeforeAndFiveAfter) {
  // A wide vertex tolerance shows which points get past the box test.
  SetTolerance(10);
  int mesh = Triangle();
  SetMeshInt(mesh, MeshF::ShowVertices, 1);
  struct Case {
    const char* what;
    int x, y;
    bool tested;
  } cases[] = {
      {"6 left", 34, 60, true},  {"7 left", 33, 60, false},  {"5 right", 65, 60, true},
      {"6 right", 66, 60, false}, {"6 above", 50, 34, true}, {"7 above", 50, 33, false},
      {"5 below", 40, 65, true},  {"6 below", 40, 66, false},
  };
  for (const Case& c : cases) {
    double d = Hit(mesh, c.x, c.y);
    if (c.tested) {
      EXPECT_NEAR(d, 5, 1e-5) << c.what;
    }
    else EXPECT_EQ(d, 0) << c.what;
  }
}

TEST_F(MeshHitTest, EdgeOnTriangleIsNeverHit) {
  // In the plane x = 0 through the camera: a vertical line in the view.
  int mesh = AddMesh({{0, -1, -5}, {0, 1, -5}, {0, 0, -6}}, {{7, {0, 1, 2}}});
  SetMeshInt(mesh, MeshF::BackFace, 1);
  for (int y : {40, 45, 50, 55, 60}) EXPECT_EQ(Hit(mesh, 50, y), 0) << y;
}

TEST_F(MeshHitTest, BackFacesOnlyWhenDoubleSided) {
  // A near back face (clockwise at depth 3) over a far front face at depth 5.
  int mesh = AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}, {-1, -1, -3}, {0, 1, -3}, {1, -1, -3}},
                     {{7, {0, 1, 2}}, {7, {3, 4, 5}}});
  EXPECT_NEAR(Hit(mesh, 50, 55), 5, 1e-5);
  SetMeshInt(mesh, MeshF::BackFace, 1);
  EXPECT_NEAR(Hit(mesh, 50, 55), 3, 1e-5);
}

TEST_F(MeshHitTest, VertexOutsideEveryFaceIsHitWithinTheTolerance) {
  int mesh = AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}, {2, 2, -5}}, {{7, {0, 1, 2}}});
  // The lone vertex projects to (70, 30); the box reaches it.
  EXPECT_EQ(Hit(mesh, 73, 30), 0);
  SetMeshInt(mesh, MeshF::ShowVertices, 1);
  EXPECT_NEAR(Hit(mesh, 73, 30), 5, 1e-5);
  EXPECT_NEAR(Hit(mesh, 70, 27), 5, 1e-5);
  EXPECT_EQ(Hit(mesh, 74, 30), 0);
}

TEST_F(MeshHitTest, MeshBehindTheCameraOrEmptyIsNeverHit) {
  int behind = Triangle(5);
  for (int x : {0, 40, 50, 60, 99}) EXPECT_EQ(Hit(behind, x, 50), 0) << x;
  int empty = AddMesh({}, {});
  EXPECT_EQ(Hit(empty, 50, 50), 0);
}

TEST_F(MeshHitTest, MeshPartlyBehindSkipsTheBoxTest) {
  // One face in front, one vertex of the box behind the camera.
  int mesh = AddMesh({{-1, -1, -5}, {1, -1, -5}, {0, 1, -5}, {0, 0, 1}}, {{7, {0, 1, 2}}});
  EXPECT_NEAR(Hit(mesh, 50, 55), 5, 1e-5);
}

}  // namespace
