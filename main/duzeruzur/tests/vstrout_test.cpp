/*
 * Feeds camera-space vertices and index pairs to TraceOutlines and checks the curves that come
 * back in image coordinates. Squares go in through AddSquare, and the other traces add their
 * vertices by hand. TraceOutlines leaves its points in the OutlineTracer and its curves in a
 * separate table, so each trace here starts with a fresh tracer and a Traced that frees the
 * curves. The last test calls FindOrAddPoint alone, to check the sorted index by which equal
 * points are found again.
 */
#include "duzeruzur/vstrout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Squares at depth -1 given by their image-plane corners (x / z, y / z):
// camera x = -u, y = -v at z = -1.
void AddSquare(Tab<FVector>* v, Tab<int32_t>* e, double u0, double v0, double u1, double v1) {
  // Indices are relative to the vertices already in the table: a second square starts at b = 4.
  const int b = v->Count();
  for (auto [u, w] : std::vector<std::pair<double, double>>{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}})
    v->Add(FVector{static_cast<float>(-u), static_cast<float>(-w), -1});
  // The % 4 closes the ring: for b = 4 the edges are 4-5, 5-6, 6-7 and 7-4.
  for (int i = 0; i < 4; ++i) e->Add(b + i), e->Add(b + (i + 1) % 4);
}

// Frees the curves in its destructor because a failing ASSERT returns from the test at once.
struct Traced {
  Tab<Outline*> outlines;
  ~Traced() { FreeOutlines(&outlines); }
};

TEST(OutlineTracerTest, PiecesGiveOneOutlineEachAndHolesNone) {
  struct Case {
    const char* name;
    std::vector<std::vector<double>> squares;
    int outlines;
  } cases[] = {
      {"one square", {{0, 0, 1, 1}}, 1},
      {"two apart", {{0, 0, 1, 1}, {3, 0, 4, 1}}, 2},
      {"a hole", {{0, 0, 4, 4}, {1, 1, 2, 2}}, 1},
      {"two overlapping", {{0, 0, 2, 2}, {1, 1, 3, 3}}, 1},
  };
  for (const Case& c : cases) {
    Tab<FVector> v;
    Tab<int32_t> e;
    for (const auto& s : c.squares) AddSquare(&v, &e, s[0], s[1], s[2], s[3]);
    OutlineTracer tracer;
    Traced t;
    TraceOutlines(&tracer, v, e, &t.outlines, 0.1);
    ASSERT_EQ(t.outlines.Count(), c.outlines) << c.name;
    // In range: each case expects at least one outline, and the ASSERT above has returned
    // otherwise.
    const Outline& o = *t.outlines[0];
    EXPECT_EQ(o.id, -1);
    EXPECT_EQ(o.boundsValid, 0);
    // A closed outline repeats its first point as its last.
    EXPECT_EQ(o.points[0].x, o.points[o.points.Count() - 1].x) << c.name;
    EXPECT_EQ(o.points[0].y, o.points[o.points.Count() - 1].y) << c.name;
  }
}

TEST(OutlineTracerTest, OverlappingSquaresTraceTheirUnion) {
  Tab<FVector> v;
  Tab<int32_t> e;
  AddSquare(&v, &e, 0, 0, 2, 2);
  AddSquare(&v, &e, 1, 1, 3, 3);
  OutlineTracer tracer;
  Traced t;
  TraceOutlines(&tracer, v, e, &t.outlines, 0.1);
  ASSERT_EQ(t.outlines.Count(), 1);
  Outline* o = t.outlines[0];
  // Six corners of the union and the two crossings, closed: 9 points.
  EXPECT_EQ(o->points.Count(), 9);
  OutlineBounds(o);
  EXPECT_EQ(o->bounds[0], 0);
  EXPECT_EQ(o->bounds[2], 3);
  EXPECT_EQ(o->bounds[3], 3);
  // The start is a point of largest x; points (2, 1) and (1, 2) are on it.
  EXPECT_EQ(o->points[0].x, 3);
  int crossings = 0;
  for (int i = 0; i < o->points.Count(); ++i)
    crossings += (o->points[i].x == 2 && o->points[i].y == 1) || (o->points[i].x == 1 && o->points[i].y == 2);
  EXPECT_EQ(crossings, 2);
  EXPECT_NE(WindingAround(o->points, 1.5, 1.5), 0);
  // (2.5, 0.5) lies within the bounds 0 to 3 but in neither square, so this tells the union from
  // its bounding box.
  EXPECT_EQ(WindingAround(o->points, 2.5, 0.5), 0);
}

