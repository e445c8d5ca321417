#include "duzeruzur/vscache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "duzeruzur/tests/testthreads.h"
#include "mesh/tests/meshfixture.h"

namespace {

const Transform kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
constexpr double kFov = 60 * M_PI / 180;

class CacheTest : public MeshTest {
protected:
  // A quad at depth z (the plane z = const, x and y in [-h, h]) wound so its
  // normal faces +z (the camera) when `front`.
  int Quad(double z, double h, bool front) {
    std::vector<Face> f = front ? std::vector<Face>{{7, {0, 1, 2}}, {7, {0, 2, 3}}}
                                : std::vector<Face>{{7, {0, 2, 1}}, {7, {0, 3, 2}}};
    return MeshWith({{-h, -h, z}, {h, -h, z}, {h, h, z}, {-h, h, z}}, f);
  }
  void SetTexCoords(int m, const std::vector<Point>& uv) {
    for (size_t i = 0; i < uv.size(); ++i)
      scene.Set(DT_POINT, &uv[i], sizeof(Point), A_MESH, m, MeshF::TexCoords, static_cast<int>(i));
  }
  // A flat grid of cells x cells quads facing the camera on the plane z,
  // x and y in [-h, h].
  int FlatGrid(int cells, double h, double z) {
    std::vector<Vector> v;
    std::vector<Face> f;
    for (int j = 0; j <= cells; ++j)
      for (int i = 0; i <= cells; ++i) v.push_back({-h + 2 * h * i / cells, -h + 2 * h * j / cells, z});
    for (int j = 0; j < cells; ++j) {
      for (int i = 0; i < cells; ++i) {
        const int a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, d = c + 1;
        f.push_back({7, {a, b, d}});
        f.push_back({7, {a, d, c}});
      }
    }
    return MeshWith(v, f);
  }
  static Tab<int32_t> Rows(std::initializer_list<int> rows) {
    Tab<int32_t> t;
    for (int r : rows) t.Add(r);
    return t;
  }
  int Hit(const DuzeRuzurCache& c, Vector d, double p[3], int32_t* row) {
    const double q[3] = {d.x, d.y, d.z};
    return c.Lookup(q, p, row);
  }
};

TEST_F(CacheTest, RayReturnsTheNearerOfStackedPlanes) {
  const int far = Quad(-5, 1, true), nearer = Quad(-3, 1, true);
  for (auto order : {Rows({far, nearer}), Rows({nearer, far})}) {
    LinearDuzeRuzurCache c(&scene, 0, kIdentity, kFov, 1);
    c.Build(order);
    double p[3];
    int32_t row = 99;
    const double n = std::sqrt(0.01 + 0.04 + 1);
    ASSERT_EQ(Hit(c, {0.1 / n, -0.2 / n, -1 / n}, p, &row), 1);
    EXPECT_EQ(row, nearer);
    EXPECT_NEAR(p[2], -3, 1e-12);
    EXPECT_NEAR(p[0], 0.3, 1e-12);
    EXPECT_NEAR(p[1], -0.6, 1e-12);
  }
}

TEST_F(CacheTest, BackFacesAndInvertedNormals) {
  struct Case {
    bool front;
    int backFace, invertNormal;
    int hit;
  } cases[] = {{true, 0, 0, 1}, {false, 0, 0, 0}, {false, 1, 0, 1},
               {true, 0, 1, 0}, {false, 0, 1, 1}, {true, 1, 1, 1}};
  for (const Case& k : cases) {
    const int m = Quad(-2, 1, k.front);
    scene.SetInt(k.backFace, A_MESH, m, MeshF::BackFace);
    scene.SetInt(k.invertNormal, A_MESH, m, MeshF::InvertNormals);
    LinearDuzeRuzurCache c(&scene, 0, kIdentity, kFov, 1);
    c.Build(Rows({m}));
    double p[3];
    int32_t row = 5;
    EXPECT_EQ(Hit(c, {0.1, 0.05, -1}, p, &row), k.hit) << k.front << k.backFace << k.invertNormal;
    EXPECT_EQ(row, k.hit ? m : -1);
  }
}

TEST_F(CacheTest, MissesAndEmptyCaches) {
  const int m = Quad(-2, 1, true);
  const int hidden = Quad(-1, 1, true);
  scene.SetInt(0, A_MESH, hidden, MeshF::Show);
  const int empty = MeshWith({{0, 0, -1}});
  LinearDuzeRuzurCache c(&scene, 0, kIdentity, kFov, 1);
  c.Build(Rows({m, hidden, empty}));
  double p[3];
  int32_t row;
  ASSERT_EQ(Hit(c, {0.1, 0.05, -1}, p, &row), 1);
  EXPECT_EQ(row, m);  // the hidden mesh is nearer but not cached
  const Vector misses[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0.9, 0, -0.1}};
  for (const Vector& d : misses) EXPECT_EQ(Hit(c, d, p, &row), 0) << d.x << " " << d.y << " " << d.z;

