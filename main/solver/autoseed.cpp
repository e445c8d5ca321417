// Automatic estimation: see solver/autoseed.h.
#include "solver/autoseed.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <memory>
#include <mutex>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/parallel.h"
#include "core/varmet.h"
#include "phase/interface/phase.h"
#include "solver/crank.h"
#include "solver/crank_pvt.h"
#include "solver/estimcam.h"
#include "solver/initframe.h"
#include "solver/solverlenseng.h"
#include "solver/solverlog.h"

namespace {

// Multiplying turns degrees into radians and dividing turns them back: the ranges and
// field-of-view lists below are in degrees, while configurations hold radians.
constexpr double kDeg = 3.14159265358979323846 / 180;
constexpr double kAngleBound = 80 * kDeg;

double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
void Unit(double* v) {
  const double d = std::sqrt(Dot(v, v));
  // A zero vector is left as it is, since dividing by its length would fill it with NaN.
  if (d != 0)
    for (int k = 0; k < 3; ++k) v[k] /= d;
}

// Rw = Ry(a1)·Rx(a0)·Rz(a2), row by row.
void SecondRotation(const double* a, double* R) {
  // The matrices are row-major and R takes world offsets into the second camera's axes. Three zero
  // angles give the identity, which is where EvaluateConfig starts.
  const double cx = std::cos(a[0]), sx = std::sin(a[0]);
  const double cy = std::cos(a[1]), sy = std::sin(a[1]);
  const double cz = std::cos(a[2]), sz = std::sin(a[2]);
  const double Ry[9] = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
  const double Rx[9] = {1, 0, 0, 0, cx, -sx, 0, sx, cx};
  const double Rz[9] = {cz, -sz, 0, sz, cz, 0, 0, 0, 1};
  double T[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      T[3 * i + j] = 0;
      for (int k = 0; k < 3; ++k) T[3 * i + j] += Ry[3 * i + k] * Rx[3 * k + j];
    }
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[3 * i + j] = 0;
      for (int k = 0; k < 3; ++k) R[3 * i + j] += T[3 * i + k] * Rz[3 * k + j];
    }
}

// The squared image error of camera coordinates c against (u, v).
double ImageError(const double* c, double f, double a, double u, double v) {
  // The camera looks down -z, so depth is -c[2]. The floor keeps a point at or behind the camera
  // from dividing by zero or projecting mirrored; it gets a huge error instead. With f = 2, the
  // point (0.1, 0, -2) lands at u = 0.1.
  const double depth = std::max(-c[2], 1e-9);
  const double du = u - f * c[0] / depth;
  // Image v runs opposite to y, hence the plus sign. Dividing by the aspect puts the vertical
  // error in the same unit as the horizontal one.
  const double dv = (v + f * a * c[1] / depth) / a;
  return du * du + dv * dv;
}

