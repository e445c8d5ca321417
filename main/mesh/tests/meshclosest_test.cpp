// The closest point of a mesh: edge cases of the face test, the search
// distance, the pool's merge, and the grid index agreeing with the query.
#include "mesh/meshclosest.h"

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <random>

#include "mesh/tests/meshfixture.h"

namespace {

class MeshClosestTest : public MeshTest {
protected:
  double Query(int m, Vector p, MeshClosestResult* r, double search = 100, ParallelPool* pool = nullptr) {
    const double q[3] = {p.x, p.y, p.z};
    return ClosestPointOnMesh(&scene, m, q, r, search, pool);
  }
};

// Points beyond a corner whose nearest edge is not the one facing the most
// negative weight, and points inside and beside the face.
TEST_F(MeshClosestTest, NearestOfTheClampedEdgePoints) {
  const int m = MeshWith({{0, 0, 0}, {10, 0, 0}, {-3, 1, 0}}, {Face{7, {0, 1, 2}}});
  struct Case {
    Vector p;
    double distance;
    Vector at;
  } cases[] = {
      // w1 is the most negative but C-A is nearer than A.
      {{-3, -1, 0}, 1.8973665961010275, {-2.4, 0.8, 0}},
      {{2, 0.1, 5}, 5, {2, 0.1, 0}},         // above the face: the plane's foot
      {{5, -2, 0}, 2, {5, 0, 0}},            // below A-B
      {{12, 0, 3}, std::sqrt(13.0), {10, 0, 0}},  // beyond B
  };
  for (const Case& c : cases) {
    MeshClosestResult r{};
    EXPECT_NEAR(Query(m, c.p, &r), c.distance, 1e-12) << c.p.x << "," << c.p.y;
    EXPECT_EQ(r.face, 0);
    EXPECT_NEAR(r.point[0], c.at.x, 1e-12);
    EXPECT_NEAR(r.point[1], c.at.y, 1e-12);
    EXPECT_NEAR(r.point[2], c.at.z, 1e-12);
    // The weights give the point back.
    const double x = r.weights[1] * 10 + r.weights[2] * -3, y = r.weights[2];
    EXPECT_NEAR(x, c.at.x, 1e-12);
    EXPECT_NEAR(y, c.at.y, 1e-12);
    EXPECT_NEAR(r.weights[0] + r.weights[1] + r.weights[2], 1, 1e-12);
  }
}

TEST_F(MeshClosestTest, NothingWithinTheSearchDistance) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {Face{7, {0, 1, 2}}});
  MeshClosestResult r{};
  EXPECT_EQ(Query(m, {0.2, 0.2, 3}, &r, 2.5), -1);
  EXPECT_EQ(r.face, -1);
  EXPECT_NEAR(Query(m, {0.2, 0.2, 3}, &r, 3.5), 3, 1e-12);
  const int empty = MeshWith({{0, 0, 0}});
  EXPECT_EQ(Query(empty, {0, 0, 0}, &r), -1);
}

// Degenerate faces and faces naming missing vertices are passed over, not
// read through.
TEST_F(MeshClosestTest, SkipsFacesWithoutAPlane) {
  const int m = MeshWith({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 5}, {1, 0, 5}, {0, 1, 5}},
                         {Face{7, {0, 1, 2}}, Face{7, {0, 1, 99}}, Face{7, {3, 4, 5}}});
  MeshClosestResult r{};
  EXPECT_NEAR(Query(m, {0.5, 0, 0}, &r), 5, 1e-12);
  EXPECT_EQ(r.face, 2);
}

// A point on a vertex: distance 0 on the first face that has it, with or
// without the pool.
TEST_F(MeshClosestTest, OnAVertexTheFirstFaceWins) {
  std::vector<Vector> v;
  std::vector<Face> f;
  // A fan of 600 triangles round vertex 0, so the pool splits them.
  v.push_back({0, 0, 0});
  for (int i = 0; i <= 600; ++i) v.push_back({std::cos(i * 0.01), std::sin(i * 0.01), 0});
  for (int i = 0; i < 600; ++i) f.push_back(Face{7, {0, i + 1, i + 2}});
  const int m = MeshWith(v, f);
  for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), TestPool()}) {
    MeshClosestResult r{};
    EXPECT_EQ(Query(m, {0, 0, 0}, &r, 1, pool), 0);
    EXPECT_EQ(r.face, 0);
    EXPECT_EQ(r.weights[0], 1);
  }
}