  // A face naming vertices the mesh lacks is left out; the others stay.
  const int broken = MeshWith({{-0.5, -0.5, -1.5}, {0.5, -0.5, -1.5}, {0.5, 0.5, -1.5}},
                              {{7, {0, 1, 7}}, {7, {0, -2, 2}}, {7, {0, 1, 2}}});
  LinearDuzeRuzurCache partial(&scene, 0, kIdentity, kFov, 1);
  partial.Build(Rows({broken}));
  EXPECT_EQ(partial.FaceCount(), 1);
  EXPECT_EQ(Hit(partial, {0.1, -0.05, -1}, p, &row), 1);
  EXPECT_EQ(row, broken);

  LinearDuzeRuzurCache none(&scene, 0, kIdentity, kFov, 1);
  none.Build(Rows({hidden, empty}));
  EXPECT_EQ(none.FaceCount(), 0);
  EXPECT_EQ(Hit(none, {0.1, 0.05, -1}, p, &row), 0);
  EXPECT_EQ(none.bounds[0], -1);
  EXPECT_EQ(none.bounds[3], 1);
}

TEST_F(CacheTest, TextureModeNearestFaceAtOneCoordinateAndNothingBehind) {
  const int far = Quad(-5, 1, true), nearer = Quad(-3, 1, true);
  const std::vector<Point> uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  SetTexCoords(far, uv);
  SetTexCoords(nearer, uv);
  // Half of this quad lies behind the camera: its faces stay whole and the
  // points with z >= 0 are no hits.
  const int across = MeshWith({{-1, -1, -2}, {1, -1, -2}, {1, -1, 2}, {-1, -1, 2}},
                              {{7, {0, 2, 1}}, {7, {0, 3, 2}}});
  SetTexCoords(across, {{2, 0}, {3, 0}, {3, 1}, {2, 1}});
  // Texture coordinates missing for the last two vertices read (0, 0).
  const int shortList = MeshWith({{-0.5, -0.5, -1}, {0.5, -0.5, -1}, {0.5, 0.5, -1}}, {{7, {0, 1, 2}}});
  SetTexCoords(shortList, {{0, 1}, {1, 0}});
  scene.SetInt(1, A_MESH, shortList, MeshF::BackFace);
  LinearDuzeRuzurCache c(&scene, 0, kIdentity, 0, 1);
  c.Build(Rows({far, nearer, across, shortList}));
  ASSERT_TRUE(c.textureMode);
  struct Case {
    double u, v;
    int hit;
    int row;
    double z;
  } cases[] = {
      {0.25, 0.9, 1, nearer, -3}, {0.75, 0.75, 1, nearer, -3}, {2.5, 0.25, 1, across, -1},
      {2.5, 0.5, 0, 42, 0},       {2.5, 0.75, 0, 42, 0},       {1.5, 0.5, 0, 42, 0},
      {-0.1, 0.5, 0, 42, 0},      {0.1, 0.1, 1, shortList, -1},
  };
  // (0.1, 0.1) lies in the nearer quad's texture too, but the face of the
  // short list (whose third vertex reads (0, 0)), at z = -1, is nearer still.
  for (const Case& k : cases) {
    double p[3] = {};
    int32_t row = 42;
    const double q[3] = {k.u, k.v, 0};
    EXPECT_EQ(c.Lookup(q, p, &row), k.hit) << k.u << " " << k.v;
    EXPECT_EQ(row, k.row) << k.u << " " << k.v;
    if (k.hit) {
      EXPECT_NEAR(p[2], k.z, 1e-9) << k.u << " " << k.v;
    }
  }
}

