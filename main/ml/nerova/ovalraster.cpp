/*
 * Turns rotated ovals into runs of covered pixels, and thins out lists of ovals whose boxes
 * overlap. The raster goes row by row: an outline's crossings with the row's top and bottom lines
 * give spans of boundary columns, and a sweep over the sorted spans separates boundary pixels,
 * weighed by signed distance, from full runs. Overlapping ovals count as a union. Deduplication is
 * a separate step on the caller's list and compares bounding boxes, not outlines.
 */
#include "ml/nerova/ovalraster.h"

#include <algorithm>
#include <cmath>

namespace ML::Raster {

// The box of the turned oval: a = 4, b = 2 at a quarter turn gives hx = 2 and hy = 4. The angle is
// in radians.
floatBounds ovalBounds(const ovalRecord& oval) {
  const float c = std::cos(oval.angle), s = std::sin(oval.angle);
  const float hx = std::hypot(oval.a * c, oval.b * s);
  const float hy = std::hypot(oval.b * c, oval.a * s);
  return {oval.centerX - hx, oval.centerY - hy, oval.centerX + hx, oval.centerY + hy};
}

namespace {

// With the angle's cosine and sine given. The outline's radius towards the
// point, r = a b / sqrt(b^2 cos^2(angle - phi) + a^2 sin^2(angle - phi)) with
// phi the point's direction, written with the point's own coordinates
// (rho cos(angle - phi) = u, rho sin(angle - phi) = -v): no atan2, no trig
// per point, and in double.
float distanceToOval(const ovalRecord& o, double c, double s, float x, float y) {
  const double dx = double(x) - o.centerX, dy = double(y) - o.centerY;
  // At the centre the formula below would be 0 / 0; the outline is nearest along the shorter
  // semi-axis.
  if (dx == 0 && dy == 0) return -std::min(o.a, o.b);
  const double u = dx * c + dy * s, v = dy * c - dx * s;
  const double a = o.a, b = o.b;
  const double rho = std::sqrt(dx * dx + dy * dy);
  // Measured along the ray from the centre, negative inside. For a = 4, b = 2, angle 0 and a point
  // 6 to the right: 6 - 4 * 2 * 6 / sqrt(4 * 36) = 2.
  return float(rho - a * b * rho / std::sqrt(b * b * u * u + a * a * v * v));
}

}  // namespace

float ovalDistance(const ovalRecord& oval, float x, float y) {
  return distanceToOval(oval, std::cos(double(oval.angle)), std::sin(double(oval.angle)), x, y);
}

}  // namespace ML::Raster

namespace {

using namespace ML::Raster;

// Finite, with positive semi-axes whose squares neither overflow nor
// vanish: only such ovals give finite crossings and distances.
bool isUsable(const ovalRecord& o) {
  // Semi-axes of 1e10 give 1e40, infinite in a float, and 1e-12 gives 0; both are turned away. The
  // negated comparisons below also catch NaN axes.
  const float area2 = o.a * o.a * o.b * o.b;
  if (!std::isfinite(o.centerX) || !std::isfinite(o.centerY) || !std::isfinite(o.angle))
    return false;
  if (!(o.a > 0) || !(o.b > 0) || !std::isfinite(area2) || !(area2 > 0)) return false;
  const floatBounds b = ovalBounds(o);
  return std::isfinite(b.x0) && std::isfinite(b.y0) && std::isfinite(b.x1) && std::isfinite(b.y1);
}

// An oval with what every row and pixel of it reuses.
struct PreparedOval {
  ovalRecord oval;
  floatBounds bounds;
  double cosA, sinA;
};

// Where the outline meets a horizontal line: two crossings (left < right),
// one touching point (left), or none.
struct Crossings {
  int count = 0;
  float left = 0, right = 0;
};

// Fixes y at the line in the oval's equation and solves A x^2 + B x + C = 0 for x from the centre.
// For a = 4, b = 2, angle 0 and a line through the centre, A = 4, B = 0 and C = -64, so D = 1024
// and x is -32 / 8 = -4 or 4.
Crossings crossLine(const ovalRecord& o, float c, float s, float line) {
  const float a2 = o.a * o.a, b2 = o.b * o.b;
  const float dy = line - o.centerY;
  const float A = c * c * b2 + s * s * a2;
  const float B = 2 * dy * s * c * (b2 - a2);
  const float C = dy * dy * (b2 * s * s + a2 * c * c) - a2 * b2;
  const float D = B * B - 4 * A * C;
  Crossings x;
  if (D > 0) {
    const float root = std::sqrt(D);
    x = {2, o.centerX + (-root - B) / (2 * A), o.centerX + (root - B) / (2 * A)};
  } else if (D == 0) {
    x = {1, o.centerX - B / (2 * A), 0};
  }
  return x;
}

// The columns one side of an outline passes in the current row. A left span leads into the oval, a
// right span out of it.
struct edgeRecord {
  int32_t start;
  int32_t end;   // exclusive
  int32_t side;  // 0 left boundary, 1 right boundary
  int32_t oval;  // index into the input list
};

// The distance to a union is the smallest of its members' distances. The group must not be empty:
// its first oval supplies the starting value, which also caps the result.
float groupDistance(const std::vector<PreparedOval>& ovals, const IndexSet& group, float x,
                    float y) {
  const ovalRecord& first = ovals[group.all().front()].oval;
  float d = std::hypot(first.a, first.b);
  for (int32_t i : group.all()) {
    const PreparedOval& p = ovals[i];
    d = std::min(d, distanceToOval(p.oval, p.cosA, p.sinA, x, y));
  }
  return d;
}

float boundaryCoverage(const std::vector<PreparedOval>& ovals, const IndexSet& group,
                       CornerSampler& sampler, int32_t px, int32_t py) {
  const float x = float(px), y = float(py);
  const CornerDistances d = sampler.corners(
      group.all(), px, py, [&](float cx, float cy) { return groupDistance(ovals, group, cx, cy); });
  const int which = cornerCase(d);
  if (which != 0 && which != 15) return partialCoverage(which, d);
  // All corners on one side: how far towards the corners the sign changes,
  // seen from the centre.
  const float m = groupDistance(ovals, group, x + 0.5f, y + 0.5f);
  // m / (m - d) is the share of the way to a corner at which the distance reaches 0. A tiny oval
  // with m = -1 and all corners at 1 gives t = 0.5 and coverage 0.25. The last line handles the
  // reverse, a gap in the pixel's middle.
  const float t = (m / (m - d.tl) + m / (m - d.bl) + m / (m - d.tr) + m / (m - d.br)) / 4;
  if (which == 0) return m < 0 ? t * t : 0.0f;
  return m > 0 ? 1 - t * t : 1.0f;
}

}  // namespace

