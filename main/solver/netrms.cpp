// ParNetRMS: the pooled evaluation by ranges of frames (NetRMSTask), the
// serial one, and the 360-VR form of the per-frame work.
#include "solver/netrms.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/base/alloc.h"
#include "core/base/assert.h"
#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "solver/bundle.h"
#include "solver/cnstrain.h"
#include "solver/estim_pvt.h"
#include "solver/partialens.h"
#include "solver/partials.h"
#include "solver/stereocns.h"
#include "solver/vrpartials.h"

namespace {

// The (error, weight) sums of one point.
struct Sums {
  // Entry 2i sums the weighted squared error of point i and entry 2i + 1 the squared weights, so
  // their quotient is a weighted mean square.
  double* pairs;  // 2 per point
  int* skipped;
};

// fn(frame, point index, point, observation, weight) for every weighted
// observation of an active point on the valid frames first .. first +
// count - 1.
template <typename Fn>
void ForEachObservation(const CrankObject* ot, int first, int count, double weight, EstimLens* lens,
                        Fn fn) {
  // The frame set-up is done once and shared by all points of that frame, so fn must not keep a
  // reference to it after returning.
  for (int f = first; f < first + count; ++f) {
    if (!ot->camValid[f]) continue;
    ObsFrame fr;
    SetupObsFrame(ot, f, &fr, lens);
    for (int i = 0; i < ot->trk.Count(); ++i) {
      const CrankTracker* pt = ot->trk[i];
      if (!pt->active) continue;
      const float* ob = pt->obs + 3 * f;
      const double w = ob[2] * weight;
      if (w != 0) fn(fr, i, pt, ob, w);  // a NaN weight counts as observed
    }
  }
}

// A shot through a lens, standard or advanced: image residuals in
// half-width units.
void FramesStd(const CrankObject* ot, int first, int count, double weight, double yScale2,
               Sums out) {
  const CrankCamera* lt = ot->lensTrack;
  EstimLens lens;  // the advanced lenses' engine, prepared as the frames need
  ForEachObservation(ot, first, count, weight, &lens, [&](const ObsFrame& fr, int i,
                                                          const CrankTracker* pt, const float* ob,
                                                          double w) {
    double h[3], uv[2], pred[2];
    // A point that cannot be projected adds neither error nor weight, so it leaves the RMS alone
    // and shows up just in the skipped count.
    if (!ProjectIdeal(fr, pt, h, uv)) {
      *out.skipped += 1;
      return;
    }
    // Lens model 1 has a PartiaLens, which ParNetRMS must have created before frames run; others
    // distort through the frame's engine. Mode 1 asks for the position alone, which is why empty
    // derivative views are enough.
    if (lt->pl) {
      const MatView none{nullptr, 0, 0, 0};
      lt->pl->Apply(fr.f, pred, none, none, nullptr, uv[0], uv[1], 1);
    } else {
      fr.eng->Distort(nullptr, uv[0], uv[1], fr.Fz, pred);
    }
    double o[2] = {ob[0], ob[1]};
    if (lt->rollOn) {
      double g[2];
      ImageVelocity(pt, fr.f, lt->nframe, g);
      const double k = 0.5 * lt->rollShutter;
      // The shift depends on the corrected height, so m solves m = k (v - g[1] m). With k = 0.25,
      // v = 0.8 and g[1] = 1, m is 0.2 / 1.25 = 0.16; the corrected v is 0.64, and 0.25 times that
      // is 0.16 again.
      const double m = k * o[1] / (k * g[1] + 1);
      o[0] -= g[0] * m;
      o[1] -= g[1] * m;
    }
    // The weight goes in before squaring, so the matching sum is w squared. yScale2 brings v to
    // half-width units: at aspect 2 a dy of 0.2 counts like a dx of 0.1.
    const double dx = w * (o[0] - pred[0]), dy = w * (o[1] - pred[1]);
    out.pairs[2 * i] += dx * dx + dy * dy * yScale2;
    out.pairs[2 * i + 1] += w * w;
  });
}

// A 360-VR shot: angular residuals along two tangents of the observed
// direction (the length unit cancels in them).
void FramesVR(const CrankObject* ot, int first, int count, double weight, Sums out) {
  ForEachObservation(ot, first, count, weight, nullptr, [&](const ObsFrame& fr, int i,
                                                            const CrankTracker* pt,
                                                            const float* ob, double w) {
    double p[3];
    CameraVector(fr, pt, p);
    double d[3], e1[3], e2[3];
    VRRay(ob[0], ob[1], d);
    VRTangents(d, e1, e2);
    const double pl = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // Dividing by the length makes the residuals independent of distance. A zero-length vector has
    // no direction, so its residuals are set to 0 and the division is avoided.
    const double k = pl != 0 ? w / pl : 0;
    const double r1 = k * (e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2]);
    const double r2 = k * (e2[0] * p[0] + e2[1] * p[1] + e2[2] * p[2]);
    out.pairs[2 * i] += r1 * r1 + r2 * r2;
    out.pairs[2 * i + 1] += w * w;
  });
}

