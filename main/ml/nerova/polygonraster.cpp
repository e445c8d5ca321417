#include "ml/nerova/polygonraster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

using namespace ML::Raster;

namespace {

// Columns of edges far outside the image stay on their side of it.
constexpr int32_t kFarColumn = 1 << 30;

struct Point {
  float x, y;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

Point vertex(const std::vector<float>& coords, const polygonRecord& p, int32_t i) {
  return {coords[size_t(p.start) + 2 * size_t(i)], coords[size_t(p.start) + 2 * size_t(i) + 1]};
}

// One side of an outline, with its direction and squared length kept, as
// every distance to it needs them.
struct Segment {
  Point p, q;
  float lx, ly, length2;
};

Segment segmentOf(Point p, Point q) {
  const float lx = q.x - p.x, ly = q.y - p.y;
  return {p, q, lx, ly, lx * lx + ly * ly};
}

// The polygon's sides, the closing one (last vertex to first) first.
void appendSegments(const std::vector<float>& coords, const polygonRecord& polygon,
                    std::vector<Segment>* out) {
  const int32_t n = polygon.count;
  out->push_back(segmentOf(vertex(coords, polygon, n - 1), vertex(coords, polygon, 0)));
  for (int32_t i = 0; i + 1 < n; ++i)
    out->push_back(segmentOf(vertex(coords, polygon, i), vertex(coords, polygon, i + 1)));
}

// Squared, so that the nearest segment costs one square root: the root is
// monotonic, so the root of the smallest square is the smallest length.
inline double segmentDistanceSquared(const Segment& s, float x, float y) {
  const float u = ((x - s.p.x) * s.lx + (y - s.p.y) * s.ly) / s.length2;
  if (u > 0 && u < 1) return lengthSquared(x - (s.p.x + u * s.lx), y - (s.p.y + u * s.ly));
  if (u >= 1) return lengthSquared(x - s.q.x, y - s.q.y);
  return lengthSquared(x - s.p.x, y - s.p.y);  // u <= 0, or NaN for a segment of length 0
}

// Whether p->q crosses the horizontal line through (x, y) at or left of it;
// an end on the line counts as lying above it.
inline bool crossesLeft(Point p, Point q, float x, float y) {
  const float e = p.y - y, g = q.y - y, a = p.x - x, b = q.x - x;
  if (e != 0 && g != 0) return (e < 0) != (g < 0) && a - (b - a) * e / (g - e) <= 0;
  if (e > 0) return b < 0;  // g == 0
  if (e == 0) return g > 0 && a < 0;
  return false;
}

// Signed distance to the outline of `polygon`, whose n sides start at s.
inline float signedDistance(const Segment* s, const polygonRecord& polygon, float x, float y) {
  const int32_t n = polygon.count;
  double d2 = segmentDistanceSquared(s[0], x, y);
  for (int32_t i = 1; i < n; ++i) d2 = std::min(d2, segmentDistanceSquared(s[i], x, y));
  const float d = float(std::sqrt(d2));
  const bool inBox = polygon.minX < x && x < polygon.maxX && polygon.minY < y && y < polygon.maxY;
  if (d == 0 || !inBox) return d;
  int crossings = 0;
  for (int32_t i = 0; i < n; ++i) crossings += crossesLeft(s[i].p, s[i].q, x, y);
  return crossings % 2 ? -d : d;
}

// The distance of one polygon at the integer corners of a line, by column:
// a corner is shared by up to four boundary pixels of two rows, so the two
// lines of the current row keep what they evaluated. An entry counts only
// for its line and polygon, so nothing is ever cleared.
class CornerLine {
public:
  template <class Distance>
  float at(int32_t poly, int32_t x, int32_t line, const Distance& distance) {
    const size_t i = size_t(x);
    if (i >= lines.size()) return distance();
    Entry& e = lines[i];
    if (e.line != line || e.poly != poly) e = {line, poly, distance()};
    return e.value;
  }
  void resize(size_t columns) { lines.assign(columns, Entry{}); }

private:
  struct Entry {
    int32_t line = INT32_MIN, poly = -1;
    float value = 0;
  };
  std::vector<Entry> lines;
};

class Rasterizer {
public:
  Rasterizer(const std::vector<float>& coords, int width) : coords(coords) {
    for (CornerLine& l : cornerLines) l.resize(size_t(width) + 2);
  }

