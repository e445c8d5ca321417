// Automatic weighting of a rig from its rest pose, and one step of the
// weight-blur brush.
#include "geoh/geohautoweight.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "geoh/geohweights.h"
#include "geoh/jeowblur.h"
#include "geoh/tests/geohfixture.h"
#include "mesh/data/meshrow.h"

namespace {

constexpr int kShown = 7;  // all three edges of a face shown

class AutoWeightTest : public GeoHTest {
 protected:
  // A strip two vertices high along x = 0 … 6: vertex 2x at (x, 0, 0),
  // 2x + 1 at (x, 1, 0); a root at the origin and a child A at x = 3.
  void SetUp() override {
    GeoHTest::SetUp();
    std::vector<Vector> v;
    std::vector<Face> f;
    for (int x = 0; x <= 6; ++x) {
      v.push_back({double(x), 0, 0});
      v.push_back({double(x), 1, 0});
      if (x < 6) {
        f.push_back({kShown, {2 * x, 2 * x + 2, 2 * x + 1}});
        f.push_back({kShown, {2 * x + 2, 2 * x + 3, 2 * x + 1}});
      }
    }
    mesh = MeshWith(v, f);
    root = NewGeoH();
    SetMeshParent(&scene, mesh, root.row);
    a = NewGeoH(root);
    scene.SetGeoHPivot(a, Xf(0, 0, 0, 3, 0, 0));
  }
  static constexpr int kVertices = 14;
  int mesh = -1;
  ObjRef root, a;
};

TEST_F(AutoWeightTest, NoStepsGivesEachVertexToItsNearestJoint) {
  AutoWeightMesh(&scene, mesh, 0);
  const auto wr = WeightsOf(root, kVertices), wa = WeightsOf(a, kVertices);
  for (int v = 0; v < kVertices; ++v) {
    // x ≥ 3 is nearer A's end point, or as near and A is deeper, which
    // also decides (3, 0), (3, 1) and (4, 0).
    const bool toA = v / 2 >= 3;
    EXPECT_EQ(wr[v], toA ? 0.0f : 1.0f) << "vertex " << v;
    EXPECT_EQ(wa[v], toA ? 1.0f : 0.0f) << "vertex " << v;
  }
  EXPECT_EQ(scene.GetGeoHMesh(a), mesh);
}

TEST_F(AutoWeightTest, OneStepHalvesAcrossTheBoneBorder) {
  AutoWeightMesh(&scene, mesh, 1);
  const auto wr = WeightsOf(root, kVertices), wa = WeightsOf(a, kVertices);
  struct Case {
    int vertex;
    float root, a;
  } cases[] = {
      {2, 1, 0},         // (1, 0): all neighbours are the root's
      {4, 0.5f, 0.5f},   // (2, 0) touches (3, 0)
      {5, 0.5f, 0.5f},   // (2, 1) touches (3, 1) and (3, 0)
      {6, 0.5f, 0.5f},   // (3, 0) touches (2, 0)
      {10, 0, 1},        // (5, 0)
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(wr[c.vertex], c.root) << "vertex " << c.vertex;
    EXPECT_FLOAT_EQ(wa[c.vertex], c.a) << "vertex " << c.vertex;
  }
  for (int v = 0; v < kVertices; ++v) EXPECT_FLOAT_EQ(wr[v] + wa[v], 1) << "vertex " << v;
}

TEST_F(AutoWeightTest, FallOffIsLinearOverTheSteps) {
  // n = 3: f = 1, 1, 2/3, 1/3. (1, 0) reaches A's (3, 0) in two steps.
  AutoWeightMesh(&scene, mesh, 3);
  const auto wr = WeightsOf(root, kVertices), wa = WeightsOf(a, kVertices);
  EXPECT_NEAR(wr[2], 1 / (1 + 2.0 / 3), 1e-6);
  EXPECT_NEAR(wa[2], (2.0 / 3) / (1 + 2.0 / 3), 1e-6);
  // (0, 0) reaches (3, 0) only in three steps.
  EXPECT_NEAR(wa[0], (1.0 / 3) / (1 + 1.0 / 3), 1e-6);
}

TEST_F(AutoWeightTest, RootOnlyRigWeighsEveryVertexOne) {
  const ObjRef lone = NewGeoH();
  SetMeshParent(&scene, mesh, lone.row);
  AutoWeightMesh(&scene, mesh, 2);
  for (float w : WeightsOf(lone, kVertices)) EXPECT_EQ(w, 1.0f);
}

TEST_F(AutoWeightTest, ChildWithItsOwnMeshEndsTheBoneButGetsNothing) {
  const ObjRef b = NewGeoH(a);  // would be visited through A
  scene.SetGeoHPivot(b, Xf(0, 0, 0, 1, 0, 0));
  const int other = MeshWith({{0, 0, 0}});
  SetMeshParent(&scene, other, a.row);
  AutoWeightMesh(&scene, mesh, 0);
  for (float w : WeightsOf(root, kVertices)) EXPECT_EQ(w, 1.0f);
  EXPECT_TRUE(Ints(a, ObjF::GeoHVertices).empty());
  EXPECT_TRUE(Ints(b, ObjF::GeoHVertices).empty());
}

TEST_F(AutoWeightTest, RunsAreRepeatableAndRefuseBadInput) {
  AutoWeightMesh(&scene, mesh, 2);
  const auto first = WeightsOf(a, kVertices);
  AutoWeightMesh(&scene, mesh, 2);
  EXPECT_EQ(WeightsOf(a, kVertices), first);
  // A negative step count, and a mesh without a parent, change nothing.
  AutoWeightMesh(&scene, mesh, -1);
  EXPECT_EQ(WeightsOf(a, kVertices), first);
  SetMeshParent(&scene, mesh, -1);
  AutoWeightMesh(&scene, mesh, 0);
  EXPECT_EQ(WeightsOf(a, kVertices), first);
}

TEST_F(AutoWeightTest, StepCountsBeyondTheMeshWeighAsTheFarthestReach) {
  // A script may ask for any count: past the strip's length the rings reach
  // nothing more, and the fall-off over the few steps there are is nearly
  // flat for both counts.
  AutoWeightMesh(&scene, mesh, 1000000);
  const auto wr = WeightsOf(root, kVertices), wa = WeightsOf(a, kVertices);
  AutoWeightMesh(&scene, mesh, INT_MAX);
  const auto br = WeightsOf(root, kVertices), ba = WeightsOf(a, kVertices);
  for (int v = 0; v < kVertices; ++v) {
    EXPECT_NEAR(br[v], wr[v], 1e-4) << "vertex " << v;
    EXPECT_NEAR(ba[v], wa[v], 1e-4) << "vertex " << v;
    EXPECT_NEAR(ba[v] + br[v], 1.0f, 1e-5) << "vertex " << v;
  }
}

// The blur on a triangle 0-1-2 (each vertex one ring from the others).
class BlurTest : public GeoHTest {
 protected:
  void SetUp() override {
    GeoHTest::SetUp();
    mesh = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{kShown, {0, 1, 2}}});
    root = NewGeoH();
    SetMeshParent(&scene, mesh, root.row);
    BuildNodeAdjacency(&scene, mesh, &adj);
  }
  void Weigh(ObjRef o, std::vector<float> w) {
    std::vector<uint8_t> mask(w.size());
    for (size_t v = 0; v < w.size(); ++v) mask[v] = w[v] > 0;
    SetGeoHVertexWeights(&scene, o, mesh, mask.data(), w.data());
  }
  bool Step(std::vector<uint8_t> brushed, float rate, int rings) {
    std::vector<float> falloff(3, 1.0f);
    JeoWBlur job(&scene, mesh, brushed.data(), falloff.data(), rate, adj.nodeCount, adj.vertexNode.data(),
                 adj.nodeVertex.data(), rings, adj.firstEdge.data(), adj.edges.data(),
                 static_cast<int>(adj.edges.size()));
    return job.Run();
  }
  int mesh = -1;
  ObjRef root;
  NodeAdjacency adj;
};

