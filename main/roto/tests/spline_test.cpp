// Spline outlines: sampling of corner and smooth outlines, the parameter
// along the outline and its inverse, the inside test, row crossings, and
// outlines with bad or degenerate points.
#include "roto/spline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "camview/tests/camtest.h"
#include "roto/tests/rotohelp.h"

namespace {

using scene::Spline;
using scene::UV;

Spline Outline(const std::vector<UV>& pts, const std::vector<unsigned char>& corners, double tol = 0.001) {
  return Spline(static_cast<int>(pts.size()), &pts[0].u, corners.data(), tol);
}

// The unit square's vertices 0..3, all corners.
const std::vector<UV> kSquare{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
const std::vector<unsigned char> kAllCorners{1, 1, 1, 1};

double DistToSegment(UV p, UV a, UV b) {
  const double dx = b.u - a.u, dy = b.v - a.v, len2 = dx * dx + dy * dy;
  double t = len2 > 0 ? ((p.u - a.u) * dx + (p.v - a.v) * dy) / len2 : 0;
  t = std::fmax(0, std::fmin(1, t));
  return std::hypot(p.u - a.u - t * dx, p.v - a.v - t * dy);
}

TEST(SplineOutline, PointsOfTheOutline) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::vector<UV> pts;
    std::vector<unsigned char> corners;
    std::vector<int> vertices;  // the outline's vertex numbers, closed
  };
  const Case cases[] = {
      {"all corners", kSquare, kAllCorners, {0, 1, 2, 3, 0}},
      {"first corner comes first", kSquare, {0, 0, 1, 0}, {2, 3, 0, 1, 2}},
      {"a repeated point counts once", {{0, 0}, {1, 0}, {1, 0}, {1, 1}}, {1, 1, 1, 1}, {0, 1, 3, 0}},
      {"a point on a non-neighbour stays", {{0, 0}, {1, 0}, {0, 0}, {0, 1}}, {1, 1, 1, 1}, {0, 1, 2, 3, 0}},
      {"a last point on the first goes", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {1, 1, 1, 1}, {0, 1, 2, 0}},
      {"smooth, last on the first", {{0, 0}, {1, 0}, {1, 1}, {0, 0}}, {0, 0, 0, 0}, {0, 1, 2, 0}},
      {"non-finite points go", {{0, 0}, {nan, 0}, {1, 0}, {1, inf}, {1, 1}}, {1, 1, 1, 1, 1}, {0, 2, 4, 0}},
      {"a single point", {{0.5, 0.5}}, {0}, {0, 0}},
  };
  for (const Case& c : cases) {
    const Spline s = Outline(c.pts, c.corners);
    EXPECT_EQ(s.Points().size(), c.vertices.size()) << c.what;
    if (s.Points().size() != c.vertices.size()) continue;
    for (size_t i = 0; i < c.vertices.size(); ++i) {
      const UV want = c.pts[c.vertices[i]];
      EXPECT_EQ(s.Points()[i].u, want.u) << c.what << " point " << i;
      EXPECT_EQ(s.Points()[i].v, want.v) << c.what << " point " << i;
    }
    for (const UV& p : s.Samples()) EXPECT_TRUE(std::isfinite(p.u) && std::isfinite(p.v)) << c.what;
  }
}

TEST(SplineOutline, CornersGiveStraightEdges) {
  const Spline s = Outline(kSquare, kAllCorners);
  ASSERT_EQ(s.Samples().size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(s.Samples()[i].u, kSquare[i % 4].u);
    EXPECT_DOUBLE_EQ(s.Samples()[i].v, kSquare[i % 4].v);
  }
  EXPECT_DOUBLE_EQ(s.Total(), 4);
}

