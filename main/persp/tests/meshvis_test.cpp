// Mesh visibility: meshes built in a row share one depth image while the
// arrays describe the last; a projection-only build draws nothing; faces
// reaching behind the eye, turned away or with bad indices are neither
// front nor drawn, except that a two-sided mesh draws its back faces; the
// pool gives the same record as the calling thread.
#include "persp/meshvis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "camview/fragrender.h"
#include "core/base/globals.h"
#include "mesh/tests/meshfixture.h"
#include "persp/perspect.h"
#include "persp/tests/downview.h"
#include "platform/message.h"

namespace {

constexpr float kFar = FragRenderer::kFarDepth;

// The view of NewDownView: ground point (x, y, z) is near pixel
// (100 + 10 x, 50 - 10 y) at depth 10 - z.
class MeshVisibilityTest : public MeshTest {
 protected:
  static void SetUpTestSuite() {
    MeshTest::SetUpTestSuite();
    InitApplication(0);
  }
  void SetUp() override {
    MeshTest::SetUp();
    view = NewDownView(&scene);
    savedPool = ThePool;
  }
  void TearDown() override {
    ThePool = savedPool;
    delete view;
    MeshTest::TearDown();
  }
  // A square at height z over [x0, x1] x [y0, y1], facing up (toward the
  // eye) or down.
  int Square(double x0, double y0, double x1, double y1, double z, bool up = true) {
    const std::vector<Face> faces = up ? std::vector<Face>{{7, {0, 1, 2}}, {7, {0, 2, 3}}}
                                       : std::vector<Face>{{7, {0, 2, 1}}, {7, {0, 3, 2}}};
    return MeshWith({{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}}, faces);
  }
  static float DepthAt(const MeshVisibility& vis, int x, int y) { return vis.renderer->Depth(x, y); }

  Perspect* view = nullptr;
  ParallelPool* savedPool = nullptr;
};

TEST_F(MeshVisibilityTest, LaterMeshesAddToOneDepthImage) {
  const int a = Square(-8, -4, 8, 4, 0);
  const int b = MeshWith({{-1, -1, 5}, {1, -1, 5}, {0, 1, 5}}, {{7, {0, 1, 2}}});
  MeshVisibility vis(view);
  MeshVisibility::Build(&vis, a, 0, 0);
  EXPECT_EQ(vis.vertexCount, 4);
  EXPECT_FLOAT_EQ(DepthAt(vis, 100, 50), 10);
  MeshVisibility::Build(&vis, b, 0, 0);
  // B covers the centre at depth 5; A is still there beside it.
  EXPECT_FLOAT_EQ(DepthAt(vis, 100, 50), 5);
  EXPECT_FLOAT_EQ(DepthAt(vis, 150, 50), 10);
  EXPECT_EQ(DepthAt(vis, 195, 50), kFar);
  // The arrays describe B: vertex 0 at (-1, -1, 5) is pixel (80, 70) at
  // depth 5 (half the distance, twice the spread).
  EXPECT_EQ(vis.mesh, b);
  EXPECT_EQ(vis.vertexCount, 3);
  EXPECT_EQ(vis.faceCount, 1);
  EXPECT_NEAR(vis.screen[0], 79.5, 1e-3);
  EXPECT_NEAR(vis.screen[1], 69.5, 1e-3);
  EXPECT_NEAR(vis.screen[2], 5, 1e-5);
  EXPECT_NEAR(vis.camera[2], -5, 1e-5);
  EXPECT_TRUE(vis.FaceFront(0));
  EXPECT_TRUE(vis.VertexUnoccluded(0));
}

TEST_F(MeshVisibilityTest, ProjectOnlyLeavesTheDepthImageAndFaceBits) {
  const int a = Square(-2, -2, 2, 2, 0);
  MeshVisibility vis(view);
  MeshVisibility::Build(&vis, a, 0, 1);
  ASSERT_NE(vis.renderer, nullptr);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(DepthAt(vis, x, y), kFar) << x << "," << y;
  EXPECT_FALSE(vis.FaceFront(0));
  EXPECT_FALSE(vis.FaceFront(1));
  EXPECT_TRUE(vis.VertexVisible(2));
  EXPECT_NEAR(vis.screen[6], 119.5, 1e-3);  // (2, 2) is pixel (120, 30)
  EXPECT_NEAR(vis.screen[7], 29.5, 1e-3);
}

TEST_F(MeshVisibilityTest, FacesThatCannotBeSeenAreNotDrawn) {
  struct Case {
    const char* what;
    std::vector<Vector> vertices;
    Face face;
    int backFace;
    bool front, drawn;
  };
  const std::vector<Case> cases = {
      {"facing the eye", {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}}, {7, {0, 1, 2}}, 0, true, true},
      {"turned away, culled", {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}}, {7, {0, 2, 1}}, 0, false, false},
      {"turned away, two-sided", {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}}, {7, {0, 2, 1}}, 1, false, true},
      // The third corner is above the eye: it projects mirrored.
      {"a corner behind the eye", {{-2, -2, 0}, {2, -2, 0}, {0, 2, 12}}, {7, {0, 1, 2}}, 1, false, false},
      {"an index past the vertices", {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}}, {7, {0, 1, 3}}, 1, false, false},
      {"a negative index", {{-2, -2, 0}, {2, -2, 0}, {0, 2, 0}}, {7, {0, -1, 2}}, 0, false, false},
  };
  for (const Case& c : cases) {
    const int m = MeshWith(c.vertices, {c.face});
    scene.SetInt(c.backFace, A_MESH, m, MeshF::BackFace);
    MeshVisibility vis(view);
    MeshVisibility::Build(&vis, m, 0, 0);
    EXPECT_EQ(vis.FaceFront(0), c.front) << c.what;
    EXPECT_EQ(DepthAt(vis, 100, 45) < kFar, c.drawn) << c.what;
  }
}

