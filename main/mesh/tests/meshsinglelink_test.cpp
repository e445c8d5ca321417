// Single-tracker links: aligning by one, two and three links, the refusals
// in their order, punching a tracker into the face its ray hits, and linking
// a tracker to a card's corners.
#include "mesh/meshsinglelink.h"

#include "core/base/str.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshlinks.h"
#include "mesh/data/meshsel.h"
#include "mesh/tests/meshfixture.h"

namespace {

constexpr int kFrame = 2;

class SingleLinkTest : public MeshTest {
protected:
  int Solved(Vector at, int state = 1) {
    const int t = scene.CreateTracker(cam.row);
    scene.SetInt(state, A_TRACKER, t, TrkF::SolveState);
    scene.Set(DT_VECTOR, &at, sizeof at, A_TRACKER, t, TrkF::SolvedPos);
    return t;
  }
  void Select(int m, int v) {
    ClearMeshVertexSelection(&scene, m);
    SetMeshVertexSelected(&scene, m, v, true);
  }
  Vector World(int m, int v) { return GetMeshVertexWorldPos(&scene, m, v, kFrame); }
  bool Align(int m, int v, int t, std::string* message) {
    if (m >= 0) Select(m, v);
    Str text;
    const bool ok = AlignMeshByLinking(&scene, m, t, kFrame, &text);
    *message = text.Text();
    return ok;
  }
  static void ExpectNear(Vector a, Vector b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
  }
  static double Dist(Vector a, Vector b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
  }
};

const std::vector<Vector> kShape = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0.5, 0.5, 1}};

TEST_F(SingleLinkTest, ThreeLinksPlaceTheMesh) {
  const int m = MeshWith(kShape);
  // Trackers of the shape turned a quarter about z, twice its size, moved.
  auto placed = [](Vector v) { return Vector{-2 * v.y + 3, 2 * v.x - 1, 2 * v.z + 4}; };
  const int t0 = Solved(placed(kShape[0])), t1 = Solved(placed(kShape[1])), t2 = Solved(placed(kShape[2]));
  std::string message;
  // The first only translates.
  ASSERT_TRUE(Align(m, 0, t0, &message)) << message;
  EXPECT_EQ(message, "");
  ExpectNear(World(m, 0), placed(kShape[0]), 1e-12);
  ExpectNear(World(m, 1), Vector{4, -1, 4}, 1e-12);
  ASSERT_EQ(scene.GetCount(A_MESH, m, MeshF::TrackerLinks), 1);
  VertexTrackerLink l;
  scene.Get(DT_VTXTRKLINK, &l, sizeof l, A_MESH, m, MeshF::TrackerLinks, 0);
  EXPECT_EQ(l.shot, 0);
  EXPECT_EQ(l.vertex, 0);
  EXPECT_EQ(l.tracker, t0);
  // The second scales and turns about the first.
  ASSERT_TRUE(Align(m, 1, t1, &message)) << message;
  ExpectNear(World(m, 0), placed(kShape[0]), 1e-12);
  ExpectNear(World(m, 1), placed(kShape[1]), 1e-12);
  Vector sc;
  scene.Get(DT_VECTOR, &sc, sizeof sc, A_MESH, m, MeshF::Scale);
  ExpectNear(sc, {2, 2, 2}, 1e-12);
  EXPECT_EQ(scene.GetCount(A_MESH, m, MeshF::TrackerLinks), 2);
  // The third turns about the line of the first two and links the triangle.
  ASSERT_TRUE(Align(m, 2, t2, &message)) << message;
  for (int v = 0; v < 4; ++v) ExpectNear(World(m, v), placed(kShape[v]), 1e-9);
  EXPECT_EQ(scene.GetCount(A_MESH, m, MeshF::TrackerLinks), 2);
  ASSERT_EQ(scene.GetCount(A_MESH, m, MeshF::TripleLinks), 1);
  TripleLink tl;
  scene.Get(DT_TRIPLELINK, &tl, sizeof tl, A_MESH, m, MeshF::TripleLinks, 0);
  EXPECT_EQ(tl.tracker, t2);
  EXPECT_EQ(tl.v[0], 0);
  EXPECT_EQ(tl.v[1], 1);
  EXPECT_EQ(tl.v[2], 2);
  EXPECT_NEAR(tl.c, 1, 1e-6);
  // A fourth: too many, before the tracker is even looked at.
  const int unsolved = Solved({0, 0, 0}, 0);
  scene.Set(DT_VTXTRKLINK, &l, sizeof l, A_MESH, m, MeshF::TrackerLinks, 2);
  EXPECT_FALSE(Align(m, 3, unsolved, &message));
  EXPECT_EQ(message, "Too many existing single-tracker links on this mesh for this operation");
}

