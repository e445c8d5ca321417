// Tracking a 2-D planar tracker into a frame: a parallel grid search over
// translation, rotation and scale on the low-resolution images, then one
// or two bounded variable-metric fits.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "planar/planarfitcore.h"
#include "planar/planarrun.h"

namespace {

// Scores the grid's candidate motions on the low level, then refines the winner by minimising over
// small parameters measured in grid steps. Track2D prepares the images and the search, lets
// RunPlanar2DTask fill one best record per thread, and takes the best of those. Recentre then
// moves the run's search centre and offsets onto the winning corners, so each fit starts from
// all-zero parameters. Detail picks the fits: 0 the low level, 1 low then high, 2 high alone.
class RunPlanar2DTask : public ParallelTask {
 public:
  RunPlanar2DTask(const PlanarRun& run, const ZSampler* sampler, const ZImage* pattern, PlanarGridRecords* records)
      : run(run), sampler(sampler), pattern(pattern), records(records),
        weightBound(PlanarWeightBound(pattern, sampler, run.maskLowRect)) {}
  // Candidate i's corners.
  void Candidate(int64_t i, double corners[12]) const {
    double du, dv, a, s;
    run.GridPoint(i, &du, &dv, &a, &s);
    const double c[2] = {run.searchCentre[0] + du, run.searchCentre[1] + dv};
    run.MovedCorners(c, s, a, 1, corners);
  }
  void Seed(int64_t i) {
    double corners[12];
    Candidate(i, corners);
    if (run.CornersInSearch(corners, 0)) records->Seed(run.lighting, pattern, sampler, corners, 0, run.maskLowRect);
  }
  void Run(int first, int count, int t) override {
    // Each thread works on its own record, picked by t. A thread may be given several batches, so
    // the batch's best is kept in locals and merged into the record at the end.
    PlanarGridBest& rec = records->best[t];
    double best = 1e10, bestCorners[12] = {};
    int64_t bestIndex = -1;
    // The end is formed in 64 bits so that first + count cannot overflow.
    for (int64_t i = first; i < (int64_t)first + count; ++i) {
      double corners[12];
      Candidate(i, corners);
      if (!run.CornersInSearch(corners, 0)) continue;
      const double limit =
          PlanarPruneLimit(run.lighting, records->Lowest(std::min(best, rec.score)), weightBound, pattern);
      const double score = PlanarGridScore(run.lighting, pattern, rec.warp, records->rows, t, sampler, corners, 0,
                                           run.maskLowRect, limit);
      if (PlanarBetter(score, i, best, bestIndex)) {
        best = score, bestIndex = i;
        records->Offer(score);
        std::copy(corners, corners + 12, bestCorners);
      }
    }
    // Candidates rejected by the search quad are included in this count.
    rec.tried += count;
    if (PlanarBetter(best, bestIndex, rec.score, rec.index)) {
      rec.score = best, rec.index = bestIndex;
      std::copy(bestCorners, bestCorners + 12, rec.corners);
    }
  }
  const PlanarRun& run;
  const ZSampler* sampler;
  const ZImage* pattern;
  PlanarGridRecords* records;
  double weightBound;
};

class Planar2DVarMet : public PlanarVarMet {
 public:
  explicit Planar2DVarMet(PlanarRun* run) : run(run) {}
  // Parameters are in grid steps, so a fit may move at most 2.5 steps from its start: with stepU =
  // 0.001 that is 0.0025 either way.
  double ParamLow(int) override { return -2.5; }
  double ParamHigh(int) override { return 2.5; }
  void Corners(const double* p, double corners[12]) const override { Eval2D(p, corners); }
  int Count() const {
    return 2 + ((run->motionType & 0x02) != 0) + ((run->motionType & 0x04) != 0) + ((run->motionType & 0x08) != 0);
  }
  // The corners of the parameters.
  void Eval2D(const double* p, double corners[12]) const {
    const double c[2] = {run->searchCentre[0] + p[0] * run->stepU, run->searchCentre[1] + p[1] * run->stepV};
    int k = 2;
    const double a = (run->motionType & 0x04) ? p[k++] * run->stepR : 0;
    const double sp = (run->motionType & 0x02) ? p[k++] : 0;
    const double s = run->stepS != 0 ? std::exp(sp * run->stepS) : 1;
    // The factor 0.4 turns the bound of 2.5 into the full tolerance: aspectTol 0.1 gives a stretch
    // from 0.9 to 1.1.
    const double e = run->motionType == 14 ? 1 + 0.4 * run->aspectTol * p[k] : 1;
    run->MovedCorners(c, s, a, e, corners);
  }
  // One pass; the fitted corners into `corners`, false without scratch.
  bool Fit(const ZSampler* s, const ZImage* pat, const ZRect& r, double corners[12]) {
    ZImage* scratch = PlanarScratch(pat->wid, run->lighting == 1 ? pat->hei : PlanarThreads(), s->nchin);
    if (!scratch) return false;
    Use(run->lighting, 0, s, pat, scratch, r);
    const int n = Count();
    Setup(n);
    double u[8] = {};
    Minimize(u);
    Eval2D(params, corners);
    ZImageFree(warp);
    // Clears the pointers of the finished pass, since the scratch image is gone and the caller
    // frees the sampler soon after.
    Use(run->lighting, 0, nullptr, nullptr, nullptr, ZRect{0, 0, -1, -1});
    return true;
  }
  PlanarRun* run;
};

// Moves the search onto the corners: the centre at the nominal centre,
// the offsets about it; parameters 0 then stand for these corners.
void Recentre(PlanarRun* run, const double corners[12]) {
  PlanarCornersCentre(corners, 0, run->centre, run->searchCentre);
  for (int k = 0; k < 4; ++k) {
    run->cornerOffset[2 * k] = corners[3 * k] - run->searchCentre[0];
    run->cornerOffset[2 * k + 1] = corners[3 * k + 1] - run->searchCentre[1];
  }
}

}  // namespace

