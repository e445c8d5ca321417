// The matte adjustment: see the header.
#include "duzeruzur/vsmatteadj.h"

#include <algorithm>
#include <cmath>

#include "core/base/assert.h"
#include "core/base/globals.h"
#include "image/factory.h"
#include "image/imgbuffer.h"

namespace {

// Init sizes the grid with this and Run turns tile numbers back into pixels with it, so both must
// use one value.
constexpr int kTile = 32;

uint8_t AlphaByte(double v) {
  const double r = std::nearbyint(v);  // halves to even
  return static_cast<uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

}  // namespace

void MatteAdjuster::Init(MatteAdjuster* a, ImgBuffer* copy, ImgBuffer* output, const Tab<int64_t>& edgePixels,
                         double pullIn, double pushOut) {
  a->copy = copy;
  a->output = output;
  a->width = output->Wid();
  a->height = output->Hei();
  a->pullIn = pullIn;
  a->pushOut = pushOut;
  a->scale = 1 / (pullIn + pushOut);
  Tab<Point> positions;
  for (int64_t e : edgePixels) {
    const int row = static_cast<int32_t>(e >> 32), col = static_cast<int32_t>(e & 0xffffffff);
    if (row < 0 || row >= a->height || col < 0 || col >= a->width) continue;
    uint8_t alpha;
    copy->GetAlphaRow(col, row, 1, &alpha);
    // Edge pixels with zero alpha are dropped here, which is what lets AdjustPixel assert a
    // non-zero alpha at the nearest edge.
    if (alpha) positions.Add(Point{static_cast<double>(col), static_cast<double>(row)});
  }
  // One search radius serves both directions, so the larger distance is taken; AdjustPixel then
  // cuts off at pullIn or pushOut itself.
  a->edges.Build(positions.Items(), positions.Count(), std::max(pullIn, pushOut));
  // Rounds up so that a partial tile covers the remainder: width 100 gives (100 + 31) / 32 = 4
  // tiles, the last 4 pixels wide.
  a->tilesAcross = (a->width + kTile - 1) / kTile;
  a->tilesDown = (a->height + kTile - 1) / kTile;
  a->tileCount = a->tilesAcross * a->tilesDown;
}

void VSMatteAdjTiles::Run(int first, int count, int) {
  MatteAdjuster* a = adjuster;
  for (int t = first; t < first + count; ++t) {
    // Tiles are numbered row by row and do not overlap, so no two threads write the same pixel.
    const int y0 = kTile * (t / a->tilesAcross), x0 = kTile * (t % a->tilesAcross);
    const int y1 = std::min(a->height, y0 + kTile), x1 = std::min(a->width, x0 + kTile);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) MatteAdjuster::AdjustPixel(a, x, y);
  }
}

void MatteAdjuster::RunTiles(MatteAdjuster* a) {
  VSMatteAdjTiles task(a);
  if (ThePool && ThePool->threads > 0)
    ParallelPool::Run(ThePool, &task, 0, a->tileCount, 1);
  else
    task.Run(0, a->tileCount, 0);
}

void MatteAdjuster::AdjustPixel(MatteAdjuster* a, int x, int y) {
  const double* b = a->edges.root->box;
  if (x < b[0] || x > b[2] || y < b[1] || y > b[3]) return;
  const double r = a->edges.radius;
  double best2 = r * r;
  // best2 goes in as the squared radius and comes back as the squared distance to the edge pixel
  // found; a negative index leaves the pixel as it was.
  const int e = a->edges.FindNearest(a->edges.root, &best2, x, y);
  if (e < 0) return;
  const Point& p = a->edges.points[e];
  const int ex = static_cast<int>(std::nearbyint(p.x)), ey = static_cast<int>(std::nearbyint(p.y));
  float edgeColor[3];
  uint8_t ea, alpha;
  a->copy->GetRowFloat(ex, ey, 1, edgeColor);
  a->copy->GetAlphaRow(ex, ey, 1, &ea);
  QM_ASSERT(ea != 0);
  a->copy->GetAlphaRow(x, y, 1, &alpha);
  const double d = std::sqrt(best2);
  if (alpha) {
    const double t = std::max(0.0, ea / 255.0 + d - 1);
    if (t > a->pullIn) return;
    // With pullIn 3 and pushOut 1, t = 0 gives 1 * 0.25 * 255 = 63.75, stored as 64, and t = 3
    // gives 255.
    alpha = AlphaByte((t + a->pushOut) * a->scale * 255);
  } else {
    const double t = ea / 255.0 + d;
    if (t > a->pushOut) return;
    alpha = AlphaByte((a->pushOut - t) * a->scale * 255);
    a->output->PutRowFloat(x, y, 1, edgeColor);
  }
  a->output->PutAlphaRow(x, y, 1, &alpha);
}

void MatteAdjuster::Free(MatteAdjuster* a) { a->edges.Free(); }

// The negated comparisons also turn away NaN.
void AdjustMatte(ImgBuffer* output, const Tab<int64_t>& edgePixels, double pullIn, double pushOut) {
  // Both are at least 0 from the settings; a sum of 0 (or a caller's
  // negative value) would divide by zero.
  if (!output || !(pullIn >= 0) || !(pushOut >= 0) || !(pullIn + pushOut > 0) || edgePixels.Count() == 0) return;
  // The copy needs pixels of its own because output is rewritten in place; shared ones would feed
  // adjusted values into later lookups.
  ImgBuffer* copy = DuplicateImgBuffer(output);
  if (copy)
    copy->OwnPixels();
  else
    copy = output->Clone();  // a class without a pixel layout
  copy->AddRef();
  MatteAdjuster a;
  MatteAdjuster::Init(&a, copy, output, edgePixels, pullIn, pushOut);
  MatteAdjuster::RunTiles(&a);
  MatteAdjuster::Free(&a);
  copy->Release();
}