// The minimiser of the angles (and ratio) with heading, altitude and focal
// held; with `wide` heading and altitude too, within 80 degrees of the
// configuration's grid values.
class AutoMet : public VarMet {
 public:
  AutoMet(AutoSeedContext& c, const AutoSeedConfig& k, bool wide) : c_(c), k_(k), wide_(wide) {
    // The parameter order is heading and altitude (when wide), the three angles, then the ratio
    // (when zooming), at most six. Config and Start walk the same order, so a change here must be
    // made in both.
    int i = 0;
    if (wide) {
      Bound(i++, k.head);
      Bound(i++, k.alt);
    }
    for (int a = 0; a < 3; ++a) Bound(i++, 0);
    if (c.zooming) {
      lo_[i] = 0.5;
      hi_[i++] = 2.0;
    }
    count_ = i;
  }
  int Count() const { return count_; }
  // A step may cross a whole cell of the heading grid (20 of the 80 degrees
  // each side). The objective has narrow spikes where a tracker's two rays
  // meet next to the first camera; with the default of a hundredth, a
  // finite difference that lands on one leaves the line search no downhill
  // step and the search stops where it started.
  double MaxStep() override { return 0.25; }
  double ParamLow(int i) override { return lo_[i]; }
  double ParamHigh(int i) override { return hi_[i]; }
  double Evaluate() override {
    // ConfigError also overwrites the context's points, so after a search they belong to whichever
    // configuration was evaluated last.
    const AutoSeedConfig k = Config(params);
    return ConfigError(c_, k);
  }
  // The configuration of real parameter values p.
  AutoSeedConfig Config(const double* p) const {
    // Starting from the stored configuration carries over the values that are not being searched,
    // such as the focal length.
    AutoSeedConfig k = k_;
    int i = 0;
    if (wide_) {
      k.head = p[i++];
      k.alt = p[i++];
    }
    for (double& a : k.ang) a = p[i++];
    if (c_.zooming) k.ratio = p[i++];
    return k;
  }
  // The normalised start of configuration k.
  void Start(const AutoSeedConfig& k, double* u) const {
    double p[6];
    int i = 0;
    if (wide_) {
      p[i++] = k.head;
      p[i++] = k.alt;
    }
    for (double a : k.ang) p[i++] = a;
    if (c_.zooming) p[i++] = k.ratio;
    for (int j = 0; j < count_; ++j) {
      // The interval from low to high maps onto -1 to 1. A ratio of 1 between 0.5 and 2 has centre
      // 1.25 and half-width 0.75, so it starts at -0.333.
      const double centre = (lo_[j] + hi_[j]) / 2, half = (hi_[j] - lo_[j]) / 2;
      u[j] = (p[j] - centre) / half;
    }
  }

 private:
  void Bound(int i, double centre) {
    lo_[i] = centre - kAngleBound;
    hi_[i] = centre + kAngleBound;
  }
  AutoSeedContext& c_;
  AutoSeedConfig k_;
  bool wide_;
  double lo_[6] = {}, hi_[6] = {};
  int count_ = 0;
};

void Optimise(AutoSeedContext& c, AutoSeedConfig* k, bool wide) {
  AutoMet met(c, *k, wide);
  met.Setup(met.Count());
  double u[6];
  met.Start(*k, u);
  met.Minimize(u);
  const AutoSeedConfig best = met.Config(met.params);
  // The error is taken again at the final parameters, so that fom and the context's points both
  // describe the stored configuration.
  const double fom = ConfigError(c, best);
  *k = best;
  k->fom = fom;
}

// A null stop pointer means that the search cannot be interrupted.
bool Stopped(const AutoSeedContext& c) { return c.stop && *c.stop; }

// The pool's search: each thread on its own copy of the context, its best
// merged under the mutex (the lower fom, the earlier configuration on a
// tie, so that the winner does not depend on the thread count).
class EvalConfigTask : public ParallelTask {
 public:
  EvalConfigTask(const AutoSeedContext& c, const std::vector<AutoSeedConfig>& configs, int slots)
      : base_(c), configs_(configs), slots_(slots) {}
  void Run(int first, int count, int thread) override {
    std::unique_ptr<AutoSeedContext>& mine = slots_[thread];
    // ConfigError writes into its context, so threads sharing one would overwrite each other's
    // points. The copy is made at a thread's first range and reused for its later ones.
    if (!mine) mine = std::make_unique<AutoSeedContext>(base_);
    AutoSeedConfig best;
    int bestIndex = -1;
    for (int i = first; i < first + count; ++i) {
      AutoSeedConfig k = configs_[i];
      EvaluateConfig(*mine, &k);
      if (bestIndex < 0 || k.fom < best.fom) {
        best = k;
        bestIndex = i;
      }
      // Returning before the merge drops this range's result; AutoSeedSearch reports a stopped
      // search as fom -1 whatever was merged.
      if (Stopped(*mine)) return;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // If configurations 7 and 12 both reach 0.01, 7 wins whichever range merges first.
    if (bestIndex >= 0 &&
        (index_ < 0 || best.fom < best_.fom || (best.fom == best_.fom && bestIndex < index_))) {
      best_ = best;
      index_ = bestIndex;
    }
  }
  AutoSeedConfig best_;
  int index_ = -1;

 private:
  const AutoSeedContext& base_;
  const std::vector<AutoSeedConfig>& configs_;
  std::vector<std::unique_ptr<AutoSeedContext>> slots_;
  std::recursive_mutex mutex_;
};

}  // namespace

