// The automatic estimation's search beside OpenCV's findEssentialMat with
// recoverPose on the same two frames of generated dolly shots (50 degrees
// across, 60 points at depths 8 to 20, 0.3 px noise at 1920 wide, a turn
// towards the points). The field of view is known to both (one field of
// view in our grid, hint Auto: 126 configurations). Each iteration
// estimates one of eight shots. Counters: the mean angle between the
// estimated and the true direction of the second camera's centre and the
// mean rotation error, both in degrees.
//
// The Arg of ours is the pool's thread count.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "solver/autoseed.h"
#include "solver/tests/crankfixture.h"
#include "solver/tests/testpools.h"

namespace {

constexpr double kDeg = M_PI / 180;
constexpr int kShots = 8, kPoints = 60;

struct Pair {
  std::vector<double> uv;  // u, v on the first frame, then on the second
  double P[3];             // the second centre in the first camera's axes, unit
  double R[9];             // the relative rotation R2·R1ᵀ
  double aspect = 16.0 / 9;
  double focal = 0;
};

const std::vector<Pair>& Pairs() {
  static std::vector<Pair> pairs = [] {
    std::vector<Pair> out;
    for (int s = 0; s < kShots; ++s) {
      CrankFixture fx;
      const int cam = fx.AddCamera(2, 50);
      CrankObject* o = fx.crank.objTracks[cam];
      const double b = 2 + 0.3 * s;
      const double eye0[3] = {0, -10, 0}, at0[3] = {0, 0, 0};
      const double eye1[3] = {b, -10, 0.1 * b}, at1[3] = {0.3 * b, 0, 0.05 * s};
      fx.SetWorldPose(cam, 0, CrankFixture::LookAt(eye0, at0));
      fx.SetWorldPose(cam, 1, CrankFixture::LookAt(eye1, at1));
      for (int i = 0; i < kPoints; ++i) {
        const double p[3] = {std::sin(1.7 * i + s) * 3, -2 + std::fmod(7.3 * i + s, 12.0),
                             std::cos(2.3 * i) * 2};
        fx.AddTracker(cam, p);
      }
      fx.ProjectAll();
      Pair pr;
      pr.focal = o->lensTrack->focal;
      const double noise = 0.3 / 960;
      for (int i = 0; i < kPoints; ++i) {
        const float* a = o->trk[i]->obs;
        if (!a[2] || !a[5]) continue;
        for (int j = 0; j < 2; ++j) {
          pr.uv.push_back(a[3 * j] + noise * std::sin(12.9898 * i + 78.233 * j + s));
          pr.uv.push_back(a[3 * j + 1] + noise * std::cos(4.1414 * i + 3.7 * j + s));
        }
      }
      const double* R1 = o->rot;
      const double* R2 = o->rot + 9;
      double d[3];
      for (int r = 0; r < 3; ++r) d[r] = o->pos[3 + r] - o->pos[r];
      for (int r = 0; r < 3; ++r) pr.P[r] = R1[3 * r] * d[0] + R1[3 * r + 1] * d[1] + R1[3 * r + 2] * d[2];
      const double len = std::hypot(pr.P[0], pr.P[1], pr.P[2]);
      for (double& c : pr.P) c /= len;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          pr.R[3 * i + j] = 0;
          for (int k = 0; k < 3; ++k) pr.R[3 * i + j] += R2[3 * i + k] * R1[3 * j + k];
        }
      out.push_back(pr);
    }
    return out;
  }();
  return pairs;
}

double AngleDeg(const double* a, const double* b) {
  const double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  return std::acos(std::fmax(-1.0, std::fmin(1.0, c))) / kDeg;
}

double RotErrDeg(const double* a, const double* b) {
  double tr = 0;
  for (int k = 0; k < 9; ++k) tr += a[k] * b[k];
  return std::acos(std::fmax(-1.0, std::fmin(1.0, (tr - 1) / 2))) / kDeg;
}

struct Errors {
  double dir = 0, rot = 0;
  int n = 0;
  void Report(benchmark::State& state) const {
    state.counters["dirErrDeg"] = n ? dir / n : NAN;
    state.counters["rotErrDeg"] = n ? rot / n : NAN;
  }
};

