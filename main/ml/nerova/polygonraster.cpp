#include "ml/nerova/polygonraster.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>

#include "ml/nerova/bandteam.h"
#include "ml/nerova/polygoncolumns.h"
#include "ml/nerova/polygonsides.h"

using namespace ML::Raster;

namespace {

// Columns of edges far outside the image stay on their side of it.
constexpr int32_t kFarColumn = 1 << 30;

struct Point {
  float x, y;
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};

// An edge's ends as edgeRecord2 orders them.
struct OrderedEnds {
  float topX, topY, botX, botY;
};

OrderedEnds orderEnds(float x1, float y1, float x2, float y2) {
  const bool secondIsBottom = y2 > y1 || (y2 == y1 && x2 > x1);
  return secondIsBottom ? OrderedEnds{x1, y1, x2, y2} : OrderedEnds{x2, y2, x1, y1};
}

// Whether the edge has a part between the lines yTop and yBot.
bool crossesRow(const OrderedEnds& e, float yTop, float yBot) {
  return !(yBot <= yTop || e.topY >= yBot || yTop >= e.botY);
}

// The edge's x on the line v.
float xOnLine(const OrderedEnds& e, float v) {
  return e.topX + (v - e.topY) * (e.botX - e.topX) / (e.botY - e.topY);
}

// The edge's record for a row it meets at xa on the row's top (or at its
// top end) and at xb on the row's bottom (or at its bottom end).
[[gnu::always_inline]] inline edgeRecord2 rowEdge(const OrderedEnds& e, int32_t poly, float xa,
                                                  float xb) {
  return {floorClamped(std::min(xa, xb), -kFarColumn, kFarColumn),
          ceilClamped(std::max(xa, xb), -kFarColumn, kFarColumn),
          e.topX,
          e.topY,
          e.botX,
          e.botY,
          poly};
}

// By (xStart, xEnd). A row holds a few edges, so an insertion sort of
// their keys, the edges moved once after; edges with equal keys either all
// touch a column or all lie left of it, so their order does not change what
// the sweep finds.
void sortByColumns(std::vector<edgeRecord2>& edges, std::vector<edgeRecord2>& scratch) {
  const size_t n = edges.size();
  if (n > 32) {
    std::sort(edges.begin(), edges.end(), [](const edgeRecord2& l, const edgeRecord2& r) {
      return l.xStart != r.xStart ? l.xStart < r.xStart : l.xEnd < r.xEnd;
    });
    return;
  }
  // Signed columns in unsigned order: the sign bit flipped.
  auto key = [](const edgeRecord2& e) {
    return uint64_t(uint32_t(e.xStart) ^ 0x80000000u) << 32 | (uint32_t(e.xEnd) ^ 0x80000000u);
  };
  uint64_t keys[32];
  uint8_t order[32];
  for (size_t i = 0; i < n; ++i) {
    const uint64_t k = key(edges[i]);
    size_t j = i;
    for (; j > 0 && k < keys[j - 1]; --j) keys[j] = keys[j - 1], order[j] = order[j - 1];
    keys[j] = k, order[j] = uint8_t(i);
  }
  scratch.resize(n);
  for (size_t i = 0; i < n; ++i) scratch[i] = edges[order[i]];
  edges.swap(scratch);
}

Point vertex(const std::vector<float>& coords, const polygonRecord& p, int32_t i) {
  return {coords[size_t(p.start) + 2 * size_t(i)], coords[size_t(p.start) + 2 * size_t(i) + 1]};
}

// The distance of one polygon at the integer corners of a line, by column:
// a corner is shared by up to four boundary pixels of two rows, so the two
// lines of the current row keep what they evaluated. An entry counts only
// for its line and polygon, so nothing is ever cleared.
class CornerLine {
public:
  struct Entry {
    int32_t line, poly;
    float value;
    bool holds(int32_t l, int32_t p) const { return line == l && poly == p; }
  };
  static constexpr Entry kNone{INT32_MIN, -1, 0};
  // The entries of columns x to x + n - 1, or null past the kept columns.
  Entry* columns(int32_t x, int32_t n) {
    return size_t(x) + size_t(n) <= lines.size() ? &lines[size_t(x)] : nullptr;
  }
  void resize(size_t columns) { lines.assign(columns, kNone); }

private:
  std::vector<Entry> lines;
};

// Corners past this column are evaluated each time: the lines' memory stays
// bounded however wide the image.
constexpr int32_t kCachedColumns = 1 << 16;

// Boundary pixels are shaded this many at a time: the corners of a chunk
// fit on the stack.
constexpr int32_t kChunkPixels = 63;

// Up to this many sides entering a row are put in one by one.
constexpr size_t kFewEntering = 16;

// A guess at the run count reserves no more than this.
constexpr double kMostReservedRuns = 1 << 20;

// Where one side of a polygon lies: from vertex `vertex` to the next, its
// ends ordered as in edgeRecord2. nextX is its x on the line nextRow, kept
// from the row above, whose bottom line that is.
struct SideRows {
  int32_t poly, vertex;
  float topY, botY;
  float topX, botX;
  float nextX = 0;
  int32_t nextRow = INT32_MIN;
  // Whether it goes on below the line y, so has a part in the row below it.
  bool below(float y) const { return y < botY; }
};

// The order of a walk over every polygon's sides: polygon by polygon,
// vertex by vertex. A lambda, so that the searches and sorts inline it.
constexpr auto bySide = [](const SideRows& l, const SideRows& r) {
  return l.poly != r.poly ? l.poly < r.poly : l.vertex < r.vertex;
};

// The kept polygons and what every band of rows reads of them.
struct PolygonSet {
  explicit PolygonSet(const std::vector<float>& coords) : coords(coords) {}
  // Once the records are complete: the sides and the run estimate.
  void prepare();