void AutoSeedHeadingRange(int hint, int slowSure, int isVR, double out[3]) {
  // Rows are hints, entries are first, last and step in degrees. The full circle of row 0 ends one
  // step short of 360, which would repeat heading 0: 0 to 340 by 20 is 18 headings.
  static const double table[7][4][3] = {
      {{0, 340, 20}, {0, 345, 15}, {0, 345, 15}, {0, 350, 10}},
      {{135, 225, 15}, {132, 228, 12}, {132, 228, 12}, {132, 228, 8}},
      {{-45, 45, 15}, {-48, 48, 12}, {-48, 48, 12}, {-48, 48, 8}},
      {{45, 135, 15}, {42, 138, 12}, {42, 138, 12}, {42, 138, 8}},
      {{225, 315, 15}, {222, 318, 12}, {222, 318, 12}, {222, 318, 8}},
      {{225, 315, 15}, {222, 318, 12}, {222, 318, 12}, {222, 318, 8}},
      {{45, 135, 15}, {42, 138, 12}, {42, 138, 12}, {42, 138, 8}},
  };
  // A hint outside 0 to 6 falls back to the full circle.
  const int row = hint >= 0 && hint <= 6 ? hint : 0;
  const int col = (isVR ? 2 : 0) + (slowSure ? 1 : 0);
  for (int k = 0; k < 3; ++k) out[k] = table[row][col][k];
}

void AutoSeedAltitudeRange(int slowSure, int isVR, double out[3]) {
  static const double table[4][3] = {{-45, 45, 15}, {-48, 48, 12}, {-60, 60, 12}, {-60, 60, 10}};
  const int col = (isVR ? 2 : 0) + (slowSure ? 1 : 0);
  for (int k = 0; k < 3; ++k) out[k] = table[col][k];
}

std::vector<double> AutoSeedFovList(int slowSure) {
  if (slowSure) return {2.5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60, 70, 80};
  return {10, 15, 20, 30, 40, 50, 60, 80};
}

std::vector<AutoSeedConfig> AutoSeedConfigs(const double head[3], const double alt[3],
                                            const std::vector<double>& fovs, double ratio) {
  std::vector<AutoSeedConfig> out;
  // Both ends of a range are included, and the steps must be positive or the loop would not end.
  // The whole-number steps add up exactly, so the last value is reached. 18 headings, 7 altitudes
  // and 8 fields of view give 1008 configurations.
  for (double h = head[0]; h <= head[1]; h += head[2])
    for (double t = alt[0]; t <= alt[1]; t += alt[2])
      for (double fov : fovs) {
        AutoSeedConfig k;
        k.head = h * kDeg;
        k.alt = t * kDeg;
        // The focal length is in units where image coordinate 1 lies at half the field of view: 90
        // degrees gives 1.
        k.focal = 1 / std::tan(fov * kDeg / 2);
        k.ratio = ratio;
        out.push_back(k);
      }
  return out;
}

void AutoSeedContext::PrepareVR() {
  // Needs uv and far complete, and must run before the search, because the pool threads copy the
  // context with these arrays in it.
  const int n = Count();
  vr.altAxis = level ? 0 : 1;
  vr.t1st.resize(2 * n);
  vr.t2nd.resize(2 * n);
  vr.isFar.assign(far.begin(), far.end());
  for (int i = 0; i < n; ++i) {
    vr.t1st[2 * i] = uv[4 * i], vr.t1st[2 * i + 1] = uv[4 * i + 1];
    vr.t2nd[2 * i] = uv[4 * i + 2], vr.t2nd[2 * i + 1] = uv[4 * i + 3];
  }
  vr.pts.resize(3 * n);
}

