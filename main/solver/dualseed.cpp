// See solver/dualseed.h.
#include "solver/dualseed.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/varmet.h"
#include "phase/interface/phase.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/estim_pvt.h"
#include "solver/estimcam.h"
#include "solver/solverlog.h"

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180;
// The half-widths of the fit's angle bounds, 30 and 60 degrees in radians. Grid ranges and stereo
// axis values stay in degrees until they are multiplied by kDeg.
constexpr double kThirty = 0.5235987755982988;
constexpr double kSixty = 1.0471975511965976;

// Rotations about the world axes, right-handed, row by row.
void RotY(double* m, double a) {
  const double c = std::cos(a), s = std::sin(a);
  const double r[9] = {c, 0, s, 0, 1, 0, -s, 0, c};
  std::memcpy(m, r, sizeof r);
}
void RotX(double* m, double a) {
  const double c = std::cos(a), s = std::sin(a);
  const double r[9] = {1, 0, 0, 0, c, -s, 0, s, c};
  std::memcpy(m, r, sizeof r);
}
void RotZ(double* m, double a) {
  const double c = std::cos(a), s = std::sin(a);
  const double r[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
  std::memcpy(m, r, sizeof r);
}

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// A zero vector is left unchanged, which avoids dividing by zero.
void Unit(double* a) {
  const double l = std::sqrt(Dot(a, a));
  if (l > 0)
    for (int k = 0; k < 3; ++k) a[k] /= l;
}

// Values 0 and 2 make the left camera dominant; values from 2 up also bring half the vergence into
// the baseline direction, see DualSecondaryPose.
bool LeftDominant(int dominance) { return dominance == 0 || dominance == 2; }

// The rig of configuration k: the secondary's centre and camera-to-world
// rotation, and both focal values.
struct Rig {
  bool dLeft;
  // Both are in the dominant camera's frame, so that camera needs no pose of its own: it sits at
  // the origin with no rotation.
  double S[3], R[9];
  double fD, fS;
};

Rig MakeRig(const DualSeedContext& c, const DualSeedConfig& k) {
  Rig r;
  r.dLeft = LeftDominant(c.dominance);
  DualSecondaryPose(c, k, r.R, r.S);
  // v[7] belongs to the camera whose fields of view were listed and v[8] scales it to the other
  // one. With listRight set, 2.0 and 1.1 give the right camera 2.0 and the left one 2.2.
  const double focal = k.v[7], ratio = k.v[8];
  const double fLeft = c.listRight ? focal * ratio : focal;
  const double fRight = c.listRight ? focal : focal * ratio;
  r.fD = r.dLeft ? fLeft : fRight;
  r.fS = r.dLeft ? fRight : fLeft;
  return r;
}

// The unit ray of image position p through a camera of focal f.
void Ray(const double* p, double f, double a, double* d) {
  // The inverse of the projection in Residual: the camera looks down -z, image y grows downwards
  // and carries the aspect. The two must change together, or even a perfect rig would show an
  // error.
  d[0] = p[0] / f;
  d[1] = -p[1] / (f * a);
  d[2] = -1;
  Unit(d);
}

// The point of one observation; d1, d2 receive the unit rays.
void RigPoint(const DualSeedContext& c, const Rig& r, const double* pD, const double* pS, int far,
           double* X) {
  double d1[3], d2c[3], d2[3];
  Ray(pD, r.fD, c.aspect, d1);
  Ray(pS, r.fS, c.aspect, d2c);
  MulVec3(d2, r.R, d2c);
  if (far) {
    // A far point is a pure direction, so the baseline S plays no part. The mean is not normalised
    // here; Seed does that before scaling it.
    for (int k = 0; k < 3; ++k) X[k] = (d1[k] + d2[k]) / 2;
    return;
  }
  // The midpoint of the shortest segment between t1·d1 and S + t2·d2.
  const double b = Dot(d1, d2), dS = -Dot(d1, r.S), eS = -Dot(d2, r.S);
  // den is the squared sine of the angle between the rays. With d1 = (0, 0, -1), S = (1, 0, 0) and
  // d2 = (-0.707, 0, -0.707), b is 0.707 and den 0.5, so t1 = 1, t2 = 1.414 and both ends meet at
  // (0, 0, -1).
  const double den = 1 - b * b;
  bool ok = den > 1e-15;
  if (ok) {
    const double t1 = (b * eS - dS) / den, t2 = (eS - b * dS) / den;
    for (int k = 0; k < 3; ++k) X[k] = (t1 * d1[k] + r.S[k] + t2 * d2[k]) / 2;
    ok = X[2] < 0;
  }
  // Nearly parallel rays, or a midpoint that is not in front of the dominant camera, give a
  // distant point along the mean direction instead, up to 200 units away.
  if (!ok)
    for (int k = 0; k < 3; ++k) X[k] = 100 * (d1[k] + d2[k]);
}

double Residual(const double* q, double f, double a, const double* p) {
  const double z = -q[2];
  const double u = f * q[0] / z, v = -f * a * q[1] / z;
  // The vertical miss is divided by the aspect so that both directions count in the same unit.
  const double du = u - p[0], dv = (v - p[1]) / a;
  return du * du + dv * dv;
}

class DualVarMet : public VarMet {
 public:
  // Bit f-1 of held keeps field f of the configuration out of the fit. map_ lists the free fields
  // in the order of the minimiser's parameters; the tried focal, field 7, is not among them, and
  // the ratio, field 8, comes last.
  DualVarMet(const DualSeedContext& c, const DualSeedConfig& k, int held, bool ratioFree,
             const double* lo, const double* hi)
      : c_(c), k_(k) {
    for (int f = 1; f <= 6; ++f)
      if (!(held & (1 << (f - 1)))) map_[count_++] = f;
    if (ratioFree) map_[count_++] = 8;
    for (int i = 0; i < count_; ++i) lo_[i] = lo[map_[i]], hi_[i] = hi[map_[i]];
  }
  int Count() const { return count_; }
  double ParamLow(int i) override { return lo_[i]; }
  double ParamHigh(int i) override { return hi_[i]; }
  double Evaluate() override { return DualConfigError(c_, Config(params)); }
  DualSeedConfig Config(const double* p) const {
    DualSeedConfig k = k_;
    for (int i = 0; i < count_; ++i) k.v[map_[i]] = p[i];
    return k;
  }
  void Start(double* u) const {
    for (int i = 0; i < count_; ++i) {
      const double centre = (lo_[i] + hi_[i]) / 2, half = (hi_[i] - lo_[i]) / 2;
      // The minimiser starts from values scaled to -1..1 across the bounds. A free field therefore
      // needs hi above lo; field 1 has equal bounds, which is why each mask passed in holds it.
      u[i] = std::clamp((k_.v[map_[i]] - centre) / half, -1.0, 1.0);
    }
  }

 private:
  const DualSeedContext& c_;
  DualSeedConfig k_;
  int map_[7] = {};
  double lo_[7] = {}, hi_[7] = {};
  int count_ = 0;
};

void FitDualConfig(const DualSeedContext& c, DualSeedConfig* k, int held, bool ratioFree,
                   const double* lo, const double* hi) {
  DualVarMet met(c, *k, held, ratioFree, lo, hi);
  if (met.Count() > 0) {
    met.Setup(met.Count());
    double u[7];
    met.Start(u);
    met.Minimize(u);
    const double fom = k->v[0];
    *k = met.Config(met.params);
    k->v[0] = fom;
  }
  // Computed afresh from the final fields, which also covers the case where nothing was free to
  // fit.
  k->v[0] = DualConfigError(c, *k);
}

bool Stopped(const DualSeedContext& c) { return *c.crank->abortFlag != 0; }

// The search on the pool: each thread keeps its best in its own slot (the
// lower fom, the earlier configuration on a tie, so that the thread count
// does not change the winner).
class EvalDualConfigTask : public ParallelTask {
 public:
  struct Slot {
    DualSeedConfig best;
    int index = -1;
  };
  EvalDualConfigTask(const DualSeedContext& c, int threads) : c_(c), slots(threads) {}
  void Run(int first, int count, int thread) override {
    // A thread writes to its own slot alone, so no lock is needed; Search merges the slots after
    // the run.
    Slot& s = slots[thread];
    for (int i = first; i < first + count; ++i) {
      DualSeedConfig k = c_.configs[i];
      EvaluateDualConfig(c_, &k);
      // Checked before the result is kept: after a stop the fit may be unfinished, and Search
      // discards all slots anyway.
      if (Stopped(c_)) return;
      if (s.index < 0 || k.v[0] < s.best.v[0] || (k.v[0] == s.best.v[0] && i < s.index)) {
        s.best = k;
        s.index = i;
      }
    }
  }
  const DualSeedContext& c_;
  std::vector<Slot> slots;
};

// The best configuration, or false after a stop.
bool Search(const DualSeedContext& c, DualSeedConfig* best) {
  const int count = static_cast<int>(c.configs.size());
  const int threads = ThePool ? ThePool->threads : 0;
  int bestIndex = -1;
  if (threads > 0 && count > 1) {
    EvalDualConfigTask task(c, threads);
    // Aims at about 16 chunks per thread, rounded up: 200 configurations on 8 threads give (200 +
    // 127) / 128 = 2 per chunk.
    const int quantum = std::max(1, (count + 16 * threads - 1) / (16 * threads));
    ParallelPool::Run(ThePool, &task, 0, count, quantum);
    if (Stopped(c)) return false;
    // A thread that got no work still has index -1 and is passed over. Ties go to the lower index,
    // as in the serial loop below.
    for (const EvalDualConfigTask::Slot& s : task.slots)
      if (s.index >= 0 && (bestIndex < 0 || s.best.v[0] < best->v[0] ||
                           (s.best.v[0] == best->v[0] && s.index < bestIndex))) {
        *best = s.best;
        bestIndex = s.index;
      }
  } else {
    for (int i = 0; i < count; ++i) {
      DualSeedConfig k = c.configs[i];
      EvaluateDualConfig(c, &k);
      if (Stopped(c)) return false;
      // The strict comparison keeps the earliest configuration on a tie, matching the pool's
      // winner.
      if (bestIndex < 0 || k.v[0] < best->v[0]) *best = k, bestIndex = i;
    }
  }
  return bestIndex >= 0;
}

// Turns a frame number into a solve index, or -1 when it is not there. The binary search needs
// o->frames in ascending order.
int FindFrame(const CrankObject* o, int frame) {
  const int* it = std::lower_bound(o->frames, o->frames + o->nframe, frame);
  return it != o->frames + o->nframe && *it == frame ? static_cast<int>(it - o->frames) : -1;
}

// Observations are stored in threes, the third value being non-zero where the tracker is seen. The
// range test comes first because a tracker may hold fewer frames than the solve.
bool Seen(const CrankTracker* t, int j) { return j < t->frameCount && t->obs[3 * j + 2] != 0; }

// Whether a stereo axis holds a known value at solve frame j: Known, or
// Varying with the frame flagged. The angle channels are in degrees.
bool AxisKnownAt(const CrankCamera* cam, int axis, int j) {
  if (!cam->stAxisVal[axis]) return false;
  const int m = cam->stState[axis];
  return m == 1 || (m == 3 && cam->stereoLockFrm && (cam->stereoLockFrm[j] >> axis) & 1);
}

bool Distorts(const CrankCamera* cam) {
  return cam->lens.quad != 0 || cam->lens.cubic != 0 || cam->lens.quartic != 0;
}

bool HasZoomLock(const CrankCamera* cam, int j) { return cam->fovLock && cam->fovLock[j] != 0; }

// The inverse of 1 / tan(FOV / 2): a focal of 1 gives 90 degrees.
double FovDegrees(double f) { return 2 * std::atan(1 / f) / kDeg; }

// Angles (a, b, c) of M = Ry(a)·Rx(b)·Rz(c).
void YxzAngles(const double* m, double* a, double* b, double* c) {
  *b = std::atan2(-m[5], std::sqrt(m[3] * m[3] + m[4] * m[4]));
  *c = std::atan2(m[3], m[4]);
  *a = std::atan2(m[2], m[8]);
}

// The rig values (fields 1 to 6) of the two solved cameras at frame j.
void RigFromCameras(const DualSeedContext& c, int j, DualSeedConfig* k) {
  // Takes apart what DualSecondaryPose builds, with the same o and half, so that feeding the
  // result back gives the cameras' relative pose. The distance is the real one here, not 1.
  const bool dLeft = LeftDominant(c.dominance);
  const CrankObject* D = (dLeft ? c.L : c.Q)->lensTrack->camTrk;
  const CrankObject* S = (dLeft ? c.Q : c.L)->lensTrack->camTrk;
  const double o = dLeft ? 1 : -1, half = c.dominance >= 2 ? 0.5 : 0;
  double d[3], b[3];
  for (int i = 0; i < 3; ++i) d[i] = S->pos[3 * j + i] - D->pos[3 * j + i];
  // The stored rotations go from world to camera, so this puts the baseline into the dominant
  // camera's frame.
  MulVec3(b, D->rot + 9 * j, d);
  const double B = std::sqrt(Dot(b, b));
  // S's camera directions in D's camera: D.rot · S.rotᵀ.
  double rel[9];
  const double* a = D->rot + 9 * j;
  const double* s = S->rot + 9 * j;
  for (int r = 0; r < 3; ++r)
    for (int q = 0; q < 3; ++q)
      rel[3 * r + q] = a[3 * r] * s[3 * q] + a[3 * r + 1] * s[3 * q + 1] + a[3 * r + 2] * s[3 * q + 2];
  double verg, tilt, roll;
  YxzAngles(rel, &verg, &tilt, &roll);
  // The sign must be undone before the direction is computed, which subtracts half of this
  // vergence.
  verg *= o;
  k->v[1] = B;
  // The clamp keeps rounding from pushing the quotient past 1, where asin gives NaN; a zero
  // baseline has no elevation and gets 0.
  k->v[3] = B > 0 ? std::asin(std::clamp(b[1] / B, -1.0, 1.0)) : 0;
  k->v[2] = std::atan2(-b[2], o * b[0]) - half * verg;
  k->v[4] = verg;
  k->v[5] = tilt;
  k->v[6] = roll;
}

}  // namespace