// The pool's answer is the single thread's, and the grid index finds the
// same face and point.
TEST_F(MeshClosestTest, PoolAndGridAgreeWithOneThread) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<Vector> v;
  std::vector<Face> f;
  for (int i = 0; i < 3000; ++i) v.push_back({u(rng), u(rng), u(rng)});
  for (int i = 0; i < 1000; ++i) f.push_back(Face{7, {3 * i, 3 * i + 1, 3 * i + 2}});
  const int m = MeshWith(v, f);
  const MeshClosestPoint grid(&scene, m);
  for (int k = 0; k < 40; ++k) {
    const double p[3] = {1.5 * u(rng), 1.5 * u(rng), 1.5 * u(rng)};
    MeshClosestResult one{}, many{};
    const double d1 = ClosestPointOnMesh(&scene, m, p, &one, 10, nullptr);
    const double d2 = ClosestPointOnMesh(&scene, m, p, &many, 10, TestPool());
    ASSERT_GE(d1, 0);
    EXPECT_EQ(d1, d2);
    EXPECT_EQ(one.face, many.face);
    double at[3], w[3];
    EXPECT_EQ(grid.Find(p, 10, at, w), one.face);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(at[i], one.point[i], 1e-12);
  }
}

// Many tiny faces make the cells small; a few faces spanning the whole box
// then cover every cell. Binned as planned first, 300 such faces over some
// eight million cells would list 2.4 billion entries.
struct HostileMesh {
  std::vector<Vector> vertices;
  std::vector<Face> faces;
};
HostileMesh ManyTinyAndAFewHuge(int tiny, int huge, bool spread = false) {
  HostileMesh m;
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < tiny; ++i) {
    const Vector c{u(rng), u(rng), u(rng)};
    const int k = static_cast<int>(m.vertices.size());
    m.vertices.push_back(c);
    m.vertices.push_back({c.x + 1e-6, c.y, c.z});
    m.vertices.push_back({c.x, c.y + 1e-6, c.z});
    m.faces.push_back(Face{7, {k, k + 1, k + 2}});
  }
  for (int i = 0; i < huge; ++i) {
    // Each box spans the unit cube on all three axes.
    const int k = static_cast<int>(m.vertices.size());
    const double t = 0.5 + 0.001 * i;
    m.vertices.push_back({0, 0, 0});
    m.vertices.push_back({1, t, 1});
    m.vertices.push_back({t, 1, 0});
    m.faces.push_back(Face{7, {k, k + 1, k + 2}});
  }
  if (spread)
    // The large faces dealt evenly among the small ones, so that no run of
    // faces holds many of them.
    for (int i = 0; i < huge; ++i)
      std::swap(m.faces[tiny + i], m.faces[static_cast<size_t>(i) * tiny / huge]);
  return m;
}

void Flatten(const HostileMesh& m, std::vector<double>* xyz, std::vector<int32_t>* corners, double low[3],
             double high[3]) {
  for (int i = 0; i < 3; ++i) low[i] = HUGE_VAL, high[i] = -HUGE_VAL;
  for (const Vector& v : m.vertices) {
    const double p[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) {
      xyz->push_back(p[i]);
      low[i] = std::min(low[i], p[i]), high[i] = std::max(high[i], p[i]);
    }
  }
  for (const Face& f : m.faces) corners->insert(corners->end(), f.v, f.v + 3);
}

TEST(ClosestGridPlan, TheEntriesStayBoundedWhateverTheFaces) {
  const struct {
    const char* what;
    int tiny, huge;
    bool spread;
  } cases[] = {
      {"tiny faces only", 100000, 0, false},
      {"300 faces spanning the box", 100000, 300, false},
      {"one face spanning the box", 100000, 1, false},
      {"300 faces spanning the box, spread among the rest", 100000, 300, true},
  };
  for (const auto& c : cases) {
    std::vector<double> xyz;
    std::vector<int32_t> corners;
    double low[3], high[3];
    Flatten(ManyTinyAndAFewHuge(c.tiny, c.huge, c.spread), &xyz, &corners, low, high);
    const ClosestGridPlan plan = PlanClosestGrid(xyz, corners, low, high);
    EXPECT_LE(plan.entries, kMaxClosestGridEntries) << c.what;
    EXPECT_GE(plan.entries, c.tiny + c.huge) << c.what;
    EXPECT_LE(double(plan.dims[0]) * plan.dims[1] * plan.dims[2], 8e6) << c.what;
    // Still a grid, not one cell holding everything.
    EXPECT_GT(plan.dims[0], 1) << c.what;
  }
}

