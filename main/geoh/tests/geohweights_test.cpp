// GeoH vertex weights: the lists and their binding, the weight-map stamp,
// normalising a rig's weights, the centroid and the three deformations.
#include "geoh/geohweights.h"

#include <gtest/gtest.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "core/base/str.h"
#include "geoh/jeonode.h"
#include "geoh/tests/geohfixture.h"

namespace {

// Gives the tests one small rig whose numbers can be worked by hand. Weights writes a dense array
// of four weights into an object's sparse lists, WeightsOf turns the lists back into a dense
// array, and PosedTree supplies the moved joints that the deformation tests apply to the vertices.
class WeightTest : public GeoHTest {
 protected:
  // A square of four vertices and two faces under a root, with joints
  // j1 (pivot at x = 1) and its child j2 (pivot one up from j1's).
  void SetUp() override {
    GeoHTest::SetUp();
    mesh = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, {0, 1, 2}}, {0, {1, 3, 2}}});
    root = NewGeoH();
    SetMeshParent(&scene, mesh, root.row);
    j1 = NewGeoH(root);
    j2 = NewGeoH(j1);
    scene.SetGeoHPivot(j1, Xf(0, 0, 0, 1, 0, 0));
    scene.SetGeoHPivot(j2, Xf(0, 0, 0, 0, 1, 0));
  }
  // Only vertices with a weight above 0 enter the mask, so {0.25, 0, 0, 0} lists vertex 0 alone.
  // The arrays are passed on without a length, so perVertex needs one entry for each of the mesh's
  // four vertices.
  void Weights(ObjRef o, const std::vector<float>& perVertex) {
    std::vector<uint8_t> mask(perVertex.size());
    for (size_t v = 0; v < mask.size(); ++v) mask[v] = perVertex[v] > 0;
    SetGeoHVertexWeights(&scene, o, mesh, mask.data(), perVertex.data());
  }
  // Expands the object's vertex list to one weight per mesh vertex; a vertex that is not listed
  // stays at 0.
  std::vector<float> WeightsOf(ObjRef o) {
    std::vector<float> out(4, 0.0f);
    const std::vector<int> v = Ints(o, ObjF::GeoHVertices);
    for (size_t i = 0; i < v.size(); ++i) {
      float w = 1;
      // Weights that are all 1 are stored as an empty array, so they are read only when their
      // count matches the vertex list; otherwise w keeps its 1.
      if (scene.GetCount(A_OBJ, o.row, ObjF::GeoHWeights) == static_cast<int>(v.size()))
        scene.Get(DT_FLOAT, &w, 4, A_OBJ, o.row, ObjF::GeoHWeights, static_cast<int>(i));
      out[v[i]] = w;
    }
    return out;
  }
  // The tree posed with j1 moved by (0, 0, 2) and j2 by (0, 3, 0): j1's
  // vertices go to rest + (0, 0, 2), j2's to rest + (0, 3, 2).
  std::unique_ptr<JeoNode> PosedTree() {
    auto tree = std::make_unique<JeoNode>(&scene, root.row, nullptr);
    JeoNode* n1 = tree->Find(j1.row);
    JeoNode* n2 = tree->Find(j2.row);
    n1->values[2] = 2;
    n2->values[1] = 3;
    // Changing values does not move anything by itself: the transforms have to be computed again
    // after the last change.
    tree->ComputeTransforms(1);
    return tree;
  }
  int mesh = -1;
  ObjRef root, j1, j2;
};

