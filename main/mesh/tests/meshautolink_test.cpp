// Links made from the camera's view: the nearest tracker within its size,
// vertices behind the camera left out, a vertex moved onto a solved
// tracker, and selected trackers tied to every vertex on them.
#include "mesh/meshautolink.h"

#include <cmath>

#include "mesh/meshlinks.h"
#include "mesh/tests/meshfixture.h"

namespace {

constexpr int kFrame = 10;

// The camera at the origin looking down -z with a 90 degree field of view
// and a square image: a point (x, y, -10) shows at (x / 10, -y / 10).
class MeshAutoLinkTest : public MeshTest {
protected:
  void SetUp() override {
    MeshTest::SetUp();
    PoseObject(cam, 0, {0, 0, 0});
    for (int f = 0; f < 100; ++f) scene.SetObjSeedFOV(cam, f, 1, M_PI / 2);
    scene.SetDouble(1.0, A_SHOT, 0, ShotF::ImageAspect);
  }
  int Tracker2D(double u, double v, double size) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetEnable(t, 0, true);
    scene.SetPos2D(t, kFrame, 15, u, v, true, 1);
    scene.SetSize(t, kFrame, size);
    return t;
  }
  void SelectVertices(int m, const std::vector<int>& list) {
    for (size_t i = 0; i < list.size(); ++i) scene.SetInt(list[i], A_MESH, m, MeshF::SelVertices, static_cast<int>(i));
  }
};

TEST_F(MeshAutoLinkTest, SelectedVerticesTakeTheNearestTrackerWithinItsSize) {
  const int near0 = Tracker2D(0.002, 0, 0.01);
  const int onV1 = Tracker2D(0.1, 0, 0.001);
  const int m = MeshWith({{0, 0, -10}, {1, 0, -10}, {0, 0, 10}, {0.5, 0, -10}});
  SelectVertices(m, {0, 1, 2, 3});
  EXPECT_EQ(LinkSelectedVertices(&scene, m, cam, kFrame), 2);
  EXPECT_EQ(FindLinkedTracker(&scene, m, 0, 0), near0);
  EXPECT_EQ(FindLinkedTracker(&scene, m, 1, 0), onV1);
  EXPECT_EQ(FindLinkedTracker(&scene, m, 2, 0), -1);  // behind the camera
  EXPECT_EQ(FindLinkedTracker(&scene, m, 3, 0), -1);  // 0.048 away, size 0.01
  EXPECT_EQ(VertexOf(m, 0).x, 0);                      // unsolved trackers move nothing
  EXPECT_EQ(LinkSelectedVertices(&scene, -1, cam, kFrame), 0);
  EXPECT_EQ(LinkSelectedVertices(&scene, m, ObjRef{-1}, kFrame), 0);
}

TEST_F(MeshAutoLinkTest, VertexNearASolvedTrackerMovesOntoIt) {
  const int t = scene.CreateTracker(cam.row);
  scene.SetSize(t, kFrame, 0.02);
  scene.SetInt(1, A_TRACKER, t, TrkF::SolveState);
  const Vector solved{0, 1, -10};
  scene.Set(DT_VECTOR, &solved, sizeof solved, A_TRACKER, t, TrkF::SolvedPos);
  const int m = MeshWith({{0, 0.95, -10}});
  SelectVertices(m, {0});
  EXPECT_EQ(LinkSelectedVertices(&scene, m, cam, kFrame), 1);
  EXPECT_EQ(FindLinkedTracker(&scene, m, 0, 0), t);
  EXPECT_NEAR(VertexOf(m, 0).y, 1, 1e-9);
  Vector high;
  scene.Get(DT_VECTOR, &high, sizeof high, A_MESH, m, MeshF::BoxHigh);
  EXPECT_NEAR(high.y, 1, 1e-9);
}

TEST_F(MeshAutoLinkTest, SelectedTrackerLinksEveryVertexOnIt) {
  const int t = Tracker2D(0.1, -0.05, 0.01);
  Tracker2D(0, 0, 0.01);  // not selected
  const int m = MeshWith({{1, 0.5, -10}, {0, 0, -10}, {1, 0.5, -10}, {1.001, 0.5, -10}, {1, 0.5, 10}});
  scene.SetSelected(t, 1);
  EXPECT_EQ(LinkSelectedTrackers(&scene, m, cam, kFrame), 2);
  EXPECT_EQ(FindLinkedTracker(&scene, m, 0, 0), t);
  EXPECT_EQ(FindLinkedTracker(&scene, m, 1, 0), -1);
  EXPECT_EQ(FindLinkedTracker(&scene, m, 2, 0), t);
  EXPECT_EQ(FindLinkedTracker(&scene, m, 3, 0), -1);
  EXPECT_EQ(FindLinkedTracker(&scene, m, 4, 0), -1);
}

}  // namespace
