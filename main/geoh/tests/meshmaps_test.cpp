// The mesh numbering maps: repeated positions and their rings, unique
// classes of each kind, original numbers, unique edges with their faces,
// and when a cached map is reused, rebuilt or dropped.
#include "geoh/meshmaps.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "mesh/data/meshgeom.h"
#include "mesh/data/meshscratch.h"
#include "mesh/tests/meshfixture.h"

namespace {

using ::testing::ElementsAre;

class MeshMapsTest : public MeshTest {
 protected:
  std::vector<int> Span(const int32_t* a, int n) { return std::vector<int>(a, a + n); }
  // The vertices met following the ring from v back to v.
  std::set<int> RingOf(const int32_t* ring, int v) {
    std::set<int> seen{v};
    for (int w = ring[v]; w != v && w >= 0 && seen.size() < 100; w = ring[w]) seen.insert(w);
    return seen;
  }
};

TEST_F(MeshMapsTest, RepeatedPositionsFormClosedRings) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int m = MeshWith({{1, 2, 3},
                          {5, 5, 5},
                          {1, 2, 3},
                          {nan, 0, 0},
                          {1, 2, 3},
                          {nan, 0, 0},
                          {0.0, 0, 0},
                          {-0.0, 0, 0}});
  const int32_t *ring, *group, *rep;
  ASSERT_EQ(GetMeshRepeatMap(&scene, m, 0, &ring, &group, &rep), 5);
  EXPECT_EQ(RingOf(ring, 0), (std::set<int>{0, 2, 4}));
  EXPECT_EQ(RingOf(ring, 2), (std::set<int>{0, 2, 4}));
  EXPECT_EQ(rep[group[0]], 4);
  EXPECT_EQ(ring[1], -1);
  EXPECT_EQ(ring[3], -1);  // a NaN is alone
  EXPECT_EQ(ring[5], -1);
  EXPECT_NE(group[3], group[5]);
  EXPECT_EQ(group[6], group[7]);  // 0 and -0 are one position
  EXPECT_EQ(ring[6], 7);
  EXPECT_EQ(ring[7], 6);
  // Classes in ascending (z, y, x): (0 0 0), the two NaNs, (1 2 3), (5 5 5).
  EXPECT_EQ(group[6], 0);
  EXPECT_EQ(group[0], 3);
  EXPECT_EQ(group[1], 4);
  const int empty = CreateMesh(&scene);
  EXPECT_EQ(GetMeshRepeatMap(&scene, empty, 0, &ring, nullptr, nullptr), 0);
  EXPECT_EQ(ring, nullptr);
  EXPECT_EQ(scene.FindScratch(kMeshRepeatScratchId, A_MESH, empty, MeshF::Vertices), nullptr);
}

TEST_F(MeshMapsTest, MovedVertexKeepsTheMapUntilRebuiltOrDropped) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {1, 0, 0}});
  EXPECT_EQ(GetMeshRepeatMap(&scene, m, 0, nullptr, nullptr, nullptr), 2);
  const Vector moved{7, 0, 0};
  scene.Set(DT_VECTOR, &moved, sizeof moved, A_MESH, m, MeshF::Vertices, 2);
  EXPECT_EQ(GetMeshRepeatMap(&scene, m, 0, nullptr, nullptr, nullptr), 2);  // counts alone: kept
  EXPECT_EQ(GetMeshRepeatMap(&scene, m, 1, nullptr, nullptr, nullptr), 3);
  scene.Set(DT_VECTOR, &moved, sizeof moved, A_MESH, m, MeshF::Vertices, 1);
  DropScratchMaps(&scene, m);
  EXPECT_EQ(scene.FindScratch(kMeshRepeatScratchId, A_MESH, m, MeshF::Vertices), nullptr);
  EXPECT_EQ(GetMeshRepeatMap(&scene, m, 0, nullptr, nullptr, nullptr), 2);
  // A new vertex count rebuilds, and clearing the normals drops the maps.
  SetMeshVertexWorldPos(&scene, m, 3, Vector{9, 9, 9}, 0);
  EXPECT_EQ(GetMeshRepeatMap(&scene, m, 0, nullptr, nullptr, nullptr), 3);
  ClearMeshNormals(&scene, m);
  EXPECT_EQ(scene.FindScratch(kMeshRepeatScratchId, A_MESH, m, MeshF::Vertices), nullptr);
}

