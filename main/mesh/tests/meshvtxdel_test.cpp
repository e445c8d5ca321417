// Vertex deletion: faces, per-vertex lists and links follow the kept
// vertices, lists that are not one per vertex stay, and both ways of
// renumbering (one entry at a time, whole lists) give the same mesh.
#include "mesh/meshvtxdel.h"

#include "mesh/data/meshsel.h"
#include "mesh/tests/meshfixture.h"

namespace {

class MeshVtxDelTest : public MeshTest {
protected:
  // Five vertices at x = 0..4 with colours 100 + i, original normal numbers
  // 10 + i and a short original texture-coordinate list; faces use 0, 2, 4
  // and 1, 2, 3.
  int Five() {
    const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}},
                           {{5, {0, 2, 4}}, {3, {1, 2, 3}}});
    for (int i = 0; i < 5; ++i) {
      scene.SetInt(100 + i, A_MESH, m, MeshF::VertexColors, i);
      scene.SetInt(10 + i, A_MESH, m, MeshF::SourceNormals, i);
    }
    scene.SetInt(7, A_MESH, m, MeshF::SourceTexCoords, 0);
    const VertexTrackerLink links[] = {{0, 1, 5}, {0, 4, 6}, {1, 3, 7}};
    for (int i = 0; i < 3; ++i) scene.Set(DT_VTXTRKLINK, &links[i], sizeof links[i], A_MESH, m, MeshF::TrackerLinks, i);
    const TripleLink tri[] = {{8, 0, {0, 2, 4}, 0.2f, 0.3f, 0.5f}, {9, 0, {1, 2, 3}, 0.2f, 0.3f, 0.5f}};
    for (int i = 0; i < 2; ++i) scene.Set(DT_TRIPLELINK, &tri[i], sizeof tri[i], A_MESH, m, MeshF::TripleLinks, i);
    return m;
  }
  std::vector<std::vector<int>> FacesOf(int m) {
    std::vector<std::vector<int>> out;
    for (int i = 0, n = scene.GetSafeCount(A_MESH, m, MeshF::Faces); i < n; ++i) {
      Face f;
      scene.Get(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, i);
      out.push_back({f.flags, f.v[0], f.v[1], f.v[2]});
    }
    return out;
  }
  std::vector<double> Xs(int m) {
    std::vector<double> out;
    for (int i = 0, n = scene.GetSafeCount(A_MESH, m, MeshF::Vertices); i < n; ++i) out.push_back(VertexOf(m, i).x);
    return out;
  }
  std::vector<std::vector<int>> Links(int m) {
    std::vector<std::vector<int>> out;
    for (int i = 0, n = scene.GetSafeCount(A_MESH, m, MeshF::TrackerLinks); i < n; ++i) {
      VertexTrackerLink r;
      scene.Get(DT_VTXTRKLINK, &r, sizeof r, A_MESH, m, MeshF::TrackerLinks, i);
      out.push_back({r.shot, r.vertex, r.tracker});
    }
    for (int i = 0, n = scene.GetSafeCount(A_MESH, m, MeshF::TripleLinks); i < n; ++i) {
      TripleLink r;
      scene.Get(DT_TRIPLELINK, &r, sizeof r, A_MESH, m, MeshF::TripleLinks, i);
      out.push_back({r.tracker, r.v[0], r.v[1], r.v[2]});
    }
    return out;
  }
};