TEST_F(CacheTest, VRQueryOnACubeDiagonalTakesTheLowerFace) {
  VRDuzeRuzurCache c(&scene, 0, kIdentity);
  // Face k looks along -(row 2 of its rotation).
  for (int k = 0; k < 6; ++k) {
    const double* z = &c.rotations[k].m[6];
    const double d[3] = {-z[0], -z[1], -z[2]};
    EXPECT_EQ(VRCacheFaceFor(c, d), k);
  }
  // Directions whose smallest s_k is shared, bit for bit, by two or three
  // faces (0 looks along -z, 1 along -x, 3 along +x, 4 along +y, 5 along -y).
  struct Case {
    double d[3];
    int face;
  } cases[] = {{{-1, -1, -1}, 0}, {{-1, -1, 0}, 1}, {{1, -1, 0}, 3}, {{0, 1, -1}, 0}, {{1, 1, 0}, 3}};
  for (const Case& k : cases) EXPECT_EQ(VRCacheFaceFor(c, k.d), k.face) << k.d[0] << k.d[1] << k.d[2];
}

TEST_F(CacheTest, VRFindsMeshesAllAround) {
  // A box of six inward-facing quads around the camera: every direction
  // meets the wall at distance 2 along its largest axis.
  const int m = MeshWith({{-2, -2, -2}, {2, -2, -2}, {2, 2, -2}, {-2, 2, -2},
                          {-2, -2, 2}, {2, -2, 2}, {2, 2, 2}, {-2, 2, 2}},
                         {{7, {0, 1, 2}}, {7, {0, 2, 3}}, {7, {4, 6, 5}}, {7, {4, 7, 6}},
                          {7, {0, 4, 5}}, {7, {0, 5, 1}}, {7, {3, 2, 6}}, {7, {3, 6, 7}},
                          {7, {0, 3, 7}}, {7, {0, 7, 4}}, {7, {1, 5, 6}}, {7, {1, 6, 2}}});
  scene.SetInt(1, A_MESH, m, MeshF::BackFace);
  VRDuzeRuzurCache c(&scene, 0, kIdentity);
  c.Build(Rows({m}));
  const Vector dirs[] = {{0.1, 0.2, -1}, {1, 0.3, 0.1}, {-0.2, 1, 0.4}, {0.3, -1, -0.2}, {-1, 0.1, 0.5}, {0.2, 0.1, 1}};
  for (const Vector& v : dirs) {
    const double len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const double d[3] = {v.x / len, v.y / len, v.z / len};
    const double big = std::max({std::fabs(d[0]), std::fabs(d[1]), std::fabs(d[2])});
    double p[3];
    int32_t row;
    ASSERT_EQ(c.Lookup(d, p, &row), 1) << v.x << " " << v.y << " " << v.z;
    EXPECT_EQ(row, m);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p[k], 2 * d[k] / big, 1e-9);
  }
}

// In (x, y); positive when counter-clockwise.
double SignedArea(const Vector& a, const Vector& b, const Vector& c) {
  return 0.5 * ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
}

// A cache whose side planes are set by hand, for the clipping steps.
struct ClipRig {
  explicit ClipRig(QilI* scene) : cache(scene, 0, kIdentity, kFov, 1) {
    out.cache = &cache;
    // Plane k = 0 alone matters for these cases: x > 0 is inside; the
    // others hold every point of the cases.
    cache.sidePlanes[0] = {1, 0, 0};
    cache.sidePlanes[1] = {0, 0, -1};
    cache.sidePlanes[2] = {0, 0, -1};
    cache.sidePlanes[3] = {0, 0, -1};
  }
  LinearDuzeRuzurCache cache;
  ClipOutput out;
};

