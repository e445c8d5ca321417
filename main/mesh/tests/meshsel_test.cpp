// Selection of meshes (the list and the single item together) and of the
// vertices and faces of one mesh in both their forms, face deletion, and the
// centre of the selected vertices.
#include "mesh/data/meshsel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/base/globals.h"
#include "mesh/data/gmcache.h"
#include "mesh/tests/meshfixture.h"
#include "tracker/access/trackeraxs.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// Fixture for the selection tests. A selected mesh is recorded in the scene's list or as the
// single item. A vertex or face is recorded twice, as a number in an ascending list and as a 0/1
// flag at its own index, so the helpers below read the two forms separately to let a test compare
// them.
class MeshSelTest : public MeshTest {
protected:
  // Writes the two scene fields directly, so the list of selected meshes is left as it was. Kind 4
  // makes the row a mesh number, and -1, -1 means no item.
  void SelectItem(int kind, int row) {
    scene.SetInt(kind, A_SCENE, ScnF::SelectionKind);
    scene.SetInt(row, A_SCENE, ScnF::SelectionRow);
  }
  std::vector<int> VertexList(int m) { return Ints(A_MESH, m, MeshF::SelVertices); }
  std::vector<int> VertexFlags(int m) { return Ints(A_MESH, m, MeshF::VertexFlags); }
  std::vector<int> FaceList(int m) { return Ints(A_MESH, m, MeshF::SelFaces); }
  std::vector<int> FaceFlags(int m) { return Ints(A_MESH, m, MeshF::FaceFlags); }
  // A strip of n vertices along x and n - 2 faces (i, i + 1, i + 2).
  int Strip(int n) {
    // The y values alternate between 0 and 1, which keeps the triangles from being flat. Strip(4)
    // gives the faces (0 1 2) and (1 2 3), and fewer than three vertices give no face.
    std::vector<Vector> v;
    std::vector<Face> f;
    for (int i = 0; i < n; ++i) v.push_back(Vector{double(i), double(i % 2), 0});
    for (int i = 0; i + 2 < n; ++i) f.push_back(Face{7, {i, i + 1, i + 2}});
    return MeshWith(v, f);
  }
};

TEST_F(MeshSelTest, MeshIsSelectedThroughTheListOrTheSingleItem) {
  for (int i = 0; i < 12; ++i) CreateMesh(&scene);
  SelectItem(4, 7);
  for (int m = 0; m < 12; ++m) EXPECT_EQ(IsMeshSelected(&scene, m), m == 7) << m;
  SelectItem(5, 7);  // a helper, not a mesh
  EXPECT_FALSE(IsMeshSelected(&scene, 7));
  // With the single item cleared, the answers below can come from the list alone.
  SelectItem(-1, -1);
  // Lists of one, two and many entries: the ends, the middle and the gaps.
  const std::vector<std::vector<int>> lists = {{4}, {2, 9}, {0, 3, 4, 8, 11}, {1, 2, 3, 5, 6, 7, 10}};
  for (const auto& list : lists) {
    // Empties what the previous round selected, so that each list is built from nothing.
    for (int m : SelectedMeshes()) SetMeshSelectedState(&scene, m, false);
    for (int m : list) SetMeshSelectedState(&scene, m, true);
    ASSERT_EQ(SelectedMeshes(), list);
    for (int m = 0; m < 12; ++m)
      EXPECT_EQ(IsMeshSelected(&scene, m), std::count(list.begin(), list.end(), m) == 1) << m << " of " << list.size();
  }
}

TEST_F(MeshSelTest, SelectingKeepsTheListAscendingAndClearsTheSingleItem) {
  for (int i = 0; i < 10; ++i) CreateMesh(&scene);
  for (int m : {5, 2, 9}) SetMeshSelectedState(&scene, m, true);
  EXPECT_THAT(SelectedMeshes(), ElementsAre(2, 5, 9));
  // The single item is not a mesh here, yet selecting a mesh must still clear it.
  SelectItem(1, 0);
  const uint64_t serial = SelectionSerial;
  SetMeshSelectedState(&scene, 5, true);  // already listed
  EXPECT_THAT(SelectedMeshes(), ElementsAre(2, 5, 9));
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectionKind), -1);
  // The serial rises by two even though mesh 5 was already listed and the list did not change.
  EXPECT_EQ(SelectionSerial, serial + 2);
  // Deselecting the single item clears it and leaves the list.
  SelectItem(4, 3);
  // Mesh 3 is selected only as the single item, so there is no list entry to remove.
  SetMeshSelectedState(&scene, 3, false);
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectionRow), -1);
  EXPECT_FALSE(IsMeshSelected(&scene, 3));
  EXPECT_THAT(SelectedMeshes(), ElementsAre(2, 5, 9));
  SetMeshSelectedState(&scene, 2, false);
  EXPECT_THAT(SelectedMeshes(), ElementsAre(5, 9));
}

