// Replacing a rig's mesh carries its weights over by position, and a
// renumbering of the vertices keeps the lists pointing at the same ones.
#include "geoh/jeoreplace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/globals.h"
#include "geoh/geohweights.h"
#include "geoh/tests/geohfixture.h"
#include "mesh/meshclosest.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "mesh/meshvtxdel.h"

namespace {

class ReplaceTest : public GeoHTest {
 protected:
  // The old mesh: a triangle 0 (0,0,0), 1 (1,0,0), 2 (0,1,0) under a root
  // with a child A; A weighs the corners 1, 1, 0.
  void SetUp() override {
    GeoHTest::SetUp();
    old = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{7, {0, 1, 2}}});
    SetMeshLocalTransform(&scene, old, Xf(0, 0.2, 0, 4, 5, 6));
    const double scale[3] = {2, 2, 2};
    SetMeshScale(&scene, old, scale);
    root = NewGeoH();
    SetMeshParent(&scene, old, root.row);
    a = NewGeoH(root);
    Weigh(root, old, {1, 1, 1});
    Weigh(a, old, {1, 1, 0});
  }
  void Weigh(ObjRef o, int mesh, std::vector<float> w) {
    std::vector<uint8_t> mask(w.size());
    for (size_t v = 0; v < w.size(); ++v) mask[v] = w[v] > 0;
    SetGeoHVertexWeights(&scene, o, mesh, mask.data(), w.data());
  }
  int old = -1;
  ObjRef root, a;
};

TEST_F(ReplaceTest, NewVerticesTakeTwinOrInterpolatedWeights) {
  // The old triangle reordered, a point on the face at corner weights
  // (0.25, 0.25, 0.5), and one beyond the distance.
  const int fresh = MeshWith({{0, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0.25, 0.5, 0}, {5, 5, 5}}, {{7, {0, 1, 2}}});
  ASSERT_EQ(ReplaceGeoHMesh(&scene, old, fresh, 0.1), 1);
  const auto wa = WeightsOf(a, 5);
  EXPECT_EQ(wa[0], 0.0f);
  EXPECT_EQ(wa[1], 1.0f);
  EXPECT_EQ(wa[2], 1.0f);
  EXPECT_FLOAT_EQ(wa[3], 0.5f);
  EXPECT_EQ(wa[4], 0.0f) << "beyond the distance: no weight";
  EXPECT_EQ(scene.GetGeoHMesh(a), fresh);
  EXPECT_EQ(scene.GetInt(A_MESH, fresh, MeshF::Parent), root.row);
  EXPECT_EQ(scene.GetInt(A_MESH, old, MeshF::Parent), -1);
  EXPECT_TRUE(Longs(root, ObjF::GeoHMeshes).size() == 1);
  Transform t{};
  scene.Get(DT_TRANSFORM, &t, sizeof t, A_MESH, fresh, MeshF::Xform);
  ExpectNear(t, Xf(0, 0.2, 0, 4, 5, 6), 0, "the old mesh's transform");
  Vector s{};
  scene.Get(DT_VECTOR, &s, sizeof s, A_MESH, fresh, MeshF::Scale);
  EXPECT_EQ(s.x, 2);
}

TEST_F(ReplaceTest, AppendedVerticesInterpolateAndExcludedStayAtTwins) {
  SetInts(root, ObjF::GeoHDontTrack, {0, 2});
  // The old vertices with one appended near vertex 2 (not its twin).
  const int fresh = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0.99, 0}}, {{7, {0, 1, 2}}});
  ASSERT_EQ(ReplaceGeoHMesh(&scene, old, fresh, 0.1), 1);
  EXPECT_EQ(Ints(root, ObjF::GeoHDontTrack), (std::vector<int>{0, 2}));
  const auto wa = WeightsOf(a, 4);
  EXPECT_EQ(wa[0], 1.0f);
  EXPECT_EQ(wa[1], 1.0f);
  EXPECT_EQ(wa[2], 0.0f);
  EXPECT_NEAR(wa[3], 0.01f, 1e-6) << "interpolated near the unweighted corner";
}

TEST_F(ReplaceTest, AllOnesLeaveNoWeightList) {
  ClearGeoHVertexWeights(&scene, a);
  const int fresh = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.2, 0.2, 0}}, {{7, {0, 1, 2}}});
  JeoReplace job(&scene, old, fresh, 0.1);
  job.Match();  // before the rig's normalisation
  EXPECT_EQ(Ints(root, ObjF::GeoHVertices), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(scene.GetCount(A_OBJ, root.row, ObjF::GeoHWeights), 0);
}

TEST_F(ReplaceTest, SameMeshOrLockedMeshChangesNothing) {
  EXPECT_EQ(ReplaceGeoHMesh(&scene, old, old, 0), 1);
  EXPECT_EQ(scene.GetInt(A_MESH, old, MeshF::Parent), root.row);
  const int fresh = MeshWith({{0, 0, 0}}, {});
  scene.SetInt(1, A_MESH, fresh, MeshF::Lock);
  EXPECT_EQ(ReplaceGeoHMesh(&scene, old, fresh, 0), 0);
  EXPECT_EQ(scene.GetGeoHMesh(a), old);
  EXPECT_EQ(WeightsOf(a, 3), (std::vector<float>{1, 1, 0}));
}

