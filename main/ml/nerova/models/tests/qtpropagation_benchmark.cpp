// One object's mask propagated over 7 frames at 1920 x 1080 on the tiny
// networks, through the render driver and a test host, with the
// sub-models' finite-output check on (check:1) and off (check:0) in one
// run: the check's cost beside the propagation without it. Each iteration
// gives a fresh host, so nothing is replayed from its cache; the frames
// are made once and differ per frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/tests/qtfixture.h"

namespace {

constexpr int kW = 1920, kH = 1080, kStart = 10, kFrames = 7;

struct Propagation {
  Propagation() {
    for (int f = kStart; f < kStart + kFrames; ++f)
      frames.push_back(ML::Testing::rampFrame(kW, kH, ML::DataType::F32, ML::Image::RGB, f));
    Run();  // loads the sub-models
    // The same sub-models as the render's: one object at the exec and output size.
    ML::QT_RenderState state(ML::Testing::qtFreshState(1));
    ML::Testing::TestHost host;
    models = &qt->getModelsAndTmpState(host, nullptr, state, qt->getQtModelInfo(info), kH, kW).modelSet;
  }
  void Run() {
    ML::Testing::TestHost host;
    host.renderRect = {0, 0, kW, kH};
    host.indexedOutputs = true;
    host.intParams = {{300, 1}, {304, kStart}, {303, 0}};
    host.keyframes = {kStart};
    for (int i = 0; i < kFrames; ++i) host.setInputFrame(kStart + i, frames[size_t(i)]);
    host.setMask(kStart, mask);
    host.frame = kStart + kFrames - 1;  // propagates kStart .. this frame in one call
    host.mode = 4;
    qt->render(host, nullptr, false, info, 4);
  }
  void Check(bool on) {
    for (auto& [name, model] : *models) model->requireFiniteOutputs(on);
  }
  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
  std::shared_ptr<ML::QT_Context> qt = ML::Testing::makeQtContext(context);
  ML::ModelInfo info = ML::Testing::qtModelInfo("tiny");
  std::vector<ML::Ptr<ML::Testing::TestImage>> frames;
  ML::Ptr<ML::Testing::TestImage> mask = ML::Testing::rectMask(kW, kH, 640, 320, 1280, 768);
  ML::QT_Context::ModelSet* models = nullptr;
};

void BM_QtPropagation(benchmark::State& bench) {
  static Propagation propagation;
  propagation.Check(bench.range(0) != 0);
  for (auto _ : bench) propagation.Run();
  propagation.Check(true);
  bench.counters["frames_per_s"] =
      benchmark::Counter(double(kFrames) * double(bench.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QtPropagation)
    ->ArgName("check")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The two in turn within each iteration, so that a load that comes and goes
// on the machine weighs on both alike: "ratio" is the time with the check
// over the time without it.
void BM_QtPropagationCheckCost(benchmark::State& bench) {
  static Propagation propagation;
  double on = 0, off = 0;
  for (auto _ : bench) {
    const auto start = std::chrono::steady_clock::now();
    propagation.Check(true);
    propagation.Run();
    const auto between = std::chrono::steady_clock::now();
    propagation.Check(false);
    propagation.Run();
    const auto end = std::chrono::steady_clock::now();
    on += std::chrono::duration<double>(between - start).count();
    off += std::chrono::duration<double>(end - between).count();
    bench.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  propagation.Check(true);
  const double n = double(bench.iterations());
  bench.counters["on_ms"] = 1e3 * on / n;
  bench.counters["off_ms"] = 1e3 * off / n;
  bench.counters["ratio"] = on / off;
}
BENCHMARK(BM_QtPropagationCheckCost)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