TEST_F(MeshVtxDelTest, SelectedVerticesTakeTheirFacesAndLinks) {
  const int m = Five();
  ASSERT_TRUE(SetMeshVertexSelected(&scene, m, 1, true));
  ASSERT_TRUE(SetMeshVertexSelected(&scene, m, 3, true));
  ASSERT_TRUE(SetMeshFaceSelected(&scene, m, 0, true));
  DeleteSelectedMeshVertices(&scene, m);
  EXPECT_EQ(Xs(m), (std::vector<double>{0, 2, 4}));
  EXPECT_EQ(FacesOf(m), (std::vector<std::vector<int>>{{5, 0, 1, 2}}));
  EXPECT_EQ(Ints(A_MESH, m, MeshF::VertexColors), (std::vector<int>{100, 102, 104}));
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SourceNormals), (std::vector<int>{10, 12, 14}));
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SourceTexCoords), std::vector<int>{7});  // not one per vertex: left
  // Vertex 4 becomes 2; the links of 1 and 3 and the triangle naming them go.
  EXPECT_EQ(Links(m), (std::vector<std::vector<int>>{{0, 2, 6}, {8, 0, 1, 2}}));
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelVertices), std::vector<int>{});
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelFaces), std::vector<int>{});
}

TEST_F(MeshVtxDelTest, NothingSelectedChangesNothing) {
  const int m = Five();
  ASSERT_TRUE(SetMeshFaceSelected(&scene, m, 1, true));
  DeleteSelectedMeshVertices(&scene, m);
  EXPECT_EQ(Xs(m).size(), 5u);
  EXPECT_EQ(FacesOf(m).size(), 2u);
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelFaces), std::vector<int>{1});
}

TEST_F(MeshVtxDelTest, UnusedVerticesGo) {
  const int m = Five();
  scene.Delete(1, A_MESH, m, MeshF::Faces, 1);  // 1 and 3 now unused
  ASSERT_TRUE(SetMeshVertexSelected(&scene, m, 2, true));
  DeleteUnusedMeshVertices(&scene, m);
  EXPECT_EQ(Xs(m), (std::vector<double>{0, 2, 4}));
  EXPECT_EQ(FacesOf(m), (std::vector<std::vector<int>>{{5, 0, 1, 2}}));
  EXPECT_EQ(Links(m), (std::vector<std::vector<int>>{{0, 2, 6}, {8, 0, 1, 2}}));
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelVertices), std::vector<int>{});

  // Without faces every vertex and every link goes.
  scene.Delete(1, A_MESH, m, MeshF::Faces, 0);
  DeleteUnusedMeshVertices(&scene, m);
  EXPECT_EQ(Xs(m).size(), 0u);
  EXPECT_EQ(Ints(A_MESH, m, MeshF::VertexColors), std::vector<int>{});
  EXPECT_EQ(Links(m).size(), 0u);
}

// Few removals delete entries one at a time, many rebuild whole lists;
// either way the kept entries close up in order.
TEST_F(MeshVtxDelTest, OneByOneAndRebuiltAgree) {
  for (int step : {1000, 10, 3}) {  // 1, 100 and 334 removed of 1000
    SCOPED_TRACE(step);
    std::vector<Vector> v(1000);
    for (int i = 0; i < 1000; ++i) v[i] = {double(i), 0, 0};
    const int m = MeshWith(v);
    std::vector<double> want;
    for (int i = 0; i < 1000; ++i) {
      scene.SetInt(i, A_MESH, m, MeshF::VertexColors, i);
      if (i % step == 7) {
        ASSERT_TRUE(SetMeshVertexSelected(&scene, m, i, true));
      }
      else want.push_back(i);
    }
    DeleteSelectedMeshVertices(&scene, m);
    ASSERT_EQ(Xs(m), want);
    const std::vector<int> colours = Ints(A_MESH, m, MeshF::VertexColors);
    ASSERT_EQ(std::vector<double>(colours.begin(), colours.end()), want);
  }
}

TEST_F(MeshVtxDelTest, SingleEntryLeavesFacesAlone) {
  const int m = Five();
  DeleteMeshVertex(&scene, m, 1);
  EXPECT_EQ(Xs(m), (std::vector<double>{0, 2, 3, 4}));
  EXPECT_EQ(Ints(A_MESH, m, MeshF::VertexColors), (std::vector<int>{100, 102, 103, 104}));
  EXPECT_EQ(FacesOf(m)[1], (std::vector<int>{3, 1, 2, 3}));
}

}  // namespace
