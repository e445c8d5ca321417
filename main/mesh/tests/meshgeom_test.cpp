// Geometry upkeep: boxes, texture bounds and cropping, the clearing family,
// original numbers, vertex world positions, and pivot moves with their snaps.
#include "mesh/data/meshgeom.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "mesh/data/meshsel.h"
#include "mesh/tests/meshfixture.h"
#include "prefs/prefids.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Most tests build a small mesh, run one geometry operation and read the rows back from the scene;
// those that move geometry also check what must not change. For pivot moves that is the world
// position of the vertices: WorldPositions is taken before and after, and ExpectSameWorld compares
// the two. The snap distance is a preference shared by the whole process rather than part of the
// scene, so the fixture sets it through SetSnap and puts it back after each test.
constexpr double kFlt = 3.4028234663852886e38;

class MeshGeomTest : public MeshTest {
protected:
  // The scene is new for each test but the preference store is not, so a snap left at 0 or 0.01
  // would leak into whichever test runs next.
  void TearDown() override {
    SetSnap(0.005);
    MeshTest::TearDown();
  }
  // The write goes through a hold of the preference store itself, separate from the scene's hold
  // that MeshTest keeps open.
  static void SetSnap(double fraction) {
    TheWFPStore->Begin(WFP_BEGIN_TAG);
    TheWFPrefs->SetDouble(kPrefPivotSnap, fraction);
    TheWFPStore->Accept("Test preference");
  }
  // The cube's eight corners from 0 to 2, then the box stored.
  int Cube() {
    // Bits 0, 1 and 2 of the index choose x, y and z, so corner 5 is (2, 0, 2).
    std::vector<Vector> v;
    for (int i = 0; i < 8; ++i) v.push_back(Vector{i & 1 ? 2.0 : 0.0, i & 2 ? 2.0 : 0.0, i & 4 ? 2.0 : 0.0});
    const int m = MeshWith(v);
    UpdateMeshBoundingBox(&scene, m);
    return m;
  }
  // Goes through GetMeshVertexWorldPos, so parent, pivot and scale are all taken into account at
  // the given frame.
  std::vector<Vector> WorldPositions(int m, int frame) {
    std::vector<Vector> out;
    for (int i = 0, n = scene.GetSafeCount(A_MESH, m, MeshF::Vertices); i < n; ++i)
      out.push_back(GetMeshVertexWorldPos(&scene, m, i, frame));
    return out;
  }
  // A failed ASSERT returns from this helper only; the calling test carries on with its remaining
  // checks.
  void ExpectSameWorld(const std::vector<Vector>& a, const std::vector<Vector>& b, double tol) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_NEAR(a[i].x, b[i].x, tol) << i;
      EXPECT_NEAR(a[i].y, b[i].y, tol) << i;
      EXPECT_NEAR(a[i].z, b[i].z, tol) << i;
    }
  }
  Transform World(int m, int frame = 0) {
    Transform w;
    GetMeshWorldTransform(&scene, m, frame, &w);
    return w;
  }
  Point TexAt(int m, int i) {
    Point p;
    scene.Get(DT_POINT, &p, sizeof p, A_MESH, m, MeshF::TexCoords, i);
    return p;
  }
};

TEST_F(MeshGeomTest, BoxOfNoVerticesIsInverted) {
  const int m = CreateMesh(&scene);
  UpdateMeshBoundingBox(&scene, m);
  Vector lo, hi;
  GetMeshBoundingBox(&scene, m, &lo, &hi);
  // Low above high marks the empty box. Any real point is below the low and above the high, so
  // growing the box from this state needs no special first step.
  EXPECT_THAT(std::vector<double>({lo.x, lo.y, lo.z, hi.x, hi.y, hi.z}), ElementsAre(kFlt, kFlt, kFlt, -kFlt, -kFlt, -kFlt));
  double low[3], high[3];
  // GetMeshBox reports the inverted box as no box, so callers can test its result instead of
  // comparing the corners.
  EXPECT_FALSE(GetMeshBox(&scene, m, low, high));
  const int c = Cube();
  GetMeshBoundingBox(&scene, c, &lo, &hi);
  EXPECT_THAT(std::vector<double>({lo.x, lo.z, hi.x, hi.z}), ElementsAre(0, 0, 2, 2));
}

