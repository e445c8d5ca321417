// Filled, anti-aliased ovals (rotated ellipses) as a coverage mask of pixel
// runs, and the thinning of oval lists whose boxes largely overlap: the
// face detector draws its faces with these. Pixel (i, j) covers
// [i, i + 1) x [j, j + 1); x runs right, y down. No state between calls.
#pragma once

#include <vector>

#include "ml/nerova/rasterruns.h"

struct ovalRecord {
  float centerX;
  float centerY;
  float a;      // semi-axis along the oval's own x axis
  float b;      // semi-axis along its own y axis
  float angle;  // radians, rotation of its own x axis
};
static_assert(sizeof(ovalRecord) == 20);

// The axis-aligned box [x0, x1] x [y0, y1].
struct floatBounds {
  float x0;
  float y0;
  float x1;
  float y1;
};
static_assert(sizeof(floatBounds) == 16);

// Runs in row order, within a row in column order, all inside
// [0, width) x [0, height). Ovals that are not finite or have a semi-axis
// not above 0 are left out.
NEROVA_EXPORT std::vector<pixelRun> ovalListToRaster(const std::vector<ovalRecord>& ovals,
                                                     int width, int height);

// Removes ovals whose box overlaps another's by at least `threshold` of its
// own area (of each pair, the one covered more). Returns the number
// removed; when it is not 0 the survivors come back sorted by their boxes'
// (x0, y0). A threshold not above 0 changes nothing.
NEROVA_EXPORT int deduplicateOvalList(std::vector<ovalRecord>& ovals, float threshold);

// Whether the boxes overlap with positive width and height; only then the
// overlap's area as a fraction of each box's own area is written.
NEROVA_EXPORT bool computeOverlap(const floatBounds& a, const floatBounds& b, float* fractionOfA,
                                  float* fractionOfB);

namespace ML::Raster {

floatBounds ovalBounds(const ovalRecord& oval);

// Signed distance from (x, y) to the oval's outline, negative inside.
float ovalDistance(const ovalRecord& oval, float x, float y);

}  // namespace ML::Raster