TEST_F(CacheTest, ClipTriangleCutsOnThePlaneAndKeepsTheWinding) {
  struct Case {
    Vector p[3];
    int pieces;
    double area;  // of the part with x > 0 (all at z = -1)
  } cases[] = {
      {{{-1, 0, -1}, {1, 0, -1}, {1, 2, -1}}, 2, 1.5},   // two inside
      {{{1, 0, -1}, {-1, 0, -1}, {-1, 2, -1}}, 1, 0.5},   // one inside
      {{{0, 0, -1}, {-1, 0, -1}, {-1, 2, -1}}, 0, 0},     // a vertex on the plane is outside
      {{{1, 0, -1}, {0, 0, -1}, {0, 2, -1}}, 1, 1},      // two on the plane, one inside
      {{{1, 0, -1}, {2, 0, -1}, {2, 2, -1}}, 1, 1},      // wholly inside
  };
  for (const Case& k : cases) {
    ClipRig rig(&scene);
    for (const Vector& v : k.p) rig.cache.vertices.Add(v);
    ClipTriangle(&rig.out, DRFace{5, {0, 1, 2}}, 3, 0);
    const double winding = SignedArea(k.p[0], k.p[1], k.p[2]) > 0 ? 1 : -1;
    ASSERT_EQ(rig.out.faces.Count(), k.pieces) << k.area;
    double area = 0;
    for (int i = 0; i < rig.out.faces.Count(); ++i) {
      const DRFace& f = rig.out.faces[i];
      EXPECT_EQ(f.flags, 5);
      EXPECT_EQ(rig.out.faceMesh[i], 3);
      Vector q[3];
      for (int j = 0; j < 3; ++j) {
        q[j] = f.v[j] >= 0 ? rig.cache.vertices[f.v[j]] : rig.out.vertices[~f.v[j]];
        EXPECT_GE(q[j].x, 0);
      }
      const double a = winding * SignedArea(q[0], q[1], q[2]);
      EXPECT_GT(a, 0);  // the source's winding
      area += a;
    }
    EXPECT_NEAR(area, k.area, 1e-12);
    for (int j = 0; j < rig.out.vertices.Count(); ++j) EXPECT_EQ(rig.out.vertices[j].x, 0);
  }
}

TEST_F(CacheTest, FaceReachingBehindTheCameraLeavesPiecesInTheViewPyramid) {
  // One vertex behind the camera, two in view.
  const int m = MeshWith({{-0.2, -0.1, -2}, {0.3, -0.1, -2}, {0, 0.2, 1}}, {{7, {0, 1, 2}}});
  scene.SetInt(1, A_MESH, m, MeshF::BackFace);
  LinearDuzeRuzurCache c(&scene, 0, kIdentity, kFov, 1.5);
  c.Build(Rows({m}));
  ASSERT_GT(c.FaceCount(), 0);
  int onPlane = 0;
  for (int f = 0; f < c.FaceCount(); ++f) {
    for (int j : c.faces[f].v) {
      const Vector& p = c.vertices[j];
      EXPECT_LT(p.z, 0);
      for (const Vector& n : c.sidePlanes) {
        const double d = n.x * p.x + n.y * p.y + n.z * p.z;
        EXPECT_GT(d, -1e-12);
        onPlane += std::fabs(d) < 1e-12;
      }
    }
  }
  EXPECT_GT(onPlane, 0);
  // A ray through the part in view still finds the face.
  double p[3];
  int32_t row;
  EXPECT_EQ(Hit(c, {0.02, -0.02, -1}, p, &row), 1);

  // Wholly behind the camera, or in front but beside the view: nothing stays.
  const int behind = MeshWith({{-1, -1, 1}, {1, -1, 1}, {0, 1, 2}}, {{7, {0, 1, 2}}});
  const int beside = MeshWith({{10, -1, -1}, {12, -1, -1}, {11, 1, -1}}, {{7, {0, 1, 2}}});
  for (int r : {behind, beside}) scene.SetInt(1, A_MESH, r, MeshF::BackFace);
  LinearDuzeRuzurCache gone(&scene, 0, kIdentity, kFov, 1.5);
  gone.Build(Rows({behind, beside}));
  EXPECT_EQ(gone.FaceCount(), 0);
}

