// Checker-corner detection on a 1080p board: the grid tracker tool (corner
// filter, dot scan and refined trackers) on 1 and on 15 threads, beside
// OpenCV's findChessboardCornersSB with cornerSubPix on the same frame.
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "lens/tests/lensgridcv.h"
#include "tracker/tests/synthdots.h"

namespace {

// The board spans 1600 x 900 pixels before bending, so it leaves a light margin of 160 and 90
// pixels; 16 x 9 squares have 15 x 8 = 120 inner corners.
constexpr int kW = 1920, kH = 1080, kCols = 16, kRows = 9;  // squares
constexpr double kSquare = 100;

// A board of soft-edged squares bent by a slight barrel distortion.
const cv::Mat& Board() {
  // Drawn once, on the first call; both benchmarks make that call before their timed loops.
  static cv::Mat board = [] {
    cv::Mat m(kH, kW, CV_8UC1);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        double sum = 0;
        for (int s = 0; s < 4; ++s) {
          // Four samples a quarter pixel apart soften the edges: two light and two dark ones give
          // (230 + 230 + 25 + 25) / 4, stored as 127.
          const double px = x - kW / 2.0 + 0.25 * (s % 2) - 0.125, py = y - kH / 2.0 + 0.25 * (s / 2) - 0.125;
          const double r2 = (px * px + py * py) / (kH * kH / 4.0), f = 1 + 0.02 * r2;
          const double ux = px / f / kSquare + kCols / 2.0, uy = py / f / kSquare + kRows / 2.0;
          // Tested before the casts below, which cut towards zero and would put -0.5 into square
          // 0.
          const bool inside = ux >= 0 && uy >= 0 && ux < kCols && uy < kRows;
          sum += !inside ? 200 : ((static_cast<int>(ux) + static_cast<int>(uy)) % 2 ? 230 : 25);
        }
        m.at<uint8_t>(y, x) = static_cast<uint8_t>(sum / 4);
      }
    return m;
  }();
  return board;
}

void BM_GridTrackers(benchmark::State& state) {
  SetUpGridTracking();
  StillImages still;
  still.grey = Board();
  ParallelPool* pool = PoolOf(static_cast<int>(state.range(0)));
  ParallelPool* saved = ThePool;
  // The global pool is swapped for the whole loop and must be put back, or later benchmarks would
  // run on this one's thread count.
  ThePool = pool;
  size_t corners = 0;
  for (auto _ : state) {
    // A fresh scene each pass keeps trackers from piling up; its set-up counts in the time.
    StillScene scene(still.grey);
    corners = GridTrackerCorners(&scene, &still, pool).size();
    benchmark::DoNotOptimize(corners);
  }
  ThePool = saved;
  state.counters["corners"] = static_cast<double>(corners);
}
// Wall time, since the calling thread's CPU time would miss work done on pool threads.
BENCHMARK(BM_GridTrackers)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCVChessboardSB(benchmark::State& state) {
  cv::setNumThreads(static_cast<int>(state.range(0)));
  const cv::Mat& board = Board();
  size_t corners = 0;
  for (auto _ : state) {
    std::vector<cv::Point2f> found;
    // OpenCV takes inner corners, one fewer than the squares each way; refinement runs only when
    // the board is found.
    if (cv::findChessboardCornersSB(board, cv::Size(kCols - 1, kRows - 1), found))
      cv::cornerSubPix(board, found, cv::Size(11, 11), cv::Size(-1, -1),
                       cv::TermCriteria(cv::TermCriteria::EPS + cv::TermCriteria::COUNT, 30, 0.01));
    corners = found.size();
    benchmark::DoNotOptimize(corners);
  }
  state.counters["corners"] = static_cast<double>(corners);
}
BENCHMARK(BM_OpenCVChessboardSB)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
