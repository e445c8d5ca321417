// What the planar fits share: see the header.
#include "planar/planarfitcore.h"

#include <algorithm>
#include <cmath>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "planar/planarrun.h"
#include "planar/zfom.h"
#include "planar/zwarp.h"

int PlanarThreads() { return ThePool && ThePool->threads > 0 ? ThePool->threads : 1; }

ZSampler* PlanarSampler(const ZImage* img) {
  ZSampler* s = img ? ZMakeSampler(img) : nullptr;
  if (s) ZPickSampler(s);
  return s;
}

ZImage* PlanarScratch(int w, int rows, int nchin) {
  ZImage* img = ZImageNew(w, rows, nchin < 3 ? 2 : 4);
  if (img) img->maxval = img->white = 1.0f;
  return img;
}

double PlanarPenalty(const ZImage* pattern) {
  // A score is a mean difference of values within the levels: below maxval
  // (an open-ended float level counts as a million times white).
  if (!pattern) return 4.0;
  const double white = std::max(1.0, (double)std::fabs(pattern->white));
  return 4 * std::max(white, std::min((double)std::fabs(pattern->maxval), 1e6 * white));
}

bool PlanarBetter(double score, int64_t index, double bestScore, int64_t bestIndex) {
  if (!std::isfinite(score)) return false;
  return score < bestScore || (score == bestScore && bestIndex >= 0 && index < bestIndex);
}

namespace {

bool FiniteCorners(const double c[12], int is3D) {
  for (int k = 0; k < 4; ++k) {
    if (!std::isfinite(c[3 * k]) || !std::isfinite(c[3 * k + 1])) return false;
    if (is3D && !std::isfinite(c[3 * k + 2])) return false;
  }
  return true;
}

}  // namespace

double PlanarScoreSerial(int lighting, const ZImage* pattern, ZImage* warp, ZImage* rows, int row,
                         const ZSampler* sampler, const double corners[12], int is3D, const ZRect& rect) {
  if (!FiniteCorners(corners, is3D)) return HUGE_VAL;
  if (lighting == 1) {
    if (!ZWarpSerial(warp, sampler, corners, is3D, pattern->wid, pattern->hei, rect)) return HUGE_VAL;
    ZUniformLighting(warp, pattern, rect, 0);
    return ZMaskFOM(pattern, warp, rect, nullptr);
  }
  return ZWarpFOM(pattern, rows, sampler, corners, is3D, pattern->wid, pattern->hei, row, rect, nullptr);
}

double PlanarScorePooled(int lighting, const ZImage* pattern, ZImage* warp, const ZSampler* sampler,
                         const double corners[12], int is3D, const ZRect& rect) {
  double score = HUGE_VAL;
  if (FiniteCorners(corners, is3D)) {
    if (lighting == 1) {
      if (ZWarp(warp, sampler, corners, is3D, pattern->wid, pattern->hei, rect)) {
        ZUniformLighting(warp, pattern, rect, 1);
        score = ZParMaskFOM(pattern, warp, rect, nullptr);
      }
    } else {
      score = ZParWarpFOM(pattern, warp, sampler, corners, is3D, pattern->wid, pattern->hei, rect, nullptr);
    }
  }
  return std::isfinite(score) ? score : PlanarPenalty(pattern);
}

PlanarGridRecords::PlanarGridRecords(const PlanarRun& run, int nchin, int w, int h) : best(PlanarThreads()) {
  if (run.lighting == 1) {
    for (PlanarGridBest& b : best) b.warp = PlanarScratch(w, h, nchin);
  } else {
    rows = PlanarScratch(w, (int)best.size(), nchin);
  }
}

PlanarGridRecords::~PlanarGridRecords() {
  for (PlanarGridBest& b : best) ZImageFree(b.warp);
  ZImageFree(rows);
}

const PlanarGridBest& PlanarGridRecords::Best() const {
  size_t k = 0;
  for (size_t i = 1; i < best.size(); ++i)
    if (PlanarBetter(best[i].score, best[i].index, best[k].score, best[k].index)) k = i;
  return best[k];
}
