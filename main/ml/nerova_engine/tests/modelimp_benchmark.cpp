// One 3-convolution, 32-channel network on a 256 x 256 frame, run straight
// through libtorch and through the back end's entry (a TorchScript model,
// frozen or optimized for inference, and the same network as a one-node
// graph model) with set, run and get, on 1 and 15 threads. Each entry run
// has its straight peer of the same computation: Straight for Frozen and
// GraphModel, StraightOptimized for Optimized. The goal: the back end's
// overhead is at most max(0.3 ms, 3 %). Run after `ctest -R ml_testmodels`,
// which writes the models.
//
// The intra-op thread count of this libtorch (OpenMP) belongs to the thread
// that sets it: the entry runs networks on the back end's work thread, so
// the count is set there, as the straight runs set it on theirs. The
// straight runs also run off the main thread, as the work thread does.
//
// Each run also counts the page faults of the process per iteration. The C
// library gives a thread's freed activations back to the system once they
// gather at the top of its heap, and the next run faults them in again:
// about 6,000 faults, a few milliseconds, a run. Whether a straight run pays
// that depends on where its heap's other blocks happen to lie, and changes
// from one process to the next; the back end keeps its runs' blocks
// (runmemory.h) and pays it in no run. A straight median with faults is the
// unlucky layout: compare the entry against one without.
#include <benchmark/benchmark.h>
#include <ATen/Parallel.h>
#include <torch/script.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "ml/mlbackend.h"
#include "ml/nerova_engine/engineconfig.h"
#include "ml/nerova_engine/enginecontext.h"
#include "ml/nerova_engine/tests/enginefixture.h"

extern "C" int32_t mlMain(ML::Backend::ApiCall* call, void*);

namespace {

namespace fs = std::filesystem;
constexpr int64_t kSide = 256;

fs::path Models() { return ML_TESTMODELS; }

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// Runs before the timed ones, on both sides: TorchScript's executor profiles
// the first run and optimizes the graph on the second, and the first run
// faults in its memory; with the few iterations of 15 threads under load
// those would weigh in the median.
template <class Run>
void warmUp(const Run& run) {
  for (int i = 0; i < 3; ++i) run();
}

// The page faults since `start`, per iteration.
void countFaults(benchmark::State& state, long start) {
  state.counters["faults"] = benchmark::Counter(double(minorFaults() - start), benchmark::Counter::kAvgIterations);
}

void StraightOnThisThread(benchmark::State& state, bool optimized) {
  at::set_num_threads(static_cast<int>(state.range(0)));
  torch::NoGradGuard noGrad;
  auto loaded = torch::jit::load((Models() / "conv3.pt").string());
  loaded.eval();
  auto module = optimized ? torch::jit::optimize_for_inference(loaded) : torch::jit::freeze(loaded);
  std::vector<float> in(3 * kSide * kSide, 0.25f), out(in.size());
  const auto run = [&] {
    at::Tensor x = torch::from_blob(in.data(), {1, 3, kSide, kSide});
    at::Tensor y = module.forward({x}).toTensor();
    std::memcpy(out.data(), y.data_ptr<float>(), out.size() * sizeof(float));
    benchmark::DoNotOptimize(out.data());
  };
  warmUp(run);
  const long faults = minorFaults();
  for (auto _ : state) run();
  countFaults(state, faults);
}

void StraightRun(benchmark::State& state, bool optimized) {
  std::thread([&] { StraightOnThisThread(state, optimized); }).join();
}

void Straight(benchmark::State& state) { StraightRun(state, false); }
void StraightOptimized(benchmark::State& state) { StraightRun(state, true); }

// Through the entry: mode 1, mode 2 for the model, mode 3 for the tensors.
void ThroughTheBackEnd(benchmark::State& state, const char* model, bool optimized) {
  const fs::path dir = fs::temp_directory_path() / ("modelimp_bench_" + std::to_string(getpid()));
  fs::create_directories(dir / "cache");
  std::ofstream(dir / "nerova_engine.json") << R"j({"os_version_text": "Version 12.0 (Linux)", )j"
                                            << R"("torch_optimize_for_inference": )" << (optimized ? "true}" : "false}");
  ML::Engine::setEngineConfigFile(dir / "nerova_engine.json");
  ML::Backend::InitCall init(0, ML::makeString((dir / "cache").string()), ML::makeString(Models().string()));
  ML::Backend::LoadModelCall load(nullptr, ML::makeString(model), ML::makeString(""));
  if (mlMain(&init, nullptr) != 0 || (load.context = init.context, mlMain(&load, nullptr)) != 0) {
    state.SkipWithError((init.error.str() + load.error.str()).c_str());
    return;
  }
  const int threads = static_cast<int>(state.range(0));
  dynamic_cast<ML::Engine::NerovaEngineContext&>(*init.context).workThread->runInThread([threads] {
    at::set_num_threads(threads);
  });
  ML::Backend::CreateTensorCall makeIn(init.context, shapeOf({1, 3, kSide, kSide}), ML::DataType::F32);
  ML::Backend::CreateTensorCall makeOut(init.context, shapeOf({1, 3, kSide, kSide}), ML::DataType::F32);
  mlMain(&makeIn, nullptr);
  mlMain(&makeOut, nullptr);
  auto binding = load.model->makeIoBinding().value;
  std::vector<float> in(3 * kSide * kSide, 0.25f), out(in.size());
  const auto run = [&] {
    makeIn.tensor->set(in.data());
    binding->bindInput(0, makeIn.tensor);
    binding->bindOutput(0, makeOut.tensor);
    if (load.model->runModelWithIoBinding(binding).code != 0) state.SkipWithError("run failed");
    makeOut.tensor->get(out.data());
    benchmark::DoNotOptimize(out.data());
  };
  warmUp(run);
  const long faults = minorFaults();
  for (auto _ : state) run();
  countFaults(state, faults);
  binding.reset();
  load.model.reset();
  init.context.reset();
  ML::Engine::setEngineConfigFile({});
  fs::remove_all(dir);
}

void Frozen(benchmark::State& state) { ThroughTheBackEnd(state, "conv3.pt", false); }
void Optimized(benchmark::State& state) { ThroughTheBackEnd(state, "conv3.pt", true); }
void GraphModel(benchmark::State& state) { ThroughTheBackEnd(state, "conv3.mlmodel", false); }

BENCHMARK(Straight)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(StraightOptimized)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Frozen)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Optimized)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GraphModel)->Arg(1)->Arg(15)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