void Frames(const CrankObject* ot, int first, int count, double weight, double yScale2, Sums out) {
  if (ot->lensTrack->isVR)
    FramesVR(ot, first, count, weight, out);
  else
    FramesStd(ot, first, count, weight, yScale2, out);
}

// Every thread adds into its own record, so no locking is needed. One task serves all objects:
// ParNetRMS sets ot, weight and yScale2 before each Run and merges the records afterwards.
class NetRMSTask final : public ParallelTask {
 public:
  NetRMSTask(Crank* c) : crnk(c) {}
  void Run(int first, int count, int threadIndex) override {
    RmsAcc& acc = crnk->work->rmsAcc[threadIndex];
    // The record is cleared by the first range its thread takes. A thread that gets no range
    // leaves old sums behind with inUse 0, so the merge must test that flag.
    if (!acc.inUse) {
      std::memset(acc.pairs, 0, sizeof(double) * 2 * acc.count);
      acc.inUse = 1;
    }
    Frames(ot, first, count, weight, yScale2, Sums{acc.pairs, &acc.skipped});
  }
  Crank* crnk;
  const CrankObject* ot = nullptr;
  double weight = 1;
  double yScale2 = 1;
};

// The buffer grows but does not shrink, and its contents are not kept or cleared here; count tells
// the task how much to clear.
void PrepareAcc(RmsAcc& acc, int points) {
  if (acc.capacity < points) {
    std::free(acc.pairs);
    acc.pairs = static_cast<double*>(RetryMalloc(sizeof(double) * 2 * points));
    QM_ASSERT(acc.pairs != nullptr);
    acc.capacity = points;
  }
  acc.count = points;
  acc.inUse = 0;
  acc.skipped = 0;
}

// The object's error in hpix from its sums.
double ObjectErr(const CrankObject* ot, double errO, double wtO) {
  if (wtO == 0) return 0;
  // The image is 2 units wide, or 2 pi radians for 360-VR. An RMS of 0.001 at a width of 1920
  // gives 0.001 * 0.5 * 1920 = 0.96 hpix.
  const double s = ot->lensTrack->isVR ? 1 / (2 * M_PI) : 0.5;
  return std::sqrt(errO / wtO) * s * ot->lensTrack->imgWidth;
}

void SystemTerms(Crank* crnk, double* err, double* wt, bool trace) {
  if (trace) DebugLog("ParNetRMS pre-softlock %.8lg, %.8lg\n", *err, *wt);
  SoftLockTerms(crnk, err, wt);
  if (trace) DebugLog("ParNetRMS post-softlock %.8lg, %.8lg\n", *err, *wt);
  DistLockTerms(crnk, err, wt);
  if (trace) DebugLog("ParNetRMS post-distcns %.8lg, %.8lg\n", *err, *wt);
  StereoFOVResidual(crnk, err, wt);
  for (int i = 0; i < crnk->objTracks.Count(); ++i) {
    const CrankObject* ot = crnk->objTracks[i];
    // Taking the left object alone counts each stereo pair once.
    if (!ot->active || ot->stereo != CRSTEREO_LEFT || !ot->stereoActive) continue;
    if (ot->kind != OBJ_IS_CAM)
      StereoObjectResidual(crnk, i, err, wt);
    else
      StereoGeometryResidual(crnk, i, err, wt);
  }
  if (trace) DebugLog("ParNetRMS post-stereo %.8lg, %.8lg\n", *err, *wt);
}

}  // namespace

