// Weight lists across a hierarchy in the three weighting modes, and
// painting one object's weights with the rest of the rig rebalanced.
#include "geoh/geohweightlists.h"

#include <gtest/gtest.h>

#include "geoh/geohweights.h"
#include "geoh/tests/geohfixture.h"
#include "mesh/data/meshrow.h"

namespace {

class WeightListTest : public GeoHTest {
 protected:
  // Root r hosts a two-vertex mesh; a is r's child, b is a's child in the
  // list rig and r's second child in the paint rig.
  void Rig(bool chain) {
    r = NewGeoH();
    a = NewGeoH(r);
    b = NewGeoH(chain ? a : r);
    mesh = MeshWith({{0, 0, 0}, {1, 0, 0}});
    SetMeshParent(&scene, mesh, r.row);
  }
  // Weight w at vertex 0 only (none when w is 0).
  void Weigh(ObjRef o, float w) {
    const uint8_t mask[2] = {w != 0, 0};
    const float weights[2] = {w, 0};
    SetGeoHVertexWeights(&scene, o, mesh, mask, weights);
  }
  float WeightAt(ObjRef o, int vertex) {
    int at = 0;
    const int i = FindGeoHVertex(&scene, o, vertex, &at);
    if (i < 0) return 0;
    if (scene.GetCount(A_OBJ, o.row, ObjF::GeoHWeights) == 0) return 1;
    float w = 0;
    scene.Get(DT_FLOAT, &w, 4, A_OBJ, o.row, ObjF::GeoHWeights, i);
    return w;
  }
  ObjRef r{-1}, a{-1}, b{-1};
  int mesh = -1;
};

TEST_F(WeightListTest, ListsFollowTheWeightingMode) {
  const struct {
    int mode;
    std::vector<int> order;  // 0 r, 1 a, 2 b
    std::vector<float> weights;
  } cases[] = {
      {0, {0, 1, 2}, {0.35f, 0.15f, 0.5f}},  // each weight nests into those before it
      {2, {0, 1, 2}, {0.2f, 0.3f, 0.5f}},    // raw, the shortfall to the root
      {1, {2, 1, 0}, {0.5f, 0.0f, 0.5f}},    // children first: b covers a
  };
  Rig(true);
  Weigh(a, 0.3f);
  Weigh(b, 0.5f);
  const int rows[3] = {r.row, a.row, b.row};
  for (const auto& c : cases) {
    scene.SetInt(c.mode, A_OBJ, r.row, ObjF::GeoHFancyBones);
    std::vector<int> objects;
    std::vector<float> weights;
    ASSERT_EQ(GetGeoHVertexWeights(&scene, mesh, 0, &objects, &weights), 3) << c.mode;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(objects[i], rows[c.order[i]]) << "mode " << c.mode << " entry " << i;
      EXPECT_NEAR(weights[i], c.weights[i], 1e-6) << "mode " << c.mode << " entry " << i;
    }
  }
  const int loose = MeshWith({{0, 0, 0}});
  std::vector<int> objects{7};
  std::vector<float> weights{1};
  EXPECT_EQ(GetGeoHVertexWeights(&scene, loose, 0, &objects, &weights), 0) << "no host";
  EXPECT_TRUE(objects.empty());
}

// Painting the child a of a rig where r, a and b share vertex 0: the
// vertex stays fully weighted, and the other vertex is left alone.
TEST_F(WeightListTest, PaintingRebalancesTheVertex) {
  const struct {
    float root, child, sibling, painted;
    float wantRoot, wantSibling;
  } cases[] = {
      {0.5f, 0.2f, 0.3f, 0.5f, 0.2f, 0.3f},  // raised: the root gives way
      {0.5f, 0.3f, 0.2f, 0.1f, 0.7f, 0.2f},  // lowered: the root takes the rest
      {0.0f, 0.5f, 0.5f, 0.0f, 0.0f, 1.0f},  // no root weight: the sibling fills up
  };
  for (const auto& c : cases) {
    Rig(false);
    scene.SetInt(2, A_OBJ, r.row, ObjF::GeoHFancyBones);
    Weigh(r, c.root);
    Weigh(a, c.child);
    Weigh(b, c.sibling);
    const uint8_t mask[2] = {1, 0};
    const float values[2] = {c.painted, 0};
    PaintGeoHWeights(&scene, a.row, mesh, mask, values);
    const float got[3] = {WeightAt(r, 0), WeightAt(a, 0), WeightAt(b, 0)};
    EXPECT_NEAR(got[0], c.wantRoot, 1e-6) << "painted " << c.painted;
    EXPECT_NEAR(got[1], c.painted, 1e-6);
    EXPECT_NEAR(got[2], c.wantSibling, 1e-6) << "painted " << c.painted;
    EXPECT_NEAR(got[0] + got[1] + got[2], 1, 1e-6) << "painted " << c.painted;
    EXPECT_EQ(WeightAt(b, 1), 0) << "unmasked vertex";
  }
}

// A vertex the painted object lists outside the mask is taken from it.
TEST_F(WeightListTest, PaintingLeavesVerticesOutsideTheMask) {
  Rig(false);
  scene.SetInt(2, A_OBJ, r.row, ObjF::GeoHFancyBones);
  const uint8_t both[2] = {1, 1};
  const float half[2] = {0.5f, 0.5f};
  SetGeoHVertexWeights(&scene, a, mesh, both, half);
  const uint8_t second[2] = {0, 1};
  PaintGeoHWeights(&scene, a.row, mesh, second, nullptr);
  EXPECT_EQ(WeightAt(a, 0), 0);
  EXPECT_NEAR(WeightAt(a, 1), 1, 1e-6);
  EXPECT_NEAR(WeightAt(r, 0), 1, 1e-6) << "the root takes the vertex back";
}

}  // namespace