TEST(OutlineTracerTest, TheNearPlaneCutsEdgesAndDropsThoseInFrontOfIt) {
  Tab<FVector> v;
  v.Add(FVector{1, 0, -1});
  v.Add(FVector{1, 0, 1});        // behind the camera: cut at z = -0.1
  v.Add(FVector{2, 0, -0.05f});   // in front of the near plane
  v.Add(FVector{2, 1, -0.01f});
  v.Add(FVector{1, 0, -1 + 1e-10f});  // the same point as 0 in floats
  Tab<int32_t> e;
  // Edge 0-1 crosses the near plane, 2-3 lies wholly past it, and 0-4 has no length, so only the
  // first may leave points.
  for (int i : {0, 1, 2, 3, 0, 4}) e.Add(i);
  OutlineTracer tracer;
  Traced t;
  TraceOutlines(&tracer, v, e, &t.outlines, -0.1);  // the sign of near does not matter
  ASSERT_EQ(t.outlines.Count(), 1);
  const Outline& o = *t.outlines[0];
  ASSERT_EQ(o.points.Count(), 2);
  EXPECT_DOUBLE_EQ(o.points[0].x, -1);
  // x stays 1 along the edge, so the cut at z = -0.1 lands at 1 / -0.1 = -10.
  EXPECT_NEAR(o.points[1].x, -10, 1e-6);
  EXPECT_EQ(tracer.points.Count(), 2);
}

TEST(OutlineTracerTest, CrossingEdgesMeetAtTheirCrossing) {
  Tab<FVector> v;
  for (auto [x, y] : std::vector<std::pair<float, float>>{{-1, -1}, {1, 1}, {-1, 1}, {1, -1}}) v.Add(FVector{x, y, -1});
  Tab<int32_t> e;
  for (int i : {0, 1, 2, 3}) e.Add(i);
  OutlineTracer tracer;
  Traced t;
  TraceOutlines(&tracer, v, e, &t.outlines, 0.1);
  EXPECT_EQ(tracer.points.Count(), 5);  // the four ends and the crossing
  int found = 0;
  // The diagonals meet at the origin, which must be stored once and not once for each edge.
  for (int i = 0; i < tracer.points.Count(); ++i) found += tracer.points[i].x == 0 && tracer.points[i].y == 0;
  EXPECT_EQ(found, 1);
  EXPECT_GE(t.outlines.Count(), 1);
}

TEST(OutlineTracerTest, PointsAreSharedThroughTheSortedIndex) {
  OutlineTracer tracer;
  const int a = FindOrAddPoint(&tracer, 1, 2), b = FindOrAddPoint(&tracer, 0, 5), c = FindOrAddPoint(&tracer, 1, 1);
  EXPECT_EQ(FindOrAddPoint(&tracer, 1, 2), a);
  EXPECT_EQ(FindOrAddPoint(&tracer, 0, 5), b);
  EXPECT_EQ(FindOrAddPoint(&tracer, 1, 1), c);
  ASSERT_EQ(tracer.pointOrder.Count(), 3);
  // The order is by x and then by y, (0, 5), (1, 1), (1, 2), while the indices themselves keep the
  // order of adding.
  EXPECT_EQ(tracer.pointOrder[0], b);
  EXPECT_EQ(tracer.pointOrder[1], c);
  EXPECT_EQ(tracer.pointOrder[2], a);
}

}  // namespace