TEST_F(MeshSelTest, InvertingSwapsSelectedAndUnselectedMeshes) {
  InvertMeshSelection(&scene);  // no mesh at all
  EXPECT_THAT(SelectedMeshes(), IsEmpty());
  for (int i = 0; i < 4; ++i) CreateMesh(&scene);
  for (int m : {1, 3}) SetMeshSelectedState(&scene, m, true);
  // Mesh 1 is now selected both ways. Inverting works on the list alone, turning {1, 3} into {0,
  // 2}, and leaves the item's row at 1.
  SelectItem(4, 1);
  InvertMeshSelection(&scene);
  EXPECT_THAT(SelectedMeshes(), ElementsAre(0, 2));
  EXPECT_EQ(scene.GetInt(A_SCENE, ScnF::SelectionRow), 1);  // the single item stays
  InvertMeshSelection(&scene);
  EXPECT_THAT(SelectedMeshes(), ElementsAre(1, 3));
}

TEST_F(MeshSelTest, VertexSelectionKeepsListAndFlagsInStep) {
  const int m = Strip(12);
  // The second 3 is accepted as a success but must not give a second list entry.
  for (int v : {5, 1, 3, 3}) EXPECT_TRUE(SetMeshVertexSelected(&scene, m, v, true));
  EXPECT_THAT(VertexList(m), ElementsAre(1, 3, 5));
  // The flags reach only as far as the highest vertex selected so far: six entries for vertex 5,
  // not twelve.
  EXPECT_THAT(VertexFlags(m), ElementsAre(0, 1, 0, 1, 0, 1));
  EXPECT_TRUE(SetMeshVertexSelected(&scene, m, 4, false));  // not selected: nothing
  EXPECT_TRUE(SetMeshVertexSelected(&scene, m, 3, false));
  EXPECT_THAT(VertexList(m), ElementsAre(1, 5));
  // Deselecting zeroes the flag in place and does not shorten the flags, while the list entry is
  // removed.
  EXPECT_THAT(VertexFlags(m), ElementsAre(0, 1, 0, 0, 0, 1));
  // A flag list shorter than the vertices is padded with zeros.
  EXPECT_TRUE(SetMeshVertexSelected(&scene, m, 10, true));
  // Entries 6 to 9 are filled with zeros before the 1 goes to index 10, giving eleven entries.
  EXPECT_THAT(VertexFlags(m), ElementsAre(0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  EXPECT_THAT(VertexList(m), ElementsAre(1, 5, 10));
  const int three = Strip(12);
  // Writes three flags directly, so the padding has to start from a length that no selection call
  // produced.
  for (int i = 0; i < 3; ++i) scene.SetInt(0, A_MESH, three, MeshF::VertexFlags, i);
  EXPECT_TRUE(SetMeshVertexSelected(&scene, three, 10, true));
  EXPECT_THAT(VertexFlags(three), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
}

TEST_F(MeshSelTest, NumbersOutsideTheMeshAreRefusedWithoutPadding) {
  const int m = Strip(4);  // 4 vertices, 2 faces
  // 4 is the first number past the end. The check has to come before the padding, or a refused
  // 1000000 would leave a long run of zeros behind, which the empty flag list below rules out.
  for (int v : {4, 1000000, -1}) EXPECT_FALSE(SetMeshVertexSelected(&scene, m, v, true)) << v;
  for (int f : {2, -3}) EXPECT_FALSE(SetMeshFaceSelected(&scene, m, f, true)) << f;
  EXPECT_FALSE(DeleteMeshFace(&scene, m, 2));
  EXPECT_THAT(VertexFlags(m), IsEmpty());
  EXPECT_THAT(VertexList(m), IsEmpty());
  EXPECT_THAT(FaceFlags(m), IsEmpty());
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Faces), 2);
}

TEST_F(MeshSelTest, FacesOfSelectedVerticesReplaceTheFaceSelection) {
  const int m = Strip(6);  // faces (0 1 2) (1 2 3) (2 3 4) (3 4 5)
  SetMeshFaceSelected(&scene, m, 0, true);
  SetMeshFaceSelected(&scene, m, 3, true);
  for (int v : {1, 2, 3, 4}) SetMeshVertexSelected(&scene, m, v, true);
  // A face counts only when all three of its corners are selected. Vertices 1 to 4 cover faces 1
  // and 2, while face 0 lacks vertex 0 and face 3 lacks vertex 5, so both lose their earlier
  // selection.
  EXPECT_EQ(SelectFacesOfSelectedVertices(&scene, m), 2);
  EXPECT_THAT(FaceList(m), ElementsAre(1, 2));
  EXPECT_THAT(FaceFlags(m), ElementsAre(0, 1, 1, 0));
  ClearMeshVertexSelection(&scene, m);
  EXPECT_THAT(VertexList(m), IsEmpty());
  EXPECT_THAT(VertexFlags(m), ElementsAre(0, 0, 0, 0, 0));  // the length stays
}

TEST_F(MeshSelTest, DeletingFacesRenumbersTheFaceSelection) {
  const int m = Strip(7);  // faces 0-4
  for (int f : {1, 2, 4}) SetMeshFaceSelected(&scene, m, f, true);
  // Face 2 leaves the selection and face 4 moves down to 3, while face 1 lies before the gap and
  // keeps its number. The flags 0 1 1 0 1 lose their entry at index 2.
  EXPECT_TRUE(DeleteMeshFace(&scene, m, 2));
  EXPECT_THAT(FaceList(m), ElementsAre(1, 3));
  EXPECT_THAT(FaceFlags(m), ElementsAre(0, 1, 0, 1));
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Faces), 4);

  const int n = Strip(7);
  for (int f : {1, 3}) SetMeshFaceSelected(&scene, n, f, true);
  DeleteSelectedFaces(&scene, n);
  ASSERT_EQ(scene.GetSafeCount(A_MESH, n, MeshF::Faces), 3);
  for (int i = 0; i < 3; ++i) {
    Face f;
    scene.Get(DT_FACE, &f, sizeof f, A_MESH, n, MeshF::Faces, i);
    // Face i of the strip starts at vertex i, so the first corner tells which original face this
    // is.
    EXPECT_EQ(f.v[0], 2 * i);  // faces 0, 2 and 4 in order
  }
  EXPECT_THAT(FaceList(n), IsEmpty());
  // The flags are emptied here, not just zeroed as when the vertex selection is cleared.
  EXPECT_THAT(FaceFlags(n), IsEmpty());
  // Vertices stay even if no face uses them any longer.
  EXPECT_EQ(scene.GetSafeCount(A_MESH, n, MeshF::Vertices), 7);
}

