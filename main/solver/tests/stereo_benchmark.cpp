// The stereo terms beside Ceres Solver on one problem, and the
// pre-alignment search on one thread and on fifteen.
//
// The rig (solver/tests/stereorig.h): a generated dolly shot as the left eye
// (0.5 px noise), a right eye 6.5 cm to its right toed in by 1°, distance
// Known and vergence Fixed Unknown, started with the right eye turned 0.3°
// and the points moved. Both solvers hold the left eye's first frame and
// minimise the same residuals: every observation in half-widths (v over the
// aspect), the interocular per frame over S (its own value) and the
// vergence per frame against one shared unknown. Each solution is scored
// by our network RMS of the same terms (finalRMS), so the two final costs
// compare directly.
//
// PreAlign: a camera with one fully locked tracker, one locked on x and y
// and one on z, so that the 1,320 grid starts are fitted.
#include <benchmark/benchmark.h>
#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "solver/bundle.h"
#include "solver/bundlestep.h"
#include "solver/crank.h"
#include "solver/netrms.h"
#include "solver/prealign.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/stereorig.h"
#include "solver/tests/testpools.h"

namespace {

int IndexOf(const Tab<CrankTracker*>& list, const CrankTracker* t) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == t) return i;
  return -1;
}

constexpr double kDeg = 3.14159265358979323846 / 180;

std::unique_ptr<CrankFixture> Rig() {
  SynthOptions o;
  o.frames = 60;
  o.points = 120;
  o.noise = 0.5;
  o.gap = 0;
  o.k1 = o.k2 = 0;
  auto fx = MakeStereoRig(o, 6.5, 1 * kDeg);
  DisturbStereoRig(fx.get(), 0.3 * kDeg, 0.5);
  // The anchor only: the interocular sets the size.
  CrankObject* L = fx->crank.objTracks[0];
  L->hw.hwF1 = L->hw.hwF2 = -1;
  return fx;
}

// ---- Ceres' side ----

struct Observation {
  Observation(double u, double v, double F, double aspect) : u(u), v(v), F(F), aspect(aspect) {}
  template <typename T>
  bool operator()(const T* aa, const T* C, const T* X, T* r) const {
    const T d[3] = {X[0] - C[0], X[1] - C[1], X[2] - C[2]};
    T c[3];
    ceres::AngleAxisRotatePoint(aa, d, c);
    r[0] = T(F) * c[0] / -c[2] - T(u);
    r[1] = (-T(F * aspect) * c[1] / -c[2] - T(v)) / T(aspect);
    return true;
  }
  double u, v, F, aspect;
};

struct Interocular {
  explicit Interocular(double d) : d(d) {}
  template <typename T>
  bool operator()(const T* CL, const T* CR, T* r) const {
    const T x = CR[0] - CL[0], y = CR[1] - CL[1], z = CR[2] - CL[2];
    r[0] = (ceres::sqrt(x * x + y * y + z * z) - T(d)) / T(d);
    return true;
  }
  double d;
};

// The left eye dominates: vergence = atan2(O_z·D_x, O_z·D_z).
struct Vergence {
  template <typename T>
  bool operator()(const T* aaL, const T* aaR, const T* V, T* r) const {
    T RL[9], RR[9];
    ceres::AngleAxisToRotationMatrix(aaL, ceres::RowMajorAdapter3x3(RL));
    ceres::AngleAxisToRotationMatrix(aaR, ceres::RowMajorAdapter3x3(RR));
    T a = T(0), c = T(0);
    for (int k = 0; k < 3; ++k) a += RR[6 + k] * RL[k], c += RR[6 + k] * RL[6 + k];
    r[0] = ceres::atan2(a, c) - V[0];
    return true;
  }
};