void DualSecondaryPose(const DualSeedContext& c, const DualSeedConfig& k, double* rot,
                       double* centre) {
  // o mirrors the rig: the secondary lies towards +x when the left camera is dominant and towards
  // -x otherwise.
  const double o = LeftDominant(c.dominance) ? 1 : -1;
  const double half = c.dominance >= 2 ? 0.5 : 0;
  const double B = k.v[1], e = k.v[3], verg = k.v[4];
  // With half at 0.5 the baseline is square to the bisector of the two views. For v[2] = 0 and
  // vergence 0.1, the secondary turns by 0.1 and the baseline by 0.05.
  const double dp = k.v[2] + half * verg;
  centre[0] = B * o * std::cos(dp) * std::cos(e);
  centre[1] = B * std::sin(e);
  centre[2] = -B * std::sin(dp) * std::cos(e);
  double y[9], x[9], z[9];
  // Roll acts first, then tilt, then vergence. YxzAngles relies on this order to recover the three
  // angles.
  RotY(y, o * verg);
  RotX(x, k.v[5]);
  RotZ(z, k.v[6]);
  Mul3(rot, y, x);
  Mul3(rot, rot, z);
}

void DualTriangulate(const DualSeedContext& c, const DualSeedConfig& k, const double* left,
                     const double* right, int far, double* out) {
  // Callers pass left and right; the rig works with dominant and secondary, so the positions are
  // swapped here when the right camera is dominant.
  const Rig r = MakeRig(c, k);
  RigPoint(c, r, r.dLeft ? left : right, r.dLeft ? right : left, far, out);
}

