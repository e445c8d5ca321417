// Line and rectangle-outline picks at a given tolerance.
#include "tracker/access/linepick.h"

#include <gtest/gtest.h>

namespace {

struct ToleranceScope {
  explicit ToleranceScope(int t) : old(gLineHitTolerance) { gLineHitTolerance = t; }
  ~ToleranceScope() { gLineHitTolerance = old; }
  int old;
};

TEST(LinePick, Segments) {
  struct Case {
    int tol;
    POINT a, b, p;
    bool near;
  };
  const Case cases[] = {
      {4, {0, 10}, {20, 10}, {10, 14}, true},
      {4, {0, 10}, {20, 10}, {24, 14}, true},  // square corner zone
      {4, {0, 10}, {20, 10}, {25, 10}, false},
      {4, {0, 10}, {20, 10}, {10, 15}, false},
      {4, {0, 0}, {10, 10}, {3, 0}, true},    // about 2.12 away
      {4, {0, 0}, {10, 10}, {8, 0}, false},   // about 5.66 away, inside the box
      {5, {0, 0}, {4, 3}, {-3, 4}, false},    // exactly t from a slanted segment
      {4, {0, 0}, {20, 0}, {5, 4}, true},     // exactly t from a horizontal one
      {0, {0, 0}, {20, 0}, {5, 0}, true},
      {0, {0, 0}, {20, 0}, {5, 1}, false},
      {0, {0, 0}, {10, 10}, {5, 5}, false},   // nothing of a slanted segment at t = 0
      {4, {7, 7}, {7, 7}, {11, 3}, true},     // a single point
  };
  for (const Case& c : cases) {
    ToleranceScope tol(c.tol);
    EXPECT_EQ(PointNearSegment(c.a, c.b, c.p), c.near)
        << "t " << c.tol << " (" << c.a.x << "," << c.a.y << ")-(" << c.b.x << "," << c.b.y << ") p (" << c.p.x
        << "," << c.p.y << ")";
  }
}

TEST(LinePick, RectangleOutline) {
  ToleranceScope tol(4);
  const RECT r{0, 0, 100, 50};
  struct Case {
    POINT p;
    bool near;
  };
  const Case cases[] = {
      {{50, 25}, false}, {{50, 53}, true}, {{103, 25}, true}, {{105, 25}, false},
      {{-4, -4}, true},  {{-5, 0}, false}, {{50, 54}, true},  {{50, 55}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PointNearRectOutline(c.p, r), c.near) << c.p.x << "," << c.p.y;
}

}  // namespace
