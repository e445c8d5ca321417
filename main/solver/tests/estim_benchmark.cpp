// Frame pose estimation beside OpenCV's solvePnP and solvePnPRansac on
// generated frames: a dolly shot (1920 x 1080, focal 1500 px, k1 -0.05,
// k2 0.01, markers with 0.5 px noise) whose points are known. Each
// iteration estimates one frame from nothing, cycling through the shot.
// Counters: the mean camera position error (scene units; the points lie
// some 10 to 40 units away), the mean rotation error in degrees and the
// frames that failed. The field of view is known to every method.
//
// The Arg of the ours benchmarks is the pool's thread count (0: none).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "solver/camsearch.h"
#include "solver/estimcam.h"
#include "solver/tests/bundlefile.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/synthproblem.h"
#include "solver/tests/testpools.h"

namespace {

const SynthProblem& Shot() {
  static SynthProblem s = [] {
    SynthOptions o;
    o.frames = 40;
    o.points = 80;
    o.gap = 0;
    return MakeSynthProblem(o);
  }();
  return s;
}

double RotErrDeg(const double* a, const double* b) {
  double tr = 0;  // trace(a·bᵀ)
  for (int k = 0; k < 9; ++k) tr += a[k] * b[k];
  const double c = std::fmax(-1.0, std::fmin(1.0, (tr - 1) / 2));
  return std::acos(c) * 180 / M_PI;
}

double Dist3(const double* a, const double* b) {
  double s = 0;
  for (int k = 0; k < 3; ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
  return std::sqrt(s);
}

struct Errors {
  double pos = 0, rot = 0;
  int n = 0, failed = 0;
  void Add(bool ok, double p, double r) {
    if (!ok || !std::isfinite(p) || !std::isfinite(r)) {
      ++failed;
      return;
    }
    pos += p;
    rot += r;
    ++n;
  }
  void Report(benchmark::State& state) const {
    state.counters["posErr"] = n ? pos / n : NAN;
    state.counters["rotErrDeg"] = n ? rot / n : NAN;
    state.counters["failed"] = failed;
  }
};

// Ours: the shot in a fixture, each frame cleared and estimated in turn.
void RunOurs(benchmark::State& state, bool search) {
  UsePool pool(static_cast<int>(state.range(0)));
  CrankFixture fx;
  std::string error;
  if (!LoadBundleProblem(Shot().problem, &fx, 1920, 1080, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  CrankObject* ot = fx.crank.objTracks[0];
  const int n = ot->nframe;
  std::vector<double> rot(ot->rot, ot->rot + 9 * n), pos(ot->pos, ot->pos + 3 * n);
  Errors e;
  int j = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ot->camValid[j] = 0;
    std::memset(ot->rot + 9 * j, 0, 9 * sizeof(double));
    std::memset(ot->pos + 3 * j, 0, 3 * sizeof(double));
    state.ResumeTiming();
    const bool ok = search ? Ch::SearchCamera(&fx.crank, 0, j, 0)
                           : EstimCam(&fx.crank, 0, j, -1, 1) != 0;
    state.PauseTiming();
    e.Add(ok, Dist3(ot->pos + 3 * j, &pos[3 * j]), RotErrDeg(ot->rot + 9 * j, &rot[9 * j]));
    std::memcpy(ot->rot + 9 * j, &rot[9 * j], 9 * sizeof(double));
    std::memcpy(ot->pos + 3 * j, &pos[3 * j], 3 * sizeof(double));
    ot->camValid[j] = 1;
    j = (j + 1) % n;
    state.ResumeTiming();
  }
  e.Report(state);
}

void BM_EstimCam(benchmark::State& state) { RunOurs(state, false); }
void BM_SearchCamera(benchmark::State& state) { RunOurs(state, true); }

// OpenCV: the same markers (pixels, y down) and points.
struct CvFrame {
  std::vector<cv::Point3d> obj;
  std::vector<cv::Point2d> img;
  const BundleProblem::Camera* truth;
};

const std::vector<CvFrame>& CvFrames() {
  static std::vector<CvFrame> frames = [] {
    const BundleProblem& p = Shot().problem;
    std::map<int, const BundleProblem::Point*> byTrack;
    for (const auto& q : p.points) byTrack[q.track] = &q;
    std::map<int, CvFrame> byImage;
    for (const auto& c : p.cameras) byImage[c.image].truth = &c;
    for (const auto& m : p.markers) {
      auto it = byTrack.find(m.track);
      if (it == byTrack.end() || !byImage.count(m.image)) continue;
      const double* X = it->second->X;
      byImage[m.image].obj.emplace_back(X[0], X[1], X[2]);
      byImage[m.image].img.emplace_back(m.x, m.y);
    }
    std::vector<CvFrame> out;
    for (auto& kv : byImage) out.push_back(kv.second);
    return out;
  }();
  return frames;
}

void RunCv(benchmark::State& state, bool ransac) {
  const BundleProblem& p = Shot().problem;
  const cv::Matx33d K(p.focal, 0, p.ppx, 0, p.focal, p.ppy, 0, 0, 1);
  const std::vector<double> dist = {p.k1, p.k2, 0, 0};
  const auto& frames = CvFrames();
  Errors e;
  size_t j = 0;
  for (auto _ : state) {
    const CvFrame& f = frames[j];
    cv::Mat rvec, tvec;
    const bool ok = ransac ? cv::solvePnPRansac(f.obj, f.img, K, dist, rvec, tvec)
                           : cv::solvePnP(f.obj, f.img, K, dist, rvec, tvec);
    state.PauseTiming();
    cv::Matx33d R;
    cv::Rodrigues(rvec, R);
    // Centres −Rᵀ·t; rotations compared as world-to-camera matrices.
    double c[3], ct[3], r[9];
    for (int i = 0; i < 3; ++i) {
      c[i] = ct[i] = 0;
      for (int k = 0; k < 3; ++k) {
        c[i] -= R(k, i) * tvec.at<double>(k);
        ct[i] -= f.truth->R[3 * k + i] * f.truth->t[k];
        r[3 * i + k] = R(i, k);
      }
    }
    e.Add(ok, Dist3(c, ct), RotErrDeg(r, f.truth->R));
    j = (j + 1) % frames.size();
    state.ResumeTiming();
  }
  e.Report(state);
}

void BM_CvSolvePnP(benchmark::State& state) { RunCv(state, false); }
void BM_CvSolvePnPRansac(benchmark::State& state) { RunCv(state, true); }

}  // namespace

BENCHMARK(BM_EstimCam)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_SearchCamera)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_CvSolvePnP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CvSolvePnPRansac)->Unit(benchmark::kMillisecond);
