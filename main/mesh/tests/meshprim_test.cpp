// Procedural primitives: their counts at the default and at clamped
// segment counts, closed solids wound outwards, normals on the outer side,
// the box's texture net and the matrix's marker size and size limit.
#include "mesh/meshprim.h"

#include <limits>
#include <map>
#include <tuple>

#include "mesh/tests/meshfixture.h"

namespace {

class MeshPrimTest : public MeshTest {
protected:
  int Make(int kind, const Vector* seg = nullptr) {
    const int m = CreateMesh(&scene);
    if (seg) scene.Set(DT_VECTOR, seg, sizeof *seg, A_MESH, m, MeshF::Divisions);
    EXPECT_EQ(GenerateMeshPrimitive(&scene, m, kind, seg ? 0 : 1), 1);
    return m;
  }
  int Vertices(int m) { return scene.GetSafeCount(A_MESH, m, MeshF::Vertices); }
  int Faces(int m) { return scene.GetSafeCount(A_MESH, m, MeshF::Faces); }
  Face FaceOf(int m, int i) {
    Face f;
    scene.Get(DT_FACE, &f, sizeof f, A_MESH, m, MeshF::Faces, i);
    return f;
  }
  Vector NormalOf(int m, int i) {
    Vector v;
    scene.Get(DT_VECTOR, &v, sizeof v, A_MESH, m, MeshF::Normals, i);
    return v;
  }
  Point TexOf(int m, int i) {
    Point p;
    scene.Get(DT_POINT, &p, sizeof p, A_MESH, m, MeshF::TexCoords, i);
    return p;
  }
};

Vector Sub(const Vector& a, const Vector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vector Cross(const Vector& a, const Vector& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(const Vector& a, const Vector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct KindCase {
  int kind;
  const char* name;
  int vertices, faces;
};
const KindCase kDefaults[] = {
    {kPrimBox, "box", 286, 416},          {kPrimPyramid, "pyramid", 237, 328}, {kPrimPlane, "plane", 169, 288},
    {kPrimSphere, "sphere", 323, 528},    {kPrimCylinder, "cylinder", 423, 624}, {kPrimCone, "cone", 373, 576},
    {kPrimDisk, "disk", 289, 552},        {kPrimHemisphere, "hemisphere", 174, 264},
    {kPrimMatrix, "matrix", 6000, 8000},
};

TEST_F(MeshPrimTest, DefaultCountsKindAndStoredSegments) {
  for (const KindCase& c : kDefaults) {
    SCOPED_TRACE(c.name);
    const int m = Make(c.kind);
    EXPECT_EQ(Vertices(m), c.vertices);
    EXPECT_EQ(Faces(m), c.faces);
    EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::PrimType), c.kind);
    const bool surface = c.kind != kPrimMatrix;
    EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Normals), surface ? c.vertices : 0);
    EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::TexCoords), surface ? c.vertices : 0);
    // Every face names vertices of the mesh.
    for (int i = 0; i < Faces(m); ++i)
      for (int k : FaceOf(m, i).v) ASSERT_TRUE(k >= 0 && k < Vertices(m)) << "face " << i;
  }
}

TEST_F(MeshPrimTest, TableKindsAndUnknownNumbersChangeNothing) {
  for (int kind : {int(kPrimGuy), int(kPrimTeapot), 9, 10, int(kPrimDummyCam), -1, 14}) {
    const int m = MeshWith({{1, 2, 3}});
    EXPECT_EQ(GenerateMeshPrimitive(&scene, m, kind, 1), 0) << kind;
    EXPECT_EQ(Vertices(m), 1);
    EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::PrimType), -1);
  }
}

