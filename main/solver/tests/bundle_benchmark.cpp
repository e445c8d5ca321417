// Our bundle adjuster side by side with Ceres Solver on the same problems,
// in the same residual model (pinhole, focal, radial k1 and k2, all
// refined) from the same start: a generated dolly shot started from a
// disturbed solution and, when QM_BUNDLE_FILE names a bundle-adjuster
// problem file (the libmv format), that file's problem as it stands; long
// traverses; and many points over few frames (2000 points over 21 and over
// 300 frames, and 11,315 points over 21 frames each seen on a short run of
// frames, the shape of a published problem of one zooming camera with shared
// k1 and k2 that has about 3.2 observations a point: a synthetic stand-in,
// as that file is not at hand); and shots whose least error lies along a
// long valley (stand-ins for published problems p01 to p03).
//
// BM_Compare runs both on one thread in each repetition and prints a line
// per repetition: the iterations and time ours takes to come within 1e-6 of
// the cost both reach (the higher of the two final costs), against the
// iterations and time Ceres takes to reach it, set-up included (Ceres
// finds its own elimination order).
//
// Gauges: Ceres holds camera 0 constant; ours is held as the program holds
// it, by the hard-wired constraints its nail analysis asks for (two well-seen
// trackers held in place and a third on a plane). The tests' hold of the
// first frame and of the distance between the first and last cameras fixes
// nothing on shots whose end frames see one or two trackers: the scale and
// the pose about those trackers stay free, and the damping the singular
// system then needs stalls the solve. Each solve starts from a fresh copy.
// Counters: initial and final RMS in pixels,
// iterations, milliseconds per iteration, and the growth of the process's
// peak resident size during the solves (MB; a later benchmark only shows
// what it needs beyond the peak before it) and the peak itself.
//
//   QM_BUNDLE_FILE=shot.bundle build/main/solver/solver_bundle_benchmark
//
// QM_BUNDLE_TILE sets the tile size (default 48, the preference's; 0 never
// tiles), QM_BUNDLE_TIMING writes the step's timing table, and
// QM_BUNDLE_VERBOSE shows our solver's lines.
#include <benchmark/benchmark.h>
#include <ceres/ceres.h>
#include <ceres/rotation.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/cpufeatures.h"
#include "solver/bundle.h"
#include "solver/bundlestep.h"
#include "solver/hwire.h"
#include "solver/netrms.h"
#include "solver/tests/bundlefile.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/synthproblem.h"
#include "solver/tests/testpools.h"

