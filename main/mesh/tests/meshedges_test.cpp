// The faces with quads joined back and the edge table: a grid cell's two
// triangles, a lone triangle, and the faces on each side of an edge.
#include "mesh/meshedges.h"

#include "mesh/tests/meshfixture.h"

namespace {

using MeshEdgesTest = MeshTest;

TEST_F(MeshEdgesTest, GridCellBecomesOneQuad) {
  // a < b < c < d as the primitives write a cell: (5; a, b, c), (3; b, d, c).
  const int a = 1, b = 2, c = 4, d = 6;
  std::vector<Vector> v(7, Vector{0, 0, 0});
  const int m = MeshWith(v, {Face{5, {a, b, c}}, Face{3, {b, d, c}}, Face{7, {0, 1, 2}}});
  std::vector<Face> faces;
  GetMeshFacesWithQuads(&scene, m, &faces);
  ASSERT_EQ(faces.size(), 2u);
  EXPECT_EQ(faces[0].flags, ~d);
  EXPECT_EQ(faces[0].v[0], c);
  EXPECT_EQ(faces[0].v[1], a);
  EXPECT_EQ(faces[0].v[2], b);
  // A triangle with every edge shown stays as it was.
  EXPECT_EQ(faces[1].flags, 7);
  EXPECT_EQ(faces[1].v[0], 0);
  EXPECT_EQ(faces[1].v[2], 2);
}

TEST_F(MeshEdgesTest, EdgesCarryTheFacesOnBothSides) {
  const int m = MeshWith(std::vector<Vector>(4, Vector{0, 0, 0}), {Face{7, {0, 1, 2}}, Face{7, {2, 1, 3}}});
  std::vector<int32_t> first;
  std::vector<MeshEdgeRecord> edges;
  CollectMeshEdges(&scene, m, false, nullptr, 4, &first, &edges);
  // Five edges, both directions; the shared one (1-2) with both faces.
  ASSERT_EQ(edges.size(), 10u);
  int shared = 0;
  for (const MeshEdgeRecord& e : edges) {
    const bool isShared = (e.src == 1 && e.dst == 2) || (e.src == 2 && e.dst == 1);
    if (isShared) {
      ++shared;
      EXPECT_EQ(e.face1, 1);  // the larger face number first
      EXPECT_EQ(e.face2, 0);
    } else {
      EXPECT_EQ(e.face2, -1);
    }
  }
  EXPECT_EQ(shared, 2);
  ASSERT_EQ(first.size(), 4u);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(edges[first[v]].src, v);
}

}  // namespace