  const std::vector<float>& coords;
  std::vector<polygonRecord> records;
  int32_t xEnd = 0, yBegin = 0, yEnd = 0;  // the columns and rows the records reach
  std::vector<SideBlock> sides;            // of every record, in record order
  std::vector<size_t> firstSides;          // by record
  std::vector<SideRows> sidesByTop;
  // About one run a boundary pixel: an outline crosses about its box's
  // width plus height of pixels twice.
  double estimatedRuns = 0;
};

// The runs of the rows [yBegin, yEnd): the same whichever rows the band
// starts at, as each row is found from the polygons alone.
// Aligned to a cache line: the bands' rasterisers lie side by side, each
// written by its own thread.
class alignas(64) Rasterizer {
 public:
  explicit Rasterizer(const PolygonSet& set) : set(set) {}

  std::vector<pixelRun2> runs;

  void rasterize(int32_t yBegin, int32_t yEnd, double reservedRuns);

 private:
  float distanceTo(int32_t k, float x, float y) const {
    return signedDistance(&set.sides[set.firstSides[size_t(k)]], set.records[size_t(k)], x, y);
  }
  // Brings the row's sides up to date; false when none lies in it.
  bool enterRow(int32_t y);
  [[gnu::noinline]] void enterMany(float top, float bottom);
  void collectEdges(int32_t y);
  void joinAtSharedVertices(float y);
  size_t joinPolygon(float y, size_t first, size_t end);
  void closeInRowOutlines(int32_t y);
  void sweep(int32_t y, int32_t xEnd);
  float groupDistance(float x, float y) const;
  // Boundary pixels [p, end) of row y, all with the same group: their
  // corners on the row's two lines, evaluated together, then each pixel's
  // coverage from the four around it.
  void shadeBoundary(int32_t p, int32_t end, int32_t y);
  void shadeChunk(int32_t p, int32_t end, int32_t y);
  float boundaryCoverage(int32_t px, int32_t py, const CornerDistances& d) const;