TEST_F(WeightTest, ListsFollowTheMaskAndFacesLieWhollyWithin) {
  const uint8_t mask[4] = {1, 1, 1, 0};
  SetGeoHVertexWeights(&scene, j1, mesh, mask, nullptr);
  EXPECT_EQ(Ints(j1, ObjF::GeoHVertices), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(scene.GetCount(A_OBJ, j1.row, ObjF::GeoHWeights), 0) << "all weights 1";
  EXPECT_EQ(Ints(j1, ObjF::GeoHFaces), std::vector<int>{0}) << "face 1 has vertex 3 outside";
  EXPECT_EQ(scene.GetGeoHMesh(j1), mesh);
  // Without a mask only the faces and the binding are redone.
  SetInts(j1, ObjF::GeoHVertices, {1, 2, 3});
  SetGeoHVertexWeights(&scene, j1, mesh, nullptr, nullptr);
  EXPECT_EQ(Ints(j1, ObjF::GeoHFaces), std::vector<int>{1});
  // Starts at 9 so that the 0 read back shows the call wrote it. Vertex 0 is not in {1, 2, 3} and
  // would belong at index 0; vertex 3 is found at index 2.
  int at = 9;
  EXPECT_EQ(FindGeoHVertex(&scene, j1, 0, &at), -1);
  EXPECT_EQ(at, 0);
  EXPECT_EQ(FindGeoHVertex(&scene, j1, 3, &at), 2);
}

TEST_F(WeightTest, StampReadsLocalTimeThenGmt) {
  const char* old = getenv("TZ");
  // setenv may overwrite the text getenv points to, so it is copied first; old is only tested for
  // null afterwards.
  const std::string saved = old ? old : "";
  // With the zone at UTC the local and GMT halves of the stamp agree, so the expected text does
  // not depend on the machine.
  setenv("TZ", "UTC", 1);
  tzset();
  Str stamp;
  FormatGeoHStamp(1767323045, &stamp);  // 2026-01-02 03:04:05 UTC
  EXPECT_STREQ(stamp.Text(), "2026-01-02T03:04:05 (2026-01-02T03:04:05GMT)");
  const std::string path =
      std::string(::testing::TempDir()) + "/weights_" + std::to_string(getpid()) + ".bmp";
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // utimes takes the access time, then the modification time. Both get the second formatted above,
  // so the file's stamp must equal that text.
  const struct timeval times[2] = {{1767323045, 0}, {1767323045, 0}};
  ASSERT_EQ(utimes(path.c_str(), times), 0);
  SetGeoHWeightMapFile(&scene, j1, path.c_str());
  Str got;
  scene.GetString(&got, A_OBJ, j1.row, ObjF::GeoVertexWeightStamp);
  EXPECT_STREQ(got.Text(), stamp.Text());
  unlink(path.c_str());
  // A file that is not there stamps the time of the call.
  const time_t before = time(nullptr);
  SetGeoHWeightMapFile(&scene, j1, path.c_str());
  const time_t after = time(nullptr);
  scene.GetString(&got, A_OBJ, j1.row, ObjF::GeoVertexWeightStamp);
  Str low, high;
  FormatGeoHStamp(before, &low);
  FormatGeoHStamp(after, &high);
  EXPECT_TRUE(strcmp(got.Text(), low.Text()) >= 0 && strcmp(got.Text(), high.Text()) <= 0)
      << got.Text();
  // An unset TZ is not the same as an empty one, so it is removed again rather than set to the
  // empty copy.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(WeightTest, NormalisingMakesEveryVertexSumToOne) {
  struct Case {
    const char* what;
    std::vector<float> root, j1, j2;
    std::vector<float> wantRoot, wantJ1, wantJ2;
    int changed;
  };
  // Vertex 0 carries the case. With 0.6 on both root and j1 the child keeps its 0.6 and the root
  // drops to 0.4; two children at 0.7 share the excess, 0.7 / 1.4 = 0.5 each. The two "nearly"
  // cases lie 5e-6 from their target, beyond the 1e-6 tolerance below, so the value must really be
  // snapped although the call returns 0.
  const Case cases[] = {
      {"root and child over 1",
       {0.6f, 1, 1, 1},
       {0.6f, 0, 0, 0},
       {},
       {0.4f, 1, 1, 1},
       {0.6f, 0, 0, 0},
       {0, 0, 0, 0},
       1},
      {"two children over 1",
       {0, 1, 1, 1},
       {0.7f, 0, 0, 0},
       {0.7f, 0, 0, 0},
       {0, 1, 1, 1},
       {0.5f, 0, 0, 0},
       {0.5f, 0, 0, 0},
       1},
      {"nearly 1 is 1", {0.999995f, 1, 1, 1}, {}, {}, {1, 1, 1, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
      {"nearly 0 is 0",
       {1, 1, 1, 1},
       {0.000005f, 0, 0, 0},
       {},
       {1, 1, 1, 1},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       0},
      {"unlisted goes to the root",
       {0, 1, 1, 1},
       {},
       {},
       {1, 1, 1, 1},
       {0, 0, 0, 0},
       {0, 0, 0, 0},
       1},
  };
  for (const Case& k : cases) {
    // The objects are shared by the cases and an empty list below writes nothing, so old weights
    // would otherwise leak into the next case.
    for (ObjRef o : {root, j1, j2}) ClearGeoHVertexWeights(&scene, o);
    if (!k.root.empty()) Weights(root, k.root);
    if (!k.j1.empty()) Weights(j1, k.j1);
    if (!k.j2.empty()) Weights(j2, k.j2);
    EXPECT_EQ(NormalizeGeoHWeights(&scene, mesh, 0), k.changed) << k.what;
    const std::vector<float> got[3] = {WeightsOf(root), WeightsOf(j1), WeightsOf(j2)};
    const std::vector<float>* want[3] = {&k.wantRoot, &k.wantJ1, &k.wantJ2};
    for (int j = 0; j < 3; ++j)
      for (int v = 0; v < 4; ++v)
        EXPECT_NEAR(got[j][v], (*want[j])[v], 1e-6) << k.what << " object " << j << " vertex " << v;
  }
  const int lone = MeshWith({{0, 0, 0}});
  EXPECT_EQ(NormalizeGeoHWeights(&scene, lone, 0), -1) << "no parent object";
  // j2 has a parent but no child. It still counts as a rig of one, so the rig is the mesh's parent
  // object and what hangs below it.
  SetMeshParent(&scene, lone, j2.row);
  EXPECT_EQ(NormalizeGeoHWeights(&scene, lone, 0), -1) << "a rig of one object";
}

TEST_F(WeightTest, RebuildPartitionsEachJointWithItsChildren) {
  Weights(j1, {1, 1, 0, 0});
  Weights(j2, {0.25f, 0, 0, 0});
  NormalizeGeoHWeights(&scene, mesh, 1);
  // Vertex 0: j2 keeps 0.25 and j1 gets the remaining 0.75 of its 1. Vertices 2 and 3 are in no
  // joint's list and fall to the root. Quarters are exact in float, so the lists can be compared
  // with ==.
  EXPECT_EQ(WeightsOf(root), (std::vector<float>{0, 0, 1, 1}));
  EXPECT_EQ(WeightsOf(j1), (std::vector<float>{0.75f, 1, 0, 0}));
  EXPECT_EQ(WeightsOf(j2), (std::vector<float>{0.25f, 0, 0, 0}));
  EXPECT_EQ(scene.GetInt(A_OBJ, root.row, ObjF::GeoHFancyBones), 2);
}

// Mode 1: a joint's weight blends with the rest position, a child's takes
// precedence over its parent's.
TEST_F(WeightTest, BlendWeighsChildrenFirst) {
  Weights(j1, {0.5f, 0.5f, 0, 0});
  Weights(j2, {0, 0.8f, 0, 0});
  auto tree = PosedTree();
  double xyz[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  float xyzF[12];
  for (int i = 0; i < 12; ++i) xyzF[i] = static_cast<float>(xyz[i]);
  DeformBlendNormalized(tree.get(), xyz, 4);
  DeformBlendNormalized(tree.get(), xyzF, 4);
  // Vertex 0 goes half of j1's way, z = 0.5 * 2 = 1. On vertex 1 j2 takes its 0.8 first, which
  // leaves 0.2 for j1 instead of its 0.5: y = 0.8 * 3 = 2.4 and z = 0.8 * 2 + 0.2 * 2 = 2.
  const double want[12] = {0, 0, 1, 1, 2.4, 2, 0, 1, 0, 1, 1, 0};
  // The weights are stored as floats: 0.8f is 0.8 to about 1.2e-8.
  for (int i = 0; i < 12; ++i) {
    EXPECT_NEAR(xyz[i], want[i], 1e-7) << i;
    EXPECT_FLOAT_EQ(xyzF[i], static_cast<float>(want[i])) << i;
  }
}

TEST_F(WeightTest, AdditiveSumsDisplacementsInBothPrecisions) {
  Weights(j1, {1, 1, 0, 0});
  Weights(j2, {0, 1, 0.5f, 0});
  auto tree = PosedTree();
  double xyz[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  float xyzF[12];
  for (int i = 0; i < 12; ++i) xyzF[i] = static_cast<float>(xyz[i]);
  DeformAdditive(tree.get(), xyz, 4);
  DeformAdditive(tree.get(), xyzF, 4);
  // Nothing is normalised here: vertex 1 has weight 1 on both joints and gets both moves in full,
  // (0, 0, 2) + (0, 3, 2). Vertex 2 gets half of j2's, (0, 1.5, 1). These weights are exact in
  // float, hence the tighter 1e-12.
  const double want[12] = {0, 0, 2, 1, 3, 4, 0, 2.5, 1, 1, 1, 0};
  for (int i = 0; i < 12; ++i) {
    EXPECT_NEAR(xyz[i], want[i], 1e-12) << i;
    EXPECT_FLOAT_EQ(xyzF[i], static_cast<float>(want[i])) << i;
  }
}

TEST_F(WeightTest, NestedSkipsTheRootsOwnList) {
  Weights(root, {1, 1, 1, 1});
  Weights(j1, {0, 0, 1, 0});
  auto tree = PosedTree();
  tree->values[0] = 10;  // would move every vertex were the root applied
  tree->ComputeTransforms(1);
  double xyz[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  DeformNested(tree.get(), kDeformSkipSelf, xyz, 4);
  // Vertex 2 moves by j1's (0, 0, 2) and nothing else. Its x stays 0, so the root's 10 does not
  // reach it through the child joint either.
  const double want[12] = {0, 0, 0, 1, 0, 0, 0, 1, 2, 1, 1, 0};
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(xyz[i], want[i], 1e-12) << i;
}

// A list that passes the binding but names a vertex past the array (a
// script's or file's damage) moves nothing outside it.
TEST_F(WeightTest, VertexNumbersPastTheArrayAreSkipped) {
  // Four weights of 1 leave the weight array empty, so the list can be replaced by another of four
  // entries without the two falling out of step.
  Weights(j1, {1, 1, 1, 1});
  SetInts(j1, ObjF::GeoHVertices, {0, 1, 2, 4000000});
  auto tree = PosedTree();
  double xyz[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  DeformAdditive(tree.get(), xyz, 4);
  DeformBlendNormalized(tree.get(), xyz, 4);
  DeformNested(tree.get(), 0, xyz, 4);
  // Both joints' moves have a z of 2, so a deformation that touched vertex 3 would show in its z.
  // The listed vertices move three times over and are not checked.
  EXPECT_EQ(xyz[11], 0) << "vertex 3 is not listed";
}

TEST_F(WeightTest, CentroidWeighsTheListedVertices) {
  Weights(j1, {1, 0.5f, 0, 0.5f});
  double c[3];
  // The weights sum to 2: x = (0.5 + 0.5) / 2 = 0.5, and y = 0.5 / 2 = 0.25 from vertex 3 alone.
  GetGeoHCentroid(&scene, c, j1, 0);
  EXPECT_NEAR(c[0], 0.5, 1e-12);
  EXPECT_NEAR(c[1], 0.25, 1e-12);
  GetGeoHCentroid(&scene, c, root, 0);
  EXPECT_NEAR(c[0], 0.5, 1e-12) << "the mesh's own holder: every vertex";
  EXPECT_NEAR(c[1], 0.5, 1e-12);
}

}  // namespace