TEST_F(BlurTest, RingsWeighByCosine) {
  Weigh(root, {1, 0, 0});
  scene.SetSubStart();
  ASSERT_TRUE(Step({0, 1, 0}, 1, 1));
  // Ring 0 (vertex 1, weight 0) counts 1, ring 1 (vertices 0 and 2) cos 45°.
  const double k = std::cos(M_PI / 4);
  EXPECT_NEAR(WeightsOf(root, 3)[1], k / (1 + 2 * k), 1e-6);
  EXPECT_EQ(WeightsOf(root, 3)[0], 1.0f) << "unbrushed vertices keep their weight";
}

TEST_F(BlurTest, WeightsOfSeveralObjectsAreNormalised) {
  const ObjRef b = NewGeoH(root);
  Weigh(root, {0.9f, 0.9f, 0.9f});
  Weigh(b, {0.3f, 0.3f, 0.3f});
  scene.SetSubStart();
  ASSERT_TRUE(Step({1, 0, 0}, 0, 1));
  EXPECT_FLOAT_EQ(WeightsOf(root, 3)[0], 0.75f);
  EXPECT_FLOAT_EQ(WeightsOf(b, 3)[0], 0.25f);
  EXPECT_FLOAT_EQ(WeightsOf(b, 3)[1], 0.3f);
}

TEST_F(BlurTest, StepsOfOneDragBuildOnEachOtherAndUndoAsOne) {
  Weigh(root, {1, 0, 0});
  AcceptStep();
  scene.SetSubStart();
  ASSERT_TRUE(Step({0, 1, 0}, 0.5f, 1));
  const float once = WeightsOf(root, 3)[1];
  ASSERT_TRUE(Step({0, 1, 0}, 0.5f, 1));
  EXPECT_GT(WeightsOf(root, 3)[1], once) << "the second step starts from the first's weights";
  UndoStep();
  EXPECT_EQ(WeightsOf(root, 3), (std::vector<float>{1, 0, 0}));
}

TEST_F(BlurTest, NothingBrushedOrNoHostLeavesTheSceneAlone) {
  Weigh(root, {1, 0, 0});
  scene.SetSubStart();
  EXPECT_FALSE(Step({0, 0, 0}, 1, 1));
  SetMeshParent(&scene, mesh, -1);
  EXPECT_FALSE(Step({1, 1, 1}, 1, 1));
  EXPECT_EQ(WeightsOf(root, 3), (std::vector<float>{1, 0, 0}));
}

}  // namespace