TEST_F(MeshGeomTest, CropMapsTextureCoordinatesOntoTheUnitSquare) {
  const struct {
    std::vector<Point> in;
    // Each axis is mapped by (value - low) / (high - low). In the first case u runs from 0.25 to
    // 0.75, so 0.5 becomes 0.25 / 0.5 = 0.5; v runs from 0 to 0.5, so 0.25 becomes 0.5 too.
    std::vector<Point> want;
  } cases[] = {
      {{{0.25, 0}, {0.75, 0.5}, {0.5, 0.25}}, {{0, 0}, {1, 1}, {0.5, 0.5}}},
      // All u equal: that axis is left alone rather than divided by zero.
      {{{0.3, 0.2}, {0.3, 0.6}}, {{0.3, 0}, {0.3, 1}}},
  };
  for (const auto& c : cases) {
    const int m = MeshWith(std::vector<Vector>(c.in.size(), Vector{0, 0, 0}));
    for (size_t i = 0; i < c.in.size(); ++i)
      scene.Set(DT_POINT, &c.in[i], sizeof(Point), A_MESH, m, MeshF::TexCoords, static_cast<int>(i));
    CropMeshTexCoords(&scene, m);
    for (size_t i = 0; i < c.want.size(); ++i) {
      EXPECT_DOUBLE_EQ(TexAt(m, static_cast<int>(i)).x, c.want[i].x) << i;
      EXPECT_DOUBLE_EQ(TexAt(m, static_cast<int>(i)).y, c.want[i].y) << i;
    }
    // The stored bounds must follow the crop, or they would still describe the old coordinates. In
    // both cases v now ends at 1.
    Point lo, hi;
    scene.Get(DT_POINT, &lo, sizeof lo, A_MESH, m, MeshF::TexLow);
    scene.Get(DT_POINT, &hi, sizeof hi, A_MESH, m, MeshF::TexHigh);
    EXPECT_TRUE(std::isfinite(lo.x) && std::isfinite(hi.x));
    EXPECT_DOUBLE_EQ(hi.y, 1);
  }
  // Without texture coordinates the bounds stay.
  const int bare = CreateMesh(&scene);
  // A value that no recomputation over an empty list would give, so finding it again shows that
  // the update left the bounds alone.
  const Point old{0.5, 0.5};
  scene.Set(DT_POINT, &old, sizeof old, A_MESH, bare, MeshF::TexLow);
  UpdateMeshTexCoordBounds(&scene, bare);
  EXPECT_EQ(TexAt(bare, 0).x, 0);
  Point lo;
  scene.Get(DT_POINT, &lo, sizeof lo, A_MESH, bare, MeshF::TexLow);
  EXPECT_EQ(lo.x, 0.5);
}

TEST_F(MeshGeomTest, OriginalNumbersCountOnlyWithOnePerVertex) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  // The expected count is one past the highest number, here 3 + 1 = 4. Repeats do not lower it and
  // -1 stands for a vertex with no original.
  const int numbers[4] = {3, -1, 3, 0};
  for (int i = 0; i < 4; ++i) scene.SetInt(numbers[i], A_MESH, m, MeshF::SourceVertices, i);
  EXPECT_TRUE(HasMeshOriginalVertexNumbers(&scene, m));
  EXPECT_EQ(MeshOriginalVertexCount(&scene, m), 4);
  // Three original normal numbers against three normals but four vertices.
  for (int i = 0; i < 3; ++i) scene.SetInt(i, A_MESH, m, MeshF::SourceNormals, i);
  EXPECT_FALSE(HasMeshOriginalNormalNumbers(&scene, m));
  EXPECT_EQ(MeshOriginalNormalCount(&scene, m), 0);
  // With -1 throughout, the numbers count as present, one per vertex, yet the original count is 0.
  for (int i = 0; i < 4; ++i) scene.SetInt(-1, A_MESH, m, MeshF::SourceTexCoords, i);
  EXPECT_TRUE(HasMeshOriginalTexCoordNumbers(&scene, m));
  EXPECT_EQ(MeshOriginalTexCoordCount(&scene, m), 0);
  ClearMeshOriginalNumbers(&scene, m);
  EXPECT_FALSE(HasMeshOriginalVertexNumbers(&scene, m));
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::SourceNormals), 0);
}