bool PlanarRun::Track2D(int f, double* fom) {
  if (!PrepareReference(f)) return false;
  frame = f;
  // The target is prepared after the set-up, which works out the region of the frame that matters.
  if (!SetupSearch2D(f) || !PrepareTarget(f)) return false;
  ZSampler* coarse = PlanarSampler(targetLow);
  if (!coarse) return false;
  double best[12];
  {
    PlanarGridRecords records(*this, coarse->nchin, patternLow->wid, patternLow->hei);
    if (lighting == 1 ? !records.best[0].warp : !records.rows) {
      std::free(coarse);
      return false;
    }
    RunPlanar2DTask task(*this, coarse, patternLow, &records);
    const int64_t n = GridPoints();
    // Axis counts are odd, so n / 2 is the unmoved candidate: 27 points give index 13. It goes to
    // the records before any worker starts.
    if (n > 1) task.Seed(n / 2);
    // The cast to int holds because the grid was coarsened to at most kPlanarMaxGridPoints.
    if (n > 1 && ThePool) ParallelPool::Run(ThePool, &task, 0, (int)n, 1);
    else task.Run(0, (int)n, 0);
    const PlanarGridBest& b = records.Best();
    // A score still at 1e10 means no candidate was accepted, for instance when all lie outside the
    // keyed quad. The negated test catches NaN as well.
    if (!(b.score < 1e10)) {
      std::free(coarse);
      return false;
    }
    std::copy(b.corners, b.corners + 12, best);
  }
  Recentre(this, best);
  Planar2DVarMet met(this);
  double corners[12];
  std::copy(best, best + 12, corners);
  if (detail <= 1) {
    met.evals = 0;
    if (!met.Fit(coarse, patternLow, maskLowRect, corners)) {
      std::free(coarse);
      return false;
    }
    DebugLog("Low took %d iterations, %d retries, %d evals.\n", met.iteration, met.pass, met.evals);
  }
  std::free(coarse);
  if (detail >= 1) {
    // After a low fit the search moves again, so the high fit gets a fresh 2.5 steps around the
    // low result. With detail 2 it starts from the grid's winner.
    if (detail == 1) Recentre(this, corners);
    ZSampler* fine = PlanarSampler(target);
    met.evals = 0;
    const bool ok = fine && met.Fit(fine, patternHigh, maskHighRect, corners);
    std::free(fine);
    if (!ok) return false;
    DebugLog("High took %d iterations, %d retries, %d evals.\n", met.iteration, met.pass, met.evals);
  }
  std::copy(corners, corners + 12, resultCorners);
  PlanarCornersCentre(resultCorners, 0, centre, resultPos);
  *fom = met.fval / (patternHigh ? patternHigh->white : 255.0);
  return true;
}