TEST_F(SingleLinkTest, RefusalsComeFirstAndChangeNothing) {
  const int m = MeshWith(kShape);
  const int linked = Solved({5, 5, 5}), fresh = Solved({1, 1, 1}), unsolved = Solved({0, 0, 0}, 0);
  LinkVertexToTracker(&scene, m, 0, linked);
  const struct {
    int mesh, vertex, tracker;
    const char* message;
  } cases[] = {
      {-1, 1, fresh, "Must have set an edit mesh"},
      {m, 1, -1, "Needs to be exactly one tracker selected"},
      {m, 1, unsolved, "The tracker must already be solved for this operation"},
      {m, 0, fresh, "The vertex is already linked, remove that link"},
      {m, 1, linked, "The tracker is already linked, remove that link"},
      // Vertex 3 would land where vertex 0 is already held: no scale.
      {m, 3, Solved({5, 5, 5}), "The vertex and its trackers are too close together for this operation"},
  };
  for (const auto& c : cases) {
    std::string message;
    const Vector before = World(m, 1);
    EXPECT_FALSE(Align(c.mesh, c.vertex, c.tracker, &message)) << c.message;
    EXPECT_EQ(message, c.message);
    ExpectNear(World(m, 1), before, 0);
    EXPECT_EQ(scene.GetCount(A_MESH, m, MeshF::TrackerLinks), 1);
  }
  // Two vertices selected.
  SetMeshVertexSelected(&scene, m, 1, true);
  SetMeshVertexSelected(&scene, m, 2, true);
  Str text;
  EXPECT_FALSE(AlignMeshByLinking(&scene, m, fresh, kFrame, &text));
  EXPECT_STREQ(text.Text(), "Needs to be exactly one vertex selected");
  // An anchor whose tracker lost its solve.
  scene.SetInt(0, A_TRACKER, linked, TrkF::SolveState);
  std::string message;
  EXPECT_FALSE(Align(m, 1, fresh, &message));
  EXPECT_EQ(message, "The linked tracker must already be solved for this operation");
}

// A locked mesh cannot move, so it gets no link either.
TEST_F(SingleLinkTest, LockedMeshIsRefused) {
  const int m = MeshWith(kShape);
  scene.SetInt(1, A_MESH, m, MeshF::Lock);
  std::string message;
  EXPECT_FALSE(Align(m, 0, Solved({1, 2, 3}), &message));
  EXPECT_EQ(message, kLockedText);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::TrackerLinks), 0);
}

// A square at z = -4 before the camera, turned about y so its own axes are
// not the world's; the tracker lies behind it on the ray.
class PunchTest : public SingleLinkTest {
protected:
  int Square() {
    PoseObject(cam, 0, {0, 0, 0});
    const int m = MeshWith({{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}, {Face{7, {0, 1, 2}}, Face{7, {0, 2, 3}}});
    // Turned a half turn about y and set 4 in front: stored +z faces the camera.
    SetMeshLocalTransform(&scene, m, Transform{{-1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, -4}});
    const Point uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) scene.Set(DT_POINT, &uv[i], sizeof uv[i], A_MESH, m, MeshF::TexCoords, i);
    const int colors[4] = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000};
    for (int i = 0; i < 4; ++i) scene.SetInt(colors[i], A_MESH, m, MeshF::VertexColors, i);
    const Vector nz{0, 0, 1};
    for (int i = 0; i < 4; ++i) scene.Set(DT_VECTOR, &nz, sizeof nz, A_MESH, m, MeshF::Normals, i);
    return m;
  }
};