TEST_F(MeshGeomTest, ClearingTheGeometryKeepsTheRowAndZeroesTheFlags) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {Face{7, {0, 1, 2}}, Face{7, {1, 3, 2}}});
  SetName(m, "keep");
  for (int i = 0; i < 4; ++i) {
    const Vector n{0, 0, 1};
    const Point t{0.5, 0.5};
    scene.Set(DT_VECTOR, &n, sizeof n, A_MESH, m, MeshF::Normals, i);
    scene.Set(DT_POINT, &t, sizeof t, A_MESH, m, MeshF::TexCoords, i);
    scene.SetInt(0xFF, A_MESH, m, MeshF::VertexColors, i);
    scene.SetInt(i, A_MESH, m, MeshF::SourceVertices, i);
  }
  // Selecting first gives the selection lists and flags something to lose; otherwise the checks on
  // them would pass without any clearing.
  SetMeshVertexSelected(&scene, m, 1, true);
  SetMeshVertexSelected(&scene, m, 3, true);
  SetMeshFaceSelected(&scene, m, 1, true);
  ClearMeshGeometry(&scene, m);
  for (int f : {MeshF::Vertices, MeshF::Faces, MeshF::Normals, MeshF::TexCoords, MeshF::VertexColors,
                MeshF::SourceVertices, MeshF::SelVertices, MeshF::SelFaces, MeshF::FaceFlags})
    EXPECT_EQ(scene.GetSafeCount(A_MESH, m, f), 0) << f;
  // Vertex flags are the exception: the list keeps its four entries and only their values go to 0,
  // whereas the face flags are emptied with the faces.
  EXPECT_THAT(Ints(A_MESH, m, MeshF::VertexFlags), ElementsAre(0, 0, 0, 0));
  EXPECT_EQ(Name(m), "keep");
}

TEST_F(MeshGeomTest, VertexWorldPositionsRoundTripThroughAParentAndScale) {
  const ObjRef obj = scene.NewObject(1);
  PoseObject(obj, 0.7, Vector{1, 2, 3});
  const int m = MeshWith({{1, 1, 1}, {2, 0, 0}});
  const Vector nz{0, 0, 1};
  scene.Set(DT_VECTOR, &nz, sizeof nz, A_MESH, m, MeshF::Normals, 0);
  scene.Set(DT_VECTOR, &nz, sizeof nz, A_MESH, m, MeshF::Normals, 1);
  SetMeshParent(&scene, m, obj.row);
  // The scale differs by axis and has no zero, so the world position can be inverted exactly and a
  // mix-up of axes or of the order of scale and rotation would show.
  const double scale[3] = {2, 0.5, 4};
  SetMeshScale(&scene, m, scale);
  const Vector p{7, -3, 2};
  EXPECT_TRUE(SetMeshVertexWorldPos(&scene, m, 1, p, 5));
  const Vector back = GetMeshVertexWorldPos(&scene, m, 1, 5);
  EXPECT_NEAR(back.x, p.x, 1e-12);
  EXPECT_NEAR(back.y, p.y, 1e-12);
  EXPECT_NEAR(back.z, p.z, 1e-12);
  // Past the end is refused; just past it appends, normals carried along.
  EXPECT_FALSE(SetMeshVertexWorldPos(&scene, m, 3, p, 5));
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 2);
  // With two vertices, index 2 appends and index 3 would leave a gap. Normals had one entry per
  // vertex and must grow to three; the empty texture coordinate list stays empty, since a single
  // entry would not match the vertices.
  EXPECT_TRUE(SetMeshVertexWorldPos(&scene, m, 2, p, 5));
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Vertices), 3);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::Normals), 3);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::TexCoords), 0);
}

TEST_F(MeshGeomTest, PurePivotMoveSnapsToTheBoxFacesAndCentre) {
  const struct {
    double snap, x, want;
  } cases[] = {{0.005, 1.995, 2}, {0.005, 1.005, 1}, {0.005, 0.5, 0.5}, {0, 1.995, 1.995}, {0.005, 0.004, 0}};
  for (const auto& c : cases) {
    SetSnap(c.snap);
    const int m = MeshWith({{0, 0, 0}, {2, 2, 2}});
    // The snap targets come from the stored box, so it has to be brought up to date before the
    // pivot moves.
    UpdateMeshBoundingBox(&scene, m);
    const std::vector<Vector> before = WorldPositions(m, 0);
    // The first nine numbers are the axes and the last three the position. Keeping the axes
    // unturned makes this a pure move; 0.3 and 0.7 lie outside the tolerance, which shows that
    // each axis snaps by itself.
    const Transform pivot{{1, 0, 0, 0, 1, 0, 0, 0, 1, c.x, 0.3, 0.7}};
    SetMeshPivotTransform(&scene, m, 0, pivot);
    const Transform w = World(m);
    EXPECT_DOUBLE_EQ(w.m[9], c.want) << c.x;
    EXPECT_DOUBLE_EQ(w.m[10], 0.3);
    EXPECT_DOUBLE_EQ(w.m[11], 0.7);
    ExpectSameWorld(WorldPositions(m, 0), before, 1e-12);
    Vector lo, hi;
    GetMeshBoundingBox(&scene, m, &lo, &hi);
    // The vertices shift against the pivot so that they stay put in the world, and the stored box
    // shifts with them: with the pivot at 2 it runs from -2 to 0.
    EXPECT_DOUBLE_EQ(lo.x, -c.want);
    EXPECT_DOUBLE_EQ(hi.x, 2 - c.want);
  }
}