// Welded by position, each edge of a closed surface is crossed once in each
// direction, and an outward winding encloses a positive volume.
TEST_F(MeshPrimTest, SolidsAreClosedAndWoundOutwards) {
  const Vector odd{3, 2, 5};
  for (int kind : {kPrimBox, kPrimPyramid, kPrimSphere, kPrimCylinder, kPrimCone}) {
    for (const Vector* seg : {static_cast<const Vector*>(nullptr), &odd}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << (seg ? " odd" : " default"));
      const int m = Make(kind, seg);
      std::map<std::tuple<long, long, long>, int> weld;
      std::vector<int> id(Vertices(m));
      for (int i = 0; i < Vertices(m); ++i) {
        const Vector v = VertexOf(m, i);
        const auto key = std::make_tuple(std::lround(v.x * 1e6), std::lround(v.y * 1e6), std::lround(v.z * 1e6));
        id[i] = weld.emplace(key, static_cast<int>(weld.size())).first->second;
      }
      std::map<std::pair<int, int>, int> directed;
      double volume = 0;
      for (int i = 0; i < Faces(m); ++i) {
        const Face f = FaceOf(m, i);
        const Vector a = VertexOf(m, f.v[0]), b = VertexOf(m, f.v[1]), c = VertexOf(m, f.v[2]);
        volume += Dot(a, Cross(b, c)) / 6;
        for (int k = 0; k < 3; ++k) ++directed[{id[f.v[k]], id[f.v[(k + 1) % 3]]}];
      }
      for (const auto& [e, n] : directed) {
        ASSERT_EQ(n, 1) << "edge " << e.first << "-" << e.second;
        ASSERT_EQ(directed.count({e.second, e.first}), 1u) << "open edge " << e.first << "-" << e.second;
      }
      EXPECT_GT(volume, 0.05);
    }
  }
}

// The stored normal of each corner lies on the side the winding faces.
TEST_F(MeshPrimTest, NormalsAgreeWithWinding) {
  for (const KindCase& c : kDefaults) {
    if (c.kind == kPrimMatrix) continue;
    SCOPED_TRACE(c.name);
    const int m = Make(c.kind);
    for (int i = 0; i < Faces(m); ++i) {
      const Face f = FaceOf(m, i);
      const Vector a = VertexOf(m, f.v[0]);
      const Vector n = Cross(Sub(VertexOf(m, f.v[1]), a), Sub(VertexOf(m, f.v[2]), a));
      for (int k : f.v) ASSERT_GT(Dot(n, NormalOf(m, k)), 0) << "face " << i;
    }
  }
}

// Stored counts are rounded half to even and brought into range; sphere
// rows and matrix counts never fall below 2.
TEST_F(MeshPrimTest, StoredSegmentsAreRoundedAndClamped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int kind;
    Vector seg;
    int vertices, faces;
  } cases[] = {
      {kPrimPlane, {3.5, 2.5, 0}, 5 * 3, 2 * 4 * 2},                // (4, 2)
      {kPrimPlane, {0, -7, 0}, 4, 2},                               // (1, 1)
      {kPrimPlane, {nan, 1e300, 0}, 2 * 1025, 2 * 1024},            // (1, 1024)
      {kPrimBox, {0, 0, 0}, 24, 12},                                // (1, 1, 1)
      {kPrimPyramid, {1, 1, 0}, 2 * 3 + 2 * 3 + 4, 2 * 2 * 1 + 2},  // (1, 1, 1)
      {kPrimSphere, {6, 1, 0}, 3 * 7 - 2, 2 * 6},                   // rows 2
      {kPrimSphere, {0, 0, 0}, 3 * 2 - 2, 2},                       // (1, 2)
      {kPrimHemisphere, {4, 0, 0}, 2 * 5 - 1, 4},                   // (4, 1)
      {kPrimCylinder, {-1, 0, 0}, 6 * 2 - 2, 4},                    // (1, 1)
      {kPrimCone, {3, 0, 0}, 4 * 4 - 2, 6},                         // (3, 1)
      {kPrimDisk, {5, 0, 0}, 6, 5},                                 // one ring: the centre fan
      {kPrimMatrix, {1, 0, -3}, 6 * 8, 8 * 8},                      // (2, 2, 2)
      {kPrimMatrix, {2, 2, 1e9}, 6 * 4 * 1024, 8 * 4 * 1024},       // (2, 2, 1024)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " (" << c.seg.x << ", " << c.seg.y << ", " << c.seg.z << ")");
    const int m = Make(c.kind, &c.seg);
    EXPECT_EQ(Vertices(m), c.vertices);
    EXPECT_EQ(Faces(m), c.faces);
    for (int i = 0; i < Vertices(m); ++i) {
      const Vector v = VertexOf(m, i);
      ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) << "vertex " << i;
    }
  }
}