// The circle shape's four smooth vertices make one closed cubic; the coarse
// polyline stays within the tolerance of a much finer sampling of it.
TEST(SplineOutline, SmoothOutlineIsSampledWithinTheTolerance) {
  const std::vector<UV> circle{{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
  const std::vector<unsigned char> smooth{0, 0, 0, 0};
  const double tol = 0.001;
  const Spline coarse = Outline(circle, smooth, tol), fine = Outline(circle, smooth, 1e-7);
  ASSERT_GT(coarse.Samples().size(), 8u);
  const auto& cs = coarse.Samples();
  EXPECT_DOUBLE_EQ(cs.front().u, cs.back().u);
  EXPECT_DOUBLE_EQ(cs.front().v, cs.back().v);
  double worst = 0;
  for (const UV& p : fine.Samples()) {
    double d = 1e30;
    for (size_t i = 0; i + 1 < cs.size(); ++i) d = std::fmin(d, DistToSegment(p, cs[i], cs[i + 1]));
    worst = std::fmax(worst, d);
  }
  EXPECT_LE(worst, 1.5 * tol);
  EXPECT_GT(worst, 0.1 * tol);  // not oversampled by far
}

// A tolerance nothing can meet still ends, with a bounded polyline.
TEST(SplineOutline, UnreachableToleranceEnds) {
  const Spline s = Outline({{1, 0}, {0, 1}, {-1, 0}, {0, -1}}, {0, 0, 0, 0}, 0);
  EXPECT_GT(s.Samples().size(), 1000u);
  EXPECT_LE(s.Samples().size(), 1000000u + 1000u);
}

TEST(SplineOutline, ParameterAlongTheOutline) {
  // The square as vertices 2 to 5, as a spline row numbers them.
  const std::vector<UV> pts{{9, 9}, {9, 9}, {0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Spline s = Outline(std::vector<UV>(pts.begin() + 2, pts.end()), kAllCorners);
  struct Case {
    double x;
    UV want;
  };
  // Vertex numbers of the array constructor are the array indices 0..3.
  const Case cases[] = {
      {0.5, {0.5, 0}}, {3.5, {0, 0.5}}, {1.25, {1, 0.25}}, {2, {1, 1}},
      {7.5, {0, 0}}, {-1, {0, 0}}, {std::numeric_limits<double>::quiet_NaN(), {0, 0}}, {1e300, {0, 0}},
  };
  for (const Case& c : cases) {
    const UV p = s.Evaluate(c.x);
    EXPECT_NEAR(p.u, c.want.u, 1e-12) << c.x;
    EXPECT_NEAR(p.v, c.want.v, 1e-12) << c.x;
  }
  const struct {
    double s, param;
  } arcs[] = {{0, 0}, {2, 2}, {2.5, 2.5}, {4, 0}, {-0.5, 3.5}, {9, 1}, {std::numeric_limits<double>::infinity(), 0}};
  for (const auto& a : arcs) EXPECT_NEAR(s.ParamFromArcLength(a.s), a.param, 1e-12) << a.s;
}

// A spline row: the outline vertices (control points 2 and up) lie in the
// frame the centre and handle span, and the vertex numbers are the control
// points'.
class SplineRowTest : public CamTest {};

TEST_F(SplineRowTest, OutlineOfARowAtAFrame) {
  const int sp = AddRotoSpline(scene, cam.row, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const auto key = [&](int k, int frame, float u, float v) {
    const RotoKey rk{1, u, v};
    scene.Set(DT_ROTOKEY, &rk, sizeof rk, A_SPLINEVTX, sp, k, frame);
  };
  const int none = -1;
  scene.NewList(DT_INT, &none, 4, A_SPLINE, sp, SplF::PointFlags);
  for (int k = 0; k < 6; ++k) scene.SetInt(k >= 2, A_SPLINE, sp, SplF::PointFlags, k);
  key(0, 0, 0.5f, 0);  // centre
  key(1, 0, 0, 2);     // handle: turned a quarter and twice as long
  key(0, 1, 0, 0);     // at frame 1 the plain frame; later frames read it too
  key(1, 1, 1, 0);
  const struct {
    int frame;
    UV at25;  // Evaluate(2.5): the middle of the edge from vertex 2 to 3
  } cases[] = {{0, {0.5, 1}}, {1, {0.5, 0}}, {7, {0.5, 0}}};
  for (const auto& c : cases) {
    const Spline s(&scene, sp, c.frame, 0.001);
    ASSERT_EQ(s.Points().size(), 5u) << c.frame;
    const UV p = s.Evaluate(2.5);
    EXPECT_NEAR(p.u, c.at25.u, 1e-6) << c.frame;
    EXPECT_NEAR(p.v, c.at25.v, 1e-6) << c.frame;
  }
  const Spline s(&scene, sp, 1, 0.001);
  EXPECT_NEAR(s.ParamFromArcLength(s.Total() / 2), 4.0, 1e-12);
  const UV closing = s.Evaluate(5.5);  // the middle of the edge from 5 back to 2
  EXPECT_NEAR(closing.u, 0, 1e-6);
  EXPECT_NEAR(closing.v, 0.5, 1e-6);
  EXPECT_TRUE(s.Contains(0.5, 0.5));
  scene.SetInt(1, A_SPLINE, sp, SplF::Inverted);
  const Spline inverted(&scene, sp, 1, 0.001);
  EXPECT_FALSE(inverted.Contains(0.5, 0.5));
  EXPECT_TRUE(inverted.Contains(3, 3));
}

TEST(SplineOutline, InsideTest) {
  // A figure eight: both lobes are inside although they wind opposite ways.
  const std::vector<UV> eight{{0, 0}, {2, 2}, {2, 0}, {0, 2}};
  const Spline square = Outline(kSquare, kAllCorners), figure = Outline(eight, kAllCorners);
  struct Case {
    const Spline* s;
    double u, v;
    bool in;
  };
  const Case cases[] = {
      {&square, 0.5, 0.5, true}, {&square, 1.5, 0.5, false}, {&square, 0.5, -0.1, false},
      // On the bounding box the winding rule decides (half-open edges).
      {&square, 0, 0.5, true},   {&square, 1, 0.5, false},   {&square, 0.5, 0, true},
      {&figure, 1.8, 1, true},   {&figure, 0.2, 1, true},    {&figure, 1, 0.2, false}, {&figure, 1, 1.8, false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.s->Contains(c.u, c.v), c.in) << c.u << "," << c.v;
  const Spline empty(0, nullptr, nullptr, 0.001);
  EXPECT_FALSE(empty.Contains(0, 0));
  EXPECT_EQ(empty.Evaluate(0).u, 0);
}

TEST(SplineOutline, DenseSegmentsBelongToTheirVertex) {
  const std::vector<UV> pts{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const Spline s = Outline(pts, {1, 0, 0, 0});
  const int n = static_cast<int>(s.Samples().size());
  ASSERT_GT(n, 5);
  int last = 0;
  for (int p = 0; p + 1 < n; ++p) {
    const int v = s.VertexOfDenseSegment(p);
    EXPECT_GE(v, last) << p;  // vertices in order round the outline
    EXPECT_LE(v, 3) << p;
    last = v;
  }
  EXPECT_EQ(last, 3);
  EXPECT_EQ(s.VertexOfDenseSegment(-1), -1);
  EXPECT_EQ(s.VertexOfDenseSegment(n - 1), -1);
}

TEST(SplineOutline, ScanlineCrossings) {
  // A 11 x 11 image of aspect 1: pixel x = u * 5 + 5, y = v * 5 + 5.
  // Rows 2.5 to 7.5: top and bottom between rows.
  const Spline between = Outline({{-0.4, -0.5}, {0.6, -0.5}, {0.6, 0.5}, {-0.4, 0.5}}, kAllCorners);
  const auto rows = between.ScanlineCrossings(11, 11, 1);
  ASSERT_EQ(rows.size(), 11u);
  for (int r = 0; r < 11; ++r) {
    if (r >= 3 && r <= 7) {
      ASSERT_EQ(rows[r].size(), 2u) << r;
      EXPECT_NEAR(rows[r][0], 3, 1e-12);
      EXPECT_NEAR(rows[r][1], 8, 1e-12);
    } else {
      EXPECT_TRUE(rows[r].empty()) << r;
    }
  }
  // Top edge exactly on row 2 (v = -0.6): its two ends join that row's list.
  const Spline onRow = Outline({{-0.4, -0.6}, {0.6, -0.6}, {0.6, 0.5}, {-0.4, 0.5}}, kAllCorners);
  const auto r2 = onRow.ScanlineCrossings(11, 11, 1);
  ASSERT_GE(r2[2].size(), 2u);
  EXPECT_TRUE(std::is_sorted(r2[2].begin(), r2[2].end()));
  EXPECT_EQ(std::count(r2[2].begin(), r2[2].end(), 3.0) + std::count(r2[2].begin(), r2[2].end(), 8.0),
            static_cast<long>(r2[2].size()));
  EXPECT_TRUE(between.ScanlineCrossings(0, 5, 1)[0].empty());
}

}  // namespace
