// 1080p frames per second of the denoiser at tile 512 (float frames; the
// box test stages, nearly free, and the heavier conv stages), beside the
// bound its networks set: tiles x (t1 + t2), the
// two stage models run straight in libtorch on one tile each. A frame in
// the steady state computes one new stage-1 window and one stage 2.
#include <benchmark/benchmark.h>
#include <torch/script.h>

#include <deque>
#include <map>

#include "ml/nerova/fastdvdnet.h"
#include "ml/nerova/modelcommon_standin.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/tests/denoisefixture.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kTile = 512;

// Keeps the last few stage-1 images only, so a long run stays in memory.
class BenchHost : public ML::Testing::TestHost {
public:
  ML::Result<ML::Ptr<ML::Buffer>> getCachedBuffer(MLCallContext* c, void* data,
                                                  const ML::StringPtr& key, uint64_t bytes,
                                                  ML::Plugin::ComputeCallback compute) override {
    const std::string k = ML::text(key);
    ML::Result<ML::Ptr<ML::Buffer>> answer;
    if (auto it = kept.find(k); it != kept.end()) {
      answer.value = it->second;
      return answer;
    }
    ML::Ptr<ML::Buffer> buffer(ML::make<ML::Testing::TestBuffer>(bytes));
    const ML::Result<ML::Void> r = compute(c, data, buffer);
    answer.code = r.code;
    answer.message = r.message;
    if (r.code != 0) return answer;
    kept[k] = buffer;
    order.push_back(k);
    if (order.size() > 4) {
      kept.erase(order.front());
      order.pop_front();
    }
    answer.value = buffer;
    return answer;
  }

private:
  std::map<std::string, ML::Ptr<ML::Buffer>> kept;
  std::deque<std::string> order;
};

ML::ModelInfo stageInfo(const std::string& id) {
  return ML::ModelInfo({{"modelType", "fdvd"},
                        {"modelId", id},
                        {"modelDisplayName", id},
                        {"modelDescription", id},
                        {"params", {{"availableTileSizes", {{{"execH", kTile}, {"execW", kTile}}}}}}});
}

void BM_DenoiseFrame1080p(benchmark::State& state, const std::string& id) {
  auto context = ML::Testing::realModelContext();
  ML::FastDVDNet_Context denoiser(context, std::make_shared<ML::ModelCommon>(context));
  BenchHost host;
  // Eight distinct frames, used in turn as frame numbers go up.
  std::vector<ML::Ptr<ML::Testing::TestImage>> frames;
  for (int f = 0; f < 8; ++f)
    frames.push_back(ML::Testing::rampFrame(kWidth, kHeight, ML::DataType::F32, ML::Image::RGB, f));
  host.renderRect = {0, 0, kWidth, kHeight};
  host.outputType = ML::DataType::F32;
  host.outputFormat = ML::Image::RGB;
  const ML::ModelInfo info = stageInfo(id);
  int frame = 2;
  auto renderNext = [&] {
    for (int f = frame - 2; f <= frame + 2; ++f) host.setInputFrame(f, frames[(f % 8 + 8) % 8]);
    host.frame = frame;
    denoiser.render(host, nullptr, false, info, 1);
    ++frame;
  };
  renderNext();  // loads the models and fills the first two windows
  for (auto _ : state) renderNext();
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_DenoiseFrame1080p, box, std::string("box"))->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DenoiseFrame1080p, conv, std::string("conv"))->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame's network work alone: every tile of the plan through
// stage 1 and stage 2 in libtorch.
void BM_StagesStraightInTorch1080p(benchmark::State& state, const std::string& id) {
  torch::NoGradGuard noGrad;
  // Loaded as the back end loads them: evaluation mode, frozen.
  auto load = [&](const char* stage) {
    torch::jit::Module m = torch::jit::load(std::string(ML_TESTMODELS) + "/" + id + stage);
    m.eval();
    return torch::jit::freeze(m);
  };
  auto stage1 = load("_stage1/model.pt");
  auto stage2 = load("_stage2/model.pt");
  const int cores = kTile - 2 * ML::FastDVDNet_Context::kTileMargin;
  const int tiles = ((kWidth + cores - 1) / cores) * ((kHeight + cores - 1) / cores);
  std::vector<c10::IValue> inputs;
  for (int k = 0; k < 3; ++k) inputs.emplace_back(torch::rand({1, 3, kTile, kTile}));
  inputs.emplace_back(torch::ones({1, 1, kTile, kTile}));
  for (auto _ : state)
    for (int t = 0; t < tiles; ++t) {
      benchmark::DoNotOptimize(stage1.forward(inputs));
      benchmark::DoNotOptimize(stage2.forward(inputs));
    }
  state.counters["tiles"] = tiles;
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_StagesStraightInTorch1080p, box, std::string("box"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_StagesStraightInTorch1080p, conv, std::string("conv"))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
  for (int k = 0; k < 3; ++k) inputs.push_back(context->createTensor({1, 3, kTile, kTile}, ML::DataType::F32));
  inputs.push_back(context->createTensor({1, 1, kTile, kTile}, ML::DataType::F32));
  for (auto& t : inputs) t->set(std::vector<float>(size_t(3) * kTile * kTile, 0.5f).data());
  auto out = context->createTensor({1, 3, kTile, kTile}, ML::DataType::F32);
  const int cores = kTile - 2 * ML::FastDVDNet_Context::kTileMargin;
  const int tiles = ((kWidth + cores - 1) / cores) * ((kHeight + cores - 1) / cores);
  for (auto _ : state)
    for (int t = 0; t < tiles; ++t) {
      stage1->run(inputs, {out});
      stage2->run(inputs, {out});
    }
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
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