  const PolygonSet& set;
  size_t nextSide = 0;
  std::vector<SideRows> rowSides;    // those in the current row, by polygon and vertex
  std::vector<int32_t> rowPolygons;  // the records of the row's sides, ascending
  std::vector<int32_t> localOf;      // by record: its place in rowPolygons
  std::vector<edgeRecord2> edges, sortedEdges;
  std::vector<int32_t> edgeCounts, lastColumns;  // by the row's polygons
  ColumnSweep columns;
  std::vector<int32_t> group;  // the records on the current pixel's boundary
  CornerLine cornerLines[2];   // by the line's parity: the row's two lines
};

void PolygonSet::prepare() {
  for (const polygonRecord& p : records) {
    firstSides.push_back(sides.size());
    appendSideBlocks(coords, p, &sides);
  }
  for (size_t k = 0; k < records.size(); ++k) {
    const polygonRecord& p = records[k];
    for (int32_t v = 0; v < p.count; ++v) {
      const Point a = vertex(coords, p, v), b = vertex(coords, p, (v + 1) % p.count);
      const OrderedEnds e = orderEnds(a.x, a.y, b.x, b.y);
      sidesByTop.push_back({int32_t(k), v, e.topY, e.botY, e.topX, e.botX});
    }
  }
  std::stable_sort(sidesByTop.begin(), sidesByTop.end(),
                   [](const SideRows& l, const SideRows& r) { return l.topY < r.topY; });
  for (const polygonRecord& p : records)
    estimatedRuns += 2 * (std::min(double(p.maxX) - p.minX, double(xEnd)) +
                          std::min(double(p.maxY) - p.minY, double(yEnd - yBegin)) + 2);
}

// A side has a part in row y when topY < y + 1 and y < botY, the test
// add_edge makes; rows are visited in order, so each side enters once and
// leaves for good. Only these sides go to add_edge, in the order of a walk
// over every polygon's sides: polygon by polygon, vertex by vertex.
bool Rasterizer::enterRow(int32_t y) {
  const float top = float(y), bottom = float(y + 1);
  auto done = [top](const SideRows& s) { return !s.below(top); };
  rowSides.erase(std::remove_if(rowSides.begin(), rowSides.end(), done), rowSides.end());
  const std::vector<SideRows>& sidesByTop = set.sidesByTop;
  for (size_t n = 0; nextSide < sidesByTop.size() && sidesByTop[nextSide].topY < bottom;
       ++nextSide, ++n) {
    if (n == kFewEntering) {
      enterMany(top, bottom);
      break;
    }
    const SideRows& s = sidesByTop[nextSide];
    if (!done(s)) rowSides.insert(std::lower_bound(rowSides.begin(), rowSides.end(), s, bySide), s);
  }
  return !rowSides.empty();
}

// The rest of many sides entering at once (thousands of outlines starting
// in one row, or a band's first row): put in one by one they would cost
// the square of their number, so they are sorted apart and merged in.
void Rasterizer::enterMany(float top, float bottom) {
  const std::vector<SideRows>& sidesByTop = set.sidesByTop;
  const size_t kept = rowSides.size();
  for (; nextSide < sidesByTop.size() && sidesByTop[nextSide].topY < bottom; ++nextSide)
    if (sidesByTop[nextSide].below(top)) rowSides.push_back(sidesByTop[nextSide]);
  const auto middle = rowSides.begin() + std::ptrdiff_t(kept);
  std::sort(middle, rowSides.end(), bySide);
  std::inplace_merge(rowSides.begin(), middle, rowSides.end(), bySide);
}

void Rasterizer::rasterize(int32_t yBegin, int32_t yEnd, double reservedRuns) {
  const int32_t xEnd = set.xEnd;
  for (CornerLine& l : cornerLines) l.resize(size_t(std::min(xEnd, kCachedColumns)) + 1);
  localOf.assign(set.records.size(), -1);
  runs.reserve(size_t(std::min(reservedRuns, kMostReservedRuns)));
  const std::vector<SideRows>& sidesByTop = set.sidesByTop;
  for (int32_t y = yBegin; y < yEnd;) {
    if (!enterRow(y)) {
      // Straight to the next side's top row.
      if (nextSide == sidesByTop.size()) return;
      y = floorClamped(sidesByTop[nextSide].topY, y + 1, yEnd);
      continue;
    }
    collectEdges(y);
    if (!edges.empty()) {
      joinAtSharedVertices(float(y));
      closeInRowOutlines(y);
      sortByColumns(edges, sortedEdges);
      sweep(y, xEnd);
    }
    ++y;
  }
}

// Polygon by polygon in record order, each one's sides in vertex order with
// the closing one last.
void Rasterizer::collectEdges(int32_t y) {
  const float top = float(y), bottom = float(y + 1);
  // Sized for every side at once and cut back after: no growth check per
  // edge.
  edges.resize(rowSides.size());
  size_t count = 0;
  rowPolygons.clear();
  for (SideRows& s : rowSides) {
    const OrderedEnds e{s.topX, s.topY, s.botX, s.botY};
    if (crossesRow(e, top, bottom)) {
      const float xa = s.topY >= top ? s.topX : s.nextRow == y ? s.nextX : xOnLine(e, top);
      const float xb = s.botY <= bottom ? s.botX : xOnLine(e, bottom);
      s.nextX = xb, s.nextRow = y + 1;
      edges[count++] = rowEdge(e, s.poly, xa, xb);
    }
    if (rowPolygons.empty() || rowPolygons.back() != s.poly) {
      localOf[size_t(s.poly)] = int32_t(rowPolygons.size());
      rowPolygons.push_back(s.poly);
    }
  }
  edges.resize(count);
}

// Where the outline passes through the row at a vertex, its two edges make
// one crossing; at a peak or trough of the row they stay two. Edges join
// only within a polygon, and a polygon's edges come together in the list,
// so each polygon is joined on its own: a scan that starts again from the
// first edge after a join finds nothing new in the polygons before, and a
// row of many small polygons costs no more than its polygons do alone.
void Rasterizer::joinAtSharedVertices(float y) {
  size_t kept = 0;
  for (size_t first = 0; first < edges.size();) {
    size_t end = first + 1;
    while (end < edges.size() && edges[end].poly == edges[first].poly) ++end;
    const size_t joinedEnd = joinPolygon(y, first, end);
    if (kept != first)
      std::move(edges.begin() + std::ptrdiff_t(first), edges.begin() + std::ptrdiff_t(joinedEnd),
                edges.begin() + std::ptrdiff_t(kept));
    kept += joinedEnd - first;
    first = end;
  }
  edges.resize(kept);
}

// One polygon's edges [first, end); returns the end of those left.
size_t Rasterizer::joinPolygon(float y, size_t first, size_t end) {
  auto inRow = [y](float v) { return y <= v && v <= y + 1; };
  for (size_t si = first; si < end;) {
    const edgeRecord2 s = edges[si];
    bool joined = false;
    if (inRow(s.topY) || inRow(s.botY)) {
      const Point sTop{s.topX, s.topY}, sBot{s.botX, s.botY};
      for (size_t ri = si + 1; ri < end && !joined; ++ri) {
        edgeRecord2& r = edges[ri];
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
        std::move(edges.begin() + std::ptrdiff_t(si) + 1, edges.begin() + std::ptrdiff_t(end),
                  edges.begin() + std::ptrdiff_t(si));
        --end;
        joined = true;
      }
    }
    si = joined ? first : si + 1;
  }
  return end;
}

// An outline that lies wholly between the row's lines never crosses them, so
// nothing right of it is inside it; yet joining at its vertices can leave
// it an odd number of edges (a closed outline joins up into one), which
// would count every later column of the row as inside it and fill the row
// to its end. An edge of no width after its last one makes their number
// even; left of that column nothing changes.
void Rasterizer::closeInRowOutlines(int32_t y) {
  const float top = float(y), bottom = float(y + 1);
  auto inRow = [&](int32_t k) {
    const polygonRecord& p = set.records[size_t(k)];
    return top <= p.minY && p.maxY <= bottom;
  };
  if (std::none_of(rowPolygons.begin(), rowPolygons.end(), inRow)) return;
  const size_t polygons = rowPolygons.size(), edgeCount = edges.size();
  edgeCounts.assign(polygons, 0), lastColumns.assign(polygons, INT32_MIN);
  for (size_t i = 0; i < edgeCount; ++i) {
    const size_t id = size_t(localOf[size_t(edges[i].poly)]);
    ++edgeCounts[id], lastColumns[id] = std::max(lastColumns[id], edges[i].xEnd);
  }
  for (size_t id = 0; id < polygons; ++id) {
    const polygonRecord& p = set.records[size_t(rowPolygons[id])];
    if (edgeCounts[id] % 2 == 1 && inRow(rowPolygons[id]))
      edges.push_back({lastColumns[id], lastColumns[id], p.minX, p.minY, p.maxX, p.maxY,
                       rowPolygons[id]});
  }
}

void Rasterizer::sweep(int32_t y, int32_t xEnd) {
  columns.start(edges, localOf, rowPolygons.size());
  for (int32_t p = std::max(edges.front().xStart, 0); p < xEnd;) {
    columns.at(p);
    const edgeRecord2* next = columns.next();
    int32_t q = next ? std::min(next->xStart, xEnd) : xEnd;
    if (!columns.boundary().empty()) {
      q = std::min(columns.stableUntil(), xEnd);
      if (columns.anyInside()) {
        appendRun(runs, {y, p, q, 1.0f});
      } else {
        group.clear();
        for (int32_t id : columns.boundary()) group.push_back(rowPolygons[size_t(id)]);
        if (group.size() > 1) std::sort(group.begin(), group.end());
        shadeBoundary(p, q, y);
      }
    } else if (columns.anyInside()) {
      appendRun(runs, {y, p, q, 1.0f});
    }
    p = q;
  }
}

float Rasterizer::groupDistance(float x, float y) const {
  float d = distanceTo(group.front(), x, y);
  for (size_t i = 1; i < group.size(); ++i) d = std::min(d, distanceTo(group[i], x, y));
  return d;
}

void Rasterizer::shadeBoundary(int32_t p, int32_t end, int32_t y) {
  for (int32_t from = p; from < end; from += std::min(end - from, kChunkPixels))
    shadeChunk(from, from + std::min(end - from, kChunkPixels), y);
}

// Each polygon's distances at the corners not kept from before are
// evaluated in one batch, two points at a time, and kept for the next
// span or row.
void Rasterizer::shadeChunk(int32_t p, int32_t end, int32_t y) {
  constexpr int32_t kMostCorners = kChunkPixels + 1;
  const int32_t corners = end - p + 1;
  // By corner: the top line's p..end, then the bottom line's.
  float d[2 * kMostCorners], own[2 * kMostCorners];
  float xs[2 * kMostCorners], ys[2 * kMostCorners], found[2 * kMostCorners];
  int32_t at[2 * kMostCorners];
  CornerLine::Entry* kept[2];
  // Past the kept columns, entries that hold nothing and are thrown away.
  CornerLine::Entry unkept[2][kMostCorners];
  for (int32_t line = 0; line < 2; ++line) {
    kept[line] = cornerLines[(y + line) & 1].columns(p, corners);
    if (kept[line]) continue;
    std::fill(unkept[line], unkept[line] + corners, CornerLine::kNone);
    kept[line] = unkept[line];
  }
  for (size_t g = 0; g < group.size(); ++g) {
    const int32_t k = group[g];
    float* values = g == 0 ? d : own;
    int32_t pending = 0;
    for (int32_t line = 0; line < 2; ++line) {
      CornerLine::Entry* e = kept[line];
      for (int32_t i = 0; i < corners; ++i) {
        const int32_t c = line * corners + i;
        if (e[i].holds(y + line, k)) {
          values[c] = e[i].value;
        } else {
          e[i].line = y + line, e[i].poly = k;
          xs[pending] = float(p + i), ys[pending] = float(y + line), at[pending++] = c;
        }
      }
    }
    signedDistances(&set.sides[set.firstSides[size_t(k)]], set.records[size_t(k)], xs, ys,
                    pending, found);
    for (int32_t j = 0; j < pending; ++j) {
      const int32_t c = at[j], line = c < corners ? 0 : 1;
      values[c] = kept[line][c - line * corners].value = found[j];
    }
    if (g > 0)
      for (int32_t c = 0; c < 2 * corners; ++c) d[c] = std::min(d[c], own[c]);
  }
  for (int32_t i = 0; i < corners - 1; ++i) {
    const CornerDistances c{d[i], d[corners + i], d[i + 1], d[corners + i + 1]};
    appendRun(runs, {y, p + i, p + i + 1, boundaryCoverage(p + i, y, c)});
  }
}

float Rasterizer::boundaryCoverage(int32_t px, int32_t py, const CornerDistances& d) const {
  const float x = float(px), y = float(py);
  const int which = cornerCase(d);
  if (which != 0 && which != 15) return partialCoverage(which, d);
  // All corners on one side: a fraction of the pixel from the distance at
  // its centre, the corners paired in the order of their case bits.
  const float m = groupDistance(x + 0.5f, y + 0.5f);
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
  const OrderedEnds e = orderEnds(x1, y1, x2, y2);
  if (!crossesRow(e, yTop, yBot)) return e.topY >= yBot ? std::floor(e.topY) : 0.0f;
  const float xa = e.topY >= yTop ? e.topX : xOnLine(e, yTop);
  const float xb = e.botY <= yBot ? e.botX : xOnLine(e, yBot);
  edges->push_back(rowEdge(e, poly, xa, xb));
  return e.botY > yBot ? yBot : 0.0f;
}

float compute_sdf(const std::vector<float>& coords, const polygonRecord& polygon, float x,
                  float y) {
  std::vector<SideBlock> sides;
  appendSideBlocks(coords, polygon, &sides);
  return signedDistance(sides.data(), polygon, x, y);
}

namespace {

// A band holds about this many runs at least: a band's rasteriser costs
// some microseconds to set up, and the helpers a few more to wake.
constexpr double kLeastBandRuns = 1000;
// Bands a thread of the team takes in turn, at most: more than one each,
// so that a thread whose rows hold few outlines takes another.
constexpr int kBandsPerThread = 4;

// Helpers beside the caller: a few cores, the rest left to the host.
constexpr unsigned kMostHelpers = 3;

ML::Util::BandTeam& rasterTeam() {
  static ML::Util::BandTeam team(
      int(std::min(kMostHelpers, std::max(std::thread::hardware_concurrency(), 1u) - 1)));
  return team;
}

// The records of the polygons kept, as the first pass finds them; false
// when none is, or the list cannot be read.
bool keepPolygons(const std::vector<int>& counts, int width, int height, PolygonSet* set) {
  if (width <= 0 || height <= 0) return false;
  const std::vector<float>& coords = set->coords;
  size_t vertices = 0;
  for (int n : counts) vertices += size_t(std::max(n, 0));
  if (coords.size() / 2 < vertices) return false;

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
      set->records.push_back(p);
  }
  if (set->records.empty()) return false;