TEST_F(ReplaceTest, HostilePositionsMatchNothing) {
  const double nan = std::nan("");
  const int fresh = MeshWith({{nan, 0, 0}, {1, 0, 0}, {0, 1e300, 0}}, {{7, {0, 1, 2}}});
  ASSERT_EQ(ReplaceGeoHMesh(&scene, old, fresh, 0), 1);
  EXPECT_EQ(WeightsOf(a, 3), (std::vector<float>{0, 1, 0}));
}

TEST_F(ReplaceTest, RemapDropsAndRenumbersEverywhere) {
  const ObjRef b = NewGeoH(a);
  Weigh(b, old, {0, 0.5f, 0.25f});
  SetInts(root, ObjF::GeoHDontTrack, {2, 0, 1});
  // Vertex 0 deleted, 1 → 0, 2 → 1.
  const int32_t map[3] = {-1, 0, 1};
  scene.Delete(1, A_MESH, old, MeshF::Vertices, 0);
  scene.Delete(1, A_MESH, old, MeshF::Faces, 0);
  RemapGeoHVertices(&scene, root, old, map, 3, 2);
  EXPECT_EQ(Ints(root, ObjF::GeoHVertices), (std::vector<int>{0, 1}));
  EXPECT_EQ(Ints(a, ObjF::GeoHVertices), (std::vector<int>{0}));
  EXPECT_EQ(WeightsOf(b, 2), (std::vector<float>{0.5f, 0.25f}));
  EXPECT_EQ(Ints(root, ObjF::GeoHDontTrack), (std::vector<int>{1, 0}));
  // A map shorter than the lists, or pointing past the new count, drops.
  const int32_t shortMap[1] = {5};
  RemapGeoHVertices(&scene, root, old, shortMap, 1, 2);
  EXPECT_TRUE(Ints(root, ObjF::GeoHVertices).empty());
  EXPECT_TRUE(Ints(root, ObjF::GeoHDontTrack).empty());
}

// Deleting a selected vertex of the rig's mesh: the GeoH vertex sets follow
// through the remap start-up installs.
TEST_F(ReplaceTest, DeletingAVertexOfTheRigsMeshRemapsItsSets) {
  InstallGeoHVertexRemap([](QilI* s, int parent, int mesh, const int32_t* map, int mapCount, int newCount) {
    RemapGeoHVertices(s, ObjRef{parent}, mesh, map, mapCount, newCount);
  });
  SetMeshVertexSelected(&scene, old, 0, true);
  DeleteSelectedMeshVertices(&scene, old);
  InstallGeoHVertexRemap(nullptr);
  EXPECT_EQ(Ints(root, ObjF::GeoHVertices), (std::vector<int>{0, 1}));
  EXPECT_EQ(Ints(a, ObjF::GeoHVertices), (std::vector<int>{0}));
}

// Lists read from a file may name vertices the old mesh lacks, or one
// vertex twice: the missing ones are passed over, and of a vertex listed
// twice the first entry counts.
TEST_F(ReplaceTest, ListedVerticesBeyondTheMeshAreIgnoredAndTheFirstEntryCounts) {
  SetInts(a, ObjF::GeoHVertices, {1, 1 << 24, -4, 1, 0});
  SetFloats(a, ObjF::GeoHWeights, {0.5f, 0.9f, 0.9f, 0.25f, 0.75f});
  const int fresh = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.5, 0, 0}}, {{7, {0, 1, 2}}});
  ASSERT_EQ(ReplaceGeoHMesh(&scene, old, fresh, 0.1), 1);
  EXPECT_EQ(WeightsOf(a, 4), (std::vector<float>{0.75f, 0.5f, 0, 0.625f}));
}

