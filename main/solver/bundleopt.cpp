// The bundle-adjustment pass: steps under an adaptive step factor, judged
// by the net RMS error, with the runaway checks and the progress line.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "core/base/errorlog.h"
#include "core/base/localefree.h"
#include "scene/qili.h"
#include "solver/bundle.h"
#include "solver/bundlestep.h"
#include "solver/netrms.h"
#include "solver/solveprogress.h"
#include "solver/vrpartials.h"

namespace {

bool StopRaised(const Crank* crnk) {
  return crnk->abortFlag && std::atomic_ref<int>(*crnk->abortFlag).load() != 0;
}

void SaveAll(Crank* crnk) {
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) crnk->lensTracks[c]->SaveSolution();
}
void RestoreAll(Crank* crnk) {
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) crnk->lensTracks[c]->RestoreSolution();
}

// Counting and progress of a pass. A pass with no frame or no point in its
// objects shows 0 for that share.
void CountAndProgress(Crank* crnk) {
  int A1 = 0, A2 = 0, F1 = 0, F2 = 0, P1 = 0, P2 = 0;
  for (int o = 0; o < crnk->objTracks.Count(); ++o) {
    const CrankObject* ot = crnk->objTracks[o];
    if (ot->ignore) continue;
    (ot->active ? A1 : A2) += 1;
    F1 += ot->actFrm;
    F2 += ot->nframe - ot->actFrm;
    P1 += ot->actTrk;
    P2 += ot->trk.Count() - ot->actTrk;
  }
  CoreLog(crnk, "Beginning optimization: %d/%d objs, %d/%d frms, %d/%d pts active/remaining.", A1,
          A2, F1, F2, P1, P2);
  double q = 0;
  if (F1 + F2 > 0) q += 66.0 * F1 / (F1 + F2);
  if (P1 + P2 > 0) q += 34.0 * P1 / (P1 + P2);
  CrankWork& w = *crnk->work;
  w.progress = q * 0.01;
  // Within one solve the bar only moves on: a pass that drops points or
  // frames counts less, but the work done so far is not undone.
  w.shownProgress = std::max(w.shownProgress, w.progress);
  if (QilScene* scene = crnk->Scene()) ShowSolveProgress(static_cast<QilI*>(scene), w.shownProgress);
}

// The mean focal factor of an object's frames.
double MeanFocal(const CrankObject* ot) {
  const CrankCamera* lt = ot->lensTrack;
  double s = 0;
  for (int f = 0; f < ot->nframe; ++f) s += lt->focal * lt->zoom[f];
  return s / ot->nframe;
}

// Camera-space vector of a point at frame f0, by the object's kind.
void CameraSpace(const CrankObject* ot, int f0, const double* P, double* v) {
  const double* R = ot->rot + 9 * f0;
  const double* c = ot->pos + 3 * f0;
  auto mul = [](const double* M, const double* x, double* out) {
    for (int i = 0; i < 3; ++i) out[i] = M[3 * i] * x[0] + M[3 * i + 1] * x[1] + M[3 * i + 2] * x[2];
  };
  if (ot->kind == OBJ_IS_CAM) {
    const double d[3] = {P[0] - c[0], P[1] - c[1], P[2] - c[2]};
    mul(R, d, v);
  } else if (ot->kind == OBJ_ON_CAM) {
    mul(R, P, v);
    for (int k = 0; k < 3; ++k) v[k] += c[k];
  } else {
    const CrankObject* cam = ot->lensTrack->camTrk;
    double w[3];
    mul(R, P, w);
    const double* cc = cam->pos + 3 * f0;
    const double d[3] = {w[0] + c[0] - cc[0], w[1] + c[1] - cc[1], w[2] + c[2] - cc[2]};
    mul(cam->rot + 9 * f0, d, v);
  }
}

void NoHardwiredUpdate(CrankObject*, int) {}
void NoPointDropped(CrankObject*, int) {}

void Disable(CrankTracker* pt) {
  pt->active = 0;
  pt->disabled = 1;
}