void AutoSeedSecondPosition(const AutoSeedContext& c, const AutoSeedConfig& k, double P[3]) {
  // The result has length 1, so the distance between the two cameras is the unit of the estimated
  // points. Level, altitude 0: heading 0 gives (1, 0, 0) and heading 90 gives (0, 0, 1).
  const double ch = std::cos(k.head), sh = std::sin(k.head);
  const double ct = std::cos(k.alt), st = std::sin(k.alt);
  if (c.isVR) {
    // The relative-pose figure's baseline, written on the axes (z, x, y).
    const double zxy[3] = {ch * ct, c.level ? sh * ct : st, c.level ? st : sh * ct};
    // Heading 0 at altitude 0 is (0, 0, 1) here, not the (1, 0, 0) of the other branch.
    P[0] = zxy[1], P[1] = zxy[2], P[2] = zxy[0];
    return;
  }
  P[0] = ch * ct;
  P[1] = c.level ? st : sh * ct;
  P[2] = c.level ? sh * ct : st;
}

double ConfigError(AutoSeedContext& c, const AutoSeedConfig& k) {
  const int n = c.Count();
  if (n == 0) return 0;
  if (c.isVR) {
    const double pose[6] = {k.fom, k.head, k.alt, k.ang[0], k.ang[1], k.ang[2]};
    const double e = EvalRelPoseVR(&c.vr, pose, 0);
    // Both branches leave the points in c.pts, where AutoSeed picks them up.
    std::copy(c.vr.pts.begin(), c.vr.pts.end(), c.pts.begin());
    return e;
  }
  double P[3], R[9];
  AutoSeedSecondPosition(c, k, P);
  SecondRotation(k.ang, R);
  const double f1 = k.focal, f2 = k.focal * k.ratio, a = c.aspect;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double* uv = &c.uv[4 * i];
    // The first camera sits at the origin without rotation. This inverts the projection in
    // ImageError, including the flipped v.
    double d1[3] = {uv[0] / f1, -uv[1] / (f1 * a), -1};
    const double c2[3] = {uv[2] / f2, -uv[3] / (f2 * a), -1};
    // Camera 2's ray in the world: Rwᵀ·c2.
    double d2[3];
    for (int r = 0; r < 3; ++r) d2[r] = R[r] * c2[0] + R[3 + r] * c2[1] + R[6 + r] * c2[2];
    Unit(d1);
    Unit(d2);
    double* X = &c.pts[3 * i];
    if (c.far[i]) {
      // A far point is a direction, the mean of the two rays. The baseline plays no part in it, so
      // it is not subtracted below either.
      for (int r = 0; r < 3; ++r) X[r] = (d1[r] + d2[r]) / 2;
    } else {
      // The midpoint of the shortest segment between s·d1 and P + t·d2.
      const double b = Dot(d1, d2), dp = Dot(d1, P), ep = Dot(d2, P);
      // For unit rays this is the squared sine of the angle between them. Near zero the rays are
      // parallel and the division is avoided by projecting P on the first ray. With d1 = (0, 0,
      // -1), P = (1, 0, 0) and d2 = (-0.6, 0, -0.8), b is 0.8 and den 0.36, so s = 1.333, t =
      // 1.667 and the point is (0, 0, -1.333).
      const double den = 1 - b * b;
      const double s = den > 1e-15 ? (dp - b * ep) / den : dp;
      const double t = den > 1e-15 ? (b * dp - ep) / den : 0;
      for (int r = 0; r < 3; ++r) X[r] = (s * d1[r] + P[r] + t * d2[r]) / 2;
      // Rays that meet level with or behind the first camera give no visible point. One far out
      // along the sum of the rays, up to 200 baselines away, stands in for it.
      if (X[2] >= 0)
        for (int r = 0; r < 3; ++r) X[r] = 100 * (d1[r] + d2[r]);
    }
    sum += ImageError(X, f1, a, uv[0], uv[1]);
    double off[3], cam2[3];
    for (int r = 0; r < 3; ++r) off[r] = c.far[i] ? X[r] : X[r] - P[r];
    for (int r = 0; r < 3; ++r) cam2[r] = Dot(R + 3 * r, off);
    sum += ImageError(cam2, f2, a, uv[2], uv[3]);
  }
  // Root mean square over two views of each point: one point with errors 0.03 and 0.04 gives
  // 0.0354.
  return std::sqrt(sum / (2 * n));
}

