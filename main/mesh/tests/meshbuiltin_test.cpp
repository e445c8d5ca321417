// The built-in table meshes: their sizes, extents and edge flags, a winding
// that faces outward without a directed edge used twice, and how they are
// appended to a mesh row.
#include "mesh/meshbuiltin.h"

#include <map>
#include <utility>

#include "mesh/data/meshgeom.h"
#include "mesh/meshprim.h"
#include "mesh/tests/meshfixture.h"

namespace {

struct TableCase {
  int kind;
  int vertices, faces;
  bool allEdgesVisible;
  double lo[3], hi[3];
};
const TableCase kTables[] = {
    {kPrimGuy, 1863, 3692, true, {-0.2745, -0.0814, -0.0029}, {0.2183, 0.0867, 1.0876}},
    {kPrimTeapot, 554, 1000, true, {-0.9517, -0.6357, -0.0009}, {1.0917, 0.6357, 1.0}},
    {kPrimDummyCam, 37, 62, false, {-0.25, -0.25, -0.5}, {0.25, 0.63, 0.5}},
};

TEST(BuiltInMeshTableTest, SizesExtentsAndFlags) {
  for (const TableCase& c : kTables) {
    SCOPED_TRACE(c.kind);
    const BuiltInMeshTable* t = GetBuiltInMeshTable(c.kind);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(static_cast<int>(t->vertices.size()), c.vertices);
    EXPECT_EQ(static_cast<int>(t->faces.size()), c.faces);
    double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    for (const FVector& p : t->vertices) {
      const double q[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], q[a]), hi[a] = std::max(hi[a], q[a]);
    }
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(lo[a], c.lo[a], 1e-6) << "axis " << a;
      EXPECT_NEAR(hi[a], c.hi[a], 1e-6) << "axis " << a;
    }
    bool allSeven = true, someHidden = false;
    for (const Face& f : t->faces) {
      allSeven = allSeven && f.flags == 7;
      someHidden = someHidden || f.flags != 7;
      EXPECT_GE(f.flags, 0);
      EXPECT_LE(f.flags, 7);
    }
    EXPECT_EQ(allSeven, c.allEdgesVisible);
    if (!c.allEdgesVisible) {
      EXPECT_TRUE(someHidden);
    }
  }
  EXPECT_EQ(GetBuiltInMeshTable(kPrimBox), nullptr);
  EXPECT_EQ(GetBuiltInMeshTable(9), nullptr);
}

// Every face names three different vertices of the table and has an area;
// no directed edge appears twice (which a flipped or doubled face would
// cause); the signed volume is positive, so the faces wind outward.
TEST(BuiltInMeshTableTest, FacesAreWellFormedAndFaceOutward) {
  for (const TableCase& c : kTables) {
    SCOPED_TRACE(c.kind);
    const BuiltInMeshTable* t = GetBuiltInMeshTable(c.kind);
    const int n = static_cast<int>(t->vertices.size());
    std::map<std::pair<int, int>, int> directed;
    double volume = 0;
    for (const Face& f : t->faces) {
      for (int k = 0; k < 3; ++k) {
        ASSERT_GE(f.v[k], 0);
        ASSERT_LT(f.v[k], n);
        ++directed[{f.v[k], f.v[(k + 1) % 3]}];
      }
      ASSERT_TRUE(f.v[0] != f.v[1] && f.v[1] != f.v[2] && f.v[2] != f.v[0]);
      const FVector& a = t->vertices[f.v[0]];
      const FVector& b = t->vertices[f.v[1]];
      const FVector& d = t->vertices[f.v[2]];
      const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = d.x - a.x, vy = d.y - a.y, vz = d.z - a.z;
      const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
      EXPECT_GT(cx * cx + cy * cy + cz * cz, 0);
      volume += (a.x * cx + a.y * cy + a.z * cz) / 6;
    }
    for (const auto& [edge, count] : directed) EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
    EXPECT_GT(volume, 0);
  }
}

class LoadBuiltInMeshTest : public MeshTest {};

TEST_F(LoadBuiltInMeshTest, FillsAnEmptyMeshWithTheTableAndItsBox) {
  const int m = CreateMesh(&scene);
  const int kindBefore = scene.GetInt(A_MESH, m, MeshF::PrimType);
  LoadBuiltInMesh(&scene, m, kPrimDummyCam);
  const BuiltInMeshTable* t = GetBuiltInMeshTable(kPrimDummyCam);
  ASSERT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 37);
  ASSERT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Faces), 62);
  EXPECT_EQ(VertexOf(m, 36).y, static_cast<double>(t->vertices[36].y));
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Normals), 0);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::TexCoords), 0);
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::PrimType), kindBefore);
  Vector lo, hi;
  GetMeshBoundingBox(&scene, m, &lo, &hi);
  EXPECT_NEAR(lo.x, -0.25, 1e-6);
  EXPECT_NEAR(hi.y, 0.63, 1e-6);
  EXPECT_NEAR(lo.z, -0.5, 1e-6);
  Face f{};
  scene.Get(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, 61);
  EXPECT_EQ(f.v[0], t->faces[61].v[0]);
}

// Appended after geometry already there, the faces still name the table's
// own vertices.
TEST_F(LoadBuiltInMeshTest, AppendsAfterExistingGeometry) {
  const int m = MeshWith({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}, {Face{7, {0, 1, 2}}});
  LoadBuiltInMesh(&scene, m, kPrimTeapot);
  ASSERT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 3 + 554);
  ASSERT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Faces), 1 + 1000);
  const BuiltInMeshTable* t = GetBuiltInMeshTable(kPrimTeapot);
  Face first{}, last{};
  scene.Get(DT_FACE, &first, sizeof first, A_MESH, m, MeshF::Faces, 0);
  scene.Get(DT_FACE, &last, sizeof last, A_MESH, m, MeshF::Faces, 1000);
  EXPECT_EQ(first.v[2], 2);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(last.v[k], t->faces[999].v[k] + 3);
  Vector lo, hi;
  GetMeshBoundingBox(&scene, m, &lo, &hi);
  EXPECT_NEAR(lo.x, -0.9517, 1e-6);
  EXPECT_EQ(hi.x, 6);
}

}  // namespace