TEST_F(CacheTest, GroundPlaneHitsEqualTheAnalyticPointsAtAnyThreadCount) {
  // A 100 x 100 grid on y = -1 reaching behind the camera (z from -990 to
  // 10), enough faces and vertices for the pool to split the work.
  std::vector<Vector> v;
  std::vector<Face> f;
  const int n = 100;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) v.push_back({-1000.0 + 20 * i, -1, 10.0 - 10 * j});
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      f.push_back({7, {a, b, d}});
      f.push_back({7, {a, d, c}});
    }
  }
  const int m = MeshWith(v, f);
  scene.SetInt(1, A_MESH, m, MeshF::BackFace);
  const double aspect = 16.0 / 9, c = std::tan(kFov / 2);
  for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), Pool15()}) {
    WithPool(pool, [&] {
      LinearDuzeRuzurCache cache(&scene, 0, kIdentity, kFov, aspect);
      cache.Build(Rows({m}));
      int hits = 0;
      for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 64; ++x) {
          Vector d{c * (2 * (x + 0.5) / 64 - 1), c / aspect * (2 * (y + 0.5) / 36 - 1), -1};
          const double len = std::sqrt(d.x * d.x + d.y * d.y + 1);
          d = {d.x / len, d.y / len, d.z / len};
          double p[3];
          int32_t row;
          const int got = Hit(cache, d, p, &row);
          // The analytic point, when it lies on the grid's rectangle.
          const double t = d.y < 0 ? -1 / d.y : -1;
          const bool expect = t > 0 && std::fabs(t * d.x) < 1000 && t * d.z > -990;
          ASSERT_EQ(got, expect) << x << " " << y;
          if (!got) continue;
          ++hits;
          EXPECT_NEAR(p[0], t * d.x, 1e-9);
          EXPECT_NEAR(p[1], -1, 1e-9);
          EXPECT_NEAR(p[2], t * d.z, 1e-9);
        }
      }
      EXPECT_GT(hits, 900);
    });
  }
}

TEST_F(CacheTest, LookupsInAnyOrderGiveTheAnswersOfTheirRay) {
  // A grid on z = -1 over x, y in [-1/2, 1/2] before one on z = -2 over
  // [-2, 2]: both project onto powers of two, so the quadtree's midlines
  // are exact and the queries below fall on them, on shared edges and on
  // the bounds. Ray (-qx, -qy, -1) has the image position (qx, qy) and
  // meets the near grid at t = 1, the far one at t = 2.
  const int nearer = FlatGrid(16, 0.5, -1), farther = FlatGrid(16, 2, -2);
  const double wide = 2 * std::atan(2.0);  // no face reaches past the view
  // More caches than a thread keeps walks for: asked in turn, each lookup
  // of one starts afresh.
  std::vector<std::unique_ptr<LinearDuzeRuzurCache>> caches;
  for (int k = 0; k < 9; ++k) {
    caches.push_back(std::make_unique<LinearDuzeRuzurCache>(&scene, 0, kIdentity, wide, 1));
    caches.back()->Build(Rows({nearer, farther}));
  }
  struct Answer {
    int hit;
    int32_t row;
    double p[3];
  };
  const int n = 2 * 136 + 1;  // q from -1.0625 to 1.0625 in steps of 1/128
  auto query = [&](int i, Vector* d) {
    const double qx = (i % n - 136) / 128.0, qy = (i / n - 136) / 128.0;
    *d = {-qx, -qy, -1};
  };
  auto ask = [&](const LinearDuzeRuzurCache& c, int i) {
    Vector d;
    query(i, &d);
    Answer a{};
    a.hit = Hit(c, d, a.p, &a.row);
    return a;
  };
  std::vector<Answer> rows(n * n);
  for (int i = 0; i < n * n; ++i) rows[i] = ask(*caches[0], i);
  for (int i = 0; i < n * n; ++i) {
    Vector d;
    query(i, &d);
    const double q = std::max(std::fabs(d.x), std::fabs(d.y));
    const Answer& a = rows[i];
    ASSERT_EQ(a.hit, q <= 1) << i;
    if (!a.hit) continue;
    const double t = q <= 0.5 ? 1 : 2;
    ASSERT_EQ(a.row, t == 1 ? nearer : farther) << i;
    EXPECT_EQ(a.p[0], t * d.x) << i;
    EXPECT_EQ(a.p[1], t * d.y) << i;
    EXPECT_EQ(a.p[2], -t) << i;
  }
  // Backwards, by columns, and one query per cache in turn: the same
  // answers to the bit.
  auto expectSame = [&](const Answer& a, int i, const char* order) {
    const Answer& r = rows[i];
    ASSERT_EQ(a.hit, r.hit) << order << " " << i;
    ASSERT_EQ(a.row, r.row) << order << " " << i;
    for (int k = 0; a.hit && k < 3; ++k) ASSERT_EQ(a.p[k], r.p[k]) << order << " " << i;
  };
  for (int i = n * n - 1; i >= 0; --i) expectSame(ask(*caches[1], i), i, "backwards");
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y) expectSame(ask(*caches[2], y * n + x), y * n + x, "columns");
  for (int i = 0; i < n * n; ++i) expectSame(ask(*caches[i % 9], i), i, "in turn");
}

