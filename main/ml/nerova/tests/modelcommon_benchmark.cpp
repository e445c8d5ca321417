// A 1080p 8-bit BGR frame to planar float RGB at full size (samples over
// 255) through the shared converters, beside OpenCV's blobFromImage doing
// the same (scale 1/255, swapRB), at 1 and 8 threads. The plug-in meets
// the frame as the host wraps it, rows bottom-up, and also top-down as
// OpenCV reads it.
#include <benchmark/benchmark.h>
#include <torch/torch.h>

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/tests/denoisefixture.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

float sample(int x, int y, int c) { return float((x * 7 + y * 13 + c * 101 + x * y) % 256); }

void pluginConvert(benchmark::State& state, bool bottomUp) {
  // libtorch's work threads take the count when the back end's own thread
  // first computes, so each count gets a model context of its own.
  at::set_num_threads(static_cast<int>(state.range(0)));
  auto context = ML::Testing::realModelContext();
  ML::ModelCommon common(context);
  ML::Ptr<ML::Image> frame(ML::Testing::TestImage::make(kWidth, kHeight, ML::DataType::U8,
                                                        ML::Image::BGR, sample, bottomUp));
  ML::Ptr<ML::Image> planes(ML::make<ML::ImageImp>(
      ML::Image::Rect{0, 0, kWidth, kHeight}, ML::Image::RGB, ML::Image::CHW, ML::DataType::F32));
  auto tensor = context->createTensor({1, 3, kHeight, kWidth}, ML::DataType::F32);
  common.imageToTensor(frame, planes, tensor);  // builds the converter
  for (auto _ : state) common.imageToTensor(frame, planes, tensor);
  state.SetItemsProcessed(state.iterations());
}

void BM_PluginBottomUp(benchmark::State& state) { pluginConvert(state, true); }
void BM_PluginTopDown(benchmark::State& state) { pluginConvert(state, false); }

void BM_OpenCvBlobFromImage(benchmark::State& state) {
  cv::setNumThreads(static_cast<int>(state.range(0)));
  cv::Mat frame(kHeight, kWidth, CV_8UC3);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c) frame.ptr<uint8_t>(y)[3 * x + c] = uint8_t(sample(x, y, c));
  cv::Mat blob;
  for (auto _ : state) {
    cv::dnn::blobFromImage(frame, blob, 1.0 / 255.0, cv::Size(), cv::Scalar(), true, false, CV_32F);
    benchmark::DoNotOptimize(blob.data);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PluginBottomUp)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PluginTopDown)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenCvBlobFromImage)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
