// The software fragment renderer stand-in: see the header.
#include "camview/fragrender_standin.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/assert.h"
#include "core/globals.h"
#include "core/parallel.h"

// The band count is held between 1 and the height, so 16 bands on a 4-row target become 4. The
// lists are sized from the clamped member, not the argument, because Emit and RenderBand index
// them with the member.
FragRenderer::FragRenderer(int width, int height, int bands, int workers)
    : width(width),
      height(height),
      bands(std::max(1, std::min(bands, std::max(1, height)))),
      workers(std::max(1, workers)),
      depthFactor(std::max(1, workers), 1.0f),
      lists(static_cast<size_t>(std::max(1, workers)) * this->bands) {
  ClearTarget();
}

void FragRenderer::ClearTarget() {
  colour.assign(static_cast<size_t>(width) * height, 0);
  depth.assign(static_cast<size_t>(width) * height, std::numeric_limits<float>::infinity());
  linesAdded = 0;
}

// Each vector keeps its capacity, so later passes can append without allocating again.
void FragRenderer::ClearFragments() {
  for (auto& l : lists) l.clear();
}

void FragRenderer::Emit(int x, int y, float z, uint32_t c, int worker) {
  QM_ASSERT(worker >= 0 && worker < workers);
  // Clipping must come before BandOf: a row outside the target could give a band outside the
  // worker's lists.
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  lists[static_cast<size_t>(worker) * bands + BandOf(y)].push_back(
      Frag{x, y, z * depthFactor[worker], c});
}

void FragRenderer::AddTriangle(const FragPoint p[3], uint32_t c, int, int worker) {
  // Twice the signed area. Either winding is accepted, and collinear corners give 0 and draw
  // nothing.
  int64_t area = static_cast<int64_t>(p[1].x - p[0].x) * (p[2].y - p[0].y) -
                 static_cast<int64_t>(p[2].x - p[0].x) * (p[1].y - p[0].y);
  if (area == 0) return;
  int x0 = std::max(0, std::min({p[0].x, p[1].x, p[2].x}));
  int x1 = std::min(width - 1, std::max({p[0].x, p[1].x, p[2].x}));
  int y0 = std::max(0, std::min({p[0].y, p[1].y, p[2].y}));
  int y1 = std::min(height - 1, std::max({p[0].y, p[1].y, p[2].y}));
  const double inv = 1.0 / static_cast<double>(area);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      // Edge functions of pixel centre (x, y); inside when all share the
      // sign of the area (edges included).
      int64_t w0 = static_cast<int64_t>(p[2].x - p[1].x) * (y - p[1].y) -
                   static_cast<int64_t>(p[2].y - p[1].y) * (x - p[1].x);
      int64_t w1 = static_cast<int64_t>(p[0].x - p[2].x) * (y - p[2].y) -
                   static_cast<int64_t>(p[0].y - p[2].y) * (x - p[2].x);
      // The three edge functions sum to the area, so dividing by it gives weights that sum to 1.
      // Corners (0,0), (4,0), (0,4) have area 16; pixel (1,1) gets 8, 4, 4, hence weights 0.5,
      // 0.25, 0.25.
      int64_t w2 = area - w0 - w1;
      if (area > 0 ? (w0 < 0 || w1 < 0 || w2 < 0) : (w0 > 0 || w1 > 0 || w2 > 0)) continue;
      float z = static_cast<float>((w0 * inv) * p[0].z + (w1 * inv) * p[1].z + (w2 * inv) * p[2].z);
      Emit(x, y, z, c, worker);
    }
  }
}

void FragRenderer::AddLine(FragPoint a, FragPoint b, uint32_t c, int, int worker) {
  // A plain int that several workers would update at once, so it counts only when there is one.
  if (workers == 1) ++linesAdded;
  int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
  int steps = std::max(dx, dy);
  for (int i = 0; i <= steps; ++i) {
    // One step per pixel of the longer axis, both ends included; coinciding ends give steps 0 and
    // a single fragment.
    double t = steps ? static_cast<double>(i) / steps : 0.0;
    int x = a.x + static_cast<int>(std::lround(t * (b.x - a.x)));
    int y = a.y + static_cast<int>(std::lround(t * (b.y - a.y)));
    Emit(x, y, static_cast<float>(a.z + t * (b.z - a.z)), c, worker);
  }
}

void FragRenderer::AddPoint(FragPoint p, int size, uint32_t c, int, int worker) {
  Emit(p.x, p.y, p.z, c, worker);
  if (size <= 1) return;
  Emit(p.x - 1, p.y, p.z, c, worker);
  Emit(p.x + 1, p.y, p.z, c, worker);
  Emit(p.x, p.y - 1, p.z, c, worker);
  Emit(p.x, p.y + 1, p.z, c, worker);
}

void FragRenderer::RenderBand(int band) {
  for (int w = 0; w < workers; ++w) {
    for (const Frag& f : lists[static_cast<size_t>(w) * bands + band]) {
      size_t i = static_cast<size_t>(f.y) * width + f.x;
      // On equal depth the fragment already stored stays, so the lower worker index wins, then the
      // earlier emission.
      if (f.z < depth[i]) {
        depth[i] = f.z;
        colour[i] = f.colour;
      }
    }
  }
}

namespace {
class FragRenderTask : public ParallelTask {
 public:
  explicit FragRenderTask(FragRenderer* r) : r(r) {}
  void Run(int first, int count, int) override {
    for (int b = first; b < first + count; ++b) r->RenderBand(b);
  }
  FragRenderer* r;
};
}  // namespace

void FragRenderer::RenderAll() {
  FragRenderTask task(this);
  if (ThePool && ThePool->threads > 1) ParallelPool::Run(ThePool, &task, 0, bands, 1);
  else task.Run(0, bands, 0);
  // Bands read these lists while rendering, so they may be emptied only after the last band is
  // done.
  ClearFragments();
}
