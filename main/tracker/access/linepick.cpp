/*
 * Decides whether a point lies within the tolerance of a segment or of a rectangle's edges, the
 * segment test using a cheap box check before any floating-point work.
 */
#include "tracker/access/linepick.h"

#include <algorithm>

int gLineHitTolerance = 4;

// Integer box rejection first: this runs for every segment under the mouse.
bool PointNearSegment(POINT a, POINT b, POINT p) {
  const int t = gLineHitTolerance;
  const bool inBox = p.x >= std::min(a.x, b.x) - t && p.x <= std::max(a.x, b.x) + t &&
                     p.y >= std::min(a.y, b.y) - t && p.y <= std::max(a.y, b.y) + t;
  // For a level or upright segment the box is the whole answer. This also keeps a zero-length
  // segment from dividing by zero below.
  if (a.x == b.x || a.y == b.y || !inBox) return inBox;
  const double dx = b.x - a.x, dy = b.y - a.y, vx = p.x - a.x, vy = p.y - a.y;
  // Clamped so that beyond an end the distance is measured to that end.
  const double s = std::clamp((vx * dx + vy * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  const double ex = vx - s * dx, ey = vy - s * dy;
  return static_cast<double>(t * t) > ex * ex + ey * ey;
}

bool PointNearRectOutline(POINT p, const RECT& r) {
  const int t = gLineHitTolerance;
  const bool spanY = p.y >= r.top - t && p.y <= r.bottom + t;
  const bool spanX = p.x >= r.left - t && p.x <= r.right + t;
  auto near = [t](long v, long edge) { return v >= edge - t && v <= edge + t; };
  return (spanY && (near(p.x, r.left) || near(p.x, r.right))) || (spanX && (near(p.y, r.top) || near(p.y, r.bottom)));
}
