// The grid solver's error over 40 frames of a 9 x 6 chart beside OpenCV's
// plain homography fit and reprojection of the same points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "lens/groovy.h"
#include "lens/lensmodel.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kFrames = 40, kCols = 9, kRows = 6;
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// The chart on frame f through a known lens, in normalised coordinates.
struct Chart {
  // Indexed by frame, then by point in the order of target, so image[f][k] is where target[k]
  // lands on frame f.
  std::vector<std::vector<cv::Point2d>> image;
  std::vector<cv::Point2d> target;
  Chart() {
    QmLensSolver truth;
    truth.lensfov = 50 * kDeg;
    truth.quadratic = -0.08;
    truth.SetLensType(1, kLensRadial);
    // Unit spacing centred on the origin, row by row: x runs from -4 to 4 and y from -2.5 to 2.5,
    // 54 points in all.
    for (int j = 0; j < kRows; ++j)
      for (int i = 0; i < kCols; ++i) target.emplace_back(i - 4, j - 2.5);
    for (int f = 0; f < kFrames; ++f) {
      std::vector<cv::Point2d> pts;
      // The two tilts cycle with periods 5 and 7, so 35 frames differ and the last five repeat the
      // first: frames 4 and 39 both get 10 and 4 degrees.
      const double a = (f % 5 - 2) * 5 * kDeg, b = (f % 7 - 3) * 4 * kDeg;
      for (const cv::Point2d& t : target) {
        // Turns the flat chart about y, then about x, and pushes it 14 units down negative z,
        // which keeps every point in front of the camera.
        const double x1 = t.x * std::cos(a), z1 = -t.x * std::sin(a);
        const double y2 = t.y * std::cos(b) - z1 * std::sin(b), z2 = t.y * std::sin(b) + z1 * std::cos(b) - 14.0;
        double q[3] = {x1, y2, z2}, x, y;
        const double n = std::sqrt(x1 * x1 + y2 * y2 + z2 * z2);
        for (double& c : q) c /= n;
        int ok;
        truth.lensModel->MapBack(q, &x, &y, &ok);
        pts.emplace_back(x, y);
      }
      image.push_back(pts);
    }
  }
};

const Chart& TheChart() {
  // Built on the first call and then shared, so both benchmarks measure the same points and
  // neither times the projection.
  static const Chart chart;
  return chart;
}

void BM_GroovyRMSErr(benchmark::State& state) {
  const Chart& c = TheChart();
  QilI scene(1);
  const int cam = NewScene(&scene).row;
  scene.mondoDepth++;
  scene.SetInt(kFrames, A_SHOT, 0, ShotF::FrameCount);
  scene.SetInt(0, A_SHOT, 0, ShotF::Start);
  scene.SetInt(kFrames - 1, A_SHOT, 0, ShotF::Stop);
  for (size_t k = 0; k < c.target.size(); ++k) {
    const int t = scene.CreateTracker(cam);
    // The name carries the chart position, since SetPos2D stores only image positions; the first
    // one reads "Grid-4.000000x-2.500000".
    const std::string name = "Grid" + std::to_string(c.target[k].x) + "x" + std::to_string(c.target[k].y);
    scene.SetString(name.c_str(), A_TRACKER, t, TrkF::Name);
    scene.SetEnable(t, 0, true);
    for (int f = 0; f < kFrames; ++f) scene.SetPos2D(t, f, 7, c.image[f][k].x, c.image[f][k].y, true, 1);
  }
  scene.RebuildObjectTrackerLists();
  auto* g = new Groovy(&scene, cam);
  g->doLens = 0;
  g->lensfov = 50 * kDeg;
  // Deliberately off the chart's -0.08, and no UpdateLens follows, so every iteration evaluates
  // the same lens with an error left to measure.
  g->quadratic = -0.07;
  g->SetLensType(1, kLensRadial | kLensOptQuadratic);
  g->BuildTrackers();
  double px = 0, nm = 0;
  for (auto _ : state) {
    g->RMSErr(&px, &nm);
    benchmark::DoNotOptimize(px);
  }
  state.counters["rms_px"] = px;
  // Items are frames, so the reported rate compares directly with the OpenCV benchmark's.
  state.SetItemsProcessed(state.iterations() * kFrames);
  g->Release();
}
BENCHMARK(BM_GroovyRMSErr)->Unit(benchmark::kMicrosecond);

void BM_OpenCVHomographyAndReprojection(benchmark::State& state) {
  const Chart& c = TheChart();
  double rms = 0;
  for (auto _ : state) {
    double sum = 0;
    int count = 0;
    for (int f = 0; f < kFrames; ++f) {
      // Method 0 is least squares over all points. A homography has no lens term, so the chart's
      // radial curve stays in the residual.
      const cv::Mat h = cv::findHomography(c.target, c.image[f], 0);
      std::vector<cv::Point2d> back;
      cv::perspectiveTransform(c.target, back, h);
      for (size_t k = 0; k < back.size(); ++k) {
        const cv::Point2d d = back[k] - c.image[f][k];
        sum += d.dot(d);
        ++count;
      }
    }
    // Root mean square distance per point over 40 x 54 = 2160 points, in normalised coordinates,
    // not pixels.
    rms = std::sqrt(sum / count);
    benchmark::DoNotOptimize(rms);
  }
  state.counters["rms"] = rms;
  state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_OpenCVHomographyAndReprojection)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