TEST_F(MeshSelTest, CentreOfTheSelectionIsInScaledCoordinates) {
  const int m = Strip(5);
  // With nothing selected the centre is zero, not a division by a count of zero.
  const Vector none = GetSelectedVerticesCenter(&scene, m, 0);
  EXPECT_EQ(none.x, 0);
  EXPECT_EQ(none.y, 0);
  const double scale[3] = {2, 3, 1};
  SetMeshScale(&scene, m, scale);
  // Vertex 3 is stored at (3, 1, 0), which the scale turns into (6, 3, 0). Adding vertex 0 at the
  // origin halves that to (3, 1.5, 0).
  SetMeshVertexSelected(&scene, m, 3, true);
  Vector c = GetSelectedVerticesCenter(&scene, m, 0);
  EXPECT_EQ(c.x, 6);
  EXPECT_EQ(c.y, 3);
  SetMeshVertexSelected(&scene, m, 0, true);
  c = GetSelectedVerticesCenter(&scene, m, 0);
  EXPECT_EQ(c.x, 3);
  EXPECT_EQ(c.y, 1.5);
}

TEST_F(MeshSelTest, PoolCentreEqualsTheDirectOne) {
  const int n = 20000;
  std::vector<Vector> v;
  for (int i = 0; i < n; ++i) v.push_back(Vector{double(i % 97), double(i % 13) * 0.5, double(i % 7)});
  const int m = MeshWith(v);
  double sum[3] = {0, 0, 0};
  int count = 0;
  for (int i = 0; i < n; i += 3) {
    // Fills only the list, with every third vertex in ascending order, and leaves the flags empty.
    // That gives 6667 entries.
    scene.SetInt(i, A_MESH, m, MeshF::SelVertices, count++);
    sum[0] += v[i].x, sum[1] += v[i].y, sum[2] += v[i].z;
  }
  ThePool = TestPool();
  const Vector c = GetSelectedVerticesCenter(&scene, m, 0);
  // The pool is a global, so it is reset before the checks and does not carry over into other
  // tests.
  ThePool = nullptr;
  // A tolerance is needed because adding the same numbers in another order can round differently.
  EXPECT_NEAR(c.x, sum[0] / count, 1e-9);
  EXPECT_NEAR(c.y, sum[1] / count, 1e-9);
  EXPECT_NEAR(c.z, sum[2] / count, 1e-9);
}

}  // namespace
