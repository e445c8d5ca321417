// The face scan's AVX2 twin against the plain loop: the same face at the
// same t, bit for bit, on the click-ray benchmark's wall and on a soup of
// awkward faces (missing vertices, no area, copies, rays through edges and
// vertices), for float and double vertices and any run of faces; equal
// distances go to the lowest face whichever lane holds it.
#include "mesh/meshrayfaces.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "core/cpufeatures.h"

namespace {

struct Hit {
  int face = -1;
  double t = 1e10;
};

struct Mesh {
  std::vector<double> d;
  std::vector<float> f;
  std::vector<Face> faces;
  void Add(double x, double y, double z) {
    d.insert(d.end(), {x, y, z});
    f.insert(f.end(), {float(x), float(y), float(z)});
  }
  MeshFaceRay Ray(bool doubles, const double o[3], const double dir[3]) const {
    return {doubles ? d.data() : nullptr, doubles ? nullptr : f.data(), int(d.size() / 3), faces.data(),
            {o[0], o[1], o[2]}, {dir[0], dir[1], dir[2]}};
  }
};

// The benchmark's bumpy wall, coarser: rows of quads split along a diagonal.
Mesh Wall(int cells) {
  Mesh m;
  for (int j = 0; j <= cells; ++j)
    for (int i = 0; i <= cells; ++i) {
      const double x = -8 + 16.0 * i / cells, y = -5 + 10.0 * j / cells;
      m.Add(x, y, -10 + 0.3 * std::sin(3 * x) * std::cos(2 * y));
    }
  for (int j = 0; j < cells; ++j)
    for (int i = 0; i < cells; ++i) {
      const int a = j * (cells + 1) + i, b = a + 1, c = a + cells + 1, e = c + 1;
      m.faces.push_back({5, {a, b, e}});
      m.faces.push_back({3, {a, e, c}});
    }
  return m;
}

class MeshRayFacesTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2 on this processor";
  }
  // Both scans from the same start; every disagreement is reported.
  static void ExpectTwins(const MeshFaceRay& ray, int first, int count, Hit start = {}) {
    Hit plain = start, wide = start;
    NearestFaceHitPlain(ray, first, count, &plain.face, &plain.t);
    NearestFaceHitAVX2(ray, first, count, &wide.face, &wide.t);
    EXPECT_EQ(wide.face, plain.face) << "first " << first << " count " << count;
    EXPECT_EQ(std::bit_cast<uint64_t>(wide.t), std::bit_cast<uint64_t>(plain.t)) << "first " << first;
  }
};

TEST_F(MeshRayFacesTest, TheBenchmarkRaysHitTheSameFacesAtTheSameDistances) {
  const Mesh wall = Wall(60);
  const double origin[3] = {0, 0, 0};
  int hits = 0;
  for (bool doubles : {false, true})
    for (int k = 0; k < 64; ++k) {
      const double dir[3] = {0.7 * std::sin(k * 2.1), 0.4 * std::cos(k * 1.3), -1};
      const MeshFaceRay ray = wall.Ray(doubles, origin, dir);
      ExpectTwins(ray, 0, int(wall.faces.size()));
      ExpectTwins(ray, 3, int(wall.faces.size()) - 5);  // runs not starting or ending on a step
      Hit h;
      NearestFaceHitAVX2(ray, 0, int(wall.faces.size()), &h.face, &h.t);
      hits += h.face >= 0;
    }
  EXPECT_GE(hits, 120);  // nearly every ray lands on the wall
}

TEST_F(MeshRayFacesTest, AwkwardFacesAgreeWithThePlainLoop) {
  // Vertices on a small lattice so that rays run exactly through edges and
  // vertices, plus faces of no area, repeated faces and missing vertices.
  Mesh m;
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> coord(0, 4);
  for (int i = 0; i < 60; ++i) m.Add(coord(rng) * 0.5, coord(rng) * 0.5, coord(rng) * 0.25 - 1);
  const int n = int(m.d.size() / 3);
  std::uniform_int_distribution<int> vertex(0, n - 1);
  for (int i = 0; i < 999; ++i) {
    Face f{7, {vertex(rng), vertex(rng), vertex(rng)}};
    if (i % 17 == 0) f.v[i % 3] = i % 2 ? n : -1;   // outside the array
    if (i % 23 == 0) f.v[2] = f.v[1];                // no area
    if (i % 13 == 0 && i > 0) f = m.faces[i - 1];    // a copy: a tie
    m.faces.push_back(f);
  }
  const double origins[][3] = {{1, 1, 5}, {0.5, 0.5, -5}, {0.75, 1.25, 0}, {0, 0, 3}};
  const double dirs[][3] = {{0, 0, -1}, {0, 0, 1}, {0.25, -0.5, -1}, {1e-300, 0, -1}, {1, 1, 0}, {0.5, 0.5, -1}};
  for (bool doubles : {false, true})
    for (const auto& o : origins)
      for (const auto& d : dirs) {
        const MeshFaceRay ray = m.Ray(doubles, o, d);
        for (int first : {0, 1, 2, 3})
          for (int count : {0, 1, 3, 4, 5, 998 - first}) ExpectTwins(ray, first, count);
        ExpectTwins(ray, 0, 999, Hit{12345, 5.0});  // a nearer hit already held
      }
}

// Face 3 ends one step (lane 3) and its copy, face 4, starts the next
// (lane 0); faces 9 and 6 the same the other way round.
TEST_F(MeshRayFacesTest, EqualDistancesGoToTheLowestFaceWhicheverLaneHoldsIt) {
  Mesh m;
  m.Add(0, 0, 0), m.Add(1, 0, 0), m.Add(0, 1, 0), m.Add(0, 0, 3), m.Add(1, 0, 3), m.Add(0, 1, 3);
  m.Add(5, 5, 1), m.Add(6, 5, 1), m.Add(5, 6, 2);
  const Face low{7, {0, 1, 2}}, high{7, {3, 4, 5}}, aside{7, {6, 7, 8}};
  struct Case {
    int ties[2];
    double z;
  } cases[] = {{{3, 4}, -1}, {{6, 9}, 5}};
  for (const Case& c : cases) {
    m.faces.assign(12, aside);  // away from the ray
    m.faces[c.ties[0]] = m.faces[c.ties[1]] = c.z < 0 ? low : high;
    const double o[3] = {0.2, 0.2, c.z}, d[3] = {0, 0, c.z < 0 ? 1.0 : -1.0};
    for (bool doubles : {false, true}) {
      Hit h;
      NearestFaceHitAVX2(m.Ray(doubles, o, d), 0, 12, &h.face, &h.t);
      EXPECT_EQ(h.face, c.ties[0]);
      EXPECT_EQ(h.t, c.z < 0 ? 1.0 : 2.0);
    }
  }
}

}  // namespace
