// Face and edge subdivision: the new faces with their numbers and edge
// flags, one midpoint per shared edge, the blended vertex data and the
// selections left behind.
#include "mesh/meshsubdiv.h"

#include "mesh/data/meshsel.h"
#include "mesh/tests/meshfixture.h"

namespace {

using Faces = std::vector<std::vector<int>>;  // {flags, v0, v1, v2}

class MeshSubdivTest : public MeshTest {
protected:
  Faces FacesOf(int m) {
    Faces out;
    for (int i = 0, n = scene.GetSafeCount(A_MESH, m, MeshF::Faces); i < n; ++i) {
      Face f;
      scene.Get(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, i);
      out.push_back({f.flags, f.v[0], f.v[1], f.v[2]});
    }
    return out;
  }
  void Select(int m, std::initializer_list<int> vertices) {
    for (int v : vertices) ASSERT_TRUE(SetMeshVertexSelected(&scene, m, v, true));
  }
  int Vertices(int m) { return scene.GetSafeCount(A_MESH, m, MeshF::Vertices); }
};

TEST_F(MeshSubdivTest, SelectedFaceSplitsAtItsCentroid) {
  for (bool cornersSelected : {false, true}) {
    SCOPED_TRACE(cornersSelected ? "corners selected" : "corners not selected");
    const int m = MeshWith({{0, 0, 0}, {3, 0, 0}, {0, 3, 3}, {9, 9, 9}}, {{1, {0, 1, 2}}, {7, {1, 3, 2}}});
    const Vector nrm[4] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
    const Point tex[4] = {{0, 0}, {0.3, 0}, {0, 0.6}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      scene.Set(DT_VECTOR, &nrm[i], sizeof nrm[i], A_MESH, m, MeshF::Normals, i);
      scene.Set(DT_POINT, &tex[i], sizeof tex[i], A_MESH, m, MeshF::TexCoords, i);
    }
    ASSERT_TRUE(SetMeshFaceSelected(&scene, m, 0, true));
    if (cornersSelected) Select(m, {0, 1, 2});
    SubdivideMeshFacets(&scene, m);
    EXPECT_EQ(FacesOf(m), (Faces{{7, 0, 1, 4}, {7, 1, 3, 2}, {7, 1, 2, 4}, {7, 2, 0, 4}}));
    ASSERT_EQ(Vertices(m), 5);
    const Vector c = VertexOf(m, 4);
    EXPECT_NEAR(c.x, 1, 1e-12);
    EXPECT_NEAR(c.y, 1, 1e-12);
    EXPECT_NEAR(c.z, 1, 1e-12);
    Vector n;
    scene.Get(DT_VECTOR, &n, sizeof n, A_MESH, m, MeshF::Normals, 4);
    const double third = 1 / std::sqrt(3.0);
    EXPECT_NEAR(n.x, third, 1e-12);
    EXPECT_NEAR(n.z, third, 1e-12);
    Point t;
    scene.Get(DT_POINT, &t, sizeof t, A_MESH, m, MeshF::TexCoords, 4);
    EXPECT_NEAR(t.x, 0.1, 1e-12);
    EXPECT_NEAR(t.y, 0.2, 1e-12);
    EXPECT_EQ(Ints(A_MESH, m, MeshF::SelVertices), cornersSelected ? (std::vector<int>{0, 1, 2, 4}) : std::vector<int>{4});
    EXPECT_EQ(Ints(A_MESH, m, MeshF::SelFaces), cornersSelected ? (std::vector<int>{0, 2, 3}) : std::vector<int>{});
  }
}

TEST_F(MeshSubdivTest, NoSelectedFaceOnlyReselectsFaces) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{7, {0, 1, 2}}, {7, {1, 3, 2}}});
  Select(m, {1, 2, 3});
  SubdivideMeshFacets(&scene, m);
  EXPECT_EQ(Vertices(m), 4);
  EXPECT_EQ(FacesOf(m).size(), 2u);
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelFaces), std::vector<int>{1});
}

// Each colour byte is blended on its own and rounded half to even; the top
// byte of a new colour is 0.
TEST_F(MeshSubdivTest, MidpointColoursRoundHalfToEven) {
  const int m = MeshWith({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{7, {0, 1, 2}}});
  const int colours[3] = {0x000C0B0A, static_cast<int>(0xFF0D0C0Bu), 0};
  for (int i = 0; i < 3; ++i) scene.SetInt(colours[i], A_MESH, m, MeshF::VertexColors, i);
  Select(m, {0, 1});
  SubdivideMeshEdges(&scene, m);
  ASSERT_EQ(Vertices(m), 4);
  // red 10, 11 -> 10; green 11, 12 -> 12; blue 12, 13 -> 12.
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::VertexColors, 3), 0x000C0C0A);
  EXPECT_NEAR(VertexOf(m, 3).x, 1, 1e-12);
}

// Which edge of the face is split decides where the midpoint goes and
// which flag bit (the new inner edge) is cleared in each half.
TEST_F(MeshSubdivTest, OneEdgeSplitHidesTheInnerEdge) {
  struct Case {
    std::vector<int> selected;
    Faces want;
  } cases[] = {
      {{0, 1}, {{7 & ~2, 0, 3, 2}, {7 & ~4, 3, 1, 2}}},
      {{1, 2}, {{7 & ~4, 0, 1, 3}, {7 & ~1, 0, 3, 2}}},
      {{2, 0}, {{7 & ~1, 3, 1, 2}, {7 & ~2, 0, 1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selected[0] << "-" << c.selected[1]);
    const int m = MeshWith({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{7, {0, 1, 2}}});
    for (int v : c.selected) Select(m, {v});
    SubdivideMeshEdges(&scene, m);
    EXPECT_EQ(FacesOf(m), c.want);
    EXPECT_EQ(Ints(A_MESH, m, MeshF::SelVertices).back(), 3);
  }
}

// Two faces sharing the split edge get one midpoint between them.
TEST_F(MeshSubdivTest, SharedEdgeGetsOneMidpoint) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{7, {0, 1, 2}}, {5, {1, 3, 2}}});
  Select(m, {1, 2});
  SubdivideMeshEdges(&scene, m);
  EXPECT_EQ(Vertices(m), 5);
  EXPECT_EQ(FacesOf(m), (Faces{{3, 0, 1, 4}, {4, 4, 3, 2}, {6, 0, 4, 2}, {5, 1, 3, 4}}));
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelVertices), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelFaces), std::vector<int>{});
}

// A face of three selected vertices becomes four that keep its flags; its
// neighbour across a split edge is halved and the new faces are not split
// again.
TEST_F(MeshSubdivTest, FullySelectedFaceBecomesFour) {
  const int m = MeshWith({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, {{5, {0, 1, 2}}, {7, {1, 3, 2}}});
  Select(m, {0, 1, 2});
  SubdivideMeshEdges(&scene, m);
  // Midpoints: 0-1 is 4, 1-2 is 5, 2-0 is 6.
  EXPECT_EQ(FacesOf(m), (Faces{{5, 0, 4, 6}, {7 & ~1, 5, 3, 2}, {5, 4, 1, 5}, {5, 6, 5, 2}, {5, 5, 6, 4},
                               {7 & ~2, 1, 3, 5}}));
  EXPECT_EQ(Vertices(m), 7);
  EXPECT_NEAR(VertexOf(m, 5).x, 1, 1e-12);
  EXPECT_NEAR(VertexOf(m, 5).y, 1, 1e-12);
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelFaces), (std::vector<int>{0, 2, 3, 4}));
}

}  // namespace