TEST_F(PunchTest, SplitsTheHitFaceRoundTheTracker) {
  const int m = Square();
  // World hit at (0.25, -0.5, -4); stored (-0.25, -0.5, 0) in face 0.
  const Vector T{0.25 * 1.5, -0.5 * 1.5, -6};
  const int t = Solved(T);
  ASSERT_TRUE(PunchTrackerIntoMesh(&scene, m, t, kFrame));
  ASSERT_EQ(scene.GetCount(A_MESH, m, MeshF::Vertices), 5);
  ExpectNear(World(m, 4), T, 1e-12);
  Point uv;
  scene.Get(DT_POINT, &uv, sizeof uv, A_MESH, m, MeshF::TexCoords, 4);
  EXPECT_NEAR(uv.x, 0.375, 1e-12);
  EXPECT_NEAR(uv.y, 0.25, 1e-12);
  // Weights (0.625, 0.125, 0.25) on 0x000000, 0x0000FF, 0x00FF00.
  EXPECT_EQ(scene.GetInt(A_MESH, m, MeshF::VertexColors, 4), (64 << 8) | 32);
  // The normal in the mesh's own axes (+z), not the world's (-z).
  Vector n;
  scene.Get(DT_VECTOR, &n, sizeof n, A_MESH, m, MeshF::Normals, 4);
  ExpectNear(n, {0, 0, 1}, 1e-12);
  ASSERT_EQ(scene.GetCount(A_MESH, m, MeshF::Faces), 4);
  const int want[4][3] = {{0, 2, 3}, {4, 0, 1}, {4, 1, 2}, {4, 2, 0}};
  for (int f = 0; f < 4; ++f) {
    Face face;
    scene.Get(DT_FACE, &face, sizeof face, A_MESH, m, MeshF::Faces, f);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(face.v[k], want[f][k]) << f;
  }
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelVertices), std::vector<int>{4});
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::TrackerLinks), 0);  // a mesh without links gets none
}

TEST_F(PunchTest, LinksWhenTheMeshHasLinksAndMissesChangeNothing) {
  const int m = Square();
  LinkVertexToTracker(&scene, m, 2, Solved({-1, 1, -4}));
  const int t = Solved({0.1, 0.1, -5});
  ASSERT_TRUE(PunchTrackerIntoMesh(&scene, m, t, kFrame));
  EXPECT_EQ(FindLinkedTracker(&scene, m, 4, 0), t);
  for (const Vector& away : {Vector{3, 0, -5}, Vector{0, 0, 5}}) {
    EXPECT_FALSE(PunchTrackerIntoMesh(&scene, m, Solved(away), kFrame));
    EXPECT_EQ(scene.GetCount(A_MESH, m, MeshF::Vertices), 5);
    EXPECT_EQ(scene.GetCount(A_MESH, m, MeshF::Faces), 4);
  }
  EXPECT_FALSE(PunchTrackerIntoMesh(&scene, m, Solved({0.1, 0.1, -5}, 0), kFrame));
}

TEST_F(SingleLinkTest, CardLinksItsCorners) {
  std::vector<Vector> grid;
  for (int y = 0; y <= 2; ++y)
    for (int x = 0; x <= 4; ++x) grid.push_back({x * 0.5, y * 1.0, 0});
  const int m = MeshWith(grid);
  const Vector seg{4, 2, 1};
  scene.Set(DT_VECTOR, &seg, sizeof seg, A_MESH, m, MeshF::Divisions);
  const int t = Solved({1, 0.5, 0});
  ASSERT_TRUE(LinkTrackerToCard(&scene, m, t, kFrame));
  TripleLink tl;
  scene.Get(DT_TRIPLELINK, &tl, sizeof tl, A_MESH, m, MeshF::TripleLinks, 0);
  EXPECT_EQ(tl.v[0], 0);
  EXPECT_EQ(tl.v[1], 4);
  EXPECT_EQ(tl.v[2], 10);
  EXPECT_NEAR(tl.a, 0.25, 1e-6);
  EXPECT_NEAR(tl.b, 0.5, 1e-6);
  EXPECT_NEAR(tl.c, 0.25, 1e-6);
  EXPECT_FALSE(LinkTrackerToCard(&scene, m, Solved({0, 0, 0}, 0), kFrame));
  const Vector tooMany{9, 9, 1};
  scene.Set(DT_VECTOR, &tooMany, sizeof tooMany, A_MESH, m, MeshF::Divisions);
  EXPECT_FALSE(LinkTrackerToCard(&scene, m, t, kFrame));
}

}  // namespace
