// Remove and repair: the faces around a selected vertex give way to the
// triangulation of their rim, and the vertex stays selected outside the
// surface.
#include "mesh/meshrepair.h"

#include <set>

#include "mesh/data/meshsel.h"
#include "mesh/tests/meshfixture.h"

namespace {

class MeshRepairTest : public MeshTest {
protected:
  // A square of corners 0-3 fanned around its centre 4, beside a far
  // triangle 5-7 that no selection touches.
  int Fan() {
    return MeshWith({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}, {1, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}},
                    {{7, {0, 1, 4}}, {7, {5, 6, 7}}, {7, {1, 2, 4}}, {7, {2, 3, 4}}, {7, {3, 0, 4}}});
  }
  std::vector<Face> FacesOf(int m) {
    std::vector<Face> out(scene.GetSafeCount(A_MESH, m, MeshF::Faces));
    for (size_t i = 0; i < out.size(); ++i) scene.Get(DT_FACE, &out[i], sizeof out[i], A_MESH, m, MeshF::Faces, int(i));
    return out;
  }
  const Transform head{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 9}};
};

TEST_F(MeshRepairTest, HoleAroundTheSelectionIsClosedByItsRim) {
  const int m = Fan();
  ASSERT_TRUE(SetMeshVertexSelected(&scene, m, 4, true));
  ASSERT_TRUE(SetMeshFaceSelected(&scene, m, 1, true));
  RemoveAndRepairMesh(&scene, m, 0, head);
  const std::vector<Face> faces = FacesOf(m);
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(std::set<int>(faces[0].v, faces[0].v + 3), (std::set<int>{5, 6, 7}));
  std::set<int> used;
  for (size_t i = 1; i < faces.size(); ++i) {
    const Face& f = faces[i];
    used.insert(f.v, f.v + 3);
    const Vector a = VertexOf(m, f.v[0]), b = VertexOf(m, f.v[1]), c = VertexOf(m, f.v[2]);
    EXPECT_GT((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y), 0) << "face " << i;
  }
  EXPECT_EQ(used, (std::set<int>{0, 1, 2, 3}));
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelVertices), std::vector<int>{4});
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelFaces), std::vector<int>{});
}

// With nothing selected no face is cut and the triangulation of every
// vertex replaces the faces.
TEST_F(MeshRepairTest, NoSelectionRetriangulatesEverything) {
  const int m = Fan();
  RemoveAndRepairMesh(&scene, m, 0, head);
  std::set<int> used;
  for (const Face& f : FacesOf(m)) used.insert(f.v, f.v + 3);
  EXPECT_EQ(used.size(), 8u);
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelVertices), std::vector<int>{});
}

}  // namespace