void EvaluateConfig(AutoSeedContext& c, AutoSeedConfig* k) {
  for (double& a : k->ang) a = 0;
  Optimise(c, k, false);
  // The wider search has two more unknowns, so it is spent on configurations that already fit
  // well, and starts from the angles just found. NaN needs its own test because it fails the
  // comparison.
  if (k->fom <= 0.025 || std::isnan(k->fom)) Optimise(c, k, true);
}

AutoSeedConfig AutoSeedSearch(AutoSeedContext& c, const std::vector<AutoSeedConfig>& configs) {
  AutoSeedConfig best;
  const int count = static_cast<int>(configs.size());
  const int threads = ThePool ? ThePool->threads : 0;
  if (threads > 0) {
    EvalConfigTask task(c, configs, threads + 1);
    // Rounded up, this cuts the work into about 16 ranges per thread, which evens out
    // configurations that need the second pass. 1008 configurations on 8 threads go in ranges of
    // 8.
    const int quantum = std::max(1, (count + 16 * threads - 1) / (16 * threads));
    ParallelPool::Run(ThePool, &task, 0, count, quantum);
    if (Stopped(c) || task.index_ < 0) {
      best.fom = -1;
      return best;
    }
    best = task.best_;
  } else {
    for (const AutoSeedConfig& k0 : configs) {
      AutoSeedConfig k = k0;
      EvaluateConfig(c, &k);
      // The strict comparison keeps the earlier configuration on a tie, as the pool's merge does.
      if (k.fom < best.fom) best = k;
      if (Stopped(c)) {
        best.fom = -1;
        return best;
      }
    }
  }
  // The threads worked on copies, and the serial loop left the points of the last configuration
  // tried. Evaluating the winner again fills this context with the points AutoSeed will store.
  best.fom = ConfigError(c, best);
  return best;
}

namespace {

struct Removal {
  // The larger the key, the sooner the tracker is removed.
  double key;
  int seed;  // index in the seed set
};

bool HasLock(const CrankCamera* cam, int j) { return cam->fovLock && cam->fovLock[j] != 0; }

}  // namespace

void AutoSeedTrimSet(CrankObject* o, const AutoSeedContext& c, const double* P, double W) {
  const int w = c.Count();
  std::vector<Removal> cand;
  // The distance limit is four times W but at most 80: W = 10 gives 40, W = 30 gives 80.
  const double L = std::min(4 * W, 80.0);
  for (int i = 0; i < w; ++i) {
    CrankTracker* t = o->trk[c.index[i]];
    if (t->isFar) continue;
    double dir[3] = {t->pos[0], t->pos[1], t->pos[2]};
    const double dist = std::sqrt(Dot(dir, dir));
    Unit(dir);
    const double d = Dot(dir, P);
    DebugLog("Tracker %s dot with camera motion is %g\n", t->name.Text(), d);
    // Trackers with a lock or peg in the low three bits, or linked to an object, are kept however
    // badly they place.
    const bool free = !((t->lockBits | t->pegBits) & 7) && t->linkObj < 0;
    if (!free) continue;
    if (std::fabs(d) < 0.1) {
      DebugLog("Dropping %s due to excess parallelism\n", t->name.Text());
      // This key competes with plain distances in one ranking: d = 0.01 gives about 99, ahead of a
      // tracker 60 away. The small term keeps d = 0 finite.
      cand.push_back({1 / (std::fabs(d) + 0.0001), i});
    } else if (dist > L) {
      cand.push_back({dist, i});
    }
  }
  // At most half the set goes, and at least 12 stay if there were that many: 20 trackers may lose
  // 8, 40 may lose 20, and 12 or fewer lose none.
  const int m = std::min(std::max(w - 12, 0), static_cast<int>(std::nearbyint(w / 2.0)));
  if (static_cast<int>(cand.size()) > m) {
    // A stable sort keeps equal keys in seed order, so the same trackers go on each run.
    std::stable_sort(cand.begin(), cand.end(),
                     [](const Removal& a, const Removal& b) { return a.key > b.key; });
    cand.resize(m);
  }
  for (const Removal& r : cand) {
    CrankTracker* t = o->trk[c.index[r.seed]];
    DebugLog("Removing %s from the final autoseed point set\n", t->name.Text());
    // Undoes the marks AutoSeed set just before calling this.
    t->solved = 0;
    t->refFrm = -1;
  }
}

