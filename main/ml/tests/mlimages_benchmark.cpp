// A 1920 x 1080 8-bit colour frame converted to float RGB, as the plug-in
// gets frames that cannot be wrapped, beside OpenCV's cvtColor + convertTo,
// on 1 and 15 threads.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <vector>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "ml/mlimages.h"
#include "testing/benchpool.h"

namespace {

ImgBuffer* Frame() {
  static ImgBuffer* frame = [] {
    ImgBuffer* b = NewGeneric24(1920, 1080, nullptr, 1);
    b->AddRef();
    std::vector<uint8_t> row(3 * 1920);
    for (int y = 0; y < 1080; ++y) {
      for (int i = 0; i < 3 * 1920; ++i) row[i] = static_cast<uint8_t>(i * 7 + y * 3);
      b->PutRow8(0, y, 1920, row.data());
    }
    return b;
  }();
  return frame;
}

void BM_CopiedImage(benchmark::State& state) {
  UseBenchThreads(static_cast<int>(state.range(0)));
  ImgBuffer* frame = Frame();
  for (auto _ : state) {
    frame->AddRef();
    ML::Ptr<MLImageImpCopied> image = ML::make<MLImageImpCopied>(frame);
    benchmark::DoNotOptimize(image->getData());
  }
  state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 3);
}
BENCHMARK(BM_CopiedImage)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_OpenCvCvtColorConvertTo(benchmark::State& state) {
  cv::setNumThreads(static_cast<int>(state.range(0)));
  ImgBuffer* frame = Frame();
  void* pixels = nullptr;
  ImgLayout layout{};
  frame->GetLayout(&layout, &pixels, nullptr);
  // The stored rows as they are (bottom-up); the row order costs nothing.
  cv::Mat bgr(1080, 1920, CV_8UC3, pixels, layout.rowBytes);
  for (auto _ : state) {
    cv::Mat rgb, out;
    cv::cvtColor(bgr, rgb, cv::COLOR_BGR2RGB);
    rgb.convertTo(out, CV_32FC3, 1.0 / 255);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetBytesProcessed(state.iterations() * 1920 * 1080 * 3);
}
BENCHMARK(BM_OpenCvCvtColorConvertTo)->Arg(1)->Arg(15)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