// A matrix past the vertex limit is refused before anything changes, even
// where its count overflows 32 bits.
TEST_F(MeshPrimTest, OversizedMatrixIsRefused) {
  for (const Vector seg : {Vector{1024, 1024, 1024}, Vector{1024, 1024, 3}, Vector{300, 300, 300}}) {
    const int m = MeshWith({{1, 2, 3}});
    scene.Set(DT_VECTOR, &seg, sizeof seg, A_MESH, m, MeshF::Divisions);
    EXPECT_EQ(GenerateMeshPrimitive(&scene, m, kPrimMatrix, 0), 0) << seg.x << " " << seg.y << " " << seg.z;
    EXPECT_EQ(Vertices(m), 1);
    EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::PrimType), -1);
  }
}

// With a multiplier of 2.5 and scale (1, 1, 1), markers of a 10-cube are
// 2.5 * sqrt(3) / 10 across on x and y and 1.41 times that on z; a
// doubled x scale halves the x size in mesh units.
TEST_F(MeshPrimTest, MatrixMarkersKeepTheirWorldSize) {
  TheWFPStore->Begin(WFP_BEGIN_TAG);
  TheWFPrefs->SetDouble(177, 2.5);
  TheWFPStore->Accept("Test preference");
  const double d = 2.5 * std::sqrt(3.0) / 10;
  const int m = Make(kPrimMatrix);
  EXPECT_NEAR(VertexOf(m, 2).x - VertexOf(m, 1).x, 2 * d, 1e-12);
  EXPECT_NEAR(VertexOf(m, 5).z - VertexOf(m, 0).z, 2 * 1.41 * d, 1e-12);
  EXPECT_NEAR(VertexOf(m, 5).x, -0.5, 1e-12);  // the first marker's centre
  const Vector s{2, 1, 1};
  scene.Set(DT_VECTOR, &s, sizeof s, A_MESH, m, MeshF::Scale);
  ASSERT_EQ(GenerateMeshPrimitive(&scene, m, kPrimMatrix, 1), 1);
  const double d2 = 2.5 * std::sqrt(6.0) / 10;
  EXPECT_NEAR(VertexOf(m, 2).x - VertexOf(m, 1).x, 2 * d2 / 2, 1e-12);
  EXPECT_NEAR(VertexOf(m, 4).y - VertexOf(m, 2).y, 2 * d2, 1e-12);
}

// The default box uses the first net, 16 x 20 cells: the front patch runs
// over cells 4..12 by 4..10.
TEST_F(MeshPrimTest, BoxTextureNet) {
  const int m = Make(kPrimBox);
  const Point lo = TexOf(m, 0), hi = TexOf(m, 9 * 7 - 1);
  EXPECT_DOUBLE_EQ(lo.x, 4.0 / 16);
  EXPECT_DOUBLE_EQ(lo.y, 4.0 / 20);
  EXPECT_DOUBLE_EQ(hi.x, 12.0 / 16);
  EXPECT_DOUBLE_EQ(hi.y, 10.0 / 20);
  Point tlo, thi;
  scene.Get(DT_POINT, &tlo, sizeof tlo, A_MESH, m, MeshF::TexLow);
  scene.Get(DT_POINT, &thi, sizeof thi, A_MESH, m, MeshF::TexHigh);
  EXPECT_DOUBLE_EQ(tlo.x, 0);
  EXPECT_DOUBLE_EQ(tlo.y, 0);
  EXPECT_DOUBLE_EQ(thi.x, 1);
  EXPECT_DOUBLE_EQ(thi.y, 1);
}

}  // namespace