// A coarsened grid answers as the query over every face does.
TEST_F(MeshClosestTest, ACoarsenedGridStillFindsTheNearestFace) {
  const HostileMesh h = ManyTinyAndAFewHuge(30000, 300);
  const int m = MeshWith(h.vertices, h.faces);
  const MeshClosestPoint grid(&scene, m);
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-0.2, 1.2);
  for (int k = 0; k < 20; ++k) {
    const double p[3] = {u(rng), u(rng), u(rng)};
    MeshClosestResult all{};
    const double want = ClosestPointOnMesh(&scene, m, p, &all, 0.05, TestPool());
    double at[3], w[3];
    const int face = grid.Find(p, 0.05, at, w);
    ASSERT_EQ(face >= 0, want >= 0) << k;
    if (face < 0) continue;
    const double d = std::sqrt((at[0] - p[0]) * (at[0] - p[0]) + (at[1] - p[1]) * (at[1] - p[1]) +
                               (at[2] - p[2]) * (at[2] - p[2]));
    EXPECT_NEAR(d, want, 1e-12) << k;
  }
}

// A grid built on the pool, or over corners already read, answers word
// for word as one built on one thread.
TEST_F(MeshClosestTest, AGridBuiltOnThePoolAnswersAsOneThreadDoes) {
  HostileMesh h = ManyTinyAndAFewHuge(40000, 30);
  // Faces passed over ahead of the rest: one past the vertices, one at a
  // place that is not a number.
  h.vertices.push_back({std::nan(""), 0, 0});
  const int bad = static_cast<int>(h.vertices.size()) - 1;
  h.faces.insert(h.faces.begin(), {Face{7, {0, 1, bad + 1}}, Face{7, {bad, 1, 2}}});
  const int m = MeshWith(h.vertices, h.faces);
  const MeshClosestPoint serial(&scene, m);
  const MeshClosestPoint pooled(&scene, m, TestPool());
  std::vector<double> xyz;
  std::vector<int32_t> corners;
  ReadMeshPositions(&scene, m, &xyz);
  ReadMeshCorners(&scene, m, &corners);
  const MeshClosestPoint read(xyz, corners, TestPool());
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-0.2, 1.2);
  int found = 0;
  for (int k = 0; k < 200; ++k) {
    const double p[3] = {u(rng), u(rng), u(rng)};
    double at[3][3], w[3][3];
    const int f0 = serial.Find(p, 0.05, at[0], w[0]);
    ASSERT_EQ(pooled.Find(p, 0.05, at[1], w[1]), f0) << k;
    ASSERT_EQ(read.Find(p, 0.05, at[2], w[2]), f0) << k;
    MeshClosestResult all{};
    ASSERT_EQ(f0, ClosestPointOnMesh(&scene, m, p, &all, 0.05, nullptr) >= 0 ? all.face : -1) << k;
    if (f0 < 0) continue;
    ++found;
    for (int g = 1; g < 3; ++g) {
      EXPECT_EQ(std::memcmp(at[g], at[0], sizeof at[0]), 0) << k;
      EXPECT_EQ(std::memcmp(w[g], w[0], sizeof w[0]), 0) << k;
    }
  }
  EXPECT_GT(found, 20);
}

// Vertices near the largest doubles give a span of infinity: the cells
// cannot be sized, yet the grid is made (one cell) and answers. Run with
// an alarm so that a sizing loop that never ends fails instead of hanging.
void BinAnEndlessSpan() {
  alarm(20);
  std::vector<double> xyz = {-1e308, 0, 0, 1e308, 0, 0, 0, 1, 0, 5, 5, 5, 6, 5, 5, 5, 6, 5};
  std::vector<int32_t> corners = {0, 1, 2, 3, 4, 5};
  const double low[3] = {-1e308, 0, 0}, high[3] = {1e308, 6, 5};
  const ClosestGridPlan plan = PlanClosestGrid(xyz, corners, low, high);
  _exit(plan.entries == 2 ? 7 : 1);
}

TEST(ClosestGridPlanDeathTest, AnEndlessSpanEndsInOneCell) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(BinAnEndlessSpan(), ::testing::ExitedWithCode(7), "");
}

TEST_F(MeshClosestTest, AGridOverAnEndlessSpanAnswers) {
  const int m = MeshWith({{-1e308, 0, 0}, {1e308, 0, 0}, {0, 1, 0}, {5, 5, 5}, {6, 5, 5}, {5, 6, 5}},
                         {{7, {0, 1, 2}}, {7, {3, 4, 5}}});
  const MeshClosestPoint grid(&scene, m);
  const double p[3] = {5.2, 5.2, 6};
  double at[3], w[3];
  EXPECT_EQ(grid.Find(p, 10, at, w), 1);
  EXPECT_NEAR(at[2], 5, 1e-12);
}

}  // namespace