  const std::vector<polygonRecord>& records = set->records;
  float maxX = records[0].maxX, minY = records[0].minY, maxY = records[0].maxY;
  for (const polygonRecord& p : records)
    maxX = std::max(maxX, p.maxX), minY = std::min(minY, p.minY), maxY = std::max(maxY, p.maxY);
  set->xEnd = ceilClamped(maxX, 0, width);
  set->yBegin = floorClamped(minY, 0, height);
  set->yEnd = ceilClamped(maxY, 0, height);
  return true;
}

// Rows [first, end), and about how many runs they hold.
struct RowBand {
  int32_t first, end;
  double runs;
};

// The rows cut into about `bands` bands of about equal work, a side costing
// about 1 + |dx| / dy boundary pixels in each row it crosses: its rate is
// added over its rows in buckets of rows, at most kWorkBuckets of them.
constexpr int64_t kWorkBuckets = 1024;
std::vector<RowBand> equalWorkBands(const PolygonSet& set, int bands) {
  const int64_t rows = int64_t(set.yEnd) - set.yBegin;
  const int64_t buckets = std::min(rows, kWorkBuckets);
  auto rowOf = [&](int64_t b) { return int32_t(set.yBegin + rows * b / buckets); };
  auto bucketOf = [&](float y) {
    const double b = (double(y) - set.yBegin) * double(buckets) / double(rows);
    return size_t(std::clamp(b, 0.0, double(buckets)));
  };
  std::vector<double> rateChange(size_t(buckets) + 1, 0.0);
  for (const SideRows& s : set.sidesByTop) {
    const double dy = double(s.botY) - s.topY;
    if (!(dy > 0)) continue;
    const double rate = 1 + std::min(std::abs(double(s.botX) - s.topX) / dy, double(set.xEnd));
    rateChange[bucketOf(s.topY)] += rate, rateChange[bucketOf(s.botY)] -= rate;
  }
  std::vector<double> work(size_t(buckets), 0.0);
  double rate = 0, total = 0;
  for (int64_t b = 0; b < buckets; ++b) {
    rate += rateChange[size_t(b)];
    total += work[size_t(b)] = std::max(rate, 0.0) * double(rowOf(b + 1) - rowOf(b));
  }
  const double runs = set.estimatedRuns;
  if (!(total > 0)) return {{set.yBegin, set.yEnd, runs}};
  std::vector<RowBand> cut;
  double done = 0, bandWork = 0;
  for (int64_t b = 0; b < buckets; ++b) {
    done += work[size_t(b)], bandWork += work[size_t(b)];
    const bool last = b + 1 == buckets;
    if (last || done >= total * double(cut.size() + 1) / bands) {
      const int32_t first = cut.empty() ? set.yBegin : cut.back().end;
      cut.push_back({first, last ? set.yEnd : rowOf(b + 1), runs * bandWork / total});
      bandWork = 0;
    }
  }
  return cut;
}

// Rows are independent and runs merge only within a row, so the bands'
// runs, one after the other, are the runs of all rows. Without a team the
// bands run here one after the other.
std::vector<pixelRun2> rasterizeInBands(const PolygonSet& set, const std::vector<RowBand>& bands,
                                        ML::Util::BandTeam* team) {
  // Bands guess their run counts apart: room to spare.
  constexpr double kSlack = 1.25;
  if (bands.size() > 1) {
    std::vector<Rasterizer> parts;
    parts.reserve(bands.size());
    for (size_t b = 0; b < bands.size(); ++b) parts.emplace_back(set);
    const std::function<void(int)> band = [&](int b) {
      const RowBand& rows = bands[size_t(b)];
      parts[size_t(b)].rasterize(rows.first, rows.end, rows.runs * kSlack);
    };
    bool ran = true;
    if (team)
      ran = team->tryRun(int(bands.size()), band);
    else
      for (size_t b = 0; b < bands.size(); ++b) band(int(b));
    if (ran) {
      size_t total = 0;
      for (const Rasterizer& r : parts) total += r.runs.size();
      std::vector<pixelRun2> runs;
      runs.reserve(total);
      for (const Rasterizer& r : parts) runs.insert(runs.end(), r.runs.begin(), r.runs.end());
      return runs;
    }
  }
  // One band, on this thread: also when the team serves another caller.
  Rasterizer whole(set);
  whole.rasterize(set.yBegin, set.yEnd, set.estimatedRuns);
  // Moved: a copy would allocate and fill the whole list again.
  return std::move(whole.runs);
}

// The records and sides of the polygons kept; false when none is.
bool preparedSet(const std::vector<int>& counts, int width, int height, PolygonSet* set) {
  if (!keepPolygons(counts, width, height, set) || set->yBegin >= set->yEnd)
    return false;
  set->prepare();
  return true;
}

}  // namespace

