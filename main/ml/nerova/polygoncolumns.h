// The sweep along one row of the polygon rasteriser: which polygons cover a
// column, on their outline or inside.
#pragma once

#include <cstdint>
#include <vector>

#include "ml/nerova/polygonraster.h"

namespace ML::Raster {

// Which polygons cover column P of a row, from the row's edges sorted by
// (xStart, xEnd). Every edge with xStart <= P counts, in that order: one
// touching P puts its polygon on the boundary and out of the inside set,
// one wholly left of P toggles its polygon's inside state (even-odd rule
// per polygon). Edges wholly left of P that come before every edge still
// touching it are folded into a running state once, so a column costs only
// the edges still open around it. Polygons are numbered by their place in
// the row's list of polygons.
class ColumnSweep {
 public:
  // edges: the row's, sorted, kept alive until the next start; local: by
  // record index, its number in the row, below `polygons`.
  void start(const std::vector<edgeRecord2>& edges, const std::vector<int32_t>& local,
             size_t polygons);
  // The sets at column P; P never decreases between calls.
  void at(int32_t p);
  // The first edge past the last P given, if any.
  const edgeRecord2* next() const { return entered < edges->size() ? &(*edges)[entered] : nullptr; }
  bool anyInside() const { return passedInside + insideChange > 0; }
  // The polygons on the boundary, by their number in the row.
  const std::vector<int32_t>& boundary() const { return onBoundary; }
  // The sets stay as they are up to this column: the next edge's start, or
  // the end of an edge touching P.
  int32_t stableUntil() const { return until; }

 private:
  const std::vector<edgeRecord2>* edges = nullptr;
  std::vector<int32_t> ids;          // by edge
  std::vector<uint8_t> passedState;  // inside after the folded edges, by polygon
  std::vector<uint8_t> inside, touched;
  std::vector<uint64_t> visited;  // the column stamp when a polygon was last reset
  std::vector<int32_t> onBoundary;
  size_t passed = 0, entered = 0;
  int32_t passedInside = 0, insideChange = 0, until = 0;
  uint64_t stamp = 0;
};

}  // namespace ML::Raster
