// The tracker view's paint of a planar tracker: its 390 x 335 pattern of a
// 960 x 540 frame rectified into a 512 x 512 view with an in-plane mask
// over a quarter of it, and turned into the view's picture over the
// checkerboard, at 1 and 15 threads; beside OpenCV's warpPerspective of the
// same quad into 512 x 512 and addWeighted over a checkerboard by the mask.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

#include "core/globals.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "planar/planarmasks.h"
#include "planar/planarrun.h"
#include "planar/tests/zpools.h"
#include "planar/zimage.h"
#include "planar/zmask.h"
#include "prefs/wfprefs.h"
#include "prefs/wfpstore.h"
#include "scene/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "tracker/trackeraxs.h"
#include "tracker/trackvuplanar.h"

namespace {

constexpr int kW = 960, kH = 540, kView = 512;
// The quad: 390 x 335 pixels from (200, 100).
constexpr double kX0 = 200, kY0 = 100, kX1 = 590, kY1 = 435;

cv::Mat Picture() {
  cv::Mat m(kH, kW, CV_8UC3);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>((x * 7 + y * 3) & 255),
                                        static_cast<uint8_t>((x ^ y) & 255), static_cast<uint8_t>((x * y) >> 6 & 255));
  return m;
}

ImgBuffer* Frame(QilI*, int, int) {
  static ImgBuffer* frame = nullptr;
  if (!frame) {
    const cv::Mat m = Picture();
    frame = NewGeneric24(kW, kH, nullptr, 1);
    for (int y = 0; y < kH; ++y) frame->PutRow8(0, y, kW, m.ptr<uint8_t>(y));
    frame->AddRef();  // the cache's own
  }
  frame->AddRef();
  return frame;
}
bool Size(QilI*, int, int* w, int* h) {
  *w = kW, *h = kH;
  return true;
}

double U(double px, int n) { return (2 * px + 1) / n - 1; }

void BM_TrackerViewPlanarPaint(benchmark::State& state) {
  if (!TheWFPrefs) WFPStore::Create();
  ThePool = TestPool(static_cast<int>(state.range(0)));
  SetPlanarFrameSource({Frame, Size});
  QilI scene(1);
  ObjRef cam = NewScene(&scene);
  scene.mondoDepth++;
  scene.SetInt(1, A_SHOT, 0, ShotF::FrameCount);
  scene.SetDouble(static_cast<double>(kW) / kH, A_SHOT, 0, ShotF::ImageAspect);
  const int t = scene.CreateTracker(cam.row);
  scene.SetInt(4, A_TRACKER, t, TrkF::Kind);
  scene.SetEnable(t, 0, true);
  const double q[8] = {kX0, kY0, kX1, kY0, kX0, kY1, kX1, kY1};
  for (int c = 0; c < 4; ++c) scene.SetPlanarCornerKey(c, t, 0, Point{U(q[2 * c], kW), U(q[2 * c + 1], kH)});
  scene.TrackFrame(t, 0);
  const Point mask[4] = {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5}};
  for (int k = 0; k < 4; ++k) {
    scene.SetMaskVertex(t, k, mask[k]);
    scene.SetMaskVertexFlags(t, k, k == 0 ? 7 : 1);  // a sharp minus square
  }
  std::vector<uint8_t> dib;
  for (auto _ : state) {
    ZImage* pattern = BuildPlanarPattern(&scene, t, 0, kView, kView, 1);
    if (!pattern) return state.SkipWithError("no pattern");
    ZRect r{};
    if (ZImage* m = BuildInPlaneMask(&scene, t, kView, kView, &r)) {
      ZMultiplyWeight(pattern, m);
      ZImageFree(m);
    }
    PlanarPatternToDib(*pattern, 1, 0, 0x505050, 0x686868, &dib);
    benchmark::DoNotOptimize(dib.data());
    ZImageFree(pattern);
  }
  scene.mondoDepth--;
  SetPlanarFrameSource({});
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