std::vector<pixelRun> ovalListToRaster(const std::vector<ovalRecord>& ovals, int width,
                                       int height) {
  std::vector<pixelRun> runs;
  if (width <= 0 || height <= 0) return runs;
  std::vector<int32_t> usable;
  std::vector<PreparedOval> prepared(ovals.size());  // by input index
  float minY0 = 0, maxX1 = 0, maxY1 = 0;
  for (size_t i = 0; i < ovals.size(); ++i) {
    if (!isUsable(ovals[i])) continue;
    const floatBounds b = ovalBounds(ovals[i]);
    prepared[i] = {ovals[i], b, std::cos(double(ovals[i].angle)), std::sin(double(ovals[i].angle))};
    if (usable.empty()) {
      minY0 = b.y0, maxX1 = b.x1, maxY1 = b.y1;
    } else {
      minY0 = std::min(minY0, b.y0);
      maxX1 = std::max(maxX1, b.x1);
      maxY1 = std::max(maxY1, b.y1);
    }
    usable.push_back(int32_t(i));
  }
  if (usable.empty()) return runs;
  const int32_t xEnd = ceilClamped(maxX1, 0, width);
  const int32_t yEnd = ceilClamped(maxY1, 0, height);
  // Spans far outside the image keep their side of it: -1 or width + 1.
  auto span = [&](float xa, float xb, int32_t side, int32_t oval) {
    return edgeRecord{floorClamped(std::min(xa, xb), -1, width + 1),
                      ceilClamped(std::max(xa, xb), -1, width + 1), side, oval};
  };
  std::vector<edgeRecord> edges;
  IndexSet inside, boundary;
  CornerSampler sampler;
  for (int32_t y = floorClamped(minY0, 0, height); y < yEnd;) {
    const float top = float(y), bottom = float(y + 1);
    float nextTop = maxY1;
    edges.clear();
    for (int32_t i : usable) {
      const PreparedOval& o = prepared[i];
      const floatBounds& bb = o.bounds;
      if (bb.y1 <= bb.y0 || bb.y1 < top || bottom < bb.y0) {
        if (top <= bb.y0) nextTop = std::min(nextTop, bb.y0);
        continue;
      }
      const float c = float(o.cosA), s = float(o.sinA);
      const Crossings t = crossLine(o.oval, c, s, top), b = crossLine(o.oval, c, s, bottom);
      const float middle = (bb.x0 + bb.x1) / 2;
      if (t.count == 2 && b.count == 2) {
        edges.push_back(span(t.left, b.left, 0, i));
        edges.push_back(span(t.right, b.right, 1, i));
      } else if (t.count == 2) {
        // The oval ends in this row, so its two spans meet at the touching point or, without one,
        // midway between the upper crossings.
        const float m = b.count == 1 ? b.left : (t.left + t.right) / 2;
        edges.push_back(span(t.left, m, 0, i));
        edges.push_back(span(m, t.right, 1, i));
      } else if (b.count == 2) {
        const float m = t.count == 1 ? t.left : (b.left + b.right) / 2;
        edges.push_back(span(b.left, m, 0, i));
        edges.push_back(span(m, b.right, 1, i));
      } else if (bb.y1 <= top || bottom <= bb.y0) {
        nextTop = std::min(nextTop, bottom);
      } else {  // wholly inside the row
        edges.push_back(span(bb.x0, t.count == 1 ? t.left : middle, 0, i));
        edges.push_back(span(b.count == 1 ? b.left : middle, bb.x1, 1, i));
      }
    }
    if (edges.empty()) {
      // The lower limit y + 1 keeps the loop advancing. If row 3 is empty and the next oval starts
      // at 40.6, y becomes 40.
      y = floorClamped(nextTop, y + 1, yEnd);
      continue;
    }
    std::sort(edges.begin(), edges.end(),
              [](const edgeRecord& l, const edgeRecord& r) { return l.start < r.start; });
    // With a left span [3, 5) and a right span [9, 11), pixels 3, 4, 9 and 10 are weighed singly
    // and 5 to 8 form one full run.
    for (int32_t p = std::max(edges.front().start, 0); p < xEnd;) {
      int32_t q = xEnd;
      inside.clear(), boundary.clear();
      // Rebuilds both sets from the spans begun by p. The sort by start lets it stop at the first
      // later span, which also limits the run.
      for (const edgeRecord& e : edges) {
        if (e.start > p) {
          q = std::min(e.start, xEnd);
          break;
        }
        if (e.side == 0) {
          if (p < e.end)
            boundary.insert(e.oval);
          else
            inside.insert(e.oval);
        } else {
          inside.erase(e.oval);
          if (p < e.end) boundary.insert(e.oval);
        }
      }
      if (!boundary.empty()) {
        q = p + 1;
        // A pixel wholly inside one oval is full whatever other outlines cross it, so distances
        // are needed only when inside is empty.
        const float coverage =
            inside.empty() ? boundaryCoverage(prepared, boundary, sampler, p, y) : 1.0f;
        push_or_merge_run(runs, {y, p, q, coverage});
      } else if (!inside.empty()) {
        push_or_merge_run(runs, {y, p, q, 1.0f});
      }
      p = q;
    }
    ++y;
  }
  return runs;
}