namespace {

// ---- the problems ----

// Moves the solution off its optimum, deterministically: the focal by
// focalBy (relative), every camera but the first and every point a little,
// times `amount`.
void Disturb(BundleProblem* p, double amount = 1, double focalBy = 0.02) {
  p->focal *= 1 + focalBy;
  for (size_t i = 1; i < p->cameras.size(); ++i)
    for (int k = 0; k < 3; ++k) p->cameras[i].t[k] += amount * 0.01 * std::sin(7.0 * i + k);
  for (size_t i = 0; i < p->points.size(); ++i)
    for (int k = 0; k < 3; ++k) p->points[i].X[k] += amount * 0.03 * std::cos(3.0 * i + k);
}

// Leaves out the points seen on fewer than two frames, and their markers.
void KeepSolvablePoints(BundleProblem* p) {
  std::map<int, int> seen;
  for (const BundleProblem::Marker& m : p->markers) ++seen[m.track];
  auto solvable = [&](int track) { return seen[track] >= 2; };
  std::erase_if(p->markers, [&](const BundleProblem::Marker& m) { return !solvable(m.track); });
  std::erase_if(p->points, [&](const BundleProblem::Point& q) { return !solvable(q.track); });
}

const BundleProblem& Generated() {
  static BundleProblem p = [] {
    SynthOptions o;
    o.frames = 150;
    o.points = 300;
    BundleProblem q = MakeSynthProblem(o).problem;
    Disturb(&q);
    return q;
  }();
  return p;
}

// A synthetic problem of the path, frames and points, disturbed from its
// truth; made once a run.
const BundleProblem& Made(SynthPath path, int frames, int points, int seenOn = 0) {
  static std::map<std::tuple<int, int, int, int>, BundleProblem> made;
  const std::tuple<int, int, int, int> key{static_cast<int>(path), frames, points, seenOn};
  auto it = made.find(key);
  if (it == made.end()) {
    SynthOptions o;
    o.path = path;
    o.frames = frames;
    o.points = points;
    o.seenOn = seenOn;
    BundleProblem q = MakeSynthProblem(o).problem;
    Disturb(&q);
    it = made.emplace(key, std::move(q)).first;
  }
  return it->second;
}

// Long sideways shots, each point seen on about a hundred frames, so the
// reduced system is banded and the step runs tiled on a pool.
const BundleProblem& Traverse(int frames, int points) {
  return Made(SynthPath::kTraverse, frames, points);
}

// Many points over few frames, as automatic tracking with many more
// trackers gives them: a dolly of `frames` frames past `points` points, each
// tracked over `seenOn` frames at most (0: the whole shot).
const BundleProblem& ManyPoints(int frames, int points, int seenOn = 0) {
  return Made(SynthOptions().path, frames, points, seenOn);
}

// Shots whose lens and depths trade against each other, so that the least
// error lies at the end of a long curved valley: a long lens, each track
// over a short run of frames, markers about as noisy as a published
// problem's (p01 to p03, whose files are not at hand; these are stand-ins
// of that kind). 0: a dolly of 150 frames past 300 points at 4000 px, 1: of
// 200 frames past 500 points at 3000 px, 2: a pan of 150 frames past 300
// points at 1500 px. Tracks seen on fewer than two frames are left out, as
// a problem file's points were solved from two views at least (the
// program never solves a tracker seen once).
const BundleProblem& Valley(int which) {
  static std::map<int, BundleProblem> made;
  auto it = made.find(which);
  if (it == made.end()) {
    SynthOptions o;
    double amount = 3, focalBy = 0.1;
    o.frames = 150;
    o.points = 300;
    o.seenOn = 40;
    o.noise = 1.3;
    o.focal = 4000;
    if (which == 1) {
      o.frames = 200;
      o.points = 500;
      o.seenOn = 30;
      o.noise = 1;
      o.focal = 3000;
      o.seed = 2;
      amount = 1;
      focalBy = 0.05;
    } else if (which == 2) {
      o.path = SynthPath::kPan;
      o.focal = 1500;
    }
    BundleProblem q = MakeSynthProblem(o).problem;
    KeepSolvablePoints(&q);
    Disturb(&q, amount, focalBy);
    it = made.emplace(which, std::move(q)).first;
  }
  return it->second;
}

const BundleProblem* FromFile() {
  static std::unique_ptr<BundleProblem> p;
  static bool tried = false;
  if (!tried) {
    tried = true;
    const char* path = std::getenv("QM_BUNDLE_FILE");
    if (path && *path) {
      auto q = std::make_unique<BundleProblem>();
      std::string error;
      if (ReadBundleFile(path, q.get(), &error))
        p = std::move(q);
      else
        std::fprintf(stderr, "QM_BUNDLE_FILE: %s\n", error.c_str());
    }
  }
  return p.get();
}

const BundleProblem* ProblemOf(benchmark::State& state) {
  const BundleProblem* p = nullptr;
  switch (state.range(0)) {
    case 0: p = &Generated(); break;
    case 1: p = FromFile(); break;
    case 2: p = &Traverse(400, 1000); break;
    case 3: p = &Traverse(800, 3000); break;
    case 4: p = &ManyPoints(21, 2000); break;
    case 5: p = &ManyPoints(300, 2000); break;
    case 6: p = &ManyPoints(21, 11315, 5); break;
    case 7: case 8: case 9: p = &Valley(static_cast<int>(state.range(0)) - 7); break;
    case 10: p = &ManyPoints(400, 50); break;
  }
  if (!p) state.SkipWithError("no problem file (QM_BUNDLE_FILE)");
  return p;
}

double PeakMB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// ---- Ceres' side: the file's own model ----

struct Reprojection {
  Reprojection(double x, double y, double ppx, double ppy) : x(x), y(y), ppx(ppx), ppy(ppy) {}
  template <typename T>
  // cam: angle-axis rotation, then translation.
  bool operator()(const T* cam, const T* lens, const T* X, T* r) const {
    T c[3];
    ceres::AngleAxisRotatePoint(cam, X, c);
    for (int k = 0; k < 3; ++k) c[k] += cam[3 + k];
    const T a = c[0] / c[2], b = c[1] / c[2];
    const T r2 = a * a + b * b;
    const T d = T(1) + lens[1] * r2 + lens[2] * r2 * r2;
    r[0] = lens[0] * a * d + T(ppx) - T(x);
    r[1] = lens[0] * b * d + T(ppy) - T(y);
    return true;
  }
  double x, y, ppx, ppy;
};

// One solve's course: after each iteration (the start first) the seconds
// since the set-up began and the RMS in pixels.
struct Course {
  std::vector<double> seconds, rms;
  void Add(double t, double e) {
    seconds.push_back(t);
    rms.push_back(e);
  }
};

struct CeresRun {
  double initialRms, finalRms, seconds;
  double setupSeconds;  // building the problem and Ceres' own preprocessing
  int iterations;
  Course course;
};

CeresRun SolveWithCeres(const BundleProblem& p, int threads, bool sparse) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<double> cams(p.cameras.size() * 6), pts(p.points.size() * 3);
  double lens[3] = {p.focal, p.k1, p.k2};
  int lo = 0;
  for (size_t i = 0; i < p.cameras.size(); ++i) lo = i ? std::min(lo, p.cameras[i].image) : p.cameras[i].image;
  std::vector<int> byImage;
  for (size_t i = 0; i < p.cameras.size(); ++i) {
    const BundleProblem::Camera& c = p.cameras[i];
    ceres::RotationMatrixToAngleAxis(ceres::RowMajorAdapter3x3(c.R), &cams[6 * i]);
    for (int k = 0; k < 3; ++k) cams[6 * i + 3 + k] = c.t[k];
    const size_t j = static_cast<size_t>(c.image - lo);
    if (byImage.size() <= j) byImage.resize(j + 1, -1);
    byImage[j] = static_cast<int>(i);
  }
  std::vector<int> byTrack;
  for (size_t i = 0; i < p.points.size(); ++i) {
    const size_t t = static_cast<size_t>(p.points[i].track);
    if (byTrack.size() <= t) byTrack.resize(t + 1, -1);
    byTrack[t] = static_cast<int>(i);
    for (int k = 0; k < 3; ++k) pts[3 * i + k] = p.points[i].X[k];
  }
  ceres::Problem problem;
  int n = 0;
  for (const BundleProblem::Marker& m : p.markers) {
    const int64_t j = int64_t(m.image) - lo;
    if (j < 0 || j >= int64_t(byImage.size()) || byImage[j] < 0 || m.track < 0 ||
        m.track >= int(byTrack.size()) || byTrack[m.track] < 0)
      continue;
    auto* cost = new ceres::AutoDiffCostFunction<Reprojection, 2, 6, 3, 3>(
        new Reprojection(m.x, m.y, p.ppx, p.ppy));
    problem.AddResidualBlock(cost, nullptr, &cams[6 * byImage[j]], lens, &pts[3 * byTrack[m.track]]);
    ++n;
  }
  const int first = byImage.empty() ? -1 : byImage[0];  // the first frame's camera
  if (first >= 0 && problem.HasParameterBlock(&cams[6 * first]))
    problem.SetParameterBlockConstant(&cams[6 * first]);
  ceres::Solver::Options options;
  // Dense Schur for the short shots; a long shot's camera system is sparse.
  options.linear_solver_type = sparse ? ceres::SPARSE_SCHUR : ceres::DENSE_SCHUR;
  // Ceres finds its own elimination order, a camera being one block (its
  // rotation and translation share every residual, so split they could not
  // both be eliminated): a shot of a few dozen points over hundreds of
  // frames has its cameras eliminated, handed the points first it kept a
  // camera system of thousands of unknowns (22 s where its own order takes
  // about 1 s).
  options.num_threads = threads;
  options.max_num_iterations = 200;
  options.minimizer_progress_to_stdout = std::getenv("QM_BUNDLE_VERBOSE") != nullptr;
  ceres::Solver::Summary summary;
  const double built = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ceres::Solve(options, &problem, &summary);
  if (!summary.IsSolutionUsable()) std::fprintf(stderr, "Ceres: %s\n", summary.message.c_str());
  CeresRun r;
  auto rms = [n](double cost) { return n ? std::sqrt(2 * cost / n) : 0; };
  r.initialRms = rms(summary.initial_cost);
  r.finalRms = rms(summary.final_cost);
  r.seconds = built + summary.total_time_in_seconds;
  r.setupSeconds = built + summary.preprocessor_time_in_seconds;
  r.iterations = static_cast<int>(summary.iterations.size()) - 1;  // entry 0 is the start
  // An unsuccessful iteration keeps the cost it started from.
  double best = summary.initial_cost;
  for (const ceres::IterationSummary& it : summary.iterations) {
    if (it.step_is_successful) best = std::min(best, it.cost);
    r.course.Add(built + summary.preprocessor_time_in_seconds + it.cumulative_time_in_seconds, rms(best));
  }
  return r;
}

