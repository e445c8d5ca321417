// Burning the label into a 4096 x 2160 frame, beside OpenCV compositing
// the same strip cells over the same frame with per-pixel alpha.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/parallel.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "persp/burn/burnin.h"

namespace {

// Times burning one label into a frame in two ways, with the burn-in itself and with an OpenCV
// blend. Both read the same shared Frame() and the same strip, so neither may change or delete
// that frame. The OpenCV side turns the strip into float colour and alpha before its loop, so that
// only the frame copy and the blends are timed.
constexpr int kW = 4096, kH = 2160;
const char kLabel[] = "{01:23:45:12}";

ParallelPool* Pool() {
  static ParallelPool* pool = [] {
    auto* p = new ParallelPool();
    ParallelPool::Init(p, 8);
    return p;
  }();
  return pool;
}

ImgBuffer* Frame() {
  static ImgBuffer* frame = [] {
    ImgBuffer* b = NewGeneric24(kW, kH, nullptr, 1);
    std::vector<uint8_t> row(3 * kW);
    // The product wraps at 256: byte 37 is 259, stored as 3.
    for (int x = 0; x < 3 * kW; ++x) row[x] = static_cast<uint8_t>(x * 7);
    for (int y = 0; y < kH; ++y) b->PutRow8(0, y, kW, row.data());
    return b;
  }();
  return frame;
}

void BM_BurnInImage(benchmark::State& state) {
  ParallelPool* pool = state.range(0) ? Pool() : nullptr;
  const BurnInStrip& strip = BurnInStripOf(kBurnStripWide);
  for (auto _ : state) {
    ImgBuffer* out = BurnLabelInto(Frame(), kLabel, strip, pool);
    benchmark::DoNotOptimize(out);
    // Frame() serves every iteration, so this relies on the result being a separate image.
    delete out;
  }
}
BENCHMARK(BM_BurnInImage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same work with OpenCV: copy the frame, then blend each glyph's cell
// over its place with the strip's alpha.
void BM_OpenCvComposite(benchmark::State& state) {
  const BurnInStrip& strip = BurnInStripOf(kBurnStripWide);
  const int gw = strip.Width() / kBurnInGlyphCount, gh = strip.Height();
  cv::Mat frame(kH, kW, CV_8UC3);
  std::vector<uint8_t> row(3 * kW);
  for (int y = 0; y < kH; ++y) {
    Frame()->GetRow8(0, y, kW, row.data());
    std::memcpy(frame.ptr(y), row.data(), row.size());
  }
  cv::Mat bgra(gh, strip.Width(), CV_8UC4);
  // The strip's rows are stored bottom-up, so row y of the Mat comes from row gh - 1 - y.
  for (int y = 0; y < gh; ++y) std::memcpy(bgra.ptr(y), strip.Pixels() + static_cast<size_t>(gh - 1 - y) * strip.Width() * 4, strip.Width() * 4);
  cv::Mat stripF, alphaF;
  std::vector<cv::Mat> planes;
  cv::split(bgra, planes);
  planes[3].convertTo(alphaF, CV_32F, 1.0 / 255);
  cv::Mat rgb;
  cv::merge(std::vector<cv::Mat>{planes[0], planes[1], planes[2]}, rgb);
  rgb.convertTo(stripF, CV_32FC3);
  // mul() works channel by channel, so the alpha is repeated for all three colours.
  cv::Mat alpha3;
  cv::merge(std::vector<cv::Mat>{alphaF, alphaF, alphaF}, alpha3);
  const int n = static_cast<int>(std::strlen(kLabel));
  const int x0 = BurnInLabelX(kW, n, gw, gh), y0 = kH - 2 * gh;
  for (auto _ : state) {
    cv::Mat out = frame.clone();
    for (int j = 0; j < n; ++j) {
      const int g = BurnInGlyphIndex(kLabel[j]);
      if (g < 0) continue;
      cv::Rect cell(g * gw, 0, gw, gh), place(x0 + j * gw, y0, gw, gh);
      cv::Mat under;
      out(place).convertTo(under, CV_32FC3);
      // Strip 255 at alpha 0.25 over 100 gives 63.75 + 75 = 138.75, stored as 139.
      cv::Mat blended = stripF(cell).mul(alpha3(cell)) + under.mul(cv::Scalar::all(1) - alpha3(cell));
      // out(place) shares out's pixels and already has this size and type, so the result lands in
      // the frame.
      blended.convertTo(out(place), CV_8UC3);
    }
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_OpenCvComposite)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
