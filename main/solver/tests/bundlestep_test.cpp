// The bundle step and pass on generated shots: convergence from a disturbed
// start, the same result with and without a pool, the pass's lines and
// results, the solver policies and the timing file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/folders.h"
#include "solver/bundle.h"
#include "solver/bundlestep.h"
#include "solver/bunpoints.h"
#include "solver/bunreduce.h"
#include "solver/cutset.h"
#include "solver/cnstrain.h"
#include "solver/hwire.h"
#include "solver/netrms.h"
#include "solver/tests/bundlefile.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/synthproblem.h"
#include "solver/tests/testpools.h"
#include "solver/vrpartials.h"
#include "scene/lens/advlens.h"
#include "scene/lens/lenseng.h"
#include "testing/scratch.h"

namespace {

std::vector<std::string>* gLines = nullptr;
void Collect(const char* line) {
  if (gLines) gLines->push_back(line);
}

// Collects the solver lines of a Crank without a scene for one scope.
struct Lines {
  Lines() {
    gLines = &all;
    SetCoreLogSink(Collect);
  }
  ~Lines() {
    SetCoreLogSink(nullptr);
    gLines = nullptr;
  }
  bool Has(const std::string& s) const {
    for (const std::string& l : all)
      if (l == s) return true;
    return false;
  }
  std::vector<std::string> all;
};

// A generated shot loaded into a fixture, gauged by the first frame's pose
// and the distance between the first and last camera positions, and started
// from a disturbed solution. With lensTerms its lens focal and radial terms
// are solved (and the focal disturbed too); without, the lens is known.
std::unique_ptr<CrankFixture> Shot(const SynthOptions& o, bool disturb, bool lensTerms) {
  const SynthProblem s = MakeSynthProblem(o);
  auto fx = std::make_unique<CrankFixture>();
  std::string error;
  EXPECT_TRUE(LoadBundleProblem(s.problem, fx.get(), 0, 0, &error)) << error;
  Crank& c = fx->crank;
  c.maxiters = 200;
  CrankCamera* lt = c.lensTracks[0];
  if (lensTerms)
    lt->solveTerm[0] = lt->solveTerm[2] = 1;
  else
    lt->lensMode = lt->savedLensMode = 0;
  CrankObject* ot = c.objTracks[0];
  GaugeByEnds(ot);
  if (!disturb) return fx;
  // Disturb everything but the gauge.
  if (lensTerms) lt->focal *= 1.02;
  for (int f = 1; f < ot->nframe; ++f)
    for (int k = 0; k < 3; ++k) ot->pos[3 * f + k] += 0.01 * std::sin(7.0 * f + k);
  for (int t = 0; t < ot->trk.Count(); ++t)
    for (int k = 0; k < 3; ++k) ot->trk[t]->pos[k] += 0.03 * std::cos(3.0 * t + k);
  return fx;
}

// The generated dolly shot, lens terms solved.
std::unique_ptr<CrankFixture> Shot(double noise, int frames = 24, int points = 50,
                                   bool disturb = true) {
  SynthOptions o;
  o.frames = frames;
  o.points = points;
  o.noise = noise;
  o.gap = 0;
  return Shot(o, disturb, true);
}

// The lattice shot, whose markers are exact (solver/tests/synthproblem.h).
// Its camera never turns, so its lens is known: a focal solved with it
// would trade against the points' depths.
std::unique_ptr<CrankFixture> ExactShot(bool disturb) {
  const SynthOptions o = LatticeShotOptions();
  return Shot(o, disturb, false);
}

// The observations are single floats, so even the true solution leaves
// their rounding (about 1e-8 half-widths): the pass must get there.
TEST(BundlePass, NoiseFreeShotConverges) {
  UsePool none(0);
  auto truth = Shot(0, 24, 50, false);
  ASSERT_EQ(BuildLayout(&truth->crank), 1);
  const double floor = ParNetRMS(&truth->crank, 1);
  EXPECT_LT(floor, 2e-8);
  auto fx = Shot(0);
  Crank& c = fx->crank;
  ASSERT_EQ(BuildLayout(&c), 1);
  const double before = ParNetRMS(&c, 1);
  ASSERT_GT(before, 1e-4);
  EXPECT_EQ(Optimize(&c), 1);
  EXPECT_LE(ParNetRMS(&c, 1), floor);
  EXPECT_EQ(fx->stop, 0);
  EXPECT_GT(c.lastIter, 0);
  EXPECT_EQ(c.totalIter, c.lastIter);
}

// Exact observations leave the true solution no error at all: from a
// disturbed start the pass must come within 1e-8 of it, with or without
// constraints, on one thread and on the pool.
TEST(BundlePass, ExactShotReachesTheNoiseFreeFloor) {
  for (int threads : {0, 15}) {
    SCOPED_TRACE(threads);
    UsePool pool(threads);
    auto truth = ExactShot(false);
    ASSERT_EQ(BuildLayout(&truth->crank), 1);
    EXPECT_EQ(ParNetRMS(&truth->crank, 0), 0);
    auto fx = ExactShot(true);
    Crank& c = fx->crank;
    ASSERT_EQ(BuildLayout(&c), 1);
    c.keepLayout = 1;
    ASSERT_GT(ParNetRMS(&c, 1), 1e-4);
    Lines lines;
    EXPECT_EQ(Optimize(&c), 1);
    EXPECT_LT(ParNetRMS(&c, 1), 1e-8);
    EXPECT_LT(ParNetRMS(&c, 0), 1e-8);
    EXPECT_EQ(fx->stop, 0);
    EXPECT_FALSE(lines.Has("\rWarning: not a crisp solution, using safer algorithm"));
  }
}

TEST(BundlePass, NoisyShotSameResultWithAndWithoutPool) {
  double rms[2];
  const int threads[2] = {0, 15};
  for (int i = 0; i < 2; ++i) {
    UsePool pool(threads[i]);
    auto fx = Shot(0.5, 40, 120);
    EXPECT_EQ(Optimize(&fx->crank), 1);
    rms[i] = ParNetRMS(&fx->crank, 1);
    if (threads[i]) {
      EXPECT_EQ(fx->crank.work->workThreads, TestPoolOf(15)->threads);
    }
  }
  EXPECT_GT(rms[0], 1e-5);
  EXPECT_NEAR(rms[0], rms[1], 1e-9);
}

// The pass's lines and results when it makes no step.
// A step the pass takes back is retried on the state it was built on, so
// its kept update serves the retry: the pass ends on the same bits as one
// that builds and solves every retry again (as a timed pass does), with
// less work. The zoom shot started from its problem's single
// focal makes worse steps and, not being crisp, switches to the safer solve
// on the way.
int gFactorisations = 0;
void CountFactorisation(Crank*) { ++gFactorisations; }

TEST(BundlePass, RetryAfterAWorseStepReusesItsUpdate) {
  std::string folder = MakeScratchDir("qm_retry");
  char* dir = folder.data();
  char* savedFolder = UserFolder;
  UserFolder = dir;
  for (int threads : {0, 4}) {
    SCOPED_TRACE(threads);
    struct Run {
      double rms;
      int iterations, factorisations;
    } runs[2];
    for (int timed : {0, 1}) {
      UsePool pool(threads);
      SynthOptions o;
      o.path = SynthPath::kZoom;
      o.frames = 30;
      o.points = 60;
      o.gap = 0;
      auto fx = Shot(o, false, true);
      Crank& c = fx->crank;
      c.troubleMode = 2;
      ASSERT_EQ(BuildLayout(&c), 1);
      c.keepLayout = 1;
      c.timingOn = timed;
      gFactorisations = 0;
      SetReducedSolveHook(CountFactorisation);
      EXPECT_EQ(Optimize(&c), 1);
      SetReducedSolveHook(nullptr);
      EXPECT_EQ(c.work->saferSolve, 1);
      runs[timed] = {ParNetRMS(&c, 1), c.lastIter, gFactorisations};
      c.FreeWork();  // closes the timing file
    }
    EXPECT_EQ(runs[0].rms, runs[1].rms);
    EXPECT_EQ(runs[0].iterations, runs[1].iterations);
    // On one thread the first step factorises, is worse, and its retry
    // would factorise again; on the pool the first factorisation already
    // fails, and what is reused is the safer solve, which the hook does not
    // see.
    if (threads == 0) { EXPECT_LT(runs[0].factorisations, runs[1].factorisations); }
  }
  UserFolder = savedFolder;
}

TEST(BundlePass, NoIterations) {
  struct Case {
    const char* name;
    int stopOnIters;
    double stopOnHPix;
    int result;
    const char* lastLine;
  };
  const Case cases[] = {
      {"plain", 0, 0, 1, nullptr},
      {"stop on iterations", 1, 0, 0,
       "Reached the maximum iteration count, stopping for artist intervention."},
      {"error limit", 0, 0.01, 0,
       "Camera: Error of %.1lf exceeds 0.0 hpix error limit, stopping solve for artist "
       "intervention."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UsePool none(0);
    auto fx = Shot(0.5);
    Crank& c = fx->crank;
    c.objTracks[0]->name = "Camera";
    c.maxiters = 0;
    c.stopOnIters = k.stopOnIters;
    c.stopOnHPix = k.stopOnHPix;
    Lines lines;
    EXPECT_EQ(Optimize(&c), k.result);
    EXPECT_EQ(fx->stop, k.result ? 0 : 1);
    EXPECT_EQ(c.lastIter, 0);
    ASSERT_GE(lines.all.size(), 3u);
    EXPECT_EQ(lines.all[0], "Beginning optimization: 1/0 objs, 24/0 frms, 50/0 pts active/remaining.");
    const CrankObject* ot = c.objTracks[0];
    const CrankCamera* lt = c.lensTracks[0];
    char want[200];
    const double fov = 2 * std::atan(1 / (lt->focal * lt->zoom[23])) * 57.29577951308232;
    std::snprintf(want, sizeof want, "0 Iterations, RMS error %.2lf hpix (FOV %.1lf deg)", ot->err, fov);
    EXPECT_EQ(lines.all[1], want);
    std::snprintf(want, sizeof want,
                  "\rOptimization complete, 0 iterations, RMS error %.2lf hpix (FOV %.1lf deg)",
                  ot->err, fov);
    EXPECT_EQ(lines.all[2], want);
    if (k.lastLine) {
      char last[300];
      std::snprintf(last, sizeof last, k.lastLine, ot->err);
      EXPECT_EQ(lines.all.back(), last);
    } else {
      EXPECT_EQ(lines.all.size(), 3u);
    }
  }
}

// Progress lines after each iteration start with a carriage return.
TEST(BundlePass, ProgressLinesOfIterations) {
  UsePool none(0);
  auto fx = Shot(0.5);
  Crank& c = fx->crank;
  c.maxiters = 3;
  Lines lines;
  EXPECT_EQ(Optimize(&c), 1);
  int iterLines = 0;
  for (const std::string& l : lines.all)
    if (l.rfind("\r", 0) == 0 && l.find(" Iterations, RMS error ") != std::string::npos) ++iterLines;
  EXPECT_EQ(iterLines, c.lastIter);
  EXPECT_EQ(c.lastIter, 3);
}

// An advanced lens model on the generated dolly shot: its markers moved by
// the model's own forward map (then noise of `noisePx` pixels), its
// parameters solved from neutral beside the focal (a fisheye's is known).
// The truth's fixture holds the same markers and the true parameters.
struct AdvancedShot {
  std::unique_ptr<CrankFixture> solve, truth;
};

AdvancedShot MakeAdvancedShot(int model, const std::vector<double>& params,
                              const std::vector<int>& solved, double noisePx) {
  SynthOptions o;
  o.path = SynthPath::kPan;  // the turn pins the focal down
  o.frames = 30;
  o.points = 60;
  o.k1 = o.k2 = 0;
  o.noise = 0;
  o.gap = 0;
  AdvancedShot a{Shot(o, true, true), Shot(o, false, true)};
  LensParams lens;
  lens.type = model;
  std::copy(params.begin(), params.end(), lens.params);
  const CrankCamera* tl = a.truth->crank.lensTracks[0];
  SolverLensEng eng;
  SolverLensEng::Init(&eng, lens, tl->aspect);
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0, noisePx);
  const CrankObject* ts = a.truth->crank.objTracks[0];
  for (int t = 0; t < ts->trk.Count(); ++t)
    for (int f = 0; f < ts->nframe; ++f) {
      float* ob = ts->trk[t]->obs + 3 * f;
      if (ob[2] == 0) continue;
      double d[2];
      eng.Distort(nullptr, ob[0], ob[1], tl->focal * tl->zoom[f], d);
      ob[0] = float(d[0] + noise(rng) * 2 / tl->imgWidth);
      ob[1] = float(d[1] + noise(rng) * 2 / tl->imgHeight);
      std::copy(ob, ob + 3, a.solve->crank.objTracks[0]->trk[t]->obs + 3 * f);
    }
  if (AdvLensIgnoresFocal(model)) {
    CrankCamera* sl = a.solve->crank.lensTracks[0];
    sl->lensMode = sl->savedLensMode = 0;
    sl->focal = tl->focal;
  }
  for (CrankFixture* fx : {a.solve.get(), a.truth.get()}) {
    fx->crank.lensTracks[0]->lensModel = model;
    for (int i = 0; i < int(params.size()); ++i) {
      const bool free = std::find(solved.begin(), solved.end(), i) != solved.end();
      const double start = fx == a.solve.get() && free ? AdvLensParamDefault(model, i) : params[i];
      const int kf[1] = {0};
      LensChannel* ch =
          fx->AddLensChannel(0, i, free ? ALPMODE_ONE : ALPMODE_KNOWN, kf, &start, 1);
      ch->keys[0].inUse = free;
    }
  }
  return a;
}

// The shot's distortion through the model's own map solves back: the pass
// ends at the error of the true solution or below, and finds the solved
// parameters and the focal within what the noise allows (noise-free, within
// rounding).
TEST(BundlePass, AdvancedLensShotReachesTheNoiseFloor) {
  UsePool none(0);
  const struct {
    int model;
    std::vector<double> params;
    std::vector<int> solved;
    double noisePx, paramTol, focalTol;
  } cases[] = {
      {2, {0.05, 0.004, -0.003, -0.01, 0, 0, 0, 0}, {0, 1, 2, 3}, 0, 1e-5, 1e-5},
      // With half a pixel of noise the coefficients came within 2.3e-3 and
      // the focal within 0.25 %, the error 8 % under the truth's (fewer
      // residuals than markers).
      {2, {0.05, 0.004, -0.003, -0.01, 0, 0, 0, 0}, {0, 1, 2, 3}, 0.5, 3e-3, 5e-3},
      {6, {-0.04, 0, 0, 0.008, 0, 0, 0, 0}, {0, 3}, 0.5, 3e-3, 5e-3},
      {8, {0.03, 0.01, -0.004, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0}, {0, 1, 2}, 0.5, 3e-3, 5e-3},
      // A fisheye's image does not depend on the focal factor (its Scale
      // carries the field of view), so its field of view is known. Its C2
      // acts through φ², small on this shot: noise-free only.
      {10, {0.02, 0, 0, 0, 1.1, 1, 0, 0}, {0, 4}, 0, 1e-5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << AdvLensTypeName(c.model) << ", noise " << c.noisePx);
    AdvancedShot a = MakeAdvancedShot(c.model, c.params, c.solved, c.noisePx);
    Crank& s = a.solve->crank;
    ASSERT_EQ(BuildLayout(&a.truth->crank), 1);
    const double floor = ParNetRMS(&a.truth->crank, 0);
    EXPECT_EQ(Optimize(&s), 1);
    EXPECT_EQ(a.solve->stop, 0);
    const double rms = ParNetRMS(&s, 0);
    EXPECT_LE(rms, floor * (1 + 1e-6) + 1e-7) << "floor " << floor;
    const CrankCamera* lt = s.lensTracks[0];
    const double trueFocal = a.truth->crank.lensTracks[0]->focal;
    EXPECT_NEAR(lt->focal / trueFocal, 1, c.focalTol);
    for (int i : c.solved)
      EXPECT_NEAR(lt->advChans[i]->keys[0].value, c.params[i], c.paramTol) << "parameter " << i;
  }
}

// Soft locks pulling the path off the one the markers give: the pass ends
// where the observations, weighed in half-heights (the u residual times the
// aspect), balance the locks. There the sum of both has no slope along a
// locked axis of a frame the gauge leaves free, while each part has one;
// weighed in half-widths the observations' slope would be 16/9 squared times
// too small.
TEST(BundlePass, SoftLocksBalanceObservationsInHalfHeights) {
  UsePool none(0);
  SynthOptions o;
  o.frames = 24;
  o.points = 50;
  o.k1 = o.k2 = 0;
  o.noise = 0.5;
  o.gap = 0;
  auto fx = Shot(o, true, false);
  Crank& c = fx->crank;
  c.constrain = 1;
  CrankObject* ot = c.objTracks[0];
  const int n = ot->nframe;
  std::vector<uint8_t> bits(n, 4), hard(n, 0);
  std::vector<double> wt(n, 1), seed(ot->pos, ot->pos + 3 * n);
  for (int f = 0; f < n; ++f) seed[3 * f + 2] += 0.05 * std::sin(0.7 * f);
  ot->lockBits = bits.data();
  ot->hardBits = hard.data();
  ot->lockWt[2] = wt.data();
  ot->seedPos = seed.data();
  EXPECT_EQ(Optimize(&c), 1);
  const CrankCamera* lt = c.lensTracks[0];
  const double alpha = lt->aspect;
  ASSERT_NE(alpha, 1);
  // The two parts of the objective, the observations as the fixture's
  // pinhole predicts them.
  auto observations = [&] {
    double e = 0;
    for (int t = 0; t < ot->trk.Count(); ++t)
      for (int f = 0; f < n; ++f) {
        const float* ob = ot->trk[t]->obs + 3 * f;
        double u, v;
        if (ob[2] == 0 || !fx->ProjectPoint(0, ot->trk[t]->pos, f, &u, &v)) continue;
        const double w = ob[2] * ot->objWeight;
        e += w * w * (alpha * alpha * (ob[0] - u) * (ob[0] - u) + (ob[1] - v) * (ob[1] - v));
      }
    return e;
  };
  auto locks = [&] {
    double e = 0;
    for (int f = 0; f < n; ++f) {
      const double m = ot->lockMul * wt[f], d = (seed[3 * f + 2] - ot->pos[3 * f + 2]) / ot->posScale;
      e += m * m * d * d;
    }
    return e;
  };
  int checked = 0;
  for (int f = 3; f < n - 3; ++f) {
    SCOPED_TRACE(f);
    double* z = &ot->pos[3 * f + 2];
    const double h = 1e-5 * ot->posScale, z0 = *z;
    *z = z0 + h;
    const double op = observations(), lp = locks();
    *z = z0 - h;
    const double om = observations(), lm = locks();
    *z = z0;
    const double obsSlope = (op - om) / (2 * h), lockSlope = (lp - lm) / (2 * h);
    if (std::fabs(lockSlope) < 1e-6) continue;  // the seed and the markers agree here
    EXPECT_NEAR(obsSlope + lockSlope, 0, 0.05 * std::fabs(lockSlope));
    ++checked;
  }
  EXPECT_GT(checked, 10);
  ot->lockBits = ot->hardBits = nullptr;
  ot->lockWt[2] = nullptr;
  ot->seedPos = nullptr;
}

// The step factor after a step, by the relative change of the error.
TEST(BundlePass, StepFactor) {
  struct Case {
    double step;
    int counter;
    double rel;
    double wantStep;
    int wantCounter;
    bool worse;
  };
  const Case cases[] = {
      {0.3, 0, 0.2, 0.15, 0, true},           // rose by at most half
      {0.3, 0, 0.6, 0.075, 0, true},          // rose by more than half
      {0.3, 3, NAN, 0.075, 0, true},          // not finite: worse
      {0.3, 0, -0.5, 0.9, 0, false},          // fell by more than 0.9·step
      {0.3, 2, -0.1, 0.3, 3, false},          // smaller improvement
      {0.3, 5, -0.1, 0.6, 0, false},          // the sixth one doubles
      {0.8, 5, -0.1, 1, 0, false},            // up to 1
  };
  for (const Case& k : cases) {
    double step = k.step;
    int c = k.counter;
    EXPECT_EQ(AdaptStep(&step, &c, k.rel), k.worse) << k.rel;
    EXPECT_EQ(step, k.wantStep) << k.rel;
    EXPECT_EQ(c, k.wantCounter) << k.rel;
  }
}

// With the trouble mode 3 the reduced system is solved by the SVD from the
// start: the Cholesky workspace is never sized.
TEST(BundlePass, SaferSolveFromTheStart) {
  for (int mode : {0, 3}) {
    UsePool none(0);
    auto fx = Shot(0);
    Crank& c = fx->crank;
    c.troubleMode = mode;
    c.maxiters = 5;
    EXPECT_EQ(Optimize(&c), 1);
    EXPECT_EQ(c.work->saferSolve, mode == 3);
    EXPECT_EQ(c.work->cholWork.factor == nullptr, mode == 3) << mode;
    EXPECT_LT(ParNetRMS(&c, 1), 1e-4);
  }
}

// The SVD's copies of matD must fit: a problem that does not is stopped
// with a message before the decomposition starts.
TEST(BundleStep, SaferSolveRefusedWithoutMemory) {
  UsePool none(0);
  PointEliminationScope wholeSystem(0);  // the layout itself holds matD
  auto fx = Shot(0);
  Crank& c = fx->crank;
  c.troubleMode = 3;
  c.maxiters = 5;
  ASSERT_EQ(BuildLayout(&c), 1);
  c.keepLayout = 1;
  const int64_t n = c.work->tBcol;
  SetLayoutMemoryLimit(2 * n * n * 8);
  Lines lines;
  const int r = Optimize(&c);
  SetLayoutMemoryLimit(0);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(fx->stop, 1);
  bool said = false;
  for (const std::string& l : lines.all)
    said |= l.rfind("\r*** Marginal solution needs ", 0) == 0;
  EXPECT_TRUE(said);
}

// A factorisation that is not crisp (here: a negative damping term makes
// matD indefinite) follows the trouble mode, except while a growth is less
// than 10 seconds old, when it always takes the safer algorithm. growStart 0
// means no growth, however recently the clock started.
TEST(BundleStep, NotCrispPolicy) {
  const uint64_t now = MonotonicTicks();
  const uint64_t elevenBack = now - static_cast<uint64_t>(11 / CrankTickSeconds());
  struct Case {
    const char* name;
    int mode;
    uint64_t growStart;
    int result;  // -2: 0 or 1 (the safer solve applied its update)
    const char* message;
  };
  const Case cases[] = {
      {"stop", 0, 0, -1, "\rNot a crisp solution, stopping the solve for examination and repair."},
      {"advance", 1, 0, 1,
       "\rWarning: not a crisp solution, advancing to next step and hoping for the best."},
      {"safer", 2, 0, -2, "\rWarning: not a crisp solution, using safer algorithm"},
      {"young growth", 0, now, -2, "\rWarning: not a crisp solution, using safer algorithm"},
      {"old growth", 0, elevenBack, -1,
       "\rNot a crisp solution, stopping the solve for examination and repair."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UsePool none(0);
    auto fx = Shot(0.5);
    Crank& c = fx->crank;
    ASSERT_EQ(BuildLayout(&c), 1);
    c.troubleMode = k.mode;
    c.growStart = k.growStart ? MonotonicTicks() - (now - k.growStart) : 0;
    c.work->diagAdder = -1e6;
    Lines lines;
    double step = 0.3;
    const int r = Step(&c, &step);
    if (k.result == -2)
      EXPECT_GE(r, 0);
    else
      EXPECT_EQ(r, k.result);
    ASSERT_GE(lines.all.size(), 2u);
    EXPECT_EQ(lines.all[0], k.message);
    EXPECT_EQ(lines.all[1], "");
    EXPECT_EQ(c.work->saferSolve, k.result == -2 ? 1 : 0);
  }
}

// Position unknowns count in units of posScale: with a tiny one the
// disturbed start's correction is far above 500 units, so the step retries
// with damping 1e-9, then with the retry flag, and then gives up.
TEST(BundleStep, LargeUpdateRetries) {
  UsePool none(0);
  auto fx = Shot(0);
  Crank& c = fx->crank;
  c.objTracks[0]->posScale = 1e-5;
  ASSERT_EQ(BuildLayout(&c), 1);
  Lines lines;
  double step = 0.3;
  EXPECT_EQ(Step(&c, &step), -1);
  EXPECT_EQ(step, 0.9);
  EXPECT_EQ(c.work->diagAdder, 1e-9);
  int said = 0;
  for (const std::string& l : lines.all)
    said += l == "\rLarge update encountered, mitigating (trackers should be far?)";
  EXPECT_EQ(said, 3);
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Two steps write one header and two rows; a folder where the file cannot
// be made switches timing off.
TEST(BundleStep, TimingFile) {
  std::string folder = MakeScratchDir("qm_timing");
  char* dir = folder.data();
  char* savedFolder = UserFolder;
  const std::string missing = std::string(dir) + "/missing";
  struct Case {
    std::string folder;
    bool made;
  };
  const Case cases[] = {{dir, true}, {missing, false}};
  for (const Case& k : cases) {
    UsePool none(0);
    auto fx = Shot(0.5);
    Crank& c = fx->crank;
    UserFolder = const_cast<char*>(k.folder.c_str());
    ASSERT_EQ(BuildLayout(&c), 1);
    c.timingOn = 1;
    double step = 0.3;
    EXPECT_EQ(Step(&c, &step), 0);
    EXPECT_EQ(Step(&c, &step), 0);
    EXPECT_EQ(c.timingOn, k.made ? 1 : 0);
    c.FreeWork();  // closes the file
  }
  UserFolder = savedFolder;
  const std::string text = Slurp(std::string(dir) + "/timing.txt");
  std::istringstream in(text);
  std::string header, row;
  std::getline(in, header);
  EXPECT_EQ(header, "NBlk\tcolL\ttBcol\ttLcol\tZerBun\tPartls\tReduce\tCholes\tBakSub\tUpdate");
  int rows = 0;
  while (std::getline(in, row)) {
    ++rows;
    EXPECT_EQ(row.rfind("24\t150\t", 0), 0u) << row;
  }
  EXPECT_EQ(rows, 2);
  std::remove((std::string(dir) + "/timing.txt").c_str());
  rmdir(dir);
}

// The update leaves the anchor frame's pose, and the point a column does
// not name, alone.
TEST(BundleStep, UpdateKeepsAnchorAndUnsolved) {
  UsePool none(0);
  auto fx = Shot(0.5);
  Crank& c = fx->crank;
  ASSERT_EQ(BuildLayout(&c), 1);
  CrankObject* ot = c.objTracks[0];
  double rot0[9], pos0[3], pos1[3];
  std::copy(ot->rot, ot->rot + 9, rot0);
  std::copy(ot->pos, ot->pos + 3, pos0);
  std::copy(ot->pos + 3, ot->pos + 6, pos1);
  CrankTracker* pt = ot->trk[0];
  const double p0 = pt->pos[0];
  const double q0 = ot->trk[1]->pos[0];
  pt->col = -1;
  for (int b = 0; b < c.work->nblk; ++b)
    for (int64_t i = 0; i < c.work->blkX[b].m; ++i) c.work->blkX[b].data[i] = 1e-3;
  for (int64_t i = 0; i < c.work->tBcol; ++i) c.work->solD.data[i] = 1e-3;
  ApplyUpdate(&c);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ot->rot[i], rot0[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ot->pos[i], pos0[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ot->pos[3 + i], pos1[i] + 1e-3 * ot->posScale);
  EXPECT_EQ(pt->pos[0], p0);
  EXPECT_EQ(ot->trk[1]->pos[0], q0 + 1e-3 * ot->posScale);
}

// The runaway check: a point behind its reference camera is disabled even
// when locked; one too far for the camera path follows the far policy,
// unless it is locked.
std::vector<std::pair<int, int>>* gHardwiredCalls = nullptr;  // (object row, argument)
void RecordUpdate(CrankObject* ot, int reuse) { gHardwiredCalls->emplace_back(ot->row, reuse); }
void RecordDropped(CrankObject* ot, int k) { gHardwiredCalls->emplace_back(ot->row, 100 + k); }

// Installs the recording hooks of the hard-wired constraints for one scope.
struct HardwiredCalls {
  HardwiredCalls() {
    gHardwiredCalls = &calls;
    UpdateHardwiredCns = RecordUpdate;
    HardwiredCnsPointDropped = RecordDropped;
  }
  ~HardwiredCalls() {
    UpdateHardwiredCns = saved;
    HardwiredCnsPointDropped = savedDropped;
    gHardwiredCalls = nullptr;
  }
  UpdateHardwiredCnsFn saved = UpdateHardwiredCns;
  HardwiredCnsPointDroppedFn savedDropped = HardwiredCnsPointDropped;
  std::vector<std::pair<int, int>> calls;
};

// A changed point is reported to the hard-wired constraints, which may use it.
TEST(BundlePass, RunawayCheck) {
  struct Case {
    const char* name;
    bool behind;
    int farPolicy;
    int lockBits;
    int changed;
    int active, isFar;
  };
  const Case cases[] = {
      {"behind", true, 1, 0, 1, 0, 0},
      {"behind, locked", true, 1, 1, 1, 0, 0},
      {"far, made Far", false, 0, 0, 1, 1, 1},
      {"far, left alone", false, 1, 0, 0, 1, 0},
      {"far, disabled", false, 2, 0, 1, 0, 0},
      {"far, locked", false, 0, 1, 0, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UsePool none(0);
    auto fx = Shot(0, 24, 50, false);
    Crank& c = fx->crank;
    ASSERT_EQ(BuildLayout(&c), 1);
    CrankObject* ot = c.objTracks[0];
    ot->farPolicy = k.farPolicy;
    CrankTracker* pt = ot->trk[0];
    pt->refFrm = 0;
    pt->lockBits = static_cast<uint8_t>(k.lockBits);
    const double* R = ot->rot;  // frame 0: camera coordinates = R·(P − c)
    const double back = k.behind ? 5 : -1e7;
    for (int a = 0; a < 3; ++a) pt->pos[a] = ot->pos[a] + R[6 + a] * back;
    const float w = pt->obs[2 * 3 + 2];
    HardwiredCalls hw;
    EXPECT_EQ(RunawayCheck(&c), k.changed);
    std::vector<std::pair<int, int>> dropped;
    if (k.changed) dropped.emplace_back(ot->row, 100);
    EXPECT_EQ(hw.calls, dropped);
    EXPECT_EQ(pt->active, k.active);
    EXPECT_EQ(pt->isFar, k.isFar);
    EXPECT_EQ(pt->disabled, k.active ? 0 : 1);
    if (k.isFar) {
      EXPECT_EQ(pt->obs[2 * 3 + 2], 0.25f * w);
      const double r = std::sqrt(pt->pos[0] * pt->pos[0] + pt->pos[1] * pt->pos[1] +
                                 pt->pos[2] * pt->pos[2]);
      EXPECT_NEAR(r, ot->posScale, 1e-12);
    }
    EXPECT_EQ(VRSanity(&c), 0);  // not a 360-VR shot
  }
}

// The runaway check of a 360-VR shot: a point is behind when it lies
// opposite its observed ray (a point behind the lens but on its ray is
// fine), too far beyond 10 · posScale of the path's box, and Disabled and
// individual mocap tracks are left alone. The perspective check skips the
// shot.
TEST(BundlePass, VRSanity) {
  struct Case {
    const char* name;
    double ray[3];  // observed direction at the reference frame, camera space
    double along;   // where the point sits on it, in posScale units
    int farPolicy, mode;
    int changed, active, isFar;
  };
  const Case cases[] = {
      {"on its ray behind the lens", {0, 0, 1}, 0.05, 1, kModeAutomatic, 0, 1, 0},
      {"on its ray ahead", {0.6, 0.8, 0}, 0.05, 1, kModeAutomatic, 0, 1, 0},
      {"opposite its ray", {0, 0, 1}, -0.05, 1, kModeAutomatic, 1, 0, 0},
      {"opposite, sideways ray", {1, 0, 0}, -0.05, 1, kModeAutomatic, 1, 0, 0},
      {"far, made Far", {0, 0, -1}, 1e6, 0, kModeAutomatic, 1, 1, 1},
      {"far, left alone", {0, 0, -1}, 1e6, 1, kModeAutomatic, 0, 1, 0},
      {"far, disabled", {0, 0, -1}, 1e6, 3, kModeAutomatic, 1, 0, 0},
      {"opposite, track Disabled", {0, 0, 1}, -0.05, 1, kModeDisabled, 0, 1, 0},
      {"opposite, individual mocap", {0, 0, 1}, -0.05, 1, kModeMocap, 0, 1, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UsePool none(0);
    auto fx = Shot(0, 24, 50, false);
    Crank& c = fx->crank;
    ASSERT_EQ(BuildLayout(&c), 1);
    c.lensTracks[0]->isVR = 1;
    CrankObject* ot = c.objTracks[0];
    ot->farPolicy = k.farPolicy;
    ot->mode = k.mode;
    // The other points sit far beyond the path's box: only the first one
    // is weighed for distance.
    for (int i = 1; i < ot->trk.Count(); ++i) ot->trk[i]->keepNear = 1;
    CrankTracker* pt = ot->trk[0];
    pt->refFrm = 0;
    double xy[2];
    VREquirect(k.ray, xy);
    pt->obs[0] = static_cast<float>(xy[0]), pt->obs[1] = static_cast<float>(xy[1]);
    const double* R = ot->rot;  // frame 0: camera coordinates = R·(P − c)
    for (int a = 0; a < 3; ++a)
      pt->pos[a] = ot->pos[a] + k.along * ot->posScale *
                                    (R[a] * k.ray[0] + R[3 + a] * k.ray[1] + R[6 + a] * k.ray[2]);
    HardwiredCalls hw;
    EXPECT_EQ(RunawayCheck(&c), 0);
    EXPECT_EQ(VRSanity(&c), k.changed);
    std::vector<std::pair<int, int>> dropped;
    if (k.changed) dropped.emplace_back(ot->row, 100);
    EXPECT_EQ(hw.calls, dropped);
    EXPECT_EQ(pt->active, k.active);
    EXPECT_EQ(pt->isFar, k.isFar);
    EXPECT_EQ(pt->disabled, k.active ? 0 : 1);
  }
}

// Every pass, also one that keeps its layout, has the hard-wired
// constraints of each object track refreshed from a new nail analysis
// before its first step.
TEST(BundlePass, RefreshesHardwiredConstraintsFirst) {
  UsePool none(0);
  auto fx = Shot(0.5);
  Crank& c = fx->crank;
  c.maxiters = 0;
  for (int keep : {0, 1}) {
    c.keepLayout = keep;
    HardwiredCalls hw;
    EXPECT_EQ(Optimize(&c), 1);
    const std::vector<std::pair<int, int>> want = {{c.objTracks[0]->row, 0}};
    EXPECT_EQ(hw.calls, want) << keep;
  }
}

// A fresh solve has no tracker active before its first layout: the nail
// code of the trackers taking part is read after the activation, so three
// locked trackers leave no gauge for the hard-wired constraints to hold.
TEST(BundlePass, HardwiredConstraintsSeeTheTrackersActivatedForThePass) {
  UsePool none(0);
  auto fx = Shot(0.5);
  Crank& c = fx->crank;
  c.maxiters = 0;
  c.constrain = c.seedConstrain = 1;
  CrankObject* ot = c.objTracks[0];
  ot->hw = CrankObject::HardWired{};
  for (CrankTracker* pt : ot->trk) pt->active = 0;
  for (int i = 0; i < 3; ++i) {
    CrankTracker* pt = ot->trk[i];
    pt->lockBits = pt->pegBits = 7;
    for (int k = 0; k < 3; ++k) pt->lockPos[k] = pt->pos[k];
  }
  const UpdateHardwiredCnsFn saved = UpdateHardwiredCns;
  UpdateHardwiredCns = UpdateHardwiredConstraints;
  EXPECT_EQ(Optimize(&c), 1);
  UpdateHardwiredCns = saved;
  EXPECT_EQ(ot->hw.hwNail, 0);
  EXPECT_EQ(ot->hw.p1, -1);
  EXPECT_EQ(ot->hw.p2, -1);
}

// The progress fraction: two thirds for the frames, a third for the points;
// a pass without any frame or point shows 0.
TEST(BundlePass, Progress) {
  for (bool empty : {false, true}) {
    UsePool none(0);
    auto fx = Shot(0);
    Crank& c = fx->crank;
    c.maxiters = 0;
    c.objTracks[0]->ignore = empty ? 1 : 0;
    Lines lines;
    Optimize(&c);
    EXPECT_EQ(c.work->progress, empty ? 0 : 1);
    ASSERT_FALSE(lines.all.empty());
    EXPECT_EQ(lines.all[0], empty ? "Beginning optimization: 0/0 objs, 0/0 frms, 0/0 pts active/remaining."
                                  : "Beginning optimization: 1/0 objs, 24/0 frms, 50/0 pts active/remaining.");
  }
}

// The progress line of a 360-VR shot names no field of view; its error is
// the largest of the active object tracks'.
TEST(BundlePass, ProgressLineOf360VrShot) {
  struct Case {
    int mode;
    const char* want;
  };
  const Case cases[] = {
      {0, "7 Iterations, RMS error 1.25 hpix (360VR)"},
      {1, "\r7 Iterations, RMS error 1.25 hpix (360VR)"},
      {2, "\rOptimization complete, 7 iterations, RMS error 1.25 hpix (360VR)"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    UsePool none(0);
    auto fx = Shot(0);
    Crank& c = fx->crank;
    ASSERT_EQ(BuildLayout(&c), 1);
    c.lensTracks[0]->isVR = 1;
    c.objTracks[0]->err = 1.2468;
    Lines lines;
    ShowProgress(&c, 7, k.mode);
    ASSERT_EQ(lines.all.size(), 1u);
    EXPECT_EQ(lines.all[0], k.want);
  }
}

TEST(BundlePass, CompareDoubles) {
  const double nan = NAN;
  struct Case {
    double a, b;
    int want;
  };
  const Case cases[] = {{1, 2, -1}, {2, 1, 1}, {1, 1, 0}, {nan, 1, 0}, {1, nan, 0}};
  for (const Case& k : cases) EXPECT_EQ(CompareDoubles(&k.a, &k.b), k.want);
}

}  // namespace

namespace {

// The cutset "(6) 1/1" tiles every layout, here in tiles of `tile` columns.
void ForceTiling(Crank* c, int tile) {
  CutsetTable& table = c->work->redTable;  // only the forced group
  table.~CutsetTable();
  new (&table) CutsetTable();
  int timing = 0;
  ParseCutset("(6) 1/1", &c->work->redTable, &timing);
  c->work->redBkSzPref = tile;
}

// A shot laid out with the tile size `tile` (0 untiled); lensTerms false
// leaves the lens alone, so there are no L columns.
std::unique_ptr<CrankFixture> TiledShot(int tile, bool lensTerms, int frames = 24,
                                        int points = 50) {
  auto fx = Shot(0.5, frames, points);
  Crank& c = fx->crank;
  if (!lensTerms) {
    c.lensTracks[0]->solveTerm[0] = c.lensTracks[0]->solveTerm[2] = 0;
    c.lensTracks[0]->lensMode = 0;
  }
  c.PrepareWork();
  ForceTiling(&c, tile);
  EXPECT_EQ(BuildLayout(&c), 1);
  EXPECT_EQ(c.work->redBkSz, tile);
  return fx;
}

struct Reduced {
  std::vector<double> lower;  // matD's lower triangle, row by row
  std::vector<double> rhs;
};

Reduced ReducedOf(Crank& c) {
  EXPECT_TRUE(BuildReducedSystem(&c));
  const CrankWork& W = *c.work;
  Reduced r;
  for (int64_t i = 0; i < W.matD.m; ++i)
    for (int64_t j = 0; j <= i; ++j) r.lower.push_back(W.matD.At(i, j));
  r.rhs.assign(W.rhsD.data, W.rhsD.data + W.rhsD.m);
  return r;
}

void ExpectClose(const std::vector<double>& a, const std::vector<double>& b, const char* what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  double scale = 0;
  for (double v : b) scale = std::fmax(scale, std::fabs(v));
  for (size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], b[i], 1e-12 * scale) << what << " " << i;
}

}  // namespace

// The tiled reduction gives the untiled system, and a tile marked all-zero
// is zero.
TEST(BundleStep, TiledReductionMatchesUntiled) {
  struct Case {
    const char* name;
    int tile;
    bool lensTerms;
  } cases[] = {
      {"partial last tile", 33, true}, {"exact tiles", 30, true},   {"one point tile", 150, true},
      {"narrow tiles", 6, true},       {"no L columns", 33, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UsePool pool(4);
    auto fx = TiledShot(k.tile, k.lensTerms);
    Crank& c = fx->crank;
    CrankWork& W = *c.work;
    EXPECT_EQ(W.tLcol > 0, k.lensTerms);
    const Reduced tiled = ReducedOf(c);
    for (int r = 0; r < W.nTile; ++r)
      for (int col = 0; col <= r; ++col) {
        if (W.tileMap[size_t(r) * W.nTile + col] != 0) continue;
        for (int i = W.tileStart[r]; i < W.tileStart[r + 1]; ++i)
          for (int j = W.tileStart[col]; j < std::min(i + 1, W.tileStart[col + 1]); ++j)
            ASSERT_EQ(W.matD.At(i, j), 0.0) << r << "," << col;
      }
    W.redBkSz = 0;  // the same layout, reduced untiled
    const Reduced untiled = ReducedOf(c);
    ExpectClose(tiled.lower, untiled.lower, "matD");
    ExpectClose(tiled.rhs, untiled.rhs, "rhsD");
  }
}

// The point part of the tiled reduction is the same, bit for bit, at every
// thread count (from the same unreduced system).
TEST(BundleStep, TiledPointPartIndependentOfThreads) {
  UsePool most(15);
  auto fx = TiledShot(33, true);
  Crank& c = fx->crank;
  CrankWork& W = *c.work;
  ASSERT_TRUE(BuildReducedSystem(&c, false));
  const int64_t n = W.matD.m * W.matD.n;
  const std::vector<double> D0(W.matD.data, W.matD.data + n), r0(W.rhsD.data, W.rhsD.data + W.rhsD.m);
  const std::vector<unsigned char> map0(W.tileMap, W.tileMap + size_t(W.nTile) * W.nTile);
  std::vector<double> first;
  for (int threads : {1, 4, 15}) {
    UsePool pool(threads);
    std::copy(D0.begin(), D0.end(), W.matD.data);
    std::copy(r0.begin(), r0.end(), W.rhsD.data);
    std::copy(map0.begin(), map0.end(), W.tileMap);
    ReduceTiled(&c, ThePool->threads);
    std::vector<double> part;
    for (int i = 0; i < W.colL; ++i) part.insert(part.end(), &W.matD.At(i, 0), &W.matD.At(i, 0) + i + 1);
    if (first.empty())
      first = part;
    else
      EXPECT_TRUE(part == first) << threads;
  }
}

// The partials and the untiled reduction on the pool give the same bits
// every time, however their chunks fall to the threads and whenever they
// end, and the same bits on every pool from eight threads up.
TEST(BundleStep, UntiledReductionOnThePoolRepeatsItsBits) {
  std::vector<Reduced> each;
  for (int threads : {3, 8, 15}) {
    SCOPED_TRACE(threads);
    UsePool pool(threads);
    auto fx = TiledShot(0, true, 60, 80);
    Crank& c = fx->crank;
    ASSERT_EQ(c.work->workThreads, ThePool->threads);
    each.push_back(ReducedOf(c));
    for (int run = 0; run < 5; ++run) {
      const Reduced again = ReducedOf(c);
      ASSERT_TRUE(again.lower == each.back().lower) << run;
      ASSERT_TRUE(again.rhs == each.back().rhs) << run;
    }
  }
  if (TestPoolOf(15)->threads >= 8) {
    EXPECT_TRUE(each[1].lower == each[2].lower);
    EXPECT_TRUE(each[1].rhs == each[2].rhs);
  }
}

// A pass with forced tiling ends where the untiled one does.
TEST(BundlePass, TiledPassEndsAtTheUntiledRms) {
  UsePool pool(4);
  double rms[2];
  for (int i = 0; i < 2; ++i) {
    auto fx = Shot(0.5, 40, 120);
    Crank& c = fx->crank;
    c.PrepareWork();
    if (i == 1) ForceTiling(&c, 48);
    EXPECT_EQ(Optimize(&c), 1);
    EXPECT_EQ(c.work->redBkSz, i == 1 ? 48 : 0);
    rms[i] = ParNetRMS(&c, 1);
  }
  EXPECT_GT(rms[0], 1e-5);
  EXPECT_NEAR(rms[1], rms[0], 1e-9);
}

// When the untiled threaded step's private copies of matD would not fit,
// the layout takes the tiled path with the configured tile size; it
// refuses only when that does not fit either.
TEST(BundleStep, MemoryCheckFallsBackToTiles) {
  UsePool pool(4);
  PointEliminationScope wholeSystem(0);  // the frames' form keeps no copies
  auto fx = Shot(0.5);
  Crank& c = fx->crank;
  c.PrepareWork();
  c.work->redBkSzPref = 33;
  ASSERT_EQ(BuildLayout(&c), 1);
  ASSERT_EQ(c.work->redBkSz, 0);  // the built-in cutset keeps this small shot untiled
  const int T = c.work->workThreads;
  ASSERT_GT(T, 0);
  const int64_t untiled = LayoutBytes(*c.work, T);
  c.work->redBkSz = 33;
  const int64_t tiled = LayoutBytes(*c.work, T);
  ASSERT_LT(tiled, untiled);
  struct Case {
    int64_t limit;
    int built, tile;
  } cases[] = {{untiled, 1, 0}, {(tiled + untiled) / 2, 1, 33}, {tiled, 1, 33}, {tiled - 1, 0, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.limit);
    SetLayoutMemoryLimit(k.limit);
    Lines lines;
    EXPECT_EQ(BuildLayout(&c), k.built);
    if (k.built) {
      EXPECT_EQ(c.work->redBkSz, k.tile);
    }
    fx->stop = 0;
  }
  SetLayoutMemoryLimit(0);
}

// Without frame blocks the tiled reduction leaves the system as built (as
// the untiled reduction of no block does) and marks every off-diagonal
// point tile that is still at 128 all-zero; a tile the constraints marked 2
// keeps its mark (it holds their couplings), as do the L tiles and the
// diagonal tiles, which hold the trackers' own terms.
TEST(BundleStep, TiledReductionWithoutBlocks) {
  UsePool pool(4);
  auto fx = TiledShot(6, true);
  Crank& c = fx->crank;
  CrankWork& W = *c.work;
  ASSERT_TRUE(BuildReducedSystem(&c, false));
  const int P = W.nTile - 1;  // the last tile holds the L columns
  ASSERT_GT(P, 4);
  std::vector<std::pair<int, int>> marked;
  for (int r = 1; r < P; r += 2) {
    W.tileMap[size_t(r) * W.nTile + r - 1] = 2;
    W.matD.At(W.tileStart[r], W.tileStart[r - 1]) = 0.25;
    marked.emplace_back(r, r - 1);
  }
  const int64_t n = W.matD.m * W.matD.n;
  const std::vector<double> D0(W.matD.data, W.matD.data + n), r0(W.rhsD.data, W.rhsD.data + W.rhsD.m);
  const int nblk = W.nblk;
  W.nblk = 0;
  ReduceTiled(&c, ThePool->threads);
  W.nblk = nblk;
  for (int64_t i = 0; i < W.matD.m; ++i)
    for (int64_t j = 0; j <= i; ++j) ASSERT_EQ(W.matD.At(i, j), D0[size_t(i * W.matD.n + j)]);
  for (int64_t i = 0; i < W.rhsD.m; ++i) ASSERT_EQ(W.rhsD.data[i], r0[size_t(i)]);
  for (int r = 0; r < W.nTile; ++r)
    for (int col = 0; col <= r; ++col) {
      const bool two = std::find(marked.begin(), marked.end(), std::make_pair(r, col)) != marked.end();
      EXPECT_EQ(W.tileMap[size_t(r) * W.nTile + col], r == P || r == col ? 128 : two ? 2 : 0)
          << r << "," << col;
    }
}

namespace {

// The Cholesky attempts of a step: the damping each one started from, and
// the row the seam makes negative so that no damping up to 1e-9 can save it.
struct Attempts {
  int row = 0;
  std::vector<double> damping;
};
Attempts* gAttempts = nullptr;
void MakeIndefinite(Crank* c) {
  gAttempts->damping.push_back(c->work->diagAdder);
  c->work->matD.At(gAttempts->row, gAttempts->row) = -1;
}

std::string Joined(const std::vector<std::string>& labels) {
  std::string s;
  for (const std::string& l : labels) s += (s.empty() ? "" : "\t") + l;
  return s;
}

}  // namespace

// A tiled system whose fast Cholesky keeps failing is retried with damping
// 1e-9, then with the retry flag, which sends the third pass from the
// reduction straight to the not-crisp policy without a factorisation. Each
// failure adds "ChoFAIL" after "Reduce", and each restarted pass appends
// its own entries.
TEST(BundleStep, TiledFailureRetriesThenNotCrisp) {
  std::string folder = MakeScratchDir("qm_tiledfail");
  char* dir = folder.data();
  char* savedFolder = UserFolder;
  UserFolder = dir;
  const std::vector<std::string> pass = {"ZerBun", "Partls", "RedBkSz", "InvP1", "NItems",
                                         "N0blks", "Dpart",  "Lzero",   "Lpart", "Lcomb",
                                         "Szero",  "Sred",   "Scomb",   "Reduce"};
  struct Case {
    int mode;
    int result;  // -2: 0 or 1 (the safer solve applied its update)
    const char* message;
  } cases[] = {
      {0, -1, "\rNot a crisp solution, stopping the solve for examination and repair."},
      {1, 1, "\rWarning: not a crisp solution, advancing to next step and hoping for the best."},
      {2, -2, "\rWarning: not a crisp solution, using safer algorithm"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    UsePool pool(4);
    auto fx = TiledShot(33, true);
    Crank& c = fx->crank;
    CrankWork& W = *c.work;
    c.troubleMode = k.mode;
    c.growStart = 0;
    c.timingOn = 1;
    Attempts attempts;
    attempts.row = W.tileStart[1] + 2;
    gAttempts = &attempts;
    SetReducedSolveHook(MakeIndefinite);
    Lines lines;
    double step = 0.3;
    const int r = Step(&c, &step);
    SetReducedSolveHook(nullptr);
    gAttempts = nullptr;
    if (k.result == -2)
      EXPECT_GE(r, 0);
    else
      EXPECT_EQ(r, k.result);
    EXPECT_EQ(attempts.damping, (std::vector<double>{0, 1e-9}));
    EXPECT_EQ(W.diagAdder, 1e-9);
    EXPECT_EQ(W.saferSolve, k.result == -2 ? 1 : 0);
    EXPECT_TRUE(lines.Has(k.message));

    std::vector<std::string> expected = {"NBlk", "colL", "tBcol", "tLcol"};
    for (int p = 0; p < 3; ++p) {
      expected.insert(expected.end(), pass.begin(), pass.end());
      if (p < 2) expected.push_back("ChoFAIL");
    }
    if (k.result == -2) expected.insert(expected.end(), {"Choles", "BakSub", "Update"});
    std::vector<std::string> labels;
    for (int i = 0; i < W.timLabel.Count(); ++i) labels.push_back(W.timLabel[i]);
    EXPECT_EQ(Joined(labels), Joined(expected));
    c.FreeWork();  // closes the timing file
    const std::string file = std::string(dir) + "/timing.txt";
    // Only a step that reaches the update writes its row.
    std::ifstream in(file);
    std::string header;
    EXPECT_EQ(static_cast<bool>(std::getline(in, header)), k.result == -2);
    if (k.result == -2) { EXPECT_EQ(header, Joined(expected)); }
    std::remove(file.c_str());
  }
  UserFolder = savedFolder;
  rmdir(dir);
}

// ---- the frames' form (points eliminated) ----

namespace {

// Test constraints: one on point 0 alone and, when gCoupled, one tying
// point 0 to point 1, which the frames' form cannot carry.
int gCnsTerms = 0;
bool gCoupled = false;
HardwiredCnsTermsFn gDriverTerms = nullptr;
void PointTerms(CrankObject* ot, Crank* crnk, int insert, double* err, double* wt, double E) {
  gDriverTerms(ot, crnk, insert, err, wt, E);
  if (!gCnsTerms || ot->trk.Count() < 2 || ot->trk[0]->col < 0 || ot->trk[1]->col < 0) return;
  const CrankTracker* a = ot->trk[0];
  const CrankTracker* b = ot->trk[1];
  const double w = 3;
  const double J1[3] = {w, 0, 0}, Jab[3] = {w, w, 0}, Jba[3] = {-w, -w, 0};
  const double r1 = w * (0.25 - a->pos[0]);
  const double r2 = w * (a->pos[1] - b->pos[1] + a->pos[0] - b->pos[0] - 0.5);
  *err += r1 * r1 + (gCoupled ? r2 * r2 : 0);
  *wt += gCoupled ? 2 : 1;
  if (!insert) return;
  InsCnsPair(crnk, a->col, J1, -1, nullptr, r1);
  if (gCoupled) InsCnsPair(crnk, a->col, Jab, b->col, Jba, -r2);
}

// The unscaled update of one step of a fresh copy of the shot, in the form
// `mode` (SetPointEliminationMode); whether the layout chose the frames' form.
struct StepRun {
  std::vector<double> update;
  int pointElim;
  int framesSteps;  // the step was solved in the frames' form
};
StepRun OneStep(const SynthOptions& o, bool lensTerms, double damping, int mode) {
  SetPointEliminationMode(mode);
  auto fx = Shot(o, true, lensTerms);
  Crank& c = fx->crank;
  CrankCamera* lt = c.lensTracks[0];
  if (o.path == SynthPath::kZoom) lt->lensMode = lt->savedLensMode = 2;  // a zoom unknown per frame
  c.PrepareWork();
  EXPECT_EQ(BuildLayout(&c), 1);
  EXPECT_EQ(lt->zooming, o.path == SynthPath::kZoom ? 1 : 0);
  c.work->diagAdder = damping;
  double step = 1;
  EXPECT_EQ(Step(&c, &step), 0);
  SetPointEliminationMode(-1);
  return {c.work->lastUpdate, c.work->pointElim, c.work->framesSteps};
}

struct ConstraintScope {
  ConstraintScope(int terms, bool coupled) : saved(HardwiredCnsTerms) {
    gCnsTerms = terms;
    gCoupled = coupled;
    gDriverTerms = saved;
    HardwiredCnsTerms = PointTerms;
  }
  ~ConstraintScope() {
    HardwiredCnsTerms = saved;
    gCnsTerms = 0;
    gCoupled = false;
  }
  HardwiredCnsTermsFn saved;
};

}  // namespace

// The layout eliminates the points exactly where their unknowns outnumber
// the frames'.
TEST(BundleStep, FormChosenBySizes) {
  EXPECT_EQ(EliminatesPoints(151, 150), 1);
  EXPECT_EQ(EliminatesPoints(150, 150), 0);
  EXPECT_EQ(EliminatesPoints(0, 10), 0);
  struct Case {
    int frames, points, want;
  } cases[] = {{10, 200, 1}, {24, 50, 1}, {60, 30, 0}, {40, 80, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.frames << " x " << k.points);
    UsePool none(0);
    auto fx = Shot(0.5, k.frames, k.points);
    Crank& c = fx->crank;
    c.PrepareWork();
    ASSERT_EQ(BuildLayout(&c), 1);
    EXPECT_EQ(c.work->pointElim, k.want);
    EXPECT_EQ(c.work->pointElim, EliminatesPoints(c.work->colL, c.work->nFcol));
  }
}

// One step in the frames' form solves the same equations as the step that
// reduces onto the points: the same update within the solve's rounding,
// over sizes, with and without lens terms and damping, with a zoom unknown
// per frame, serially and on the pool, with a constraint on one point; a
// constraint coupling two points is carried by falling back to the other
// form.
TEST(BundleStep, FramesFormGivesTheSameUpdate) {
  struct Case {
    const char* name;
    int frames, points;
    bool lensTerms;
    double damping;
    int threads;
    int cns;
    bool coupled;
    SynthPath path = SynthPath::kDolly;
  } cases[] = {
      {"few frames, lens", 8, 60, true, 0, 0, 0, false},
      {"few frames, no lens", 8, 60, false, 0, 4, 0, false},
      {"damped, pool", 12, 90, true, 1e-3, 4, 0, false},
      {"more frames than points", 40, 20, true, 0, 0, 0, false},
      {"zooming lens", 12, 80, true, 1e-6, 4, 0, false, SynthPath::kZoom},
      {"point constraint", 10, 70, true, 1e-6, 4, 1, false},
      {"coupled points", 10, 70, true, 1e-6, 0, 1, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UsePool pool(k.threads);
    ConstraintScope cns(k.cns, k.coupled);
    SynthOptions o;
    o.path = k.path;
    o.frames = k.frames;
    o.points = k.points;
    o.gap = 0;
    const StepRun old = OneStep(o, k.lensTerms, k.damping, 0);
    const StepRun frames = OneStep(o, k.lensTerms, k.damping, 1);
    EXPECT_EQ(old.pointElim, 0);
    EXPECT_EQ(frames.pointElim, 1);
    EXPECT_EQ(old.framesSteps, 0);
    EXPECT_EQ(frames.framesSteps, k.coupled ? 0 : 1);
    ASSERT_FALSE(old.update.empty());
    ASSERT_EQ(frames.update.size(), old.update.size());
    double scale = 0, diff = 0;
    for (size_t i = 0; i < old.update.size(); ++i) {
      scale = std::fmax(scale, std::fabs(old.update[i]));
      diff = std::fmax(diff, std::fabs(frames.update[i] - old.update[i]));
    }
    EXPECT_GT(scale, 1e-6);
    EXPECT_LT(diff, 1e-7 * scale);
  }
}

// A whole pass in the frames' form ends where the other form's does,
// serially and on the pool, and with a constraint on one point.
TEST(BundlePass, FramesFormPassEndsAtTheSameRms) {
  struct Case {
    const char* name;
    int threads, cns;
    bool coupled;
  } cases[] = {{"pool", 4, 0, false}, {"serial, point constraint", 0, 1, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UsePool pool(k.threads);
    ConstraintScope cns(k.cns, k.coupled);
    double rms[2];
    for (int mode : {0, 1}) {
      SetPointEliminationMode(mode);
      auto fx = Shot(0.5, 10, 150);
      Crank& c = fx->crank;
      c.PrepareWork();
      EXPECT_EQ(Optimize(&c), 1);
      EXPECT_EQ(c.work->pointElim, mode);
      EXPECT_GT(c.lastIter, 1);
      if (mode == 1) {
        EXPECT_GE(c.work->framesSteps, c.lastIter);
      }
      rms[mode] = ParNetRMS(&c, 1);
    }
    SetPointEliminationMode(-1);
    EXPECT_GT(rms[0], 1e-5);
    EXPECT_NEAR(rms[1], rms[0], 1e-9);
  }
}

// Many points over few frames, under a limit that the whole D side's system
// (matD alone) exceeds twice over but the frames' form fits: the solve runs
// without ever making matD and ends where the other form ends without a
// limit. A step that must fall back to the whole system (a constraint
// coupling two points) is refused with the layout's message instead, before
// anything is made or moved.
TEST(BundlePass, ManyPointsSolveWhereTheWholeSystemWouldNotFit) {
  struct Case {
    const char* name;
    int threads;
    bool coupled;
  } cases[] = {{"pool", 4, false}, {"serial", 0, false}, {"coupled points", 4, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UsePool pool(k.threads);
    double ref = 0;
    if (!k.coupled) {
      PointEliminationScope wholeSystem(0);
      auto fx = Shot(0.5, 10, 300);
      fx->crank.PrepareWork();
      EXPECT_EQ(Optimize(&fx->crank), 1);
      ref = ParNetRMS(&fx->crank, 1);
    }
    ConstraintScope cns(k.coupled ? 1 : 0, k.coupled);
    auto fx = Shot(0.5, 10, 300);
    Crank& c = fx->crank;
    c.PrepareWork();
    ASSERT_EQ(BuildLayout(&c), 1);
    ASSERT_EQ(c.work->pointElim, 1);
    const int64_t n = c.work->tBcol;
    const int64_t limit = n * n * 8 / 2;
    ASSERT_LT(LayoutBytes(*c.work, c.work->workThreads), limit);
    EXPECT_EQ(c.work->matD.data, nullptr);
    const double before = ParNetRMS(&c, 1);
    const std::vector<double> start(c.objTracks[0]->trk[5]->pos, c.objTracks[0]->trk[5]->pos + 3);
    SetLayoutMemoryLimit(limit);
    Lines lines;
    const int r = Optimize(&c);
    SetLayoutMemoryLimit(0);
    bool refused = false;
    for (const std::string& l : lines.all)
      refused |= l.rfind("*** This solve needs ", 0) == 0 && l.find(" GB it may use") != std::string::npos;
    EXPECT_EQ(refused, k.coupled);
    EXPECT_EQ(fx->stop, k.coupled ? 1 : 0);
    EXPECT_EQ(c.work->matD.data, nullptr);
    if (k.coupled) {
      EXPECT_NE(r, 1);
      EXPECT_EQ(ParNetRMS(&c, 1), before);
      for (int a = 0; a < 3; ++a) EXPECT_EQ(c.objTracks[0]->trk[5]->pos[a], start[a]);
    } else {
      EXPECT_EQ(r, 1);
      EXPECT_GE(c.work->framesSteps, c.lastIter);
      EXPECT_GT(ref, 1e-5);
      EXPECT_NEAR(ParNetRMS(&c, 1), ref, 1e-9);
    }
  }
}

// Ten frames of 60 points without gaps, prepared for a layout that the
// built-in cutset keeps untiled in the frames' form.
auto UntiledFramesShot() {
  SynthOptions o;
  o.frames = 10;
  o.points = 60;
  o.gap = 0;
  auto fx = Shot(o, true, true);
  fx->crank.PrepareWork();
  fx->crank.work->redBkSzPref = 33;
  return fx;
}

// A step that falls back to the whole system on the pool, where the untiled
// step's private copies of matD would not fit but the tiled step does, takes
// the tiles (as a layout would) and solves the same update as without a
// limit.
TEST(BundleStep, FallbackToTheWholeSystemTakesTilesWhenCopiesDoNotFit) {
  UsePool pool(4);
  ConstraintScope cns(1, true);
  std::vector<double> update[2];
  for (int limited : {0, 1}) {
    auto fx = UntiledFramesShot();
    Crank& c = fx->crank;
    ASSERT_EQ(BuildLayout(&c), 1);
    ASSERT_EQ(c.work->pointElim, 1);
    ASSERT_EQ(c.work->redBkSz, 0);  // the built-in cutset keeps this small shot untiled
    const int64_t n = c.work->tBcol;
    if (limited) SetLayoutMemoryLimit(3 * n * n * 8);
    c.work->diagAdder = 1e-6;
    double step = 1;
    Lines lines;
    const int r = Step(&c, &step);
    SetLayoutMemoryLimit(0);
    EXPECT_EQ(r, 0) << limited;
    EXPECT_EQ(fx->stop, 0) << limited;
    EXPECT_EQ(c.work->redBkSz, limited ? 33 : 0);
    EXPECT_NE(c.work->matD.data, nullptr);
    EXPECT_EQ(c.work->framesSteps, 0);
    update[limited] = c.work->lastUpdate;
  }
  ASSERT_FALSE(update[0].empty());
  ASSERT_EQ(update[1].size(), update[0].size());
  double scale = 0, diff = 0;
  for (size_t i = 0; i < update[0].size(); ++i) {
    scale = std::fmax(scale, std::fabs(update[0][i]));
    diff = std::fmax(diff, std::fabs(update[1][i] - update[0][i]));
  }
  EXPECT_GT(scale, 1e-6);
  EXPECT_LT(diff, 1e-7 * scale);
}

// The generated 8-frame dolly past 400 points holds one point seen on a
// single frame: nothing fixes its depth, so the system is singular in either
// form. Under the default policy the solve stops with the not-crisp message
// and reports failure, in both forms, serially and on the pool (which step
// finds it depends on how the free direction rounds, so only the outcome is
// pinned). The safer algorithm steps past the free direction and ends at the
// residual of the solve without that point; without it both forms solve the
// shot alike, and the frames' form never falls back.
TEST(BundlePass, PointSeenOnOneFrameMakesTheSystemSingular) {
  enum Policy { kLeftOut, kStop, kSafer };
  struct Case {
    Policy policy;
    int form, threads;
  } cases[] = {{kLeftOut, 0, 0}, {kLeftOut, 1, 0}, {kLeftOut, 0, 4}, {kLeftOut, 1, 4},
               {kStop, 0, 0},    {kStop, 1, 0},    {kStop, 0, 4},    {kStop, 1, 4},
               {kSafer, 0, 0},   {kSafer, 1, 4}};
  std::vector<double> ref;  // the camera path of the first solve without the point
  double refRms = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "policy " << k.policy << ", form " << k.form
                                    << ", threads " << k.threads);
    UsePool pool(k.threads);
    PointEliminationScope form(k.form);
    auto fx = Shot(0.5, 8, 400);
    Crank& c = fx->crank;
    CrankObject* ot = c.objTracks[0];
    int single = 0;
    for (CrankTracker* t : ot->trk)
      if (t->validCount == 1) {
        ++single;
        if (k.policy == kLeftOut) t->disabled = 1;
      }
    ASSERT_EQ(single, 1);
    if (k.policy == kSafer) c.troubleMode = 2;
    c.PrepareWork();
    Lines lines;
    const int r = Optimize(&c);
    EXPECT_EQ(c.work->pointElim, k.form);
    bool stopped = false, safer = false;
    for (const std::string& l : lines.all) {
      stopped |= l.find("Not a crisp solution, stopping the solve for examination and repair.") !=
                 std::string::npos;
      safer |= l.find("Warning: not a crisp solution, using safer algorithm") != std::string::npos;
    }
    EXPECT_EQ(stopped, k.policy == kStop);
    EXPECT_EQ(safer, k.policy == kSafer);
    EXPECT_EQ(r, k.policy == kStop ? 0 : 1);
    EXPECT_EQ(fx->stop, k.policy == kStop ? 1 : 0);
    const double rms = ParNetRMS(&c, 1);
    if (k.policy == kStop) {
      ASSERT_FALSE(ref.empty());
      EXPECT_GT(rms, 1.02 * refRms);  // it ended short of the solution
      continue;
    }
    if (k.policy == kSafer) {
      EXPECT_NEAR(rms, refRms, 1e-3 * refRms);
      continue;
    }
    EXPECT_GT(c.lastIter, 1);
    if (k.form == 1) {
      EXPECT_GE(c.work->framesSteps, c.lastIter);
    }
    if (ref.empty()) {
      ref.assign(ot->pos, ot->pos + 3 * ot->nframe);
      refRms = rms;
      ASSERT_GT(refRms, 1e-5);
    }
    EXPECT_NEAR(rms, refRms, 1e-9);
    for (int i = 0; i < 3 * ot->nframe; ++i) EXPECT_NEAR(ot->pos[i], ref[static_cast<size_t>(i)], 1e-9);
  }
}

// A fallback to the whole system that does not fit, not even in tiles, is
// refused and leaves the layout as it was: still the frames' form, still
// untiled, no matD. Once there is room, the same layout's fallback makes
// the whole system.
TEST(BundleStep, RefusedFallbackLeavesTheFramesFormAsItWas) {
  UsePool pool(4);
  ConstraintScope cns(1, true);
  auto fx = UntiledFramesShot();
  Crank& c = fx->crank;
  ASSERT_EQ(BuildLayout(&c), 1);
  ASSERT_EQ(c.work->dParts, 1);
  ASSERT_EQ(c.work->redBkSz, 0);
  const int64_t n = c.work->tBcol;
  SetLayoutMemoryLimit(n * n * 8 / 2);
  {
    Lines lines;
    EXPECT_EQ(EnsureDenseSystem(&c), 0);
  }
  SetLayoutMemoryLimit(0);
  EXPECT_EQ(fx->stop, 1);
  EXPECT_EQ(c.work->dParts, 1);
  EXPECT_EQ(c.work->redBkSz, 0);
  EXPECT_EQ(c.work->matD.data, nullptr);
  EXPECT_EQ(EnsureDenseSystem(&c), 1);
  EXPECT_EQ(c.work->dParts, 0);
  EXPECT_EQ(c.work->matD.m, n);
  EXPECT_EQ(c.work->matD.n, n);
  EXPECT_NE(c.work->matD.data, nullptr);
}
