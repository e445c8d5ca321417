// torchvision's small RAFT (random weights, scripted by the test-model
// generator) at 384 x 640 through the optical-flow model, with its
// conversions in and out, beside the same module called straight through
// libtorch on tensors already in its layout.
#include <benchmark/benchmark.h>
#include <torch/script.h>

#include <string>

#include "ml/nerova/models/raftcontext.h"
#include "ml/nerova/models/tests/flowfixture.h"

namespace {

constexpr int kHeight = 384, kWidth = 640;

void BM_RaftSmallThroughThePlugin(benchmark::State& state) {
  auto context = ML::Testing::realModelContext();
  ML::RAFT::Context raft(context, std::make_shared<ML::ModelCommon>(context));
  ML::Testing::TestHost host;
  host.setInputFrame(0, ML::Testing::movedTexture(kWidth, kHeight, 0, 0));
  host.setInputFrame(1, ML::Testing::movedTexture(kWidth, kHeight, 3, 1));
  host.renderRect = {0, 0, kWidth, kHeight};
  host.outputType = ML::DataType::F32;
  host.outputFormat = ML::Image::RG;
  const ML::ModelInfo entry = ML::Testing::flowModel("raft", "raft_small", kHeight, kWidth);
  for (int warm = 0; warm < 3; ++warm) raft.render(host, nullptr, false, entry, 3);
  for (auto _ : state) raft.render(host, nullptr, false, entry, 3);
}

void BM_RaftSmallInLibtorch(benchmark::State& state) {
  torch::jit::Module module = torch::jit::load(std::string(ML_TESTMODELS) + "/raft_small.pt");
  module.eval();
  torch::NoGradGuard noGrad;
  const std::vector<torch::jit::IValue> inputs = {torch::rand({1, 3, kHeight, kWidth}),
                                                  torch::rand({1, 3, kHeight, kWidth}),
                                                  torch::ones({1, 2, 1, 1})};
  for (int warm = 0; warm < 3; ++warm) module.forward(inputs);
  for (auto _ : state) benchmark::DoNotOptimize(module.forward(inputs).toTensor().data_ptr());
}

BENCHMARK(BM_RaftSmallThroughThePlugin)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_RaftSmallInLibtorch)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
