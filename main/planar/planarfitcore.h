// What the 2-D and 3-D planar fits share: scratch images, the per-thread
// grid records, the objective of a candidate quad and the penalty for a
// candidate that cannot be scored.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/varmet.h"
#include "planar/pose/planarpose.h"
#include "planar/zimage.h"
#include "planar/zsampler.h"

struct PlanarRun;

// The pool's thread count, at least 1.
int PlanarThreads();

// A sampler over the image with its sample function (free with free()),
// or null without an image.
ZSampler* PlanarSampler(const ZImage* img);

// A scratch image of w x rows for a sampler of nchin channels (2 channels
// below 3, else 4), maxval and white 1.
ZImage* PlanarScratch(int w, int rows, int nchin);

// The objective of a candidate whose quad covers nothing of the pattern, or
// whose corners are not finite: above every score of pictures within their
// levels, so the fits move away from it.
double PlanarPenalty(const ZImage* pattern);

// The score of the corners against the pattern over rect on the calling
// thread (a pool task): lighting 1 warps into `warp` and matches the means;
// lighting 0 uses row `row` of `rows`. +infinity without a score.
double PlanarScoreSerial(int lighting, const ZImage* pattern, ZImage* warp, ZImage* rows, int row,
                         const ZSampler* sampler, const double corners[12], int is3D, const ZRect& rect);

// A grid's bound on its candidates: the summed differences past which a
// candidate's score must exceed `best` (+infinity when nothing is known:
// without a best yet, under uniform lighting, or for a sampler with its
// own weights, which may be fractions). weightBound is PlanarWeightBound's.
double PlanarPruneLimit(int lighting, double best, double weightBound, const ZImage* pattern);
// Above the weight sum of any candidate against the pattern over rect when
// the sampler's weights are 0 or 1 (no weight channel); else +infinity.
double PlanarWeightBound(const ZImage* pattern, const ZSampler* sampler, const ZRect& rect);
// PlanarScoreSerial for a grid candidate: +infinity once it cannot beat the
// limit's best (lighting 0 only; the same score otherwise).
double PlanarGridScore(int lighting, const ZImage* pattern, ZImage* warp, ZImage* rows, int row,
                       const ZSampler* sampler, const double corners[12], int is3D, const ZRect& rect, double limit);
// The same with the rows spread over the pool; the penalty without a
// score.
double PlanarScorePooled(int lighting, const ZImage* pattern, ZImage* warp, const ZSampler* sampler,
                         const double corners[12], int is3D, const ZRect& rect);

// One thread's best grid candidate; 64-byte aligned, one per thread.
struct alignas(64) PlanarGridBest {
  double score = 1e10;
  double corners[12] = {};
  PlanarPose pose;
  ZImage* warp = nullptr;  // lighting 1 only
  int64_t index = -1;
  int64_t tried = 0;
  int64_t outside = 0;
};

// Keeps the lower score; a tie goes to the lower grid index, so the
// result does not depend on how the grid was split over threads.
bool PlanarBetter(double score, int64_t index, double bestScore, int64_t bestIndex);

// The per-thread records of a grid search with their scratch images.
struct PlanarGridRecords {
  PlanarGridRecords(const PlanarRun& run, int nchin, int w, int h);
  ~PlanarGridRecords();
  PlanarGridRecords(const PlanarGridRecords&) = delete;
  PlanarGridRecords& operator=(const PlanarGridRecords&) = delete;
  // The best record over the threads (ties to the lower grid index).
  const PlanarGridBest& Best() const;
  // The lowest score any thread has found so far, for the bound on the
  // candidates: a candidate it drops is worse than a real score, so which
  // thread found it first changes no result.
  double Lowest(double own) const { return std::min(own, lowest.load(std::memory_order_relaxed)); }
  void Offer(double score);
  // Offers the score of a candidate scored on the whole pool (lighting
  // "None" only, where the bound applies): the middle of the grid, scored
  // first, lets every thread drop poor candidates from its first one.
  void Seed(int lighting, const ZImage* pattern, const ZSampler* sampler, const double corners[12], int is3D,
            const ZRect& rect);
  std::vector<PlanarGridBest> best;
  std::atomic<double> lowest{1e10};
  ZImage* rows = nullptr;  // lighting 0: a row per thread
};

// The bounded minimiser the fits share: at most 120 iterations a pass and
// 5 restarts. The objective is the pooled score of the subclass's corners.
// Its gradient, where the pattern and the view allow (lighting "None", a
// plain one-channel view), is the score's own slope from each pixel's image
// slope in one pass (ZWarpFOMSlope): far cheaper than two scores a
// parameter, and exact where differences over a pixel blur the minimum, so
// a step of 10^-5 of the range counts as converged. Elsewhere it is central
// differences, step 0.001, whose points are scored together, their rows
// spread over the pool at once, with the same values as one after another.
// The point a line search ends on is where the next gradient starts, so
// the last score is kept.
class PlanarVarMet : public VarMet {
 public:
  int DerivMode(int) override { return 2; }
  int MaxIterations() override { return 120; }
  int Restarts() override { return 5; }
  double DerivStep() override { return 0.001; }
  // With the slope pass: converged once a step moves no parameter by 10^-5
  // of its half-range (about a hundredth of a pixel in position), as finer
  // steps only chase the score's creases between samples. The differences
  // keep the base's tolerance.
  double TolX() override;
  // The corners of the real parameters p.
  virtual void Corners(const double* p, double corners[12]) const = 0;
  double Evaluate() final;
  double Gradient(const double* u) override;
  // The images the next minimisation scores against; forgets the kept score.
  void Use(int lighting, int is3D, const ZSampler* sampler, const ZImage* pattern, ZImage* warp, const ZRect& rect);
  int evals = 0;
  // False: central differences even where the slope pass could serve.
  bool slopes = true;

 protected:
  int lighting = 0, is3D = 0;
  const ZSampler* sampler = nullptr;
  const ZImage* pattern = nullptr;
  ZImage* warp = nullptr;  // lighting 1: a whole image; else a row per pool thread
  ZRect rect = {0, 0, -1, -1};

 private:
  static constexpr int kMaxParams = 8;
  // The slope pass's gradient at params into grad; false where it does not
  // apply.
  bool SlopeGradient();
  bool UsesSlopes() const;
  bool kept = false;
  double keptParams[kMaxParams] = {};
  double keptValue = 0;
};
