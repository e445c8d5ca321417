// A polygon's sides packed four to a block, and the signed distance from a
// point to them: a boundary pixel of a quadrilateral costs one pass over
// one block instead of a loop over its sides. Every lane does the same float
// and double operations, in the same order, as a side taken alone would, so
// the distance is the same to the bit.
#pragma once

#include <cstdint>
#include <vector>

#include "ml/nerova/polygonraster.h"

namespace ML::Raster {

using SideLanes = float __attribute__((vector_size(16)));

// Side p -> q in each lane, with its direction and squared length. A lane
// past the polygon's last side holds a side at infinity: farther than any
// point, and crossing no line.
struct SideBlock {
  SideLanes px, py, qx, qy, lx, ly, length2;
};

// The blocks of the polygon's sides, the closing one (last vertex to first)
// first, then the others in vertex order.
void appendSideBlocks(const std::vector<float>& coords, const polygonRecord& polygon,
                      std::vector<SideBlock>* out);

inline int32_t sideBlockCount(const polygonRecord& polygon) { return (polygon.count + 3) / 4; }

// Signed distance from (x, y) to the outline whose blocks start at `blocks`,
// negative inside; outside the polygon's box the plain distance, without a
// crossing count.
float signedDistance(const SideBlock* blocks, const polygonRecord& polygon, float x, float y);

// The same at the n points (x[i], y[i]), into out[i]: where the processor
// has wide instructions, eight points at a time, one to a lane, and the
// last few two at a time over a block's four lanes each; without, all two
// at a time. Each value is the one signedDistance gives, to the bit.
void signedDistances(const SideBlock* blocks, const polygonRecord& polygon, const float* x,
                     const float* y, int32_t n, float* out);

}  // namespace ML::Raster