TEST_F(MeshGeomTest, PivotSnapsOntoTheNearestVertexInsideTheTolerance) {
  SetSnap(0.01);  // 0.1 of the box 0..10
  // Both last vertices are inside the tolerance of 0.1 from (3, 4, 5): the first at about 0.067,
  // the second at about 0.022. The nearer one must win although it comes later in the list.
  const int m = MeshWith({{0, 0, 0}, {10, 10, 10}, {3.05, 4.04, 5.02}, {3.01, 3.98, 5.0}});
  UpdateMeshBoundingBox(&scene, m);
  SetMeshPivotTransform(&scene, m, 0, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 4, 5}});
  const Transform w = World(m);
  EXPECT_DOUBLE_EQ(w.m[9], 3.01);
  EXPECT_DOUBLE_EQ(w.m[10], 3.98);
  EXPECT_DOUBLE_EQ(w.m[11], 5.0);
  // The pivot now sits on vertex 3, so that vertex's own coordinates start from 0.
  EXPECT_EQ(VertexOf(m, 3).x, 0);
}

TEST_F(MeshGeomTest, TurningThePivotKeepsWorldPositionsAndTurnsNormalsBack) {
  for (double s : {1.0, 2.0}) {
    const int m = MeshWith({{1, 0, 0}, {0, 2, 1}, {3, 1, -1}});
    const Vector nx{1, 0, 0};
    for (int i = 0; i < 3; ++i) scene.Set(DT_VECTOR, &nx, sizeof nx, A_MESH, m, MeshF::Normals, i);
    const double scale[3] = {s, s, s};
    SetMeshScale(&scene, m, scale);
    UpdateMeshBoundingBox(&scene, m);
    const std::vector<Vector> before = WorldPositions(m, 0);
    // The new x axis is the world's y and the new y axis is the world's -x. A normal along world x
    // therefore reads (0, -1, 0) in the turned frame.
    const Transform quarter{{0, 1, 0, -1, 0, 0, 0, 0, 1, 0.5, 0, 0}};  // 90 degrees about z
    SetMeshPivotTransform(&scene, m, 0, quarter);
    ExpectSameWorld(WorldPositions(m, 0), before, 1e-12);
    // The world transform returns the pivot without the mesh scale, so the same matrix is expected
    // for scale 1 and scale 2.
    const Transform w = World(m);
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(w.m[k], quarter.m[k], 1e-15) << k;
    Vector n;
    scene.Get(DT_VECTOR, &n, sizeof n, A_MESH, m, MeshF::Normals, 0);
    EXPECT_NEAR(n.x, 0, 1e-15);
    // The normal keeps unit length at scale 2 as well: it takes the rotation but not the scale.
    EXPECT_NEAR(n.y, -1, 1e-15);  // x turned a quarter back
  }
}

TEST_F(MeshGeomTest, ZeroScaleGivesZeroComponentsAndALockRefusesThePivot) {
  const int m = MeshWith({{1, 2, 3}, {4, 5, 6}});
  // A flattened axis cannot be undone by dividing, so the component along it is set to 0; dividing
  // would leave infinities or NaN in the vertices.
  const double flat[3] = {1, 0, 1};
  SetMeshScale(&scene, m, flat);
  SetMeshPivotTransform(&scene, m, 0, Transform{{0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}});
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(std::isfinite(VertexOf(m, i).x) && std::isfinite(VertexOf(m, i).y));
  EXPECT_EQ(VertexOf(m, 0).y, 0);  // the flattened axis
  // The lock comes after the first pivot move, which has to go through without a message; the
  // single post expected below then belongs to the refused move.
  scene.SetInt(1, A_MESH, m, MeshF::Lock);
  const Vector was = VertexOf(m, 1);
  SetMeshPivotTransform(&scene, m, 0, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 9, 9, 9}});
  // Comparing z is enough, because a pivot moved to z 9 would have changed it.
  EXPECT_EQ(VertexOf(m, 1).z, was.z);
  EXPECT_EQ(posted.size(), 1u);
}

}  // namespace
