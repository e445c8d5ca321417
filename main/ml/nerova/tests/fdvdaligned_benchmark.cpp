// 1080p frames of the flow-aligned denoiser (window 5, tile 512, the tiny
// test networks, so the network's cost is theirs) at one and at two renders
// at once, each rendering consecutive frames so that one new pair of flows
// is computed per frame; beside OpenCV's multi-frame non-local means over a
// window of 5 frames of the same size.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <opencv2/photo.hpp>
#include <vector>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/fdvdaligned.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/recentcachehost.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kDistinct = 8;

using ML::Image;
using ML::Ptr;
using ML::Testing::TestImage;

const std::vector<Ptr<TestImage>>& distinctFrames() {
  static const std::vector<Ptr<TestImage>> frames = [] {
    std::vector<Ptr<TestImage>> f;
    for (int k = 0; k < kDistinct; ++k)
      f.push_back(ML::Testing::rampFrame(kWidth, kHeight, ML::DataType::F32, Image::RGB, k));
    return f;
  }();
  return frames;
}

// One output image for every frame, so a long run does not keep them all.
class OneOutputHost : public ML::Testing::RecentCacheHost {
public:
  OneOutputHost() : RecentCacheHost(4) {
    renderRect = {0, 0, kWidth, kHeight};
    out = TestImage::make(kWidth, kHeight, ML::DataType::F32, Image::RGB);
  }
  ML::Result<Ptr<Image>> getOutputImage(MLCallContext*, int32_t,
                                        ML::Plugin::ImageSelector) override {
    return {0, nullptr, Ptr<Image>(out)};
  }
  ML::Result<Ptr<Image>> getInputImage(MLCallContext*, int32_t f, Image::Rect,
                                       ML::Plugin::ImageSelector) override {
    return {0, nullptr,
            Ptr<Image>(distinctFrames()[size_t((f % kDistinct + kDistinct) % kDistinct)])};
  }

private:
  Ptr<TestImage> out;
};

ML::ModelInfo info() {
  return ML::ModelInfo({{"modelType", "fdvd_aligned"},
                        {"modelId", "fdvda_test"},
                        {"modelDisplayName", "test"},
                        {"modelDescription", "test"},
                        {"params", {{"numFrames", 5}, {"execH", 512}, {"execW", 512}}}});
}

std::shared_ptr<ML::FdvdAligned_Context> sharedModel() {
  static std::mutex lock;
  static std::shared_ptr<ML::FdvdAligned_Context> model;
  std::lock_guard<std::mutex> hold(lock);
  if (!model) {
    auto context = ML::Testing::realModelContext();
    model = std::make_shared<ML::FdvdAligned_Context>(context,
                                                      std::make_shared<ML::ModelCommon>(context));
  }
  return model;
}

void BM_AlignedDenoise1080p(benchmark::State& state) {
  distinctFrames();
  const auto model = sharedModel();
  const auto modelInfo = info();
  OneOutputHost host;
  host.frame = 2 + 1000 * state.thread_index();
  model->render(host, nullptr, false, modelInfo, 1);  // loads, warms the flows
  for (auto _ : state) {
    ++host.frame;
    model->render(host, nullptr, false, modelInfo, 1);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OpenCvNlMeansMulti1080p(benchmark::State& state) {
  std::vector<cv::Mat> frames;
  for (int k = 0; k < 5; ++k) {
    const auto& f = distinctFrames()[size_t(k)];
    cv::Mat asFloat(kHeight, kWidth, CV_32FC3, f->getData(), size_t(f->getRowBytes()));
    cv::Mat bytes;
    asFloat.convertTo(bytes, CV_8UC3, 255.0);
    frames.push_back(bytes);
  }
  cv::Mat out;
  for (auto _ : state) {
    cv::fastNlMeansDenoisingColoredMulti(frames, out, 2, 5, 3, 3, 7, 21);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_AlignedDenoise1080p)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3)
    ->Threads(1);
BENCHMARK(BM_AlignedDenoise1080p)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3)
    ->Threads(2);
BENCHMARK(BM_OpenCvNlMeansMulti1080p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