// A grid sheet as the replacement benchmark builds it, small: the new copy
// keeps nine vertices in ten in place and moves the rest off the surface.
// Twins take the old weight exactly; moved vertices that of the nearest
// point over every face (the one-point query); and the work spread over a
// pool gives the same lists word for word as one thread does.
TEST_F(ReplaceTest, SheetWithMovedVerticesMatchesTheQueryOverEveryFace) {
  constexpr int kCols = 40, kRows = 30, kN = kCols * kRows;
  std::vector<Face> faces;
  for (int y = 0; y + 1 < kRows; ++y)
    for (int x = 0; x + 1 < kCols; ++x) {
      const int c = y * kCols + x;
      faces.push_back(Face{7, {c, c + 1, c + kCols + 1}});
      faces.push_back(Face{7, {c, c + kCols + 1, c + kCols}});
    }
  std::vector<Vector> before, after;
  for (int v = 0; v < kN; ++v) {
    const bool moved = v % 10 == 3;
    before.push_back(Vector{double(v % kCols), double(v / kCols), 0});
    after.push_back(Vector{v % kCols + (moved ? 0.25 : 0.0), double(v / kCols), moved ? 0.1 : 0.0});
  }
  std::vector<float> w(kN);
  for (int v = 0; v < kN; ++v) w[v] = static_cast<float>(v % 97) / 96.0f;
  auto replaced = [&](ParallelPool* pool) {
    ParallelPool* saved = ThePool;
    ThePool = pool;
    const int from = MeshWith(before, faces), to = MeshWith(after, faces);
    const ObjRef top = NewGeoH();
    SetMeshParent(&scene, from, top.row);
    const ObjRef arm = NewGeoH(top);
    Weigh(top, from, std::vector<float>(kN, 1.0f));
    Weigh(arm, from, w);
    EXPECT_EQ(ReplaceGeoHMesh(&scene, from, to, 0.5), 1);
    ThePool = saved;
    return std::make_pair(from, WeightsOf(arm, kN));
  };
  const auto [from, serial] = replaced(nullptr);
  for (int v = 0; v < kN; ++v) {
    if (v % 10 != 3) {
      ASSERT_EQ(serial[v], w[v]) << "twin " << v;
      continue;
    }
    const double p[3] = {after[v].x, after[v].y, after[v].z};
    MeshClosestResult near{};
    ASSERT_GT(ClosestPointOnMesh(&scene, from, p, &near, 0.5, nullptr), 0) << v;
    const Face& f = faces[near.face];
    const double want = w[f.v[0]] * near.weights[0] + w[f.v[1]] * near.weights[1] + w[f.v[2]] * near.weights[2];
    ASSERT_NEAR(serial[v], want > 1e-6 ? want : 0, 1e-6) << "moved " << v;
  }
  const auto pooled = replaced(TestPool()).second;
  EXPECT_EQ(std::memcmp(pooled.data(), serial.data(), kN * sizeof(float)), 0);
}

// Twins are found by position alone: a negative zero is the same place as
// zero, and of several old vertices at one place the first is taken.
TEST_F(ReplaceTest, TwinsIgnoreTheSignOfZeroAndTakeTheFirstOfEqualOnes) {
  // Old vertex 3 sits on vertex 1 with another weight.
  const int twice = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {{7, {0, 1, 2}}});
  SetMeshParent(&scene, old, -1);
  SetMeshParent(&scene, twice, root.row);
  Weigh(a, twice, {0.5f, 0.75f, 0, 0.25f});
  const int fresh = MeshWith({{1, -0.0, 0}, {-0.0, -0.0, -0.0}, {2, 2, 2}}, {{7, {0, 1, 2}}});
  ASSERT_EQ(ReplaceGeoHMesh(&scene, twice, fresh, 0.01), 1);
  EXPECT_EQ(WeightsOf(a, 3), (std::vector<float>{0.75f, 0.5f, 0}));
}

// Many old vertices in pairs at one place, the table filled on the pool:
// none is lost, and each new vertex (at negative zero height) takes the
// first of its pair.
TEST_F(ReplaceTest, PairsOfOldVerticesOnThePoolTakeTheFirst) {
  constexpr int kHalf = 20000;
  std::vector<Vector> pairs, once;
  for (int i = 0; i < 2 * kHalf; ++i) pairs.push_back(Vector{double(i % kHalf), 0.5 * (i % 7), 0});
  for (int i = 0; i < kHalf; ++i) once.push_back(Vector{pairs[i].x, pairs[i].y, -0.0});
  const int twice = MeshWith(pairs, {{7, {0, 1, 2}}});
  SetMeshParent(&scene, old, -1);
  SetMeshParent(&scene, twice, root.row);
  std::vector<float> w(2 * kHalf);
  for (int i = 0; i < 2 * kHalf; ++i) w[i] = i < kHalf ? 0.25f : 0.75f;
  Weigh(a, twice, w);
  const int fresh = MeshWith(once, {{7, {0, 1, 2}}});
  ParallelPool* saved = ThePool;
  ThePool = TestPool();
  ASSERT_EQ(ReplaceGeoHMesh(&scene, twice, fresh, 0.01), 1);
  ThePool = saved;
  EXPECT_EQ(WeightsOf(a, kHalf), std::vector<float>(kHalf, 0.25f));
}

// Whatever order the old vertices reach the table in, a place keeps the
// lowest of those at it.
TEST_F(ReplaceTest, ThePlaceTableKeepsTheLowestVertexInAnyOrder) {
  const int twice = MeshWith({{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, -0.0}}, {{7, {0, 1, 2}}});
  const int fresh = MeshWith({{1, 0, 0}}, {});
  for (const std::vector<int>& order : {std::vector<int>{4, 3, 0}, {0, 4, 3}, {3, 0, 4}}) {
    JeoReplace job(&scene, twice, fresh, 0.01);
    job.places.reset(new int32_t[16]);
    std::fill(&job.places[0], &job.places[0] + 16, -1);
    job.placeMask = 15;
    for (int x : order) job.AddOldVertex(x);
    job.matches.reset(new JeoReplace::MatchRecord[1]);
    job.FindSameVertex(0);
    EXPECT_EQ(job.matches[0].code, ~0) << order[0];
  }
}

}  // namespace