// ---- our side ----

struct OurRun {
  double initialRms, finalRms, seconds;
  int iterations;
  int tile;  // the reduced system's tile size, 0 untiled
  Course course;  // only when asked for
};

void PrintLine(const char* line) { std::fprintf(stderr, "%s\n", line); }

// The course of our solve, from the progress line of each iteration: the
// RMS is evaluated there, and the time that takes is left out.
struct Tracing {
  Crank* crank = nullptr;
  double toPixels = 1;
  std::chrono::steady_clock::time_point start;
  double aside = 0;  // seconds spent evaluating
  Course* course = nullptr;
  double Now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() - aside;
  }
  void Record() {
    const double t = Now();
    const auto before = std::chrono::steady_clock::now();
    course->Add(t, ParNetRMS(crank, 0) * toPixels);
    aside += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
  }
};
Tracing gTracing;

void TraceLine(const char* line) {
  if (std::getenv("QM_BUNDLE_VERBOSE")) PrintLine(line);
  if (line[0] == '\r' && std::strstr(line, " Iterations, ")) gTracing.Record();
}

// The program's gauge while it lives: the pass asks the nail analysis what
// is free and holds it by hard-wired constraints.
struct ProgramGauge {
  ProgramGauge() { UpdateHardwiredCns = UpdateHardwiredConstraints; }
  ~ProgramGauge() { UpdateHardwiredCns = saved; }
  const UpdateHardwiredCnsFn saved = UpdateHardwiredCns;
};