double ParNetRMS(Crank* crnk, int withCns) {
  crnk->PrepareWork();
  MakePartiaLenses(crnk);
  CrankWork& W = *crnk->work;
  const int T = W.workThreads;
  // Threads index rmsAcc directly, so a pool with more threads than there are records must fall
  // back to the serial path.
  const bool pool = T > 0 && ThePool && ThePool->threads <= T;  // records for this pool
  W.skippedRms = 0;
  double totalErr = 0, totalWt = 0;
  NetRMSTask task(crnk);
  for (int oi = 0; oi < crnk->objTracks.Count(); ++oi) {
    CrankObject* ot = crnk->objTracks[oi];
    if (!ot->active) continue;
    const double weight = withCns ? ot->objWeight : 1;
    const double aspect = ot->lensTrack->aspect;
    const double yScale2 = 1 / (aspect * aspect);
    const int n = ot->trk.Count();
    // Radians over pi are half-widths of a 360-degree image, which puts the stored point RMS in
    // the same unit for both kinds of shot.
    const double vr = ot->lensTrack->isVR ? 1 / M_PI : 1;
    double errO = 0, wtO = 0;
    if (pool) {
      for (int t = 0; t < T; ++t) PrepareAcc(W.rmsAcc[t], n);
      task.ot = ot;
      task.weight = weight;
      task.yScale2 = yScale2;
      ParallelPool::Run(ThePool, &task, 0, ot->nframe, 16);
      for (int i = 0; i < n; ++i) {
        double E = 0, Wt = 0;
        for (int t = 0; t < T; ++t)
          if (W.rmsAcc[t].inUse) {
            E += W.rmsAcc[t].pairs[2 * i];
            Wt += W.rmsAcc[t].pairs[2 * i + 1];
          }
        CrankTracker* pt = ot->trk[i];
        pt->wsum = Wt;
        pt->rms = Wt != 0 ? std::sqrt(E / Wt) * vr : 0;
        errO += E;
        wtO += Wt;
      }
      for (int t = 0; t < T; ++t) W.skippedRms += W.rmsAcc[t].skipped;
    } else {
      // The points' rms and wsum hold the sums while the frames run.
      double* pairs = static_cast<double*>(RetryMalloc(sizeof(double) * 2 * (n > 0 ? n : 1)));
      QM_ASSERT(pairs != nullptr);
      std::memset(pairs, 0, sizeof(double) * 2 * n);
      Frames(ot, 0, ot->nframe, weight, yScale2, Sums{pairs, &W.skippedRms});
      for (int i = 0; i < n; ++i) {
        CrankTracker* pt = ot->trk[i];
        const double E = pairs[2 * i], Wt = pairs[2 * i + 1];
        pt->wsum = Wt;
        pt->rms = Wt != 0 ? std::sqrt(E / Wt) * vr : 0;
        errO += E;
        wtO += Wt;
      }
      std::free(pairs);
    }
    // The object's error is taken before InsCns adds to the sums, so it covers the observations
    // alone.
    ot->err = ObjectErr(ot, errO, wtO);
    if (withCns) {
      if (pool) DebugLog("ParNetRMS pre-InsCns%d %.8lg, %.8lg\n", oi, errO, wtO);
      InsCns(crnk, oi, &errO, &wtO);
      if (pool) DebugLog("ParNetRMS post-InsCns%d %.8lg, %.8lg\n", oi, errO, wtO);
    }
    totalErr += errO;
    totalWt += wtO;
  }
  if (withCns) SystemTerms(crnk, &totalErr, &totalWt, pool);
  const double result = totalWt != 0 ? std::sqrt(totalErr / totalWt) : totalErr;
  // The lenses must go before returning, since MakePartiaLens asserts that pl is null on the next
  // call.
  FreePartiaLenses(crnk);
  return result;
}
