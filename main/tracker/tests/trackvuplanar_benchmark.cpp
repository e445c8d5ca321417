// The tracker view's paint of a planar tracker: its 390 x 335 pattern of a
// 960 x 540 frame rectified into a 512 x 512 view with an in-plane mask
// over a quarter of it, and turned into the view's picture over the
// checkerboard, at 1 and 15 threads; beside OpenCV's warpPerspective of the
// same quad into 512 x 512 and addWeighted over a checkerboard by the mask.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

#include "planar/tests/zpools.h"
#include "tracker/tests/planarpaintcase.h"

namespace {

using namespace planarpaintcase;

cv::Mat Picture() { return cv::Mat(kH, kW, CV_8UC3, const_cast<uint8_t*>(PictureBytes().data())).clone(); }

void BM_TrackerViewPlanarPaint(benchmark::State& state) {
  ThePool = TestPool(static_cast<int>(state.range(0)));
  Case paint;
  std::vector<uint8_t> dib;
  for (auto _ : state) {
    if (!paint.Paint(&dib)) return state.SkipWithError("no pattern");
    benchmark::DoNotOptimize(dib.data());
  }
  ThePool = nullptr;
}
BENCHMARK(BM_TrackerViewPlanarPaint)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

// The picture's share alone: the 512 x 512 colour pattern to the DIB.
void BM_PlanarPatternToDib(benchmark::State& state) {
  ZImage* z = ZImageNew(kView, kView, 4);
  z->white = 255;
  for (int y = 0; y < kView; ++y)
    for (int c = 0; c < 4; ++c)
      for (int x = 0; x < kView; ++x) z->Row(y, c)[x] = c == 0 ? (x < kView / 2 ? 1.0f : 0.5f) : (x * c + y) % 256;
  std::vector<uint8_t> dib;
  for (auto _ : state) {
    PlanarPatternToDib(*z, 1, 0, 0x505050, 0x686868, &dib);
    benchmark::DoNotOptimize(dib.data());
  }
  ZImageFree(z);
}
BENCHMARK(BM_PlanarPatternToDib)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenCVWarpPerspectiveAddWeighted(benchmark::State& state) {
  cv::setNumThreads(static_cast<int>(state.range(0)));
  const cv::Mat frame = Picture();
  const cv::Point2f from[4] = {{(float)kX0, (float)kY0}, {(float)kX1, (float)kY0}, {(float)kX0, (float)kY1},
                               {(float)kX1, (float)kY1}};
  const cv::Point2f to[4] = {{0, 0}, {kView - 1.0f, 0}, {0, kView - 1.0f}, {kView - 1.0f, kView - 1.0f}};
  const cv::Mat h = cv::getPerspectiveTransform(from, to);
  cv::Mat checker(kView, kView, CV_8UC3), mask(kView, kView, CV_8UC1, cv::Scalar(255));
  for (int y = 0; y < kView; ++y)
    for (int x = 0; x < kView; ++x)
      checker.at<cv::Vec3b>(y, x) = ((y >> 3) & 1) == ((x >> 3) & 1) ? cv::Vec3b(0x68, 0x68, 0x68) : cv::Vec3b(0x50, 0x50, 0x50);
  mask(cv::Rect(0, 0, kView / 2, kView / 2)).setTo(0);
  cv::Mat warped, blended, out;
  for (auto _ : state) {
    cv::warpPerspective(frame, warped, h, cv::Size(kView, kView), cv::INTER_LINEAR);
    cv::addWeighted(warped, 1.0, checker, 0.0, 0.0, blended);
    out = checker.clone();
    blended.copyTo(out, mask);
    cv::flip(out, out, 0);  // bottom-up, as the view's picture
    benchmark::DoNotOptimize(out.data);
  }
  cv::setNumThreads(-1);
}
BENCHMARK(BM_OpenCVWarpPerspectiveAddWeighted)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
