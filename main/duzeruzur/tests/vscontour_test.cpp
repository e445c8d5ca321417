#include "duzeruzur/vscontour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "duzeruzur/tests/testthreads.h"
#include "mesh/tests/meshfixture.h"

namespace {

const Transform kIdentity{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};

using PosEdge = std::pair<std::vector<float>, std::vector<float>>;

class ContourTest : public MeshTest {
protected:
  // The output edges as position pairs (ordered), for comparison with a
  // geometric answer.
  std::set<PosEdge> Contour(int mesh, const Transform& camInverse) {
    Tab<FVector> v;
    Tab<int32_t> e;
    MeshContourEdges(&scene, camInverse, mesh, 0, &v, &e);
    std::set<PosEdge> out;
    EXPECT_EQ(e.Count() % 2, 0);
    for (int i = 0; i + 1 < e.Count(); i += 2) {
      EXPECT_LT(e[i], e[i + 1]);
      const FVector &a = v[e[i]], &b = v[e[i + 1]];
      std::vector<float> pa{a.x, a.y, a.z}, pb{b.x, b.y, b.z};
      out.insert(std::minmax(pa, pb));
    }
    // Only used vertices are kept.
    std::vector<int> used(v.Count(), 0);
    for (int32_t i : e) used[i] = 1;
    EXPECT_TRUE(std::all_of(used.begin(), used.end(), [](int u) { return u; }));
    return out;
  }
  static PosEdge Edge(const Vector& a, const Vector& b) {
    std::vector<float> pa{float(a.x), float(a.y), float(a.z)}, pb{float(b.x), float(b.y), float(b.z)};
    return std::minmax(pa, pb);
  }
};

TEST_F(ContourTest, CubeSeenFromOutsideGivesItsSilhouette) {
  // A unit cube around (2, 2, -6), outward-wound, with only its twelve
  // real edges flagged (not the diagonals). The camera at the origin sees
  // the -x, -y and +z faces.
  const Vector c{2, 2, -6};
  std::vector<Vector> v;
  for (int i = 0; i < 8; ++i) v.push_back({c.x + (i & 1 ? 1 : -1), c.y + (i & 2 ? 1 : -1), c.z + (i & 4 ? 1 : -1)});
  // Quads (outward, counter-clockwise seen from outside) and their normals.
  struct Quad {
    int q[4];
    Vector n;
  } quads[] = {{{0, 4, 6, 2}, {-1, 0, 0}}, {{1, 3, 7, 5}, {1, 0, 0}}, {{0, 1, 5, 4}, {0, -1, 0}},
               {{2, 6, 7, 3}, {0, 1, 0}},  {{0, 2, 3, 1}, {0, 0, -1}}, {{4, 5, 7, 6}, {0, 0, 1}}};
  std::vector<Face> faces;
  for (const Quad& q : quads) {
    // Triangles (q0, q1, q2) and (q0, q2, q3): the diagonal q0-q2 unflagged.
    faces.push_back({1 | 2, {q.q[0], q.q[1], q.q[2]}});
    faces.push_back({2 | 4, {q.q[0], q.q[2], q.q[3]}});
  }
  const int m = MeshWith(v, faces);
  // The geometric answer: edges between a face that sees the camera and one
  // that does not.
  auto visible = [&](const Quad& q) {
    const Vector& p = v[q.q[0]];
    return q.n.x * -p.x + q.n.y * -p.y + q.n.z * -p.z > 0;
  };
  std::set<PosEdge> expect;
  for (const Quad& a : quads) {
    for (const Quad& b : quads) {
      if (&a >= &b || visible(a) == visible(b)) continue;
      std::vector<int> shared;
      for (int i : a.q)
        if (std::find(std::begin(b.q), std::end(b.q), i) != std::end(b.q)) shared.push_back(i);
      if (shared.size() == 2) expect.insert(Edge(v[shared[0]], v[shared[1]]));
    }
  }
  ASSERT_EQ(expect.size(), 6u);
  EXPECT_EQ(Contour(m, kIdentity), expect);

  // Seen from behind the cube through the camera's inverse pose (a camera
  // at (2, 2, -12) looking along +z: turned 180 degrees about y).
  const Transform pose{{-1, 0, 0, 0, 1, 0, 0, 0, -1, 2, 2, -12}};
  Transform inv;
  XformInvert(&inv, &pose);
  // Straight on: only the faces' own sides are in view, so the edges of the
  // -z face form the outline, in camera coordinates.
  const std::set<PosEdge> behind = Contour(m, inv);
  EXPECT_EQ(behind.size(), 4u);
}

TEST_F(ContourTest, BordersFlagsAndWeldedSeams) {
  struct Case {
    const char* name;
    std::vector<Vector> v;
    std::vector<Face> f;
    size_t edges;
  } cases[] = {
      {"one triangle", {{0, 0, -5}, {1, 0, -5}, {0, 1, -5}}, {{7, {0, 1, 2}}}, 3},
      {"unflagged edges ignored", {{0, 0, -5}, {1, 0, -5}, {0, 1, -5}}, {{1, {0, 1, 2}}}, 1},
      {"no flags", {{0, 0, -5}, {1, 0, -5}, {0, 1, -5}}, {{0, {0, 1, 2}}}, 0},
      {"face naming a missing vertex", {{0, 0, -5}, {1, 0, -5}, {0, 1, -5}}, {{7, {0, 1, 2}}, {7, {0, 9, 2}}}, 3},
      // Two triangles facing the camera, sharing an edge through separate
      // vertex rows at the same positions: the shared edge is one edge
      // with two faces, not a contour.
      {"welded seam",
       {{0, 0, -5}, {1, 0, -5}, {1, 1, -5}, {0, 0, -5}, {1, 1, -5}, {0, 1, -5}},
       {{7, {0, 1, 2}}, {7, {3, 4, 5}}},
       4},
      // Folded along the shared edge so that one face turns away: contour.
      {"fold", {{0, 0, -5}, {1, 0, -5}, {1, 1, -5}, {0.875, 0.125, -4.5}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}}, 5},
      {"flat", {{0, 0, -5}, {1, 0, -5}, {1, 1, -5}, {0, 1, -5}}, {{7, {0, 1, 2}}, {7, {0, 2, 3}}}, 4},
  };
  for (const Case& c : cases) {
    const int m = MeshWith(c.v, c.f);
    EXPECT_EQ(Contour(m, kIdentity).size(), c.edges) << c.name;
  }
}

TEST_F(ContourTest, WorkerReadsTheMeshOnTheMainThread) {
  const int m = MeshWith({{0, 0, -5}, {1, 0, -5}, {0, 1, -5}}, {{7, {0, 1, 2}}});
  Tab<FVector> v;
  Tab<int32_t> e;
  const int served = RunOnWorkerServing([&] { MeshContourEdges(&scene, kIdentity, m, 0, &v, &e); });
  ASSERT_NE(served, -1) << "the worker did not finish";
  EXPECT_GE(served, 1);
  EXPECT_EQ(e.Count(), 6);
}

}  // namespace