// The check of one object track; vr selects the 360-VR rules.
int CheckObject(CrankObject* ot, bool vr) {
  const CrankCamera* lt = ot->lensTrack;
  if (ot->nframe == 0) return 0;
  double lo[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, hi[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  int valid = 0;
  for (int f = 0; f < ot->nframe; ++f) {
    if (!ot->camValid[f]) continue;
    ++valid;
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::fmin(lo[k], ot->pos[3 * f + k]);
      hi[k] = std::fmax(hi[k], ot->pos[3 * f + k]);
    }
  }
  if (valid == 0) return 0;  // no camera position to measure against
  double E = 0, C[3];
  for (int k = 0; k < 3; ++k) {
    E = std::fmax(E, hi[k] - lo[k]);
    C[k] = 0.5 * (lo[k] + hi[k]);
  }
  if (E == 0) return 0;
  const double T = vr ? 10 * ot->posScale : lt->imgWidth * E / (2 * std::atan(1 / MeanFocal(ot)));
  int changed = 0;
  for (int k = 0; k < ot->trk.Count(); ++k) {
    CrankTracker* pt = ot->trk[k];
    if (!pt->active || pt->isFar) continue;
    const int f0 = pt->refFrm;
    if (f0 >= 0 && f0 < ot->nframe && ot->camValid[f0]) {
      double v[3];
      CameraSpace(ot, f0, pt->pos, v);
      bool behind;
      if (vr) {
        const float* ob = pt->obs + 3 * f0;
        double u[3];
        VRRay(ob[0], ob[1], u);
        behind = u[0] * v[0] + u[1] * v[1] + u[2] * v[2] <= 0;
      } else {
        // The third row of the rotation is the camera's backward axis.
        behind = v[2] > 0;
      }
      if (behind) {
        Disable(pt);
        HardwiredCnsPointDropped(ot, k);
        DebugLog("Sanity: Tracker %s behind camera while bundling(f%d)\n", pt->name.Text(), f0);
        ++changed;
        continue;
      }
    }
    const double d[3] = {pt->pos[0] - C[0], pt->pos[1] - C[1], pt->pos[2] - C[2]};
    const double dist = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(dist > T) || (pt->lockBits & 7) || pt->link || ot->kind != OBJ_IS_CAM || pt->keepNear)
      continue;
    if (ot->farPolicy == 2 || ot->farPolicy == 3) {
      Disable(pt);
      HardwiredCnsPointDropped(ot, k);
      DebugLog("Sanity: Tracker %s too far, disabled\n", pt->name.Text());
      ++changed;
    } else if (ot->farPolicy == 0) {
      for (int a = 0; a < 3; ++a) pt->pos[a] = d[a] * ot->posScale / dist;
      pt->isFar = 1;
      for (int f = 0; f < pt->frameCount; ++f) pt->obs[3 * f + 2] *= 0.25f;
      HardwiredCnsPointDropped(ot, k);
      DebugLog("Sanity: Tracker %s too far, made into Far\n", pt->name.Text());
      ++changed;
    }
  }
  return changed;
}

}  // namespace

UpdateHardwiredCnsFn UpdateHardwiredCns = NoHardwiredUpdate;
HardwiredCnsPointDroppedFn HardwiredCnsPointDropped = NoPointDropped;

int RunawayCheck(Crank* crnk) {
  int n = 0;
  for (int o = 0; o < crnk->objTracks.Count(); ++o) {
    CrankObject* ot = crnk->objTracks[o];
    if (ot->lensTrack->isVR || ot->ignore) continue;
    n += CheckObject(ot, false);
  }
  return n;
}

int VRSanity(Crank* crnk) {
  int n = 0;
  for (int o = 0; o < crnk->objTracks.Count(); ++o) {
    CrankObject* ot = crnk->objTracks[o];
    if (!ot->lensTrack->isVR || ot->mode == kModeDisabled || ot->mode == kModeMocap) continue;
    n += CheckObject(ot, true);
  }
  return n;
}

bool AdaptStep(double* step, int* c, double rel) {
  // A step whose error is not finite counts as worse: the state it left must
  // never become the one to return to.
  if (!(rel <= 0)) {
    *step *= rel > 0.5 || std::isnan(rel) ? 0.25 : 0.5;
    *c = 0;
    return true;
  }
  if (-rel > 0.9 * *step) {
    *step = 0.9;
    *c = 0;
  } else if (++*c == 6) {
    *step = std::fmin(1, 2 * *step);
    *c = 0;
  }
  return false;
}

int CompareDoubles(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a), y = *static_cast<const double*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

void ShowProgress(Crank* crnk, int iterations, int mode) {
  const CrankCamera* lt = nullptr;
  for (int c = 0; c < crnk->lensTracks.Count(); ++c) {
    const CrankCamera* l = crnk->lensTracks[c];
    if (l->active && (!lt || l->nframe > lt->nframe)) lt = l;
  }
  if (!lt) return;
  double E = 0;
  for (int o = 0; o < crnk->objTracks.Count(); ++o)
    if (crnk->objTracks[o]->active) E = std::fmax(E, crnk->objTracks[o]->err);
  char line[256];
  int n = std::snprintf(line, sizeof line,
                        mode == 0   ? "%d Iterations, "
                        : mode == 1 ? "\r%d Iterations, "
                                    : "\rOptimization complete, %d iterations, ",
                        iterations);
  if (lt->isVR) {
    CFormat(line + n, sizeof line - n, "RMS error %.2lf hpix (360VR)", E);
  } else {
    int j = 0;
    for (int f = lt->nframe - 1; f >= 1; --f)
      if (lt->lensValid[f]) {
        j = f;
        break;
      }
    const double fov = 2 * std::atan(1 / (lt->focal * lt->zoom[j])) * 57.29577951308232;
    CFormat(line + n, sizeof line - n, "RMS error %.2lf hpix (FOV %.1lf deg)", E, fov);
  }
  CoreLog(crnk, "%s", line);
}