TEST_F(MeshMapsTest, UniqueClassesPerKindAndTextureOrderSecondFirst) {
  const int m = MeshWith({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}});
  const Vector up{0, 0, 1}, side{1, 0, 0};
  const Point t[3] = {{0.5, 0.25}, {0.25, 0.5}, {0.5, 0.25}};
  for (int i = 0; i < 3; ++i) {
    scene.Set(DT_VECTOR, i == 1 ? &side : &up, sizeof up, A_MESH, m, MeshF::Normals, i);
    scene.Set(DT_POINT, &t[i], sizeof t[i], A_MESH, m, MeshF::TexCoords, i);
  }
  MeshNumberMaps maps;
  ASSERT_EQ(GetMeshUniqueMaps(&scene, m, &maps, 0), 3);
  EXPECT_THAT(Span(maps.to[kMapVertex], 3), ElementsAre(0, 0, 1));
  EXPECT_THAT(Span(maps.from[kMapVertex], maps.fromCount[kMapVertex]), ElementsAre(1, 2));
  // (1, 0, 0) sorts before (0, 0, 1): z first.
  EXPECT_THAT(Span(maps.to[kMapNormal], 3), ElementsAre(1, 0, 1));
  // (0.5, 0.25) sorts before (0.25, 0.5): the second coordinate first.
  EXPECT_THAT(Span(maps.to[kMapTexture], 3), ElementsAre(0, 1, 0));
  EXPECT_THAT(Span(maps.from[kMapTexture], 2), ElementsAre(2, 1));
}

TEST_F(MeshMapsTest, OriginalNumbersMapBackToTheHighestVertex) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  const int numbers[4] = {3, -1, 3, 0};
  for (int i = 0; i < 4; ++i) scene.SetInt(numbers[i], A_MESH, m, MeshF::SourceVertices, i);
  scene.SetInt(0, A_MESH, m, MeshF::SourceNormals, 0);  // one of four: not mapped
  MeshNumberMaps maps;
  ASSERT_EQ(GetMeshOriginalMaps(&scene, m, &maps, 0), 4);
  EXPECT_EQ(maps.fromCount[kMapVertex], 4);
  EXPECT_THAT(Span(maps.from[kMapVertex], 4), ElementsAre(3, -1, -1, 2));
  EXPECT_EQ(maps.to[kMapNormal], nullptr);
  EXPECT_EQ(maps.fromCount[kMapNormal], 0);
}

TEST_F(MeshMapsTest, UniqueEdgesSkipHiddenDiagonalsAndNameTheirFaces) {
  // A quad as two triangles sharing a hidden diagonal, one corner repeated
  // as split vertices do.
  const int quad = MeshWith({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 0}},
                            {Face{5, {1, 2, 0}}, Face{3, {4, 3, 0}}});
  const MeshEdge* e;
  ASSERT_EQ(GetMeshEdges(&scene, quad, &e), 4);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(e[i].face1, -1) << i;
  for (int i = 1; i < 4; ++i)
    EXPECT_TRUE(e[i - 1].a < e[i].a || (e[i - 1].a == e[i].a && e[i - 1].b < e[i].b));
  // An edge of two faces names both; of three, neither.
  const int fan =
      MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}},
               {Face{1, {0, 1, 2}}, Face{1, {0, 1, 3}}, Face{1, {1, 0, 4}}, Face{4, {2, 3, 0}}});
  ASSERT_EQ(GetMeshUniqueEdgeFaces(&scene, fan, &e, 0), 2);
  EXPECT_EQ(e[0].face0, -1);  // (0, 1) is shown by three faces
  EXPECT_EQ(e[0].face1, -1);
  const int two = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}},
                           {Face{1, {0, 1, 2}}, Face{1, {1, 0, 3}}});
  ASSERT_EQ(GetMeshUniqueEdgeFaces(&scene, two, &e, 0), 1);
  EXPECT_EQ(e[0].face0, 0);
  EXPECT_EQ(e[0].face1, 1);
}

TEST_F(MeshMapsTest, CopiedRowsCarryIndependentMaps) {
  const int m = MeshWith({{0, 0, 0}, {0, 0, 0}});
  const int32_t* ring;
  GetMeshRepeatMap(&scene, m, 0, &ring, nullptr, nullptr);
  const int copy = CloneMesh(&scene, m);
  DropScratchMaps(&scene, m);
  const int32_t* copyRing;
  EXPECT_EQ(GetMeshRepeatMap(&scene, copy, 0, &copyRing, nullptr, nullptr), 1);
  EXPECT_EQ(copyRing[0], 1);
}

}  // namespace