// A 2 by 2 box within a 4 by 4 one gives 4 / 4 = 1 for itself and 4 / 16 = 0.25 for the other.
// Boxes that merely touch return false and leave the outputs unwritten.
bool computeOverlap(const floatBounds& a, const floatBounds& b, float* fractionOfA,
                    float* fractionOfB) {
  const float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const float h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (!(w > 0) || !(h > 0)) return false;
  if (fractionOfA) *fractionOfA = w * h / ((a.x1 - a.x0) * (a.y1 - a.y0));
  if (fractionOfB) *fractionOfB = w * h / ((b.x1 - b.x0) * (b.y1 - b.y0));
  return true;
}

namespace {

struct overlapRecord {
  int32_t index;
  floatBounds bounds;
};

// The sort key: a box that is not a number sorts last, so the order stays
// a strict weak one.
float sortKey(float v) { return std::isnan(v) ? INFINITY : v; }

}  // namespace

// Edits the list in place and returns how many ovals went. After a removal the rest are ordered by
// their boxes' left edges; otherwise the input order stays.
int deduplicateOvalList(std::vector<ovalRecord>& ovals, float threshold) {
  if (ovals.size() < 2 || !(threshold > 0)) return 0;
  std::vector<overlapRecord> sorted;
  sorted.reserve(ovals.size());
  for (size_t i = 0; i < ovals.size(); ++i) sorted.push_back({int32_t(i), ovalBounds(ovals[i])});
  std::sort(sorted.begin(), sorted.end(), [](const overlapRecord& l, const overlapRecord& r) {
    const float lx = sortKey(l.bounds.x0), rx = sortKey(r.bounds.x0);
    if (lx != rx) return lx < rx;
    return sortKey(l.bounds.y0) < sortKey(r.bounds.y0);
  });
  std::vector<bool> removed(sorted.size(), false);
  int count = 0;
  for (size_t g = 0; g < sorted.size(); ++g) {
    if (removed[g]) continue;
    for (size_t j = g + 1; j < sorted.size(); ++j) {
      if (removed[j]) continue;
      // With boxes sorted by left edge, the ones after this start no farther left, so none of them
      // can overlap g.
      if (sorted[j].bounds.x0 >= sorted[g].bounds.x1) break;
      float fg = 0, fj = 0;
      if (!computeOverlap(sorted[g].bounds, sorted[j].bounds, &fg, &fj)) continue;
      // The box with the larger covered share goes: with fractions 1 and 0.25 and a threshold of
      // 0.5, the inner box. A tie removes the later one. When g itself goes its comparisons end,
      // but boxes it removed earlier stay removed.
      if (fj >= fg && fj >= threshold) {
        removed[j] = true, ++count;
      } else if (fg > fj && fg >= threshold) {
        removed[g] = true, ++count;
        break;
      }
    }
  }
  if (count == 0) return 0;
  std::vector<ovalRecord> kept;
  kept.reserve(ovals.size() - count);
  for (size_t k = 0; k < sorted.size(); ++k)
    if (!removed[k]) kept.push_back(ovals[sorted[k].index]);
  ovals = std::move(kept);
  return count;
}