TEST_F(CacheTest, CoincidentFacesGoToTheFaceFirstOnTheWalk) {
  // Faces on one plane facing the camera along z meet a ray at the very
  // same t, so the first face on the walk from the root whose triangle
  // holds the query keeps the hit: nodes from the root down, each node's
  // faces in bucket order. A quad over the whole grid crosses both midlines
  // and stays at the root, as do the grid faces touching the centre.
  const int grid = FlatGrid(16, 0.5, -1), big = Quad(-1, 0.5, true), twin = Quad(-1, 0.5, true);
  const double wide = 2 * std::atan(2.0);
  auto holds = [](const Point& a, const Point& b, const Point& c, double x, double y) {
    const double u = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    const double v = (c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x);
    const double w = (a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x);
    return (u >= 0 && v >= 0 && w >= 0) || (u <= 0 && v <= 0 && w <= 0);
  };
  const std::initializer_list<int> orders[] = {{grid, big}, {big, grid}, {big, twin, grid}, {grid, twin, big}};
  for (const auto& order : orders) {
    LinearDuzeRuzurCache c(&scene, 0, kIdentity, wide, 1);
    c.Build(Rows(order));
    std::set<int32_t> winners;
    // Off every grid line and diagonal, so only ties decide.
    for (int j = 0; j < 128; ++j) {
      for (int i = 0; i < 128; ++i) {
        const Vector d{(i - 63.3) / 128, (j - 63.6) / 128, -1};
        const double qx = d.x / d.z, qy = d.y / d.z;
        int32_t expected = -1;
        for (const QuadNode* n = c.root; n && expected < 0; n = n->child[QuadChildAt(n, qx, qy)]) {
          for (const QuadBucket* b = n->head; b && expected < 0; b = b->next) {
            for (int s = 0; s < kQuadBucketSize && b->entry[s] >= 0 && expected < 0; ++s) {
              const DRFace& f = c.faces[b->entry[s]];
              if (holds(c.points2D[f.v[0]], c.points2D[f.v[1]], c.points2D[f.v[2]], qx, qy))
                expected = c.faceMesh[b->entry[s]];
            }
          }
        }
        double p[3];
        int32_t row = -1;
        ASSERT_EQ(Hit(c, d, p, &row), 1) << i << " " << j;
        ASSERT_EQ(row, expected) << i << " " << j;
        EXPECT_EQ(p[2], -1);
        winners.insert(row);
      }
    }
    EXPECT_EQ(winners.size(), 2u);  // the grid at the centre, a quad elsewhere
  }
}

TEST_F(CacheTest, EqualZeroSizeBoxesStopSplittingAtTheDepthBound) {
  // Seven degenerate faces whose vertices all project to one point. Near 0
  // the child boxes keep shrinking for about a thousand levels.
  for (double at : {-0.1, 1e-300}) {
    LinearDuzeRuzurCache c(&scene, 0, kIdentity, kFov, 1);
    for (int k = 0; k < 3; ++k) c.vertices.Add({-at * (k + 1), -at * (k + 1), -(k + 1.0)});
    for (int k = 0; k < 3; ++k) c.points2D.Add({at, at});
    for (int k = 0; k < 7; ++k) {
      c.faces.Add(DRFace{7, {0, 1, 2}});
      c.normals.Add({0, 0, 0});
      c.boxes.Add(DRBox{{at, at, at, at}});
      c.faceMesh.Add(k);
    }
    const double box[4] = {-1, -1, 1, 1};
    c.root = c.pool.NewNode(box, 0);
    for (int f = 0; f < 7; ++f) c.InsertFace(c.root, f);
    EXPECT_LE(QuadMaxDepth(c.root), 48) << at;
    EXPECT_GE(QuadMaxDepth(c.root), 10) << at;  // it did split while the boxes told apart
  }
}

