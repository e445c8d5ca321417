// Triangulation in a view: the faces are a counter-clockwise Delaunay
// triangulation of the distinct projected points, whatever the order or
// the coincidences of the input; the mesh keeps or replaces its faces by
// its vertex selection.
#include "mesh/triangulate.h"

#include <algorithm>
#include <map>
#include <set>
#include <random>
#include <utility>

#include "mesh/tests/meshfixture.h"

namespace {

using Faces = std::vector<std::array<int, 3>>;

double Area2(const std::vector<Point>& p, const std::array<int, 3>& f) {
  const Point &a = p[f[0]], &b = p[f[1]], &c = p[f[2]];
  return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// Whether d lies strictly inside the circle through a, b, c (counter-
// clockwise), by more than a relative margin.
bool StrictlyInCircle(const Point& a, const Point& b, const Point& c, const Point& d, double scale) {
  const double ax = a.x - d.x, ay = a.y - d.y, bx = b.x - d.x, by = b.y - d.y, cx = c.x - d.x, cy = c.y - d.y;
  const double det = (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
                     (cx * cx + cy * cy) * (ax * by - bx * ay);
  return det > 1e-9 * scale * scale * scale * scale;
}

std::vector<int> All(size_t n) {
  std::vector<int> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int>(i);
  return v;
}

// Every face counter-clockwise and not flat, no used point inside any
// face's circle, each edge in at most two faces, and the faces tile a disk
// with every point of `used` a corner: F = 2n - 2 - (rim edges).
void ExpectDelaunay(const std::vector<Point>& p, const std::vector<int>& used, const Faces& faces, double scale) {
  std::map<std::pair<int, int>, int> edges;
  std::map<int, int> corners;
  for (const auto& f : faces) {
    EXPECT_GT(Area2(p, f), 0) << f[0] << " " << f[1] << " " << f[2];
    for (int k = 0; k < 3; ++k) {
      ++corners[f[k]];
      ++edges[std::minmax(f[k], f[(k + 1) % 3])];
    }
    for (int v : used)
      EXPECT_FALSE(StrictlyInCircle(p[f[0]], p[f[1]], p[f[2]], p[v], scale)) << v << " in " << f[0] << " " << f[1] << " " << f[2];
  }
  int rim = 0;
  for (const auto& [e, uses] : edges) {
    EXPECT_LE(uses, 2);
    rim += uses == 1;
  }
  EXPECT_EQ(corners.size(), used.size());
  EXPECT_EQ(static_cast<int>(faces.size()), 2 * static_cast<int>(used.size()) - 2 - rim);
}

TEST(TriangulatePointsTest, RandomCloudAndGridAreDelaunayTilings) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-50, 50);
  std::vector<Point> cloud(300);
  for (Point& q : cloud) q = Point{u(rng), u(rng)};
  ExpectDelaunay(cloud, All(cloud.size()), TriangulatePoints(cloud, All(cloud.size())), 100);

  // A grid: every square's four corners on one circle.
  std::vector<Point> grid;
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 6; ++x) grid.push_back(Point{x * 0.5, y * 0.5});
  const Faces faces = TriangulatePoints(grid, All(grid.size()));
  ExpectDelaunay(grid, All(grid.size()), faces, 2.5);
  EXPECT_EQ(faces.size(), 50u);
}

