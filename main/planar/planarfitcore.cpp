// What the planar fits share: see the header.
#include "planar/planarfitcore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "planar/planarrun.h"
#include "planar/zfom.h"
#include "planar/zwarp.h"
#include "planar/zwarpslope.h"

// Scores candidate quads against a pattern image, lower being better, for a grid search and for a
// variable-metric minimiser. The serial scores give HUGE_VAL for a quad that cannot be scored,
// which PlanarBetter rejects, while the pooled score gives a finite penalty so the minimiser can
// carry on. Grid results sit in one record per thread, with a shared lowest score for pruning.
// Lighting 1 warps and corrects a whole image first; other modes score straight from the sampler.
// PlanarVarMet needs Use before it evaluates anything.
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
  // With white and maxval both 1 the penalty is 4; a huge float maxval is capped at a million,
  // giving 4e6. It stays finite so that differences taken from it do too.
  return 4 * std::max(white, std::min((double)std::fabs(pattern->maxval), 1e6 * white));
}

bool PlanarBetter(double score, int64_t index, double bestScore, int64_t bestIndex) {
  if (!std::isfinite(score)) return false;
  // Equal scores go to the lower index, so the winner doesn't depend on which thread finished
  // first. A negative bestIndex marks an empty record, which takes no ties.
  return score < bestScore || (score == bestScore && bestIndex >= 0 && index < bestIndex);
}

namespace {

bool FiniteCorners(const double c[12], int is3D) {
  for (int k = 0; k < 4; ++k) {
    if (!std::isfinite(c[3 * k]) || !std::isfinite(c[3 * k + 1])) return false;
    // The third value matters only in 3D, so a 2D quad may leave it unset.
    if (is3D && !std::isfinite(c[3 * k + 2])) return false;
  }
  return true;
}

}  // namespace

// Lighting 1 uses warp and ignores rows and row; other modes do the reverse, with row keeping
// threads apart in a shared image.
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

double PlanarGridScore(int lighting, const ZImage* pattern, ZImage* warp, ZImage* rows, int row,
                       const ZSampler* sampler, const double corners[12], int is3D, const ZRect& rect, double limit) {
  // An infinite or NaN limit means no pruning, and lighting 1 has no early stop, so both take the
  // full score.
  if (lighting == 1 || !(limit < HUGE_VAL))
    return PlanarScoreSerial(lighting, pattern, warp, rows, row, sampler, corners, is3D, rect);
  if (!FiniteCorners(corners, is3D)) return HUGE_VAL;
  return ZWarpFOMWithin(pattern, rows, sampler, corners, is3D, pattern->wid, pattern->hei, row, rect, limit, nullptr);
}

double PlanarWeightBound(const ZImage* pattern, const ZSampler* sampler, const ZRect& rect) {
  // HUGE_VAL says no bound is known, which PlanarPruneLimit turns into no pruning.
  if (!pattern || !sampler || sampler->nchin == 2 || sampler->nchin == 4) return HUGE_VAL;
  // Every padded column of the rows: the score's columns are among them.
  double sum = 0;
  for (int y = std::max(0, rect.y0); y <= std::min(pattern->hei - 1, rect.y1); ++y) {
    const float* w = pattern->Row(y, 0);
    // Absolute values make this an upper bound whatever part of the weights a quad ends up using.
    for (int x = 0; x < pattern->cstride; ++x) sum += std::fabs((double)w[x]);
  }
  // The score adds its weights in single precision, a few hundred to a
  // lane at most: far inside this margin.
  return std::isfinite(sum) ? sum * (1 + 1e-3) : HUGE_VAL;
}

double PlanarPruneLimit(int lighting, double best, double weightBound, const ZImage* pattern) {
  // Written as negated comparisons so that a NaN also disables pruning.
  if (lighting == 1 || !pattern || !(best >= 0) || !(best < 1e10) || !(weightBound < HUGE_VAL)) return HUGE_VAL;
  // score = D / (W (nchan - 1)) with W <= weightBound; the margin covers
  // the rounding of the product and the division.
  return best * (weightBound * (pattern->nchan - 1)) * (1 + 1e-6);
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
    // Lighting 1 needs a whole warped image for each thread; otherwise one shared image with a row
    // per thread is enough.
    for (PlanarGridBest& b : best) b.warp = PlanarScratch(w, h, nchin);
  } else {
    rows = PlanarScratch(w, (int)best.size(), nchin);
  }
}

PlanarGridRecords::~PlanarGridRecords() {
  for (PlanarGridBest& b : best) ZImageFree(b.warp);
  ZImageFree(rows);
}

void PlanarGridRecords::Offer(double score) {
  double seen = lowest.load(std::memory_order_relaxed);
  // A failed exchange reloads seen, so the loop ends once another thread has stored something as
  // low. Relaxed order suffices because the number guards no other data.
  while (score < seen && !lowest.compare_exchange_weak(seen, score, std::memory_order_relaxed)) {
  }
}

void PlanarGridRecords::Seed(int lighting, const ZImage* pattern, const ZSampler* sampler, const double corners[12],
                             int is3D, const ZRect& rect) {
  // Gives the grid a pruning score before its first candidate. It lowers only the shared score and
  // records no winner, and it borrows rows, so it must not overlap the grid's threads.
  if (lighting != 0 || !rows || !FiniteCorners(corners, is3D)) return;
  const double score = ZParWarpFOM(pattern, rows, sampler, corners, is3D, pattern->wid, pattern->hei, rect, nullptr);
  if (std::isfinite(score)) Offer(score);
}