namespace {

// The trackers' errors that the write-back stores: each point's RMS of the
// final evaluation (without constraint terms). Points that took no part in
// this pass keep the error of the pass that last solved them.
void KeepTrackerErrors(Crank* crnk) {
  for (int o = 0; o < crnk->objTracks.Count(); ++o) {
    const CrankObject* ot = crnk->objTracks[o];
    if (!ot->active) continue;
    for (int i = 0; i < ot->trk.Count(); ++i)
      if (ot->trk[i]->active) ot->trk[i]->error = ot->trk[i]->rms;
  }
}

}  // namespace

int Optimize(Crank* crnk) {
  // The hard-wired constraints follow the nail code of the trackers that
  // take part in this run, so they are chosen after the activation: before
  // it, a fresh solve has no tracker active and every gauge looks free.
  if (!crnk->keepLayout && !BuildLayout(crnk)) return 0;
  for (int o = 0; o < crnk->objTracks.Count(); ++o) UpdateHardwiredCns(crnk->objTracks[o], 0);
  CrankWork& W = *crnk->work;
  CountAndProgress(crnk);

  double e = ParNetRMS(crnk, 1);
  DebugLog("Initial RMS %.4lf\n", e);
  SaveAll(crnk);
  double step = 0.3;
  int c = 0;
  W.saferSolve = crnk->troubleMode == 3;
  W.diagAdder = 0;
  W.takenBack = W.lastReusable = 0;  // nothing of an earlier pass is retried
  const uint64_t start = MonotonicTicks();
  ShowProgress(crnk, 0, 0);

  bool ok = true, ran = true;
  int i = 0;
  for (; i < crnk->maxiters; ++i) {
    if (StopRaised(crnk)) {
      ok = ran = false;
      break;
    }
    const int r = Step(crnk, &step);
    if (r < 0) {
      ok = ran = false;
      break;
    }
    if (r > 0) break;
    double e2 = ParNetRMS(crnk, 1);
    const double rel = e == 0 ? 0 : (e2 - e) / e;
    // A step whose error is not finite is worse: the state it left must not
    // become the one to return to.
    if (AdaptStep(&step, &c, std::isfinite(e2) ? rel : NAN)) {
      RestoreAll(crnk);
      W.takenBack = 1;
      DebugLog("BS%d: Fom increased to %lg from %lg (%lg), step now %lg\n", i, e2, e, rel, step);
      if (step < 1e-7) break;
    } else {
      SaveAll(crnk);
      DebugLog("BS%d: Fom decreased to %lg from %lg (%lg), step now %lg\n", i, e2, e, rel, step);
      const int n = RunawayCheck(crnk) + VRSanity(crnk);
      if (n > 0) {
        CoreLog(crnk, "Caught %d runaway trackers", n);
        CoreLog(crnk, "%s", "");
        SaveAll(crnk);
        e2 = ParNetRMS(crnk, 1);
      }
      e = e2;
      if (rel > -1e-6) break;
    }
    ShowProgress(crnk, i, 1);
    if (crnk->timeLimit != 0 &&
        static_cast<double>(MonotonicTicks() - start) * SecondsPerTick() >= crnk->timeLimit)
      RaiseStop(crnk);
  }

  DebugLog("Final solution, %d iterations, RMS error %lg w/cns (step %lg)\n", i, e, step);
  const double e0 = ParNetRMS(crnk, 0);
  DebugLog("Final solution, %d iterations, RMS error %lg w/o cns (step %lg)\n", i, e0, step);
  KeepTrackerErrors(crnk);
  ShowProgress(crnk, i, 2);
  if (ran && crnk->stopOnHPix != 0)
    for (int o = 0; o < crnk->objTracks.Count(); ++o) {
      const CrankObject* ot = crnk->objTracks[o];
      if (ot->nActFrm == 0 || ot->ignore || !(ot->err >= crnk->stopOnHPix)) continue;
      CoreLog(crnk,
              "%s: Error of %.1lf exceeds %.1lf hpix error limit, stopping solve for artist "
              "intervention.",
              ot->name.Text(), ot->err, crnk->stopOnHPix);
      ok = false;
    }
  crnk->lastIter = i;
  crnk->totalIter += i;
  if (i >= crnk->maxiters && crnk->stopOnIters && ok) {
    CoreLog(crnk, "Reached the maximum iteration count, stopping for artist intervention.");
    RaiseStop(crnk);
    return 0;
  }
  if (ok) return StopRaised(crnk) ? 0 : 1;
  RaiseStop(crnk);
  return 0;
}