// Solves the rig with Ceres and writes the solution back into fx.
double SolveWithCeres(CrankFixture* fx, int threads) {
  Crank& c = fx->crank;
  CrankObject* eyes[2] = {c.objTracks[0], c.objTracks[c.objTracks[0]->stereoPartner]};
  const int n = eyes[0]->nframe;
  std::vector<double> aa(2 * 3 * n), C(2 * 3 * n);
  for (int e = 0; e < 2; ++e)
    for (int j = 0; j < n; ++j) {
      ceres::RotationMatrixToAngleAxis(ceres::RowMajorAdapter3x3(static_cast<const double*>(eyes[e]->rot + 9 * j)),
                                       &aa[3 * (e * n + j)]);
      std::memcpy(&C[3 * (e * n + j)], eyes[e]->pos + 3 * j, 3 * sizeof(double));
    }
  CrankObject* L = eyes[0];
  std::vector<double> X(3 * L->trk.Count());
  for (int i = 0; i < L->trk.Count(); ++i) std::memcpy(&X[3 * i], L->trk[i]->pos, 3 * sizeof(double));
  double V = eyes[0]->lensTrack->stereoVal[3];
  ceres::Problem problem;
  for (int e = 0; e < 2; ++e) {
    const CrankCamera* lt = eyes[e]->lensTrack;
    for (int i = 0; i < eyes[e]->trk.Count(); ++i) {
      const CrankTracker* t = eyes[e]->trk[i];
      const int point = e == 0 ? i : t->link ? IndexOf(L->trk, t->link) : -1;
      if (point < 0) continue;
      for (int j = 0; j < n; ++j) {
        const float* ob = t->obs + 3 * j;
        if (ob[2] == 0 || !eyes[e]->camValid[j]) continue;
        auto* cost = new ceres::AutoDiffCostFunction<Observation, 2, 3, 3, 3>(
            new Observation(ob[0], ob[1], lt->focal, lt->aspect));
        problem.AddResidualBlock(cost, nullptr, &aa[3 * (e * n + j)], &C[3 * (e * n + j)], &X[3 * point]);
      }
    }
  }
  for (int j = 0; j < n; ++j) {
    problem.AddResidualBlock(new ceres::AutoDiffCostFunction<Interocular, 1, 3, 3>(new Interocular(6.5)),
                             nullptr, &C[3 * j], &C[3 * (n + j)]);
    problem.AddResidualBlock(new ceres::AutoDiffCostFunction<Vergence, 1, 3, 3, 1>(new Vergence),
                             nullptr, &aa[3 * j], &aa[3 * (n + j)], &V);
  }
  problem.SetParameterBlockConstant(&aa[0]);
  problem.SetParameterBlockConstant(&C[0]);
  ceres::Solver::Options options;
  options.linear_solver_type = ceres::SPARSE_SCHUR;
  options.num_threads = threads;
  options.max_num_iterations = 200;
  ceres::Solver::Summary summary;
  ceres::Solve(options, &problem, &summary);
  for (int e = 0; e < 2; ++e)
    for (int j = 0; j < n; ++j) {
      ceres::AngleAxisToRotationMatrix(&aa[3 * (e * n + j)], ceres::RowMajorAdapter3x3(eyes[e]->rot + 9 * j));
      std::memcpy(eyes[e]->pos + 3 * j, &C[3 * (e * n + j)], 3 * sizeof(double));
    }
  for (int e = 0; e < 2; ++e)
    for (CrankTracker* t : eyes[e]->trk) {
      const int point = e == 0 ? IndexOf(L->trk, t) : t->link ? IndexOf(L->trk, t->link) : -1;
      if (point >= 0) std::memcpy(t->pos, &X[3 * point], 3 * sizeof(double));
    }
  L->lensTrack->stereoVal[3] = V;
  return summary.total_time_in_seconds;
}

void Report(benchmark::State& state, Crank& c, double seconds) {
  state.counters["finalRMS"] = ParNetRMS(&c, 1);
  state.counters["vergenceError_deg"] = std::fabs(c.objTracks[0]->lensTrack->stereoVal[3] / kDeg - 1);
  state.counters["seconds"] = seconds;
}

void BM_RigOurs(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  UsePool pool(threads);
  std::unique_ptr<CrankFixture> fx;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fx = Rig();
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    BuildLayout(&fx->crank);
    fx->crank.keepLayout = 1;
    Optimize(&fx->crank);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["iterations"] = fx->crank.lastIter;
  Report(state, fx->crank, seconds);
}

void BM_RigCeres(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0));
  std::unique_ptr<CrankFixture> fx;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fx = Rig();
    BuildLayout(&fx->crank);  // the unknown's start, as ours has it
    state.ResumeTiming();
    seconds = SolveWithCeres(fx.get(), std::max(threads, 1));
  }
  Report(state, fx->crank, seconds);
}

// ---- pre-alignment ----

std::unique_ptr<CrankFixture> LockedCamera() {
  auto fx = std::make_unique<CrankFixture>();
  fx->crank.seedConstrain = 1;
  const int cam = fx->AddCamera(3);
  for (int j = 0; j < 3; ++j) {
    const double eye[3] = {1.0 * j, -8, 1}, at[3] = {0, 0, 0};
    fx->SetWorldPose(cam, j, CrankFixture::LookAt(eye, at));
  }
  const double solved[3][3] = {{2, 3, 0}, {3.1, 4.2, 0.5}, {1.4, 4.9, -0.2}};
  const double target[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const int bits[3] = {7, 3, 4};
  for (int i = 0; i < 3; ++i) {
    CrankTracker* t = fx->crank.objTracks[cam]->trk[fx->AddTracker(cam, solved[i])];
    std::memcpy(t->lockPos, target[i], sizeof t->lockPos);
    t->lockBits = static_cast<uint8_t>(bits[i]);
  }
  return fx;
}

void BM_PreAlign(benchmark::State& state) {
  UsePool pool(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto fx = LockedCamera();
    state.ResumeTiming();
    benchmark::DoNotOptimize(PreAlign(&fx->crank, 0));
  }
}

BENCHMARK(BM_RigOurs)->Arg(0)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_RigCeres)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PreAlign)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