double DualConfigError(const DualSeedContext& c, const DualSeedConfig& k) {
  // Without observations the error is as bad as that of an untried configuration, and the division
  // below is avoided.
  if (c.obs.empty()) return 1e30;
  const Rig r = MakeRig(c, k);
  double sum = 0;
  for (const DualSeedObs& ob : c.obs) {
    const double* pD = r.dLeft ? ob.left : ob.right;
    const double* pS = r.dLeft ? ob.right : ob.left;
    double X[3], q[3], rel[3];
    RigPoint(c, r, pD, pS, ob.far, X);
    sum += Residual(X, r.fD, c.aspect, pD);
    if (ob.far) {
      // A direction does not shift with the camera's position, so S is not subtracted for far
      // points.
      std::memcpy(rel, X, sizeof rel);
    } else {
      for (int i = 0; i < 3; ++i) rel[i] = X[i] - r.S[i];
    }
    MulTVec3(q, r.R, rel);
    sum += Residual(q, r.fS, c.aspect, pS);
  }
  // Each observation adds one squared miss per camera, hence 2n. One pair with misses of 0.0001
  // each gives sqrt(0.0002 / 2) = 0.01.
  return std::sqrt(sum / (2.0 * c.obs.size()));
}

void EvaluateDualConfig(const DualSeedContext& c, DualSeedConfig* k) {
  double lo[9] = {}, hi[9] = {};
  lo[8] = 0.85;
  hi[8] = 1.15;
  // The rig of a moving object is already solved, so 0x3F holds all six rig fields and at most the
  // ratio is fitted.
  if (c.moving) {
    if (!c.ratioFree)
      k->v[0] = DualConfigError(c, *k);
    else
      FitDualConfig(c, k, 0x3F, true, lo, hi);
    return;
  }
  const double wide = c.slow ? kSixty : kThirty;
  // The bounds are centred on the grid values, so neighbouring grid cells overlap and a fit can
  // move well beyond its own cell.
  for (int f : {2, 3}) lo[f] = k->v[f] - kThirty, hi[f] = k->v[f] + kThirty;
  for (int f : {4, 5, 6}) {
    lo[f] = -wide;
    hi[f] = wide;
    // An axis number is one less than its field number: vergence is axis 3, bit 8 and field 4. The
    // fit masks use the same bits, so heldAxes and fixedMask can be combined with them directly.
    const bool held = c.heldAxes & (1 << (f - 1));
    k->v[f] = held ? c.heldValue[f - 1] : 0;
  }
  // The distance stays put because scaling the baseline and the points together leaves the images
  // unchanged.
  lo[1] = hi[1] = k->v[1];
  // The first pass keeps direction and elevation at their grid values and fits the angles, and the
  // ratio if it is free.
  FitDualConfig(c, k, 1 | 2 | 4 | c.heldAxes, c.ratioFree, lo, hi);
  // Direction and elevation are released only for a configuration that already fits to 0.025,
  // which spares the larger fit for poor ones. A NaN error also gets the second pass.
  if (k->v[0] <= 0.025 || std::isnan(k->v[0]))
    FitDualConfig(c, k, c.fixedMask | 1 | c.heldAxes, c.ratioFree, lo, hi);
}