TEST_F(MeshVisibilityTest, BehindTheMeshItselfIsOccluded) {
  // Vertex 4 lies under the square (depth 11): it projects inside but is
  // hidden; vertex 5 above it (depth 9) is seen; vertex 6 is off screen.
  const int m = MeshWith({{-2, -2, 0}, {2, -2, 0}, {2, 2, 0}, {-2, 2, 0}, {0.5, 0.5, -1}, {0.5, 0.5, 1}, {30, 0, 0}},
                         {{7, {0, 1, 2}}, {7, {0, 2, 3}}});
  MeshVisibility vis(view);
  MeshVisibility::Build(&vis, m, 0, 0);
  EXPECT_TRUE(vis.VertexVisible(4));
  EXPECT_FALSE(vis.VertexUnoccluded(4));
  EXPECT_TRUE(vis.VertexUnoccluded(5));
  EXPECT_TRUE(vis.VertexUnoccluded(0));
  EXPECT_FALSE(vis.VertexUnoccluded(6));
}

TEST_F(MeshVisibilityTest, ThePoolGivesTheSameRecord) {
  // A grid of 80 x 80 squares, enough for several quanta of vertices and
  // faces, with alternate rows turned away.
  std::vector<Vector> vertices;
  std::vector<Face> faces;
  const int side = 81;
  for (int j = 0; j < side; ++j)
    for (int i = 0; i < side; ++i) vertices.push_back({-8 + 0.2 * i, -4 + 0.1 * j, 0.01 * ((i * 7 + j * 3) % 5)});
  for (int j = 0; j + 1 < side; ++j)
    for (int i = 0; i + 1 < side; ++i) {
      const int v = j * side + i;
      if (j % 2) faces.push_back({7, {v, v + side + 1, v + 1}});
      else faces.push_back({7, {v, v + 1, v + side + 1}});
      faces.push_back({7, {v, v + side + 1, v + side}});
    }
  const int m = MeshWith(vertices, faces);
  ThePool = nullptr;
  MeshVisibility alone(view);
  MeshVisibility::Build(&alone, m, 0, 0);
  ThePool = TestPool();
  MeshVisibility pooled(view);
  MeshVisibility::Build(&pooled, m, 0, 0);
  ASSERT_EQ(alone.vertexCount, pooled.vertexCount);
  const int n = alone.vertexCount, nf = alone.faceCount;
  EXPECT_EQ(std::vector<float>(alone.screen, alone.screen + 3 * n), std::vector<float>(pooled.screen, pooled.screen + 3 * n));
  int fronts = 0;
  for (int f = 0; f < nf; ++f) {
    ASSERT_EQ(alone.FaceFront(f), pooled.FaceFront(f)) << f;
    fronts += alone.FaceFront(f);
  }
  EXPECT_EQ(fronts, nf * 3 / 4);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) ASSERT_EQ(DepthAt(alone, x, y), DepthAt(pooled, x, y)) << x << "," << y;
}

TEST_F(MeshVisibilityTest, ReleaseLeavesAnEmptyRecord) {
  const int m = Square(-2, -2, 2, 2, 0);
  MeshVisibility vis(view);
  MeshVisibility::Build(&vis, m, 0, 0);
  MeshVisibility::Release(&vis);
  EXPECT_EQ(vis.renderer, nullptr);
  EXPECT_EQ(vis.vertexCount, 0);
  EXPECT_FALSE(vis.VertexUnoccluded(0));
  // A missing row builds nothing.
  MeshVisibility::Build(&vis, 99, 0, 0);
  EXPECT_EQ(vis.vertexCount, 0);
  EXPECT_NE(vis.renderer, nullptr);
}

}  // namespace
