// The staged fusion: the lens groups are averaged over the frames one at a
// time and held while each frame re-fits the rest; then the lens is
// optimised over every frame and the poses per frame, in turn.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/base/errorlog.h"
#include "core/parallel.h"
#include "lens/lensgrid.h"
#include "lens/lensgridfits.h"

namespace {

using TrialFn = void (*)(LensGridState* st, LensGridTrial* t, void* ctx);

// Hands the pool's index ranges to a per-trial callback. Different trials may run at the same
// time, so a callback should write only to the trial it is given and treat the rest of the state
// and the shared ctx as read-only.
class GridTrialTask : public ParallelTask {
 public:
  GridTrialTask(LensGridState* st, TrialFn fn, void* ctx) : st(st), fn(fn), ctx(ctx) {}
  void Run(int first, int count, int) override {
    for (int i = first; i < first + count; ++i) fn(st, &st->trials[i], ctx);
  }

 private:
  LensGridState* st;
  TrialFn fn;
  void* ctx;
};

// Each repeat starts from what the previous fit left in the trial. GridFit::Run writes parameters
// back only when the error fell, so a repeat cannot worsen the fit, and a cancel is noticed
// between repeats.
void StageThrice(LensGridState* st, LensGridTrial* t, void* ctx) {
  // The stage mask's groups are the frame fit's hold bits.
  const int mask = *static_cast<int*>(ctx);
  const LensGridContext cx = MakeLensGridContext(*st);
  for (int i = 0; i < 3 && !st->Cancelled(); ++i) FitGridFramePoly(cx, mask, t);
}
void PoseOnce(LensGridState* st, LensGridTrial* t, void*) {
  const LensGridContext cx = MakeLensGridContext(*st);
  // Only the pose moves here: the fit uses the lens values already in the trial, so a new shared
  // lens has to be copied in before this runs.
  PerFrameVarMetPoly(cx, t).Fit();
}
// The first fit from the line estimates, with the centre held at its
// estimate.
void PreOptimise(LensGridState* st, LensGridTrial* t, void*) {
  FitGridFramePoly(MakeLensGridContext(*st), kHoldCentre, t);
}
void Estimate(LensGridState* st, LensGridTrial* t, void*) { EstimateFrameLens(*st, t); }

void PrintAll(LensGridState* st, const char* tag) {
  // Printing also clears each trial's its and res, so every printed line counts the work done
  // since the print before it.
  for (LensGridTrial& t : st->trials) PrintGridTrial(*st, &t, tag);
}

// Progress is counted in seventeenths: 12 shows as about 70.6 percent and 17 would be 100.
void Progress(LensGridState* st, double seventeenths) { st->progress = seventeenths * 100.0 / 17.0; }

// Tests the fourteen lens values that are averaged over frames; the pose is not looked at.
bool LensFinite(const LensGridTrial& t) {
  const double v[] = {t.k, t.c, t.q, t.p, t.d2, t.d3, t.d4, t.d5, t.d6, t.u0, t.v0, t.xs, t.ys, t.rc};
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

// The serial loop stops between trials on a cancel and leaves the remaining ones untouched, so
// callers check Cancelled() again before they use the results.
void ForEachGridTrial(LensGridState* st, TrialFn fn, void* ctx) {
  if (st->blockSize > 0 && st->pool) {
    GridTrialTask task(st, fn, ctx);
    ParallelPool::Run(st->pool, &task, 0, static_cast<int>(st->trials.size()), st->blockSize);
    return;
  }
  for (LensGridTrial& t : st->trials) {
    if (st->Cancelled()) return;
    fn(st, &t, ctx);
  }
}

// Copies just the groups named in mask from L to every trial; poses, errors and counters stay each
// trial's own.
void SetCommonParams(LensGridState* st, const LensGridTrial& L, int mask) {
  for (LensGridTrial& t : st->trials) {
    if (mask & kGridK) t.k = L.k;
    if (mask & kGridC) t.c = L.c;
    if (mask & kGridQ) t.q = L.q;
    if (mask & kGridRational) t.p = L.p, t.d2 = L.d2, t.d3 = L.d3, t.d4 = L.d4, t.d5 = L.d5, t.d6 = L.d6;
    if (mask & kGridCentre) t.u0 = L.u0, t.v0 = L.v0;
    if (mask & kGridXs) t.xs = L.xs;
    if (mask & kGridYs) t.ys = L.ys;
    if (mask & kGridRc) t.rc = L.rc;
  }
}

bool AverageCommonParams(LensGridState* st, int mask) {
  // A lone trial is already its own mean.
  if (st->trials.size() < 2) return true;
  // A trial whose lens went non-finite would make every mean NaN.
  double sum[14] = {};
  int n = 0;
  for (const LensGridTrial& t : st->trials) {
    // One bad value drops the whole trial, so all fourteen sums share the divisor n. With five
    // trials and one NaN k, each mean is over four.
    if (!LensFinite(t)) continue;
    const double v[14] = {t.k, t.c, t.q, t.p, t.d2, t.d3, t.d4, t.d5, t.d6, t.u0, t.v0, t.xs, t.ys, t.rc};
    for (int i = 0; i < 14; ++i) sum[i] += v[i];
    ++n;
  }
  if (n == 0) {
    st->message = "Every frame's lens fit failed (not finite)";
    return false;
  }
  // The copy only carries the means: all fourteen lens fields are overwritten below, and the other
  // fields are not passed on.
  LensGridTrial L = st->trials[0];
  double* out[14] = {&L.k, &L.c, &L.q, &L.p, &L.d2, &L.d3, &L.d4, &L.d5, &L.d6, &L.u0, &L.v0, &L.xs, &L.ys, &L.rc};
  for (int i = 0; i < 14; ++i) *out[i] = sum[i] / n;
  DebugLog("Averages:%d %lg=k %lg=c %lg=q %lg=p %lg=d2 %lg=d3 %lg=d4 %lg=d5 %lg=d6 %lg=u0 %lg=v0 %lg=xs %lg=ys "
           "%lg=rc\n",
           mask, L.k, L.c, L.q, L.p, L.d2, L.d3, L.d4, L.d5, L.d6, L.u0, L.v0, L.xs, L.ys, L.rc);
  // Trials left out of the mean still receive it for the masked groups.
  SetCommonParams(st, L, mask);
  return true;
}

void RunGridStage(LensGridState* st, int mask) {
  ForEachGridTrial(st, StageThrice, &mask);
  char tag[24];
  // The longest int takes 11 characters, so the tag needs at most 17 bytes with its terminator.
  std::snprintf(tag, sizeof tag, "STAGE%d", mask);
  PrintAll(st, tag);
}

void TweakFramePoses(LensGridState* st) {
  // This print resets the counters, so FINTWK reports the pose fits alone.
  PrintAll(st, "PRETWK");
  ForEachGridTrial(st, PoseOnce, nullptr);
  PrintAll(st, "FINTWK");
}

// Alternates a lens fit over all frames with a pose fit per frame, for at most eight rounds, and
// goes on only while the overall error falls. It reads trials[0], so there must be at least one
// trial.
void MasterOptimize(LensGridState* st) {
  LensGridTrial best = st->trials[0];
  double e0 = GridModelError(*st, best, false);
  for (int i = 0; i < 8 && !st->Cancelled(); ++i) {
    Progress(st, 13 + i * 2.0 / 8);
    LensGridTrial cand = st->trials[0];
    // Cleared so that the MasterOpt line counts this lens fit and not trial 0's earlier work.
    cand.its = cand.res = 0;
    FitGridMasterLens(MakeLensGridContext(*st), &cand);
    SetCommonParams(st, cand, kGridAllCommon);
    ForEachGridTrial(st, PoseOnce, nullptr);
    const double e1 = GridModelError(*st, cand, false);
    DebugLog("Master optimization %d, from %lg to %lg\n", i, e0, e1);
    PrintGridTrial(*st, &cand, "MasterOpt");
    // Written as a negation so that a NaN error also ends the loop. The lens goes back to the best
    // one, but the poses are still those fitted to the rejected lens; the pose pass after the loop
    // fits them again.
    if (!(e1 < e0)) {
      SetCommonParams(st, best, kGridAllCommon);
      break;
    }
    best = cand;
    e0 = e1;
  }
  Progress(st, 15);
  if (!st->Cancelled()) TweakFramePoses(st);
}

// Returns false on a cancel or when no frame has a finite lens to average; only the latter sets
// the message here. The trial list must not be empty.
bool FuseLensGrid(LensGridState* st) {
  const bool higher = st->opt.higherOrder != 0;
  struct Step {
    double progress;
    int average;  // -1 none
    int stage;    // -1 none
  };
  // Each row averages its groups and then holds them while the frames re-fit the rest; the masks
  // gain one bit per row: centre, xs, ys, rc, k, c. In {8, 15, 15} the centre, xs, ys and rc
  // become common and k and c stay free. Averaging has to come first, since a held parameter keeps
  // the frame's own value.
  static const Step kStages[] = {
      {5, 1, 1}, {6, 3, 3}, {7, 7, 7}, {8, 15, 15}, {9, 31, 31}, {10, 63, -1},
  };
  Progress(st, 2);
  ForEachGridTrial(st, Estimate, nullptr);
  PrintAll(st, "RUN1ESTIM");
  if (st->Cancelled()) return false;
  Progress(st, 3);
  ForEachGridTrial(st, PreOptimise, nullptr);
  PrintAll(st, "RUN1PREOPT");
  if (st->Cancelled()) return false;
  Progress(st, 4);
  RunGridStage(st, 0);
  if (st->Cancelled()) return false;
  Progress(st, 5);
  PrintAll(st, "STAGE0");
  auto range = [st](double LensGridTrial::*m) {
    double lo = st->trials[0].*m, hi = lo;
    for (const LensGridTrial& t : st->trials) lo = std::min(lo, t.*m), hi = std::max(hi, t.*m);
    return hi - lo;
  };
  DebugLog("Ranges over frames: k %lg uv0 %lg %lg xys %lg %lg\n", range(&LensGridTrial::k), range(&LensGridTrial::u0),
           range(&LensGridTrial::v0), range(&LensGridTrial::xs), range(&LensGridTrial::ys));
  for (const Step& s : kStages) {
    if (st->Cancelled()) return false;
    Progress(st, s.progress);
    if (!AverageCommonParams(st, s.average)) return false;
    if (s.stage >= 0) RunGridStage(st, s.stage);
  }
  if (st->Cancelled()) return false;
  Progress(st, 11);
  if (higher) {
    // Mask 63 leaves only q free beside the pose, and 127 then averages q as well. The p and d
    // terms are not free in any frame fit; the master fit adjusts them.
    RunGridStage(st, 63);
    if (!AverageCommonParams(st, 127)) return false;
  }
  if (st->Cancelled()) return false;
  Progress(st, 12);
  // The last average changed the lens under each frame, so the poses are fitted again before the
  // master fit, which keeps them fixed.
  TweakFramePoses(st);
  if (st->Cancelled()) return false;
  Progress(st, 13);
  MasterOptimize(st);
  return !st->Cancelled();
}