namespace {

// Fills the context in steps that must run in order: Frames picks F1, which FieldsOfView, Grids
// and Pairs read; Configurations combines their lists; Seed writes the winner back to trackers,
// lenses and poses.
struct DualSeeder {
  DualSeedContext c;
  QilI* qi = nullptr;
  Phase* phase = nullptr;

  bool Frames();
  void FieldsOfView(double* ratio, bool* ratioHeld);
  void Grids();
  bool Pairs();
  void Configurations(double ratio);
  void Seed(const DualSeedConfig& best);
};

bool DualSeeder::Frames() {
  CrankObject* L = c.L;
  const ObjRef self{L->row};
  const int n = L->nframe;
  const bool beginAuto = phase->GetSolveBeginAuto(&self) != 0;
  const bool endAuto = phase->GetSolveEndAuto(&self) != 0;
  int begin = FindFrame(L, phase->GetSolveBegin(&self));
  if (begin < 0) begin = 0;
  // A frame that is not found gives -1, which the clamp turns into index 0, as for begin.
  int end = std::clamp(FindFrame(L, phase->GetSolveEnd(&self)), 0, std::max(0, n - 1));
  // With one end automatic, the frame set by hand serves as both.
  if (beginAuto && !endAuto) {
    c.F1 = c.F2 = end;
  } else if (endAuto && !beginAuto) {
    c.F1 = c.F2 = begin;
  } else if (beginAuto && endAuto) {
    std::vector<int> count(n, 0);
    // Counts the linked trackers seen by both cameras on each frame. It runs in both directions
    // because a link may be stored on either side.
    auto add = [&](const CrankObject* from, const CrankObject* to) {
      for (const CrankTracker* t : from->trk) {
        if (!t->link || t->linkObj != to->row) continue;
        for (int j = 0; j < n; ++j) count[j] += Seen(t, j) && Seen(t->link, j);
      }
    };
    add(c.L, c.Q);
    add(c.Q, c.L);
    int best = -1;
    // The first of equal frames wins: counts of 0, 5, 9, 9 pick index 2.
    for (int j = 0; j < n; ++j)
      if (count[j] > 0 && (best < 0 || count[j] > count[best])) best = j;
    if (best < 0) {
      SolverLogf(qi, "%s: Can't locate satisfactory initial frames", c.name.Text());
      return false;
    }
    c.F1 = c.F2 = best;
    phase->SetSolveBegin(&self, L->frames[best]);
    phase->SetSolveEnd(&self, L->frames[best]);
  } else {
    // F2 may lie before F1; Pairs sorts the two, and Seed keeps the direction in startSpan.
    c.F1 = begin;
    c.F2 = end;
  }
  return true;
}

void DualSeeder::FieldsOfView(double* ratio, bool* ratioHeld) {
  CrankCamera* lc = c.L->lensTrack;
  CrankCamera* rc = c.Q->lensTrack;
  const int F1 = c.F1;
  double fL = lc->focal * lc->zoom[F1], fR = rc->focal * rc->zoom[F1];
  auto known = [F1](const CrankCamera* cam) {
    return cam->lensMode == 0 || HasZoomLock(cam, F1) || cam->nLensValid > 0;
  };
  bool KL = known(lc), KR = known(rc);
  if (c.identiFOV) {
    // A shared field of view lets a known right lens stand for the left one, so the code below
    // treats the left as known.
    if (!KL && KR) fL = fR, KL = true;
    fR = fL;
  }
  *ratio = 1;
  *ratioHeld = false;
  c.listRight = 0;
  c.fovs.clear();
  if (KL && (c.identiFOV || KR)) {
    // Both focals are known, so one field of view and one ratio suffice: 2.0 and 2.1 give a ratio
    // of 1.05.
    c.fovs.push_back(FovDegrees(fL));
    *ratio = fR / fL;
    *ratioHeld = true;
  } else if (KL) {
    c.fovs.push_back(FovDegrees(fL));
  } else if (KR && !c.identiFOV) {
    c.fovs.push_back(FovDegrees(fR));
    c.listRight = 1;
  } else if (lc->lensMode == 3) {
    // In this mode the lens counts as not known, but its present focal is the single candidate;
    // the ratio may still be fitted.
    c.fovs.push_back(FovDegrees(fL));
  } else if (rc->lensMode == 3) {
    c.fovs.push_back(FovDegrees(fR));
    c.listRight = 1;
  } else if (c.slow) {
    c.fovs = {30, 35, 40, 45, 50, 55, 60, 65, 70, 75, 80, 90, 100, 110, 120};
  } else {
    c.fovs = {30, 40, 50, 60, 70, 80, 90, 100};
  }
  // The ratio is fitted when the lenses may differ and at least one is not known.
  c.ratioFree = !c.identiFOV && !*ratioHeld;
}

void DualSeeder::Grids() {
  const double dir[2][3] = {{-10, 10, 5}, {-40, 40, 5}}, elev[2][3] = {{-8, 8, 4}, {-35, 35, 5}};
  std::memcpy(c.dirRange, dir[c.slow ? 1 : 0], sizeof c.dirRange);
  std::memcpy(c.elevRange, elev[c.slow ? 1 : 0], sizeof c.elevRange);
  const CrankCamera* lc = c.L->lensTrack;
  c.fixedMask = 0;
  c.heldAxes = 0;
  for (int axis = 1; axis <= 5; ++axis) {
    if (!AxisKnownAt(lc, axis, c.F1)) continue;
    const double v = lc->stAxisVal[axis][c.F1];
    if (axis == 1 || axis == 2) {
      double* range = axis == 1 ? c.dirRange : c.elevRange;
      // A known direction or elevation shrinks its range to one value. The step must stay
      // non-zero, or the loop in Configurations would not end.
      range[0] = range[1] = v;
      range[2] = 5;
      c.fixedMask |= 1 << axis;
    } else {
      c.heldAxes |= 1 << axis;
      c.heldValue[axis] = v * kDeg;
    }
  }
}

bool DualSeeder::Pairs() {
  const bool dLeft = LeftDominant(c.dominance);
  const CrankObject* dom = dLeft ? c.L : c.Q;
  const CrankObject* sec = dLeft ? c.Q : c.L;
  const int lo = std::min(c.F1, c.F2), hi = std::max(c.F1, c.F2);
  for (CrankTracker* t : sec->trk) {
    if (!t->link || t->linkObj != dom->row) continue;
    CrankTracker* lt = dLeft ? t->link : t;
    CrankTracker* rt = dLeft ? t : t->link;
    const int far = lt->isFar;
    // Pairs come from the seeding frame alone, since Seed places points there; observations feed
    // the error. With F1 = 10 and F2 = 12, a tracker seen throughout gives one pair and three
    // observations.
    if (Seen(lt, c.F1) && Seen(rt, c.F1)) {
      const float* a = lt->obs + 3 * c.F1;
      const float* b = rt->obs + 3 * c.F1;
      c.pairs.push_back({{a[0], a[1]}, {b[0], b[1]}, lt, rt, far});
    }
    // Observations from the frames between the two, in either order, so
    // that the seeding frame always counts.
    for (int j = lo; j <= hi; ++j) {
      if (!Seen(lt, j) || !Seen(rt, j)) continue;
      const float* a = lt->obs + 3 * j;
      const float* b = rt->obs + 3 * j;
      c.obs.push_back({{a[0], a[1]}, {b[0], b[1]}, far});
    }
  }
  return !c.pairs.empty();
}

void DualSeeder::Configurations(double ratio) {
  if (c.moving) {
    // Both cameras are solved: the rig is theirs, only the lens is tried.
    for (double fov : c.fovs) {
      DualSeedConfig k;
      RigFromCameras(c, c.F1, &k);
      k.v[7] = 1 / std::tan(fov * kDeg / 2);
      k.v[8] = ratio;
      c.configs.push_back(k);
    }
    return;
  }
  // The small slack keeps the last step despite rounding. With nothing known, the normal grid is 5
  // x 5 x 8 = 200 configurations and the slow one 17 x 15 x 15 = 3825. Their order also settles
  // ties in Search.
  for (double d = c.dirRange[0]; d <= c.dirRange[1] + 1e-9; d += c.dirRange[2])
    for (double e = c.elevRange[0]; e <= c.elevRange[1] + 1e-9; e += c.elevRange[2])
      for (double fov : c.fovs) {
        DualSeedConfig k;
        k.v[1] = 1;
        k.v[2] = d * kDeg;
        k.v[3] = e * kDeg;
        k.v[7] = 1 / std::tan(fov * kDeg / 2);
        k.v[8] = ratio;
        c.configs.push_back(k);
      }
}

void DualSeeder::Seed(const DualSeedConfig& best) {
  const int F1 = c.F1;
  std::vector<double> pts(3 * c.pairs.size());
  for (size_t i = 0; i < c.pairs.size(); ++i) {
    DualSeedPair& p = c.pairs[i];
    double* X = &pts[3 * i];
    DualTriangulate(c, best, p.left, p.right, p.far, X);
    // A far direction has no distance, so it is placed at worldSize.
    if (p.far) {
      Unit(X);
      for (int k = 0; k < 3; ++k) X[k] *= c.worldSize;
    }
    for (CrankTracker* t : {p.lt, p.rt}) {
      std::memcpy(t->pos, X, 3 * sizeof(double));
      t->solved = 1;
      t->refFrm = F1;
    }
  }
  // The farthest near points are not trusted to seed: at most half of
  // them, and none while there are only twelve.
  const int w = static_cast<int>(c.pairs.size());
  // For 12 pairs m is 0, for 20 it is min(8, 10) = 8 and for 30 it is min(18, 15) = 15.
  const int m = std::min(std::max(w - 12, 0), static_cast<int>(std::nearbyint(w / 2.0)));
  const double limit = std::min(4 * c.worldSize, 80.0);
  std::vector<std::pair<double, int>> cand;
  for (int i = 0; i < w; ++i) {
    const CrankTracker* lt = c.pairs[i].lt;
    // Far, locked or pegged left trackers, and those with a link of their own, keep their seed at
    // any distance.
    if (lt->isFar || (lt->lockBits & 7) || (lt->pegBits & 7) || lt->link) continue;
    const double r = std::sqrt(Dot(&pts[3 * i], &pts[3 * i]));
    if (r > limit) cand.push_back({r, i});
  }
  std::stable_sort(cand.begin(), cand.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // The list runs from farthest to nearest, so the cut spares the nearest candidates.
  if (static_cast<int>(cand.size()) > m) cand.resize(m);
  for (const auto& r : cand) {
    DualSeedPair& p = c.pairs[r.second];
    DebugLog("Removing %s from the final stereo seeding point set\n", p.lt->name.Text());
    for (CrankTracker* t : {p.lt, p.rt}) t->solved = 0, t->refFrm = -1;
  }

  CrankCamera* lc = c.L->lensTrack;
  CrankCamera* rc = c.Q->lensTrack;
  const double tried = best.v[7], other = best.v[7] * best.v[8];
  const double fovL = c.listRight ? other : tried, fovR = c.listRight ? tried : other;
  const struct { CrankCamera* cam; double f; const char* trace; } sides[2] = {
      {lc, fovL, "Dualseed setting fovL %lg\n"}, {rc, fovR, "Dualseed setting fovR %lg\n"}};
  for (const auto& s : sides) {
    const int mode = s.cam->lensMode;
    // Other lenses keep their focal. Focal and zoom multiply to the effective value, so zoom is
    // set to 1 along with it.
    if (mode == 1 || mode == 3 || (mode == 2 && !HasZoomLock(s.cam, F1))) {
      s.cam->focal = s.f;
      s.cam->zoom[F1] = 1;
      DebugLog(s.trace, FovDegrees(s.f));
    }
    // Counted before the flag is set, so a frame that was already valid is not counted twice.
    if (!s.cam->lensValid[F1]) ++s.cam->nLensValid;
    s.cam->lensValid[F1] = 1;
    ActivateLensAt(s.cam, F1);
  }

  const bool dLeft = LeftDominant(c.dominance);
  CrankObject* dom = dLeft ? c.L : c.Q;
  CrankObject* sec = dLeft ? c.Q : c.L;
  CrankXform x{{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}};
  // The dominant camera defines the rig frame and gets the identity; x is then reused for the
  // secondary.
  dom->SetPose(F1, x);
  DualSecondaryPose(c, best, x.rot, x.pos);
  sec->SetPose(F1, x);
  for (CrankObject* o : {dom, sec}) {
    if (!o->camValid[F1]) ++o->nActFrm;
    o->camValid[F1] = 1;
  }
  if (!c.moving) {
    QuarterTurnFrame(c.crank, c.L->idx, F1);
    QuarterTurnFrame(c.crank, c.Q->idx, F1);
  }
  // The span is signed and includes both ends: indices 10 to 14 give 5, 14 to 10 give -5, and
  // equal frames give 1.
  c.L->startSpan = c.F2 >= c.F1 ? c.F2 - c.F1 + 1 : c.F2 - c.F1 - 1;
}

}  // namespace

int DualSeed(Crank* crank, int objRow) {
  CrankObject* L = crank->objTracks[objRow];
  if (L->stereo != CRSTEREO_LEFT || L->stereoPartner < 0) return 0;
  CrankObject* Q = crank->objTracks[L->stereoPartner];
  if (Q->stereo != CRSTEREO_RIGHT) return 0;
  DualSeeder s;
  DualSeedContext& c = s.c;
  s.phase = crank->phase;
  s.qi = QilOf(crank->Scene());
  c.crank = crank;
  c.L = L;
  c.Q = Q;
  c.leftObj = L->idx;
  c.rightObj = Q->idx;
  c.name = L->name;
  const char* name = c.name.Text();
  if (L->trk.Count() == 0 || Q->trk.Count() == 0) {
    SolverLogf(s.qi, "%s: No trackers, please fix or set its solving mode to Disabled", name);
    return 0;
  }
  SolverLogf(s.qi, "%s: Beginning stereo estimation", name);
  CrankCamera* lc = L->lensTrack;
  CrankCamera* rc = Q->lensTrack;
  // The rig uses the left camera's aspect for both images, so a real difference would distort the
  // right one's rays.
  if (std::fabs(lc->aspect - rc->aspect) > 0.0005) {
    SolverLogf(s.qi, "%s: Aspect ratios must match", name);
    return 0;
  }
  c.aspect = lc->aspect;
  c.invAspect = 1 / c.aspect;
  c.worldSize = L->posScale;
  const ObjRef self{L->row};
  c.slow = s.phase->GetSlowSure(&self) != 0;
  c.identiFOV = lc->identiFOVActive;
  c.dominance = lc->dominance;
  c.moving = L->IsMoving();
  if (!s.Frames()) return 0;
  if (Distorts(lc) || Distorts(rc))
    SolverLogf(s.qi, "%s: Existing lens distortion will be ignored during Stereo/Stereo seeding.",
               name);
  // Modes 1 and 3 cannot be paired with mode 2; mode 0 goes with either.
  auto fixed = [](int m) { return m == 1 || m == 3; };
  if ((lc->lensMode == 2 && fixed(rc->lensMode)) || (rc->lensMode == 2 && fixed(lc->lensMode))) {
    SolverLogf(s.qi, "%s: both lenses must be either fixed or zooming.", name);
    return 0;
  }
  double ratio;
  bool held;
  s.FieldsOfView(&ratio, &held);
  s.Grids();
  const int offset = lc->shotRow >= 0 ? s.qi->GetShotFrameUIOffset(lc->shotRow) : 0;
  Str f1, f2;
  f1.AppendInt(L->frames[c.F1] + offset);
  f2.AppendInt(L->frames[c.F2] + offset);
  SolverLogf(s.qi, "%s: Using frames %s and %s for starters", name, f1.Text(), f2.Text());
  SolverLogFlush(s.qi);
  if (!s.Pairs()) return 0;
  s.Configurations(ratio);
  DualSeedConfig best;
  // Trackers, lenses and poses are untouched up to here, so a stop leaves them as they were.
  if (!Search(c, &best)) {
    // Nothing is seeded from a configuration the search did not finish.
    SolverLogf(s.qi, "%s: Aborted estimation", name);
    return 0;
  }
  SolverLogf(s.qi, "%s: Completed point estimation, best fom %lg", name, best.v[0]);
  s.Seed(best);
  return 1;
}
