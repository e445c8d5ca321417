// 1080p frames per second of the denoiser at tile 512 (float frames; the
// box test stages, nearly free, and the heavier conv stages), beside the
// bound its networks set: tiles x (t1 + t2), the
// two stage models run straight in libtorch on one tile each. A frame in
// the steady state computes one new stage-1 window and one stage 2.
#include <benchmark/benchmark.h>
#include <torch/script.h>

#include <chrono>
#include <functional>

#include "ml/nerova/fastdvdnet.h"
#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/tests/denoisefixture.h"
#include "ml/nerova/tests/recentcachehost.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kTile = 512;

ML::ModelInfo stageInfo(const std::string& id) {
  return ML::ModelInfo(
      {{"modelType", "fdvd"},
       {"modelId", id},
       {"modelDisplayName", id},
       {"modelDescription", id},
       {"params", {{"availableTileSizes", {{{"execH", kTile}, {"execW", kTile}}}}}}});
}

// The plan's tiles over a frame: cores of the tile less both margins.
int tilesPerFrame() {
  const int cores = kTile - 2 * ML::FastDVDNet_Context::kTileMargin;
  return ((kWidth + cores - 1) / cores) * ((kHeight + cores - 1) / cores);
}

// Renders frame after frame of 1080p ramps through one denoiser.
class FrameRenderer {
public:
  explicit FrameRenderer(const std::string& id)
      : context(ML::Testing::realModelContext()),
        denoiser(context, std::make_shared<ML::ModelCommon>(context)),
        info(stageInfo(id)) {
    // Eight distinct frames, used in turn as frame numbers go up.
    for (int f = 0; f < 8; ++f)
      frames.push_back(
          ML::Testing::rampFrame(kWidth, kHeight, ML::DataType::F32, ML::Image::RGB, f));
    host.renderRect = {0, 0, kWidth, kHeight};
    host.outputType = ML::DataType::F32;
    host.outputFormat = ML::Image::RGB;
    next();  // loads the models and fills the first two windows
  }
  void next() {
    for (int f = frame - 2; f <= frame + 2; ++f) host.setInputFrame(f, frames[(f % 8 + 8) % 8]);
    host.frame = frame;
    denoiser.render(host, nullptr, false, info, 1);
    ++frame;
  }

private:
  std::shared_ptr<ML::ModelContext> context;
  ML::FastDVDNet_Context denoiser;
  ML::Testing::RecentCacheHost host{4};  // the last few stage-1 windows
  std::vector<ML::Ptr<ML::Testing::TestImage>> frames;
  const ML::ModelInfo info;
  int frame = 2;
};

// One frame's network work alone: every tile of the plan through stage 1
// and stage 2 in libtorch, loaded as the back end loads them (evaluation
// mode, frozen).
class StraightStages {
public:
  explicit StraightStages(const std::string& id) : stage1(load(id, 1)), stage2(load(id, 2)) {
    for (int k = 0; k < 3; ++k) inputs.emplace_back(torch::rand({1, 3, kTile, kTile}));
    inputs.emplace_back(torch::ones({1, 1, kTile, kTile}));
    next();
  }
  void next() {
    torch::NoGradGuard noGrad;
    for (int t = 0; t < tiles; ++t) {
      benchmark::DoNotOptimize(stage1.forward(inputs));
      benchmark::DoNotOptimize(stage2.forward(inputs));
    }
  }

  const int tiles = tilesPerFrame();

private:
  static torch::jit::Module load(const std::string& id, int stage) {
    torch::jit::Module m = torch::jit::load(std::string(ML_TESTMODELS) + "/" + id + "_stage" +
                                            std::to_string(stage) + "/model.pt");
    m.eval();
    return torch::jit::freeze(m);
  }
  torch::jit::Module stage1, stage2;
  std::vector<c10::IValue> inputs;
};

double secondsOf(const std::function<void()>& fn) {
  const auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The goal's measure: a frame through the plug-in and the same frame's
// stage runs straight in libtorch, in turn in every iteration, so that the
// load of a shared machine weighs on both alike. The time is the frame's;
// "straight_ms" the straight runs', "ratio" frame over straight.
void BM_DenoiseFrame1080p(benchmark::State& state, const std::string& id) {
  FrameRenderer renderer(id);
  StraightStages straight(id);
  double frameSeconds = 0, straightSeconds = 0;
  for (auto _ : state) {
    const double t = secondsOf([&] { renderer.next(); });
    frameSeconds += t;
    straightSeconds += secondsOf([&] { straight.next(); });
    state.SetIterationTime(t);
  }
  state.counters["frames/s"] = double(state.iterations()) / frameSeconds;
  state.counters["straight_ms"] = 1e3 * straightSeconds / double(state.iterations());
  state.counters["ratio"] = frameSeconds / straightSeconds;
  state.counters["tiles"] = straight.tiles;
}
BENCHMARK_CAPTURE(BM_DenoiseFrame1080p, box, std::string("box"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
BENCHMARK_CAPTURE(BM_DenoiseFrame1080p, conv, std::string("conv"))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The two stage models through the back end alone (no conversions or
// copies of the pipeline): the graph model the plug-in picks, or the
// TorchScript file.
void BM_StagesThroughBackEnd1080p(benchmark::State& state, const std::string& id, bool graph) {
  auto context = ML::Testing::realModelContext();
  const nlohmann::json options = {{"enable_refit", false},
                                  {"free_dim_overrides", {{"height", kTile}, {"width", kTile}}}};
  auto path = [&](int stage) {
    const std::string folder = id + "_stage" + std::to_string(stage);
    return graph ? ML::FastDVDNet_Context::stageModelPath("coreml", "12.0", id, stage, kTile, kTile)
                 : folder + "/model.pt";
  };
  auto stage1 = context->loadModel(path(1), options);
  auto stage2 = context->loadModel(path(2), options);
  std::vector<std::shared_ptr<ML::BackendTensor>> inputs;
  for (int k = 0; k < 3; ++k)
    inputs.push_back(context->createTensor({1, 3, kTile, kTile}, ML::DataType::F32));
  inputs.push_back(context->createTensor({1, 1, kTile, kTile}, ML::DataType::F32));
  for (auto& t : inputs) t->set(std::vector<float>(size_t(3) * kTile * kTile, 0.5f).data());
  auto out = context->createTensor({1, 3, kTile, kTile}, ML::DataType::F32);
  const int tiles = tilesPerFrame();
  for (auto _ : state)
    for (int t = 0; t < tiles; ++t) {
      stage1->run(inputs, {out});
      stage2->run(inputs, {out});
    }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_StagesThroughBackEnd1080p, box_graph, std::string("box"), true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_StagesThroughBackEnd1080p, conv_graph, std::string("conv"), true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_StagesThroughBackEnd1080p, conv_torchscript, std::string("conv"), false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