OurRun SolveWithOurs(const BundleProblem& p, int threads, bool trace = false) {
  DetectProcessorFeatures();  // the kernels the program itself would choose
  UsePool pool(threads);
  // QM_BUNDLE_VERBOSE shows our solver's lines.
  SetCoreLogSink(trace ? TraceLine : std::getenv("QM_BUNDLE_VERBOSE") ? PrintLine : nullptr);
  CrankFixture fx;
  std::string error;
  OurRun r{0, 0, 0, 0, 0};
  if (!LoadBundleProblem(p, &fx, 0, 0, &error)) return r;
  Crank& c = fx.crank;
  c.maxiters = 200;
  c.troubleMode = 2;  // a system that is not crisp goes on with the SVD, as Ceres damps it
  CrankCamera* lt = c.lensTracks[0];
  lt->solveTerm[0] = lt->solveTerm[2] = 1;  // k1 and k2
  ProgramGauge gauge;
  // The program's default tile size (the "Block size" preference), or
  // QM_BUNDLE_TILE's (0: never tiled); the built-in cutset decides whether
  // the step tiles.
  c.PrepareWork();
  const char* tile = std::getenv("QM_BUNDLE_TILE");
  c.work->redBkSzPref = tile && *tile ? std::atoi(tile) : 48;
  const double toPixels = lt->imgWidth / 2.0;
  const auto start = std::chrono::steady_clock::now();
  if (!BuildLayout(&c)) return r;
  c.keepLayout = 1;
  // QM_BUNDLE_TIMING writes the step's timing table ("timing.txt" in the
  // user folder).
  c.timingOn = std::getenv("QM_BUNDLE_TIMING") ? 1 : 0;
  gTracing = Tracing{&c, toPixels, start, 0, &r.course};
  if (trace) gTracing.Record();
  r.initialRms = ParNetRMS(&c, 0) * toPixels;
  Optimize(&c);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.finalRms = ParNetRMS(&c, 0) * toPixels;
  r.iterations = c.lastIter;
  r.tile = c.work->redBkSz;
  if (trace) {
    r.seconds -= gTracing.aside;
    // A pass that ends before its cap leaves after a step it shows no line for.
    if (c.lastIter < c.maxiters) r.course.Add(r.seconds, r.finalRms);
  }
  SetCoreLogSink(nullptr);
  return r;
}