int AutoSeed(Crank* crank, int obj) {
  CrankObject* o = crank->objTracks[obj];
  CrankCamera* cam = o->lensTrack;
  QilI* qi = QilOf(crank->Scene());
  const char* name = o->name.Text();
  if (o->trk.Count() == 0) {
    SolverLogf(qi, "%s: No trackers, please fix or set its solving mode to Disabled", name);
    return 0;
  }
  SolverLogf(qi, "%s: Beginning automatic estimation", name);
  int F = -1, S = -1;
  bool ok = InitialFrameChoice(crank, obj, &F, &S) != 0;
  // A pair the user fixed is not checked by the choice: it must share
  // enough trackers for the estimate to mean anything.
  if (ok) {
    FlatFitWork work;
    int shared = 0;
    FlatFitMeasure(crank, obj, F, S, &work, &shared);
    ok = F != S && shared >= 4;
  }
  if (!ok) {
    SolverLogf(qi, "%s: Can't locate satisfactory initial frames", name);
    if (crank->constrain) {
      SolverLogf(qi, "%s: Probably your constraints can not be satisfied", name);
      SolverLogf(qi, "%s: with the initial solution. Turn off Constraints,", name);
      SolverLogf(qi, "%s: solve, turn Constraints on, and refine.", name);
    }
    return 0;
  }
  const int offset = qi->GetShotFrameUIOffset(cam->shotRow);
  SolverLogf(qi, "%s: Using frames %d and %d for starters", name, o->frames[F] + offset,
             o->frames[S] + offset);
  SolverLogFlush(qi);

  // The frame with a known field of view comes first, because F's focal length fixes the search
  // list. After the swap F may be the later frame.
  if (HasLock(cam, S) && !HasLock(cam, F)) std::swap(F, S);
  for (int j : {F, S})
    if (HasLock(cam, j)) cam->zoom[j] = cam->fovLock[j] / cam->focal;

  const ObjRef self{o->row};
  const int hint = crank->phase->GetSolveDirection(&self);
  const int slow = crank->phase->GetSlowSure(&self);
  AutoSeedContext c;
  c.crank = crank;
  c.obj = obj;
  c.F = F;
  c.S = S;
  // Hints 3 and 6 share a heading range and differ here. For a non-VR camera, heading 90 moves
  // along y when not level and along z when level.
  c.level = hint != 3 && hint != 4;
  // With both frames locked the ratio is already known, so it is not searched.
  c.zooming = cam->lensMode == 2 && !(HasLock(cam, F) && HasLock(cam, S));
  c.isVR = cam->isVR;
  c.aspect = cam->aspect;
  c.stop = crank->abortFlag;

  std::vector<double> fovs;
  double fF = 1, fS = 1, r = 1;
  if (c.isVR) {
    // ConfigError does not use the focal length for VR, so a single entry avoids repeating the
    // grid.
    fovs = {45};
  } else if (cam->lensMode == 0 || HasLock(cam, F) || cam->nLensValid > 0) {
    fF = cam->focal * cam->zoom[F];
    // AutoSeedConfigs turns this back into the same focal length: 2 becomes 53.13 degrees and then
    // 2 again.
    fovs = {2 * std::atan(1 / fF) / kDeg};
    bool anyLock = false;
    for (int j = 0; cam->fovLock && j < cam->nframe; ++j) anyLock |= cam->fovLock[j] != 0;
    // The stored zooms give the ratio unless some frame is locked and S is not; then both frames
    // are taken to have the same focal length.
    r = !anyLock || HasLock(cam, S) ? cam->zoom[S] / cam->zoom[F] : 1;
    fS = r * fF;
  } else if (cam->lensMode == 3) {
    fovs = {2 * std::atan(1 / cam->seedFocal) / kDeg};
    fF = fS = cam->seedFocal;
  } else {
    fovs = AutoSeedFovList(slow);
  }

  // The lens of the search, without the terms this solve calculates.
  SolverLensEng eng;
  const bool undistort = !c.isVR && SetupSeedLens(&eng, cam);
  for (int i = 0; i < o->trk.Count(); ++i) {
    const CrankTracker* t = o->trk[i];
    // A seed point must have been observed in both frames.
    if (F >= t->frameCount || S >= t->frameCount || !t->obs[3 * F + 2] || !t->obs[3 * S + 2])
      continue;
    double p[4] = {t->obs[3 * F], t->obs[3 * F + 1], t->obs[3 * S], t->obs[3 * S + 1]};
    if (undistort) {
      double q[2];
      int ok = 0;
      eng.Undistort(&ok, p[0], p[1], fF, q);
      // When the lens cannot be inverted at a point, its measured position is kept.
      if (ok) p[0] = q[0], p[1] = q[1];
      eng.Undistort(&ok, p[2], p[3], fS, q);
      if (ok) p[2] = q[0], p[3] = q[1];
    }
    // The three arrays grow together, so entry i of each describes one seed point and index leads
    // back to its tracker.
    c.uv.insert(c.uv.end(), p, p + 4);
    c.far.push_back(t->isFar);
    c.index.push_back(i);
  }
  c.pts.assign(3 * c.index.size(), 0);
  if (c.isVR) c.PrepareVR();

  double head[3], alt[3];
  AutoSeedHeadingRange(hint, slow, c.isVR, head);
  AutoSeedAltitudeRange(slow, c.isVR, alt);
  const std::vector<AutoSeedConfig> configs = AutoSeedConfigs(head, alt, fovs, r);
  DebugLog("AutoCranker configurations: %d\n", static_cast<int>(configs.size()));
  const AutoSeedConfig best = AutoSeedSearch(c, configs);
  double P[3];
  AutoSeedSecondPosition(c, best, P);
  DebugLog("Autoseed best config fom %g head %g alt %g ang %g %g %g\n", best.fom, best.head,
           best.alt, best.ang[0], best.ang[1], best.ang[2]);
  DebugLog("    Second position %g %g %g\n", P[0], P[1], P[2]);
  if (best.fom < 0) {
    // The positions in the context belong to no evaluated configuration.
    SolverLogf(qi, "%s: Aborted estimation", name);
    return 0;
  }
  SolverLogf(qi, "%s: Completed point estimation, best fom %lg", name, best.fom);

  for (int i = 0; i < c.Count(); ++i) {
    CrankTracker* t = o->trk[c.index[i]];
    // The points are in the axes of camera F, which is why F is given the identity pose below.
    for (int k = 0; k < 3; ++k) t->pos[k] = c.pts[3 * i + k];
    t->solved = 1;
    t->refFrm = F;
  }
  AutoSeedTrimSet(o, c, P, o->posScale);

  const int mode = cam->lensMode;
  if (mode == 1 || mode == 3 || (mode == 2 && !HasLock(cam, F))) {
    cam->focal = best.focal;
    // The zoom at F becomes 1 so that focal times zoom is the focal length just found.
    cam->zoom[F] = 1;
    DebugLog("Autoseed setting fov %lg\n", 2 * std::atan(1 / best.focal) / kDeg);
  }
  // Counting before the flag is set adds a frame once, even if it was already valid. The active
  // frame count below works the same way.
  if (!cam->lensValid[F]) ++cam->nLensValid;
  cam->lensValid[F] = 1;
  ActivateLensAt(cam, F);

  static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(identity, identity + 9, o->rot + 9 * F);
  std::fill(o->pos + 3 * F, o->pos + 3 * F + 3, 0.0);
  if (!o->camValid[F]) ++o->nActFrm;
  o->camValid[F] = 1;
  QuarterTurnFrame(crank, obj, F);
  PolishAndSquare(crank, obj, F);
  // A signed count of frames with both ends included: F = 10 and S = 30 give 21, F = 30 and S = 10
  // give -21.
  o->startSpan = S > F ? S - F + 1 : S - F - 1;
  return 1;
}