// Twice the area of the convex hull of the points (monotone chain).
double HullArea2(std::vector<Point> p) {
  std::sort(p.begin(), p.end(), [](const Point& a, const Point& b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  const auto turn = [](const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<Point> hull(2 * p.size());
  size_t k = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  for (size_t i = p.size() - 1, low = k + 1; i-- > 0;) {
    while (k >= low && turn(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  double area2 = 0;
  for (size_t i = 0; i + 1 < k; ++i) area2 += hull[i].x * hull[i + 1].y - hull[i + 1].x * hull[i].y;
  return area2;
}

double FacesArea2(const std::vector<Point>& p, const Faces& faces) {
  double sum = 0;
  for (const auto& f : faces) sum += Area2(p, f);
  return sum;
}

// The faces reach the whole convex hull: a flat triangle on the rim has a
// circle far wider than the points, and it stays a face however far out
// that circle reaches.
TEST(TriangulatePointsTest, FacesCoverTheConvexHull) {
  const struct {
    const char* name;
    std::vector<Point> p;
    size_t faces;
  } cases[] = {
      {"flat rim triangle", {{0, 0}, {1, 0}, {0.5, 0.001}, {0.5, 1}}, 3},
      {"flatter rim triangle", {{0, 0}, {1, 0}, {0.5, 1e-7}, {0.5, 1}}, 3},
      {"flat triangles on two sides", {{0, 0}, {1, 0}, {0.5, 0.002}, {0, 1}, {1, 1}, {0.5, 0.998}}, 6},
  };
  for (const auto& c : cases) {
    const Faces faces = TriangulatePoints(c.p, All(c.p.size()));
    EXPECT_EQ(faces.size(), c.faces) << c.name;
    EXPECT_NEAR(FacesArea2(c.p, faces), HullArea2(c.p), 1e-12) << c.name;
    ExpectDelaunay(c.p, All(c.p.size()), faces, 1);
  }

  // Random points in a square: many thin triangles along its sides.
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1000);
  std::vector<Point> cloud(5000);
  for (Point& q : cloud) q = Point{u(rng), u(rng)};
  const Faces faces = TriangulatePoints(cloud, All(cloud.size()));
  EXPECT_NEAR(FacesArea2(cloud, faces), HullArea2(cloud), 1e-6 * HullArea2(cloud));
  ExpectDelaunay(cloud, All(cloud.size()), faces, 1000);
}

// Every lattice point on one circle (x² + y² = 5²·13²·17²·29², exact in
// doubles): each new point lies on the circle of nearly every face, so the
// cavities are far larger than usual, and the result must still be one
// fan of counter-clockwise faces over the whole polygon.
TEST(TriangulatePointsTest, ManyPointsOnOneCircleFillThePolygon) {
  const long long radius2 = 5LL * 5 * 13 * 13 * 17 * 17 * 29 * 29, radius = 5 * 13 * 17 * 29;
  std::vector<Point> p;
  for (long long x = -radius; x <= radius; ++x) {
    const long long y = std::llround(std::sqrt(static_cast<double>(radius2 - x * x)));
    if (y * y + x * x != radius2) continue;
    p.push_back(Point{static_cast<double>(x), static_cast<double>(y)});
    if (y != 0) p.push_back(Point{static_cast<double>(x), static_cast<double>(-y)});
  }
  ASSERT_EQ(p.size(), 324u);  // 4 × 3⁴ ways
  const Faces faces = TriangulatePoints(p, All(p.size()));
  EXPECT_EQ(faces.size(), p.size() - 2);
  for (const auto& f : faces) EXPECT_GT(Area2(p, f), 0) << f[0] << " " << f[1] << " " << f[2];
  EXPECT_NEAR(FacesArea2(p, faces), HullArea2(p), 1e-9 * HullArea2(p));
}

TEST(TriangulatePointsTest, SquareGivesTwoCounterClockwiseFaces) {
  const std::vector<Point> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const std::vector<int>& order : {std::vector<int>{0, 1, 2, 3}, std::vector<int>{3, 1, 2, 0}}) {
    const Faces faces = TriangulatePoints(square, order);
    ASSERT_EQ(faces.size(), 2u);
    for (const auto& f : faces) EXPECT_DOUBLE_EQ(Area2(square, f), 1.0);
    EXPECT_EQ(faces, TriangulatePoints(square, All(4)));  // the order given does not matter
  }
  // Sorted by x then y, corner 2 comes last and lies on the circle through
  // 0, 3 and 1, which counts as inside: the diagonal is 0-2, not 1-3.
  EXPECT_EQ(TriangulatePoints(square, All(4)), (Faces{{2, 3, 0}, {2, 0, 1}}));
}

// Points that coincide (within 1e-5 of the extent) count once: the lower
// number keeps its faces; fewer than three distinct points, or three on a
// line, give none.
TEST(TriangulatePointsTest, CoincidentAndTooFewPoints) {
  const std::vector<Point> p{{0, 0}, {4, 0}, {0, 4}, {4, 0.00001}, {0, 4}, {2, 2}, {2, 2}};
  const Faces faces = TriangulatePoints(p, {4, 3, 2, 1, 0});
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_EQ(std::multiset<int>(faces[0].begin(), faces[0].end()), (std::multiset<int>{0, 1, 2}));

  const struct {
    std::vector<int> used;
  } few[] = {{{}}, {{5}}, {{0, 1}}, {{5, 6, 5}}, {{0, 1, 3}}, {{1, 2, 5}}, {{0, 5}}};
  for (const auto& c : few) EXPECT_TRUE(TriangulatePoints(p, c.used).empty()) << c.used.size();
}

// Vertices read from a file may hold NaN or infinite coordinates: they get
// no faces and the others are triangulated as without them.
TEST(TriangulatePointsTest, NonFinitePointsAreLeftOut) {
  std::vector<Point> p;
  std::vector<int> finite;
  for (int i = 0; i < 60; ++i) {
    const double bad[] = {NAN, INFINITY, -INFINITY};
    if (i % 3 == 0) {
      p.push_back(Point{i * 1.0, (i * 7 % 11) * 1.0});
      finite.push_back(i);
    } else {
      p.push_back(i % 2 ? Point{bad[i % 3], i * 1.0} : Point{i * 1.0, bad[i % 3]});
    }
  }
  std::vector<Point> only;
  for (int i : finite) only.push_back(p[i]);
  Faces expected = TriangulatePoints(only, All(only.size()));
  for (auto& f : expected)
    for (int& v : f) v = finite[v];
  EXPECT_EQ(TriangulatePoints(p, All(p.size())), expected);
}

class TriangulateMeshTest : public MeshTest {
protected:
  void Select(int m, const std::vector<int>& vertices) {
    for (size_t i = 0; i < vertices.size(); ++i) {
      scene.SetInt(vertices[i], A_MESH, m, MeshF::SelVertices, static_cast<int>(i));
      scene.SetInt(1, A_MESH, m, MeshF::VertexFlags, vertices[i]);
    }
  }
  std::vector<Face> FacesOf(int m) {
    std::vector<Face> out(scene.GetSafeCount(A_MESH, m, MeshF::Faces));
    for (size_t i = 0; i < out.size(); ++i)
      scene.Get(DT_FACE, &out[i], sizeof(Face), A_MESH, m, MeshF::Faces, static_cast<int>(i));
    return out;
  }
};

// A unit square in a world plane, seen head-on by views that turn it: the
// two faces wind counter-clockwise in each view, the old faces and face
// selection are gone and the face flags lose as many entries.
TEST_F(TriangulateMeshTest, AllVerticesReplaceTheFacesAndWindCounterClockwiseInTheView) {
  const struct {
    Vector corners[4];
    Transform view;
  } cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 5, 9}}},
      // Looking along +y: view x is world x, view y is world z.
      {{{0, 3, 0}, {1, 3, 0}, {1, 3, 1}, {0, 3, 1}}, {{1, 0, 0, 0, 0, 1, 0, -1, 0, 0, -9, 0}}},
      // Looking along -y from the other side: view x is world -x.
      {{{0, 3, 0}, {1, 3, 0}, {1, 3, 1}, {0, 3, 1}}, {{-1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 9, 0}}},
  };
  for (const auto& c : cases) {
    const int m = MeshWith({c.corners[0], c.corners[1], c.corners[2], c.corners[3]}, {{0, {0, 1, 2}}, {0, {0, 2, 3}}, {0, {1, 2, 3}}});
    scene.SetInt(1, A_MESH, m, MeshF::SelFaces, 0);
    for (int i = 0; i < 4; ++i) scene.SetInt(9, A_MESH, m, MeshF::FaceFlags, i);
    TriangulateMesh(&scene, m, 0, c.view);
    const std::vector<Face> faces = FacesOf(m);
    ASSERT_EQ(faces.size(), 2u);
    Transform toView;
    XformInvert(&toView, &c.view);
    std::vector<Point> seen;
    for (const Vector& v : c.corners)
      seen.push_back(Point{v.x * toView.m[0] + v.y * toView.m[3] + v.z * toView.m[6] + toView.m[9],
                           v.x * toView.m[1] + v.y * toView.m[4] + v.z * toView.m[7] + toView.m[10]});
    for (const Face& f : faces) {
      EXPECT_EQ(f.flags, 7);
      EXPECT_NEAR(Area2(seen, {f.v[0], f.v[1], f.v[2]}), 1.0, 1e-12);
    }
    EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::SelFaces), 0);
    EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::FaceFlags), 1);
  }
}

TEST_F(TriangulateMeshTest, SelectedVerticesAddFacesAfterTheExistingOnes) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5, 0.5, 0}}, {{3, {0, 1, 4}}});
  scene.SetInt(0, A_MESH, m, MeshF::SelFaces, 0);
  Select(m, {0, 1, 2, 3});
  const Transform view{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
  TriangulateMesh(&scene, m, 0, view);
  const std::vector<Face> faces = FacesOf(m);
  ASSERT_EQ(faces.size(), 3u);
  EXPECT_EQ(faces[0].flags, 3);
  for (size_t i = 1; i < 3; ++i)
    for (int v : faces[i].v) EXPECT_NE(v, 4);  // not selected
  EXPECT_EQ(Ints(A_MESH, m, MeshF::SelFaces), std::vector<int>{0});
}

TEST_F(TriangulateMeshTest, TooFewDistinctVerticesLeaveNoFaces) {
  const int m = MeshWith({{0, 0, 0}, {1, 1, 0}, {0, 0, 5}}, {{0, {0, 1, 2}}});
  TriangulateMesh(&scene, m, 0, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}});
  EXPECT_TRUE(FacesOf(m).empty());
}

}  // namespace