template <typename Run>
void Report(benchmark::State& state, const BundleProblem& p, const Run& r, double peakBefore) {
  state.counters["initialRMS_px"] = r.initialRms;
  state.counters["finalRMS_px"] = r.finalRms;
  state.counters["iterations"] = r.iterations;
  state.counters["ms_per_iter"] = r.iterations ? 1000 * r.seconds / r.iterations : 0;
  state.counters["peakMB_growth"] = PeakMB() - peakBefore;
  state.counters["peakMB"] = PeakMB();
  state.counters["markers"] = static_cast<double>(p.markers.size());
}

void BM_Ours(benchmark::State& state) {
  const BundleProblem* p = ProblemOf(state);
  if (!p) return;
  const double peak = PeakMB();
  OurRun r{};
  for (auto _ : state) r = SolveWithOurs(*p, static_cast<int>(state.range(1)), false);
  Report(state, *p, r, peak);
  state.counters["tile"] = r.tile;
}

void BM_Ceres(benchmark::State& state) {
  const BundleProblem* p = ProblemOf(state);
  if (!p) return;
  const double peak = PeakMB();
  CeresRun r{};
  const bool sparse = state.range(0) == 2 || state.range(0) == 3;  // the long traverses
  for (auto _ : state)
    r = SolveWithCeres(*p, std::max<int>(1, static_cast<int>(state.range(1))), sparse);
  Report(state, *p, r, peak);
  state.counters["setup_s"] = r.setupSeconds;
}

// The first entry of a course at or below `rms` (-1 when none is).
int Reached(const Course& c, double rms) {
  for (size_t i = 0; i < c.rms.size(); ++i)
    if (c.rms[i] <= rms) return static_cast<int>(i);
  return -1;
}

const char* const kCompareNames[] = {"generated", "file", "", "", "2000 points", "", "11,315 points",
                                     "p01", "p02", "p03", "50 points"};