std::vector<pixelRun2> ML::Raster::polygonListToRasterInBands(const std::vector<int>& counts,
                                                              const std::vector<float>& coords,
                                                              int width, int height,
                                                              const std::vector<int32_t>& cuts) {
  PolygonSet set(coords);
  if (!preparedSet(counts, width, height, &set)) return {};
  std::vector<RowBand> bands{{set.yBegin, set.yEnd, 0}};
  for (int32_t row : cuts)
    if (bands.back().first < row && row < set.yEnd) {
      bands.back().end = row;
      bands.push_back({row, set.yEnd, 0});
    }
  return rasterizeInBands(set, bands, nullptr);
}

std::vector<pixelRun2> polygonListToRaster(const std::vector<int>& counts,
                                           const std::vector<float>& coords, int width,
                                           int height) {
  PolygonSet set(coords);
  if (!preparedSet(counts, width, height, &set)) return {};
  ML::Util::BandTeam& team = rasterTeam();
  const int bands = int(std::min(set.estimatedRuns / kLeastBandRuns,
                                 double(team.size() * kBandsPerThread)));
  // A team without helpers would take the bands one after the other.
  if (bands < 2 || team.size() == 1) return rasterizeInBands(set, {}, nullptr);
  return rasterizeInBands(set, equalWorkBands(set, bands), &team);
}