const PlanarGridBest& PlanarGridRecords::Best() const {
  // Starting at 0 is valid because PlanarThreads is at least 1.
  size_t k = 0;
  for (size_t i = 1; i < best.size(); ++i)
    if (PlanarBetter(best[i].score, best[i].index, best[k].score, best[k].index)) k = i;
  return best[k];
}

double PlanarVarMet::Evaluate() {
  // A repeat of the last point, compared byte for byte, returns its kept score without another
  // warp or a count in evals.
  if (kept && n <= kMaxParams && std::memcmp(keptParams, params, n * sizeof(double)) == 0) return keptValue;
  ++evals;
  double corners[12];
  Corners(params, corners);
  const double value = PlanarScorePooled(lighting, pattern, warp, sampler, corners, is3D, rect);
  if (n <= kMaxParams) {
    std::memcpy(keptParams, params, n * sizeof(double));
    keptValue = value, kept = true;
  }
  return value;
}

double PlanarVarMet::Gradient(const double* u) {
  // Uniform lighting needs a whole warped image a point.
  if (lighting == 1 || n > kMaxParams) return VarMet::Gradient(u);
  // The same points and differences as VarMet::Gradient.
  for (int i = 0; i < n; ++i) params[i] = halfRange[i] * u[i] + centre[i];
  const double f = Evaluate();
  if (SlopeGradient()) return f;
  double corners[2 * kMaxParams][12];
  int slot[kMaxParams][2];
  int m = 0;
  for (int i = 0; i < n; ++i) {
    const int mode = DerivMode(i);
    slot[i][0] = slot[i][1] = -1;
    if (mode != 1 && mode != 2) continue;
    for (int side = 0; side < mode; ++side) {
      double point[kMaxParams];
      std::memcpy(point, params, n * sizeof(double));
      // The step is a share of the half range, so dividing later by derivStep alone gives the
      // slope in the scaled variable u. A half range of 0.2 and a step of 0.01 move the parameter
      // by 0.002.
      point[i] = side == 0 ? params[i] + halfRange[i] * derivStep : params[i] - halfRange[i] * derivStep;
      Corners(point, corners[m]);
      slot[i][side] = m++;
    }
  }
  // Quads that cannot be scored take the penalty, as in PlanarScorePooled.
  double values[2 * kMaxParams], scored[2 * kMaxParams];
  double finite[2 * kMaxParams][12];
  int which[2 * kMaxParams], k = 0;
  for (int j = 0; j < m; ++j) {
    if (!FiniteCorners(corners[j], is3D)) continue;
    std::memcpy(finite[k], corners[j], sizeof finite[k]);
    // Only finite quads are sent for scoring; which maps each result back to its place.
    which[k++] = j;
  }
  for (int j = 0; j < m; ++j) values[j] = HUGE_VAL;
  ZParWarpFOMs(pattern, warp, sampler, finite, k, is3D, pattern->wid, pattern->hei, rect, scored);
  for (int j = 0; j < k; ++j) values[which[j]] = scored[j];
  for (int j = 0; j < m; ++j)
    if (!std::isfinite(values[j])) values[j] = PlanarPenalty(pattern);
  evals += m;
  for (int i = 0; i < n; ++i) {
    if (slot[i][0] < 0) grad[i] = 0.0;
    else if (slot[i][1] < 0) grad[i] = (values[slot[i][0]] - f) / derivStep;
    else grad[i] = (values[slot[i][0]] - values[slot[i][1]]) / (2 * derivStep);
  }
  return f;
}

bool PlanarVarMet::UsesSlopes() const { return slopes && lighting == 0 && ZWarpSlopeFits(pattern, sampler); }

double PlanarVarMet::TolX() { return UsesSlopes() ? 1e-5 : VarMet::TolX(); }

bool PlanarVarMet::SlopeGradient() {
  // On false the caller falls back to scored differences, which fill grad anew.
  if (!UsesSlopes()) return false;
  double at[12], slope[12];
  Corners(params, at);
  if (!FiniteCorners(at, is3D) || !ZWarpFOMSlope(pattern, sampler, at, is3D, pattern->wid, pattern->hei, rect, slope))
    return false;
  ++evals;
  // The corners' own derivatives by each parameter: central differences of
  // Corners alone, a millionth of the range, no image read.
  for (int i = 0; i < n; ++i) {
    const int mode = DerivMode(i);
    if (mode != 1 && mode != 2) {
      grad[i] = 0.0;
      continue;
    }
    const double h = halfRange[i] * 1e-6;
    double point[kMaxParams], up[12], down[12];
    std::memcpy(point, params, n * sizeof(double));
    point[i] = params[i] + h;
    Corners(point, up);
    point[i] = params[i] - h;
    Corners(point, down);
    double g = 0;
    // Chain rule: the score's slope by each corner value times that value's change, summed over
    // all twelve.
    for (int j = 0; j < 12; ++j) g += slope[j] * (up[j] - down[j]);
    // Dividing by 2h gives the slope per parameter unit; halfRange converts it to u, matching the
    // other gradient path.
    grad[i] = g / (2 * h) * halfRange[i];
  }
  return true;
}

void PlanarVarMet::Use(int light, int threeD, const ZSampler* s, const ZImage* pat, ZImage* scratch, const ZRect& r) {
  lighting = light, is3D = threeD, sampler = s, pattern = pat, warp = scratch, rect = r;
  // The kept score belongs to the previous images and rectangle; equal parameters would otherwise
  // return it for the new ones.
  kept = false;
}
