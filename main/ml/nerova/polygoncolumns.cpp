/*
 * Sweeps one row's edges from left to right, tracking by parity which polygons a column lies
 * inside. start() must come first, and at() needs edges sorted by xStart and columns that never
 * decrease, since its two cursors only advance.
 */
#include "ml/nerova/polygoncolumns.h"

#include <algorithm>
#include <climits>

namespace ML::Raster {

void ColumnSweep::start(const std::vector<edgeRecord2>& rowEdges, const std::vector<int32_t>& local,
                        size_t polygons) {
  // Kept by pointer, so rowEdges must outlive the calls to at().
  edges = &rowEdges;
  ids.clear();
  for (const edgeRecord2& e : rowEdges) ids.push_back(local[size_t(e.poly)]);
  passedState.assign(polygons, 0);
  inside.resize(polygons), touched.resize(polygons), visited.assign(polygons, 0);
  passed = entered = 0;
  passedInside = 0;
}

void ColumnSweep::at(int32_t p) {
  const std::vector<edgeRecord2>& e = *edges;
  while (entered < e.size() && e[entered].xStart <= p) ++entered;
  // Stops at the first edge that ends after p, so with edges 0 to 9 and 2 to 4 at p = 5 nothing
  // passes, and the loop below handles the ended one.
  for (; passed < entered && e[passed].xEnd <= p; ++passed) {
    uint8_t& state = passedState[size_t(ids[passed])];
    state ^= 1;
    passedInside += state ? 1 : -1;
  }
  ++stamp;
  onBoundary.clear();
  insideChange = 0;
  until = entered < e.size() ? e[entered].xStart : INT32_MAX;
  for (size_t i = passed; i < entered; ++i) {
    const size_t id = size_t(ids[i]);
    if (visited[id] != stamp) visited[id] = stamp, inside[id] = passedState[id], touched[id] = 0;
    if (p < e[i].xEnd) {
      until = std::min(until, e[i].xEnd);
      if (inside[id]) inside[id] = 0, --insideChange;
      if (!touched[id]) touched[id] = 1, onBoundary.push_back(int32_t(id));
    } else {
      inside[id] ^= 1;
      insideChange += inside[id] ? 1 : -1;
    }
  }
}

}  // namespace ML::Raster