TEST_F(CacheTest, WorkerBuildsReadTheMeshesOnTheMainThread) {
  const int m = Quad(-2, 1, true);
  LinearDuzeRuzurCache onMain(&scene, 0, kIdentity, kFov, 1);
  onMain.Build(Rows({m}));
  LinearDuzeRuzurCache onWorker(&scene, 0, kIdentity, kFov, 1);
  const int served = RunOnWorkerServing([&] { onWorker.Build(Rows({m})); });
  ASSERT_NE(served, -1) << "the worker's build did not finish";
  EXPECT_GE(served, 1);  // the mesh was copied through the send queue
  ASSERT_EQ(onWorker.FaceCount(), onMain.FaceCount());
  ASSERT_EQ(onWorker.vertices.Count(), onMain.vertices.Count());
  for (int i = 0; i < onMain.vertices.Count(); ++i) EXPECT_EQ(onWorker.vertices[i].z, onMain.vertices[i].z);
}

}  // namespace

namespace {

// Doubles near x: x itself, its neighbours, and those next to the floats
// around it and halfway between them.
std::vector<double> DoublesNear(double x) {
  std::vector<double> out;
  const float fmax = std::numeric_limits<float>::max();
  const float f = std::fabs(x) <= fmax ? static_cast<float>(x) : std::copysign(fmax, static_cast<float>(x > 0 ? 1 : -1));
  const double inf = std::numeric_limits<double>::infinity();
  const float finf = std::numeric_limits<float>::infinity();
  for (double c : {x, double(f), double(std::nextafter(f, finf)), double(std::nextafter(f, -finf)),
                   0.5 * (double(f) + double(std::nextafter(f, finf))),
                   0.5 * (double(f) + double(std::nextafter(f, -finf)))}) {
    out.push_back(c);
    double up = c, down = c;
    for (int k = 0; k < 3; ++k) out.push_back(up = std::nextafter(up, inf)), out.push_back(down = std::nextafter(down, -inf));
  }
  return out;
}

}  // namespace

TEST(RunKeyTest, KeyBoxesNeverCutOffAQueryTheExactBoxHoldsNorPassOneItMisses) {
  // Box sides that round to a float on either side of them, floats, both
  // zeros, the smallest subnormal, the float range's ends and beyond it.
  const double fmax = std::numeric_limits<float>::max();
  const double sides[] = {0.1, 0.7, -0.1, -0.7, 0.5, 1 + 0x1p-30, 0, -0.0, 0x1p-149, -0x1p-149,
                          1e-300, -1e-300, fmax, -fmax, 1e300, -1e300, 3.4028235677973366e38};
  int unsure = 0;
  for (double lo : sides) {
    for (double hi : sides) {
      if (!(lo <= hi)) continue;
      const DRBox exact{{lo, lo, hi, hi}};
      const DRRunEntry e = DRRunEntryFor(7, exact);
      ASSERT_EQ(e.face, 7);
      std::vector<double> qs = DoublesNear(lo);
      for (double q : DoublesNear(hi)) qs.push_back(q);
      for (double qx : qs) {
        // y well inside wherever it can be, so x alone decides.
        const double qy = lo == hi ? lo : 0.5 * lo + 0.5 * hi;
        const bool holds = qx >= lo && qx <= hi && qy >= lo && qy <= hi;
        const int32_t kx = DRKeyNearest(qx), ky = DRKeyNearest(qy);
        const bool may = DRKeysMayHold(e.key, kx, ky), surely = DRKeysSurelyHold(e.key, kx, ky);
        ASSERT_TRUE(may || !holds) << lo << " " << hi << " " << qx;
        ASSERT_TRUE(holds || !surely) << lo << " " << hi << " " << qx;
        unsure += may && !surely;
      }
    }
  }
  EXPECT_GT(unsure, 0);
  // Keys keep the order of floats, one apart between neighbours, both
  // zeros alike.
  EXPECT_EQ(DRKeyNearest(-0.0), DRKeyNearest(0.0));
  EXPECT_EQ(DRKeyNearest(0x1p-149) - DRKeyNearest(-0x1p-149), 2);
  EXPECT_EQ(DRKeyBelow(0.1), DRKeyNearest(0.1) - 1);
  EXPECT_EQ(DRKeyAbove(0.7), DRKeyNearest(0.7) + 1);
  EXPECT_EQ(DRKeyBelow(0.5), DRKeyAbove(0.5));
  EXPECT_EQ(DRKeyBelow(1e300), DRKeyNearest(fmax));
  EXPECT_EQ(DRKeyAbove(1e300), DRKeyNearest(std::numeric_limits<double>::infinity()));
  // A NaN side holds nothing.
  const double nan = std::nan("");
  for (int k = 0; k < 4; ++k) {
    DRBox b{{-1, -1, 1, 1}};
    b.v[k] = nan;
    EXPECT_FALSE(DRKeysMayHold(DRRunEntryFor(0, b).key, 0, 0)) << k;
  }
}