  std::vector<polygonRecord> records;
  std::vector<pixelRun2> runs;

  // Once the records are complete, before the first row.
  void prepare();
  void rasterizeRow(int32_t y, int32_t xEnd, float* hint);

private:
  float distanceTo(int32_t k, float x, float y) const {
    return signedDistance(&segments[firstSegment[size_t(k)]], records[size_t(k)], x, y);
  }
  void joinAtSharedVertices(float y);
  void sweep(int32_t y, int32_t xEnd);
  float groupDistance(const IndexSet& group, float x, float y) const;
  // The same at an integer corner, through the corner lines.
  float cornerDistance(const IndexSet& group, int32_t x, int32_t y);
  float boundaryCoverage(const IndexSet& group, int32_t px, int32_t py);

  const std::vector<float>& coords;
  std::vector<Segment> segments;     // of every record, in record order
  std::vector<size_t> firstSegment;  // by record
  std::vector<edgeRecord2> edges;
  IndexSet inside, boundary;
  CornerLine cornerLines[2];  // by the line's parity: the row's two lines
};

void Rasterizer::prepare() {
  for (const polygonRecord& p : records) {
    firstSegment.push_back(segments.size());
    appendSegments(coords, p, &segments);
  }
}

void Rasterizer::rasterizeRow(int32_t y, int32_t xEnd, float* hint) {
  const float top = float(y), bottom = float(y + 1);
  edges.clear();
  for (size_t k = 0; k < records.size(); ++k) {
    const polygonRecord& p = records[k];
    if (!(top < p.maxY && p.minY < bottom)) {
      if (p.minY >= bottom) *hint = std::min(*hint, std::floor(p.minY));
      continue;
    }
    for (int32_t i = 0; i < p.count; ++i) {
      const Point a = vertex(coords, p, i), b = vertex(coords, p, (i + 1) % p.count);
      const float next = add_edge(&edges, int(k), top, bottom, a.x, a.y, b.x, b.y);
      if (next != 0 && next < *hint) *hint = next;
    }
  }
  if (edges.empty()) return;
  joinAtSharedVertices(top);
  std::sort(edges.begin(), edges.end(), [](const edgeRecord2& l, const edgeRecord2& r) {
    return l.xStart != r.xStart ? l.xStart < r.xStart : l.xEnd < r.xEnd;
  });
  sweep(y, xEnd);
}

// Where the outline passes through the row at a vertex, its two edges make
// one crossing; at a peak or trough of the row they stay two.
void Rasterizer::joinAtSharedVertices(float y) {
  auto inRow = [y](float v) { return y <= v && v <= y + 1; };
  for (size_t si = 0; si < edges.size();) {
    const edgeRecord2 s = edges[si];
    bool joined = false;
    if (inRow(s.topY) || inRow(s.botY)) {
      const Point sTop{s.topX, s.topY}, sBot{s.botX, s.botY};
      for (size_t ri = si + 1; ri < edges.size() && !joined; ++ri) {
        edgeRecord2& r = edges[ri];
        if (r.poly != s.poly) continue;
        const Point rTop{r.topX, r.topY}, rBot{r.botX, r.botY};
        Point shared, farS, farR;
        if (rTop == sTop) {
          shared = sTop, farS = sBot, farR = rBot;
        } else if (rBot == sBot) {
          shared = sBot, farS = sTop, farR = rTop;
        } else if (rTop == sBot) {
          shared = sBot, farS = sTop, farR = rBot;
        } else if (rBot == sTop) {
          shared = sTop, farS = sBot, farR = rTop;
        } else {
          continue;
        }
        const bool sIsBottom = farS.y > farR.y || (farS.y == farR.y && farS.x > farR.x);
        const Point farBottom = sIsBottom ? farS : farR, farTop = sIsBottom ? farR : farS;
        if (!(inRow(shared.y) && farBottom.y > y && farTop.y < y + 1)) continue;
        r = {std::min(r.xStart, s.xStart),
             std::max(r.xEnd, s.xEnd),
             farTop.x,
             farTop.y,
             farBottom.x,
             farBottom.y,
             s.poly};
        edges.erase(edges.begin() + std::ptrdiff_t(si));
        joined = true;
      }
    }
    si = joined ? 0 : si + 1;
  }
}

void Rasterizer::sweep(int32_t y, int32_t xEnd) {
  for (int32_t p = std::max(edges.front().xStart, 0); p < xEnd;) {
    int32_t q = xEnd;
    inside.clear(), boundary.clear();
    for (const edgeRecord2& e : edges) {
      if (e.xStart > p) {
        q = std::min(e.xStart, xEnd);
        break;
      }
      const bool touches = p < e.xEnd;
      if (inside.contains(e.poly)) {
        inside.erase(e.poly);
        if (touches) boundary.insert(e.poly);
      } else if (touches) {
        boundary.insert(e.poly);
      } else {
        inside.insert(e.poly);
      }
    }
    if (!boundary.empty()) {
      q = p + 1;
      const float coverage = inside.empty() ? boundaryCoverage(boundary, p, y) : 1.0f;
      push_or_merge_run(runs, {y, p, q, coverage});
    } else if (!inside.empty()) {
      push_or_merge_run(runs, {y, p, q, 1.0f});
    }
    p = q;
  }
}

float Rasterizer::groupDistance(const IndexSet& group, float x, float y) const {
  const auto& all = group.all();
  float d = distanceTo(all.front(), x, y);
  for (size_t i = 1; i < all.size(); ++i) d = std::min(d, distanceTo(all[i], x, y));
  return d;
}

float Rasterizer::cornerDistance(const IndexSet& group, int32_t x, int32_t y) {
  CornerLine& line = cornerLines[y & 1];
  float d = 0;
  bool first = true;
  for (int32_t k : group.all()) {
    const float dk = line.at(
        k, x, y, [&] { return distanceTo(k, float(x), float(y)); });
    d = first ? dk : std::min(d, dk);
    first = false;
  }
  return d;
}

float Rasterizer::boundaryCoverage(const IndexSet& group, int32_t px, int32_t py) {
  const float x = float(px), y = float(py);
  const CornerDistances d{cornerDistance(group, px, py), cornerDistance(group, px, py + 1),
                          cornerDistance(group, px + 1, py), cornerDistance(group, px + 1, py + 1)};
  const int which = cornerCase(d);
  if (which != 0 && which != 15) return partialCoverage(which, d);
  // All corners on one side: a fraction of the pixel from the distance at
  // its centre, the corners paired in the order of their case bits.
  const float m = groupDistance(group, x + 0.5f, y + 0.5f);
  if (which == 0 && !(m < 0)) return 0.0f;
  if (which == 15 && !(m > 0)) return 1.0f;
  const float s = which == 0 ? m * 1.4142135f : m * -1.4142135f;
  const float h = s * 0.70710677f;
  auto t = [&](float dk) { return which == 0 ? h / (s - dk) : h / (dk + s); };
  const float tl = t(d.tl), bl = t(d.bl), tr = t(d.tr), br = t(d.br);
  const float sum = 0.5f * (tl * bl + bl * tr + tr * br + br * tl);
  return which == 0 ? sum : 1 - sum;
}

bool allFinite(const std::vector<float>& coords, size_t start, int32_t count) {
  for (size_t i = start; i < start + 2 * size_t(count); ++i)
    if (!std::isfinite(coords[i])) return false;
  return true;
}

}  // namespace

void store_ordered(edgeRecord2* edge, float xa, float ya, float xb, float yb) {
  const bool aIsTop = yb > ya || (ya == yb && xb > xa);
  edge->topX = aIsTop ? xa : xb, edge->topY = aIsTop ? ya : yb;
  edge->botX = aIsTop ? xb : xa, edge->botY = aIsTop ? yb : ya;
}

float add_edge(std::vector<edgeRecord2>* edges, int poly, float yTop, float yBot, float x1,
               float y1, float x2, float y2) {
  const bool secondIsBottom = y2 > y1 || (y2 == y1 && x2 > x1);
  const float topX = secondIsBottom ? x1 : x2, topY = secondIsBottom ? y1 : y2;
  const float botX = secondIsBottom ? x2 : x1, botY = secondIsBottom ? y2 : y1;
  if (yBot <= yTop || topY >= yBot || yTop >= botY) return topY >= yBot ? std::floor(topY) : 0.0f;
  auto xAt = [&](float v) { return topX + (v - topY) * (botX - topX) / (botY - topY); };
  const float xa = topY >= yTop ? topX : xAt(yTop);
  const float xb = botY <= yBot ? botX : xAt(yBot);
  edges->push_back({floorClamped(std::min(xa, xb), -kFarColumn, kFarColumn),
                    ceilClamped(std::max(xa, xb), -kFarColumn, kFarColumn), topX, topY, botX, botY,
                    poly});
  return botY > yBot ? yBot : 0.0f;
}

float compute_sdf(const std::vector<float>& coords, const polygonRecord& polygon, float x,
                  float y) {
  std::vector<Segment> sides;
  appendSegments(coords, polygon, &sides);
  return signedDistance(sides.data(), polygon, x, y);
}

std::vector<pixelRun2> polygonListToRaster(const std::vector<int>& counts,
                                           const std::vector<float>& coords, int width,
                                           int height) {
  Rasterizer raster(coords, width);
  if (width <= 0 || height <= 0) return raster.runs;
  size_t vertices = 0;
  for (int n : counts) vertices += size_t(std::max(n, 0));
  if (coords.size() / 2 < vertices) return raster.runs;

  size_t start = 0;
  for (int n : counts) {
    const int32_t count = std::max(n, 0);
    const size_t here = start;
    start += 2 * size_t(count);
    if (count < 3 || here > size_t(INT32_MAX) || !allFinite(coords, here, count)) continue;
    polygonRecord p{int32_t(here),    count,        coords[here],
                    coords[here + 1], coords[here], coords[here + 1]};
    for (int32_t i = 1; i < count; ++i) {
      const float x = coords[here + 2 * size_t(i)], y = coords[here + 2 * size_t(i) + 1];
      if (x < p.minX)
        p.minX = x;
      else if (x > p.maxX)
        p.maxX = x;
      if (y < p.minY)
        p.minY = y;
      else if (y > p.maxY)
        p.maxY = y;
    }
    if (p.minX < p.maxX && p.minY < p.maxY && p.maxX > 0 && p.minX < float(width) && p.maxY > 0 &&
        p.minY < float(height))
      raster.records.push_back(p);
  }
  if (raster.records.empty()) return raster.runs;
  raster.prepare();

  float maxX = raster.records[0].maxX, minY = raster.records[0].minY, maxY = raster.records[0].maxY;
  for (const polygonRecord& p : raster.records) {
    maxX = std::max(maxX, p.maxX), minY = std::min(minY, p.minY), maxY = std::max(maxY, p.maxY);
  }
  const int32_t xEnd = ceilClamped(maxX, 0, width);
  const int32_t yEnd = ceilClamped(maxY, 0, height);
  for (int32_t y = floorClamped(minY, 0, height); y < yEnd;) {
    float hint = float(yEnd);
    raster.rasterizeRow(y, xEnd, &hint);
    y = floorClamped(hint, y + 1, yEnd);
  }
  return raster.runs;
}