// Rw = Ry(a1)·Rx(a0)·Rz(a2).
void RotationOf(const double* a, double* R) {
  const double cx = std::cos(a[0]), sx = std::sin(a[0]), cy = std::cos(a[1]), sy = std::sin(a[1]);
  const double cz = std::cos(a[2]), sz = std::sin(a[2]);
  const double M[9] = {cz, -sz, 0, cx * sz, cx * cz, -sx, sx * sz, sx * cz, cx};
  const double Y[9] = {cy, 0, sy, 0, 1, 0, -sy, 0, cy};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      R[3 * i + j] = 0;
      for (int k = 0; k < 3; ++k) R[3 * i + j] += Y[3 * i + k] * M[3 * k + j];
    }
}

void BM_AutoSeedSearch(benchmark::State& state) {
  UsePool pool(static_cast<int>(state.range(0)));
  const auto& pairs = Pairs();
  double head[3], alt[3];
  AutoSeedHeadingRange(0, 0, 0, head);
  AutoSeedAltitudeRange(0, 0, alt);
  const double fov = 2 * std::atan(1 / pairs[0].focal) / kDeg;
  const auto configs = AutoSeedConfigs(head, alt, {fov}, 1);
  Errors err;
  int s = 0;
  for (auto _ : state) {
    const Pair& p = pairs[s++ % kShots];
    AutoSeedContext c;
    c.aspect = p.aspect;
    c.uv = p.uv;
    const int n = static_cast<int>(p.uv.size() / 4);
    c.far.assign(n, 0);
    for (int i = 0; i < n; ++i) c.index.push_back(i);
    c.pts.assign(3 * n, 0);
    const AutoSeedConfig best = AutoSeedSearch(c, configs);
    double P[3], R[9];
    AutoSeedSecondPosition(c, best, P);
    RotationOf(best.ang, R);
    err.dir += AngleDeg(P, p.P);
    err.rot += RotErrDeg(R, p.R);
    ++err.n;
  }
  err.Report(state);
}

// OpenCV in pixels with its own axes (y down, z forwards): the pose it
// recovers is turned into ours by F = diag(1, -1, -1).
void BM_CvEssential(benchmark::State& state) {
  const auto& pairs = Pairs();
  Errors err;
  int s = 0;
  for (auto _ : state) {
    const Pair& p = pairs[s++ % kShots];
    const double fpx = p.focal * 960;
    std::vector<cv::Point2d> a, b;
    // u in half-widths, v in half-heights (down): pixels 960 + 960·u, 540 + 540·v.
    for (size_t i = 0; i + 3 < p.uv.size(); i += 4) {
      a.emplace_back(960 + 960 * p.uv[i], 540 + 540 * p.uv[i + 1]);
      b.emplace_back(960 + 960 * p.uv[i + 2], 540 + 540 * p.uv[i + 3]);
    }
    const cv::Mat K = (cv::Mat_<double>(3, 3) << fpx, 0, 960, 0, fpx, 540, 0, 0, 1);
    cv::Mat mask, R, t;
    const cv::Mat E = cv::findEssentialMat(a, b, K, cv::RANSAC, 0.999, 1.0, mask);
    if (E.rows != 3) continue;
    cv::recoverPose(E, a, b, K, R, t, mask);
    // x2 = R·x1 + t in OpenCV axes; ours x = F·x_cv.
    double Rw[9], P[3];
    const double F[3] = {1, -1, -1};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) Rw[3 * i + j] = F[i] * R.at<double>(i, j) * F[j];
    // The centre: -Rᵀ·t, in our axes.
    for (int i = 0; i < 3; ++i) {
      double c = 0;
      for (int k = 0; k < 3; ++k) c -= R.at<double>(k, i) * t.at<double>(k);
      P[i] = F[i] * c;
    }
    const double len = std::hypot(P[0], P[1], P[2]);
    for (double& c : P) c /= len;
    err.dir += AngleDeg(P, p.P);
    err.rot += RotErrDeg(Rw, p.R);
    ++err.n;
  }
  err.Report(state);
}

}  // namespace

BENCHMARK(BM_AutoSeedSearch)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->Iterations(16);
BENCHMARK(BM_CvEssential)->Unit(benchmark::kMillisecond)->Iterations(16);