TEST(RunKeyTest, KeyBoxesPassQueriesInsideAndCutOffThosePastEachSide) {
  // The key test is the run's only cheap filter: each side must reject.
  const DRRunEntry e = DRRunEntryFor(0, DRBox{{-1, -2, 3, 4}});
  struct Case {
    double x, y;
    bool may;
  };
  const Case cases[] = {
      {0, 0, true},     {-1, -2, true},  {3, 4, true},  // inside and on both corners
      {-1.5, 0, false}, {0, -2.5, false},                // before the min x, min y
      {3.5, 0, false},  {0, 4.5, false},                 // past the max x, max y
  };
  for (const Case& c : cases)
    EXPECT_EQ(DRKeysMayHold(e.key, DRKeyNearest(c.x), DRKeyNearest(c.y)), c.may) << c.x << ", " << c.y;
}

TEST_F(CacheTest, RaysOnAFacesBoxSidesHitItWhereFloatsRoundInwards) {
  // Right triangles on z = -3 with their legs along x and y. Mesh vertices
  // are floats, but their images (x / -3, y / -3) are not, and the nearest
  // float to a box side lies inside the box for some of them: a box rounded
  // to the nearest float would cut off the rays along the legs. A ray
  // through a leg's point p meets the plane at t = 1, at p exactly.
  struct Legs {
    float x, y, x2, y2;  // the right angle at (x, y), the others at (x2, y), (x, y2)
  };
  const Legs cases[] = {{0.1f, 0.2f, 1, 1}, {0.7f, 0.5f, -1, -1}, {-0.3f, 0.4f, 1, -1},
                        {-0.7f, -0.1f, 0.2f, 0.3f}, {1.3f, -0.9f, -0.5f, 0.6f}};
  const double wide = 2 * std::atan(2.0);
  int cutMin = 0, cutMax = 0;
  for (const Legs& l : cases) {
    // Wound to face the camera.
    const bool flip = (l.x2 > l.x) != (l.y2 > l.y);
    const int m = MeshWith({{l.x, l.y, -3}, {l.x2, l.y, -3}, {l.x, l.y2, -3}},
                           {flip ? Face{7, {0, 2, 1}} : Face{7, {0, 1, 2}}});
    LinearDuzeRuzurCache c(&scene, 0, kIdentity, wide, 1);
    c.Build(Rows({m}));
    ASSERT_EQ(c.FaceCount(), 1) << l.x << " " << l.y;
    const double* b = c.boxes[0].v;
    for (int k = 0; k < 2; ++k) {
      cutMin += static_cast<float>(b[k]) > b[k];
      cutMax += static_cast<float>(b[k + 2]) < b[k + 2];
    }
    for (double s : {0.0, 0.25, 0.5, 1.0}) {
      for (int leg = 0; leg < 2; ++leg) {
        const double x = l.x, y = l.y, x2 = l.x2, y2 = l.y2;
        const Vector p{leg ? x + s * (x2 - x) : x, leg ? y : y + s * (y2 - y), -3};
        double hit[3];
        int32_t row = -1;
        ASSERT_EQ(Hit(c, p, hit, &row), 1) << l.x << " " << l.y << " " << s << " " << leg;
        EXPECT_EQ(row, m);
        EXPECT_EQ(hit[0], p.x);
        EXPECT_EQ(hit[1], p.y);
        EXPECT_EQ(hit[2], -3);
      }
    }
  }
  // Both sides of boxes where the nearest float cuts them.
  EXPECT_GT(cutMin, 0);
  EXPECT_GT(cutMax, 0);
}
