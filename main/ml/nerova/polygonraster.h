// Filled, anti-aliased polygons as a coverage mask of pixel runs (even-odd
// rule per polygon), and the signed distance to a polygon's outline: the
// licence-plate detector draws its plates with these. Pixel (i, j) covers
// [i, i + 1) x [j, j + 1); x runs right, y down. No state between calls;
// a large list shares its rows out over a few threads kept for it.
#pragma once

#include <cstdint>
#include <vector>

#include "ml/nerova/rasterruns.h"

// One kept polygon: its vertices start at float index `start` of coords.
struct polygonRecord {
  int32_t start;
  int32_t count;
  float minX, minY, maxX, maxY;  // the box of its vertices
};
static_assert(sizeof(polygonRecord) == 24);

// The part of one edge that lies in the current row. The bottom end has the
// larger y, of equal ys the larger x.
struct edgeRecord2 {
  int32_t xStart;  // first column touched
  int32_t xEnd;    // exclusive; equal to xStart for a vertical line on a column boundary
  float topX, topY, botX, botY;  // the whole edge, not clipped to the row
  int32_t poly;                  // index of its polygonRecord
};
static_assert(sizeof(edgeRecord2) == 28);

// counts: vertices per polygon; coords: their x, y pairs back to back.
// Runs in row order, within a row in column order, all inside
// [0, width) x [0, height). Entries of fewer than 3 vertices, polygons with
// a coordinate that is not finite and ones whose box has no area are left
// out; coords shorter than 2 x the vertex count give no runs.
NEROVA_EXPORT std::vector<pixelRun2> polygonListToRaster(const std::vector<int>& counts,
                                                         const std::vector<float>& coords,
                                                         int width, int height);

namespace ML::Raster {
// polygonListToRaster on this thread, its rows cut into bands before each
// of the rows `cuts` (ascending; those outside the polygons' rows are
// ignored), rasterised one after the other: the runs are the same however
// the rows are cut.
std::vector<pixelRun2> polygonListToRasterInBands(const std::vector<int>& counts,
                                                  const std::vector<float>& coords, int width,
                                                  int height, const std::vector<int32_t>& cuts);
}  // namespace ML::Raster

// Writes the two points as the edge's top and bottom; nothing else.
NEROVA_EXPORT void store_ordered(edgeRecord2* edge, float xa, float ya, float xb, float yb);

// Appends the part of (x1, y1)-(x2, y2) between the lines yTop and yBot.
// Returns the next row worth visiting, 0 for no hint: yBot when the edge
// goes on below the band, floor of its top when it starts on or below yBot.
float add_edge(std::vector<edgeRecord2>* edges, int poly, float yTop, float yBot, float x1,
               float y1, float x2, float y2);

// Signed distance from (x, y) to the polygon's outline, negative inside;
// outside the polygon's box the plain distance, without a crossing count.
float compute_sdf(const std::vector<float>& coords, const polygonRecord& polygon, float x, float y);