// Both solvers on one thread (ours on a pool of one, as the program runs
// with its one-thread preference), one after the other in each repetition
// and each first in every other one, at the program's default cap of 200
// iterations: Ceres to its own end, ours as the program runs it. The figure is the time ours takes to come within
// 1e-6 (relative) of the higher of the two final costs, against the time
// Ceres (with its set-up) takes to come there. Each repetition prints its
// line.
void BM_Compare(benchmark::State& state) {
  const BundleProblem* p = ProblemOf(state);
  if (!p) return;
  static int runs = 0;
  for (auto _ : state) {
    // Each side runs first in every other repetition.
    const bool oursFirst = runs++ % 2 != 0;
    OurRun ours;
    if (oursFirst) ours = SolveWithOurs(*p, 1, true);
    const CeresRun cr = SolveWithCeres(*p, 1, false);
    if (!oursFirst) ours = SolveWithOurs(*p, 1, true);
    // Costs are squared RMS: within 1e-6 of the cost is within 5e-7 of the
    // RMS. Both are timed to the cost both reach.
    const double target = std::max(ours.finalRms, cr.finalRms) * (1 + 5e-7);
    const int at = Reached(ours.course, target), ceresAt = Reached(cr.course, target);
    const double reachS = at >= 0 ? ours.course.seconds[at] : ours.seconds;
    const double ceresReachS = ceresAt >= 0 ? cr.course.seconds[ceresAt] : cr.seconds;
    const double ratio = reachS / ceresReachS;
    state.SetIterationTime(ours.seconds);
    std::fprintf(stderr,
                 "%s: ours %d iterations, %.6f px, at the common cost %d (%.3f s of %.3f s); Ceres %d "
                 "iterations, %.6f px, at the common cost %d (%.3f s of %.3f s, set-up %.3f s); "
                 "time_vs_Ceres %.3f\n",
                 kCompareNames[state.range(0)], static_cast<int>(ours.course.rms.size()) - 1,
                 ours.finalRms, at, reachS, ours.seconds, cr.iterations, cr.finalRms, ceresAt,
                 ceresReachS, cr.seconds, cr.setupSeconds, ratio);
    state.counters["ours_iterations"] = static_cast<double>(ours.course.rms.size()) - 1;
    state.counters["ours_reach_iterations"] = at;
    state.counters["reached"] = at >= 0;
    state.counters["ours_RMS_px"] = ours.finalRms;
    state.counters["ours_s"] = ours.seconds;
    state.counters["Ceres_iterations"] = cr.iterations;
    state.counters["Ceres_reach_iterations"] = ceresAt;
    state.counters["Ceres_reach_s"] = ceresReachS;
    state.counters["Ceres_RMS_px"] = cr.finalRms;
    state.counters["Ceres_s"] = cr.seconds;
    state.counters["Ceres_setup_s"] = cr.setupSeconds;
    state.counters["iterations_vs_Ceres"] = at >= 0 && ceresAt > 0 ? double(at) / ceresAt : 0;
    state.counters["time_vs_Ceres"] = ratio;
  }
}

// The slow valleys (7 to 9: p01 to p03), the generated shot and the file,
// and (10) 50 points over 400 frames, the shape of the published problems
// of a few dozen points over hundreds of frames.
BENCHMARK(BM_Compare)->DenseRange(7, 10)->Arg(0)->Arg(1)->Arg(4)->Arg(6)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// Problems: 0 the generated shot, 1 the file, 2 and 3 long shots of 1,000
// and 3,000 points. Threads: ours 0 (no pool) or a pool of 3, 4, 8 or 15
// (a shot that is not crisp can end elsewhere on fewer than eight, where the
// step's chunks differ); Ceres 1 or 15. Peak memory is the process's: run one benchmark a process
// (--benchmark_filter) to read it per solve.
BENCHMARK(BM_Ours)->ArgsProduct({{0, 1, 2, 3}, {0, 3, 4, 8, 15}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Ceres)->ArgsProduct({{0, 1, 2, 3}, {1, 15}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
// The many-point problems (4: 2000 points over 21 frames, 5: over 300, 6:
// 11,315 points over 21 frames, each seen on at most 5), on the whole pool
// each, side by side.
BENCHMARK(BM_Ours)->ArgsProduct({{4, 5, 6}, {15}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Ceres)->ArgsProduct({{4, 5, 6}, {15}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
