// One 3-convolution, 32-channel network on a 256 x 256 frame through the
// back end's entry (a TorchScript model, frozen or optimized for inference,
// and the same network as a one-node graph model) with set, run and get,
// on 1 and 15 threads, beside the same computation run straight through
// libtorch: the frozen module for Frozen and GraphModel, the optimized one
// for Optimized. Every iteration runs both sides in turn, the first side
// alternating, so that the load of a shared machine weighs on both alike.
// The time is the entry's mean. Per repetition, "straight_ms" is the
// straight runs' median, "ratio" the entry's median over it, and
// "overhead_ms" the median over pairs of iterations (one of each order) of
// the mean of their two differences: the side that runs second finds the
// caches as the first left them, which a single order would count as
// overhead of one side. A medians' measure, as a busy machine's few slow
// runs on either side would outweigh a fraction of a millisecond in a mean;
// "spread_ms" is the inter-quartile range of those pair means.
// The goal: the overhead is at most "goal_ms", max(0.3 ms, 3 %). Run after
// `ctest -R ml_testmodels`, which writes the models; for one thread, pin
// the process to an idle core (taskset -c N), where the caller, the work
// thread and both sides share one core and its caches.
//
// The straight runs run on the back end's work thread too, timed there: the
// intra-op thread count of this libtorch (OpenMP) belongs to the thread that
// sets it, and each thread that starts parallel regions keeps a team of its
// own. A straight caller with a team of 15 beside the work thread's would
// put more threads than cores in the process, and this OpenMP then lets
// every team's threads sleep soon after a region instead of waiting awake,
// which is not how either side runs alone. One team serves both here; the
// entry's time is the caller's, so it holds the hand-off to the work thread
// and back.
//
// "faults" and "straight_faults" count the page faults of the process per
// run of each side: both should have none (see keepFreedMemory).
#include <benchmark/benchmark.h>
#include <ATen/Parallel.h>
#include <malloc.h>
#include <torch/script.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <vector>

#include "ml/mlbackend.h"
#include "ml/nerova_engine/engineconfig.h"
#include "ml/nerova_engine/enginecontext.h"
#include "ml/nerova_engine/runmemory.h"
#include "ml/nerova_engine/tests/enginefixture.h"
#include "testing/scratch.h"

extern "C" int32_t mlMain(ML::Backend::ApiCall* call, void*);

namespace {

namespace fs = std::filesystem;
constexpr int64_t kSide = 256;

fs::path Models() { return ML_TESTMODELS; }

// The C library gives a thread's freed large blocks (the activations, 8 MB
// each) back to the system once they gather at the top of its heap, and the
// next run faults the same bytes in again: thousands of faults, a few
// milliseconds, a run, or none, as the heap's other blocks happen to lie.
// The back end keeps its runs' blocks (runmemory.h) and pays that in no
// run; the straight side is made to keep its freed memory too, so that the
// two compare the computation and not the heap's layout: one heap for all
// threads (a thread's own heaps are 64 MB each, and one left empty is
// unmapped whatever the settings), never trimmed, and the activations from
// it rather than from mappings of their own.
const bool keepFreedMemory = [] {
  mallopt(M_ARENA_MAX, 1);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  return true;
}();

long minorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  const size_t half = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + half, values.end());
  if (values.size() % 2) return values[half];
  return (values[half] + *std::max_element(values.begin(), values.begin() + half)) / 2;
}

// Not a number below four values, which have no quartiles to speak of.
double interQuartileRange(std::vector<double> values) {
  if (values.size() < 4) return std::nan("");
  std::sort(values.begin(), values.end());
  return values[values.size() * 3 / 4] - values[values.size() / 4];
}

double secondsOf(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The network straight through libtorch on the calling thread, from the
// caller's frame into the caller's buffer. Its activations come from kept
// blocks as the back end's runs do: from the C library's heap, the
// addresses of a run's 8 MB activations vary from run to run, and with them
// a one-thread run's time, by a few percent either way.
class Straight {
public:
  explicit Straight(bool optimized) {
    torch::NoGradGuard noGrad;
    auto loaded = torch::jit::load((Models() / "conv3.pt").string());
    loaded.eval();
    module = optimized ? torch::jit::optimize_for_inference(loaded) : torch::jit::freeze(loaded);
  }
  void run(std::vector<float>& in, std::vector<float>& out) {
    const ML::Engine::RunMemory::Run kept(memory);
    torch::NoGradGuard noGrad;
    at::Tensor x = torch::from_blob(in.data(), {1, 3, kSide, kSide});
    at::Tensor y = module.forward({x}).toTensor();
    std::memcpy(out.data(), y.data_ptr<float>(), out.size() * sizeof(float));
    benchmark::DoNotOptimize(out.data());
  }

private:
  ML::Engine::RunMemory memory;
  torch::jit::Module module;
};

// The network through the entry: mode 1, mode 2 for the model, mode 3 for
// the tensors; each run sets the input, binds, runs and gets the output.
class ThroughTheBackEnd {
public:
  ThroughTheBackEnd(const char* model, bool optimized, int threads)
      : dir(MakeScratchDir("modelimp_bench")) {
    fs::create_directories(dir / "cache");
    std::ofstream(dir / "nerova_engine.json") << R"j({"os_version_text": "Version 12.0 (Linux)", )j"
                                              << R"("torch_optimize_for_inference": )"
                                              << (optimized ? "true}" : "false}");
    ML::Engine::setEngineConfigFile(dir / "nerova_engine.json");
    ML::Backend::InitCall init(0, ML::makeString((dir / "cache").string()), ML::makeString(Models().string()));
    ML::Backend::LoadModelCall load(nullptr, ML::makeString(model), ML::makeString(""));
    if (mlMain(&init, nullptr) != 0 || (load.context = init.context, mlMain(&load, nullptr)) != 0) {
      error = init.error.str() + load.error.str();
      return;
    }
    context = init.context;
    this->model = load.model;
    dynamic_cast<ML::Engine::NerovaEngineContext&>(*context).workThread->runInThread(
        [threads] { at::set_num_threads(threads); });
    ML::Backend::CreateTensorCall makeIn(context, shapeOf({1, 3, kSide, kSide}), ML::DataType::F32);
    ML::Backend::CreateTensorCall makeOut(context, shapeOf({1, 3, kSide, kSide}), ML::DataType::F32);
    mlMain(&makeIn, nullptr);
    mlMain(&makeOut, nullptr);
    input = makeIn.tensor;
    output = makeOut.tensor;
    binding = this->model->makeIoBinding().value;
  }
  void onWorkThread(const std::function<void()>& job) {
    dynamic_cast<ML::Engine::NerovaEngineContext&>(*context).workThread->runInThread(job);
  }
  ~ThroughTheBackEnd() {
    binding.reset();
    input.reset();
    output.reset();
    model.reset();
    context.reset();
    ML::Engine::setEngineConfigFile({});
    fs::remove_all(dir);
  }
  // False when a step failed.
  bool run(std::vector<float>& in, std::vector<float>& out) {
    const bool ran = input->set(in.data()).code == 0 && binding->bindInput(0, input).code == 0 &&
                     binding->bindOutput(0, output).code == 0 &&
                     model->runModelWithIoBinding(binding).code == 0 && output->get(out.data()).code == 0;
    benchmark::DoNotOptimize(out.data());
    return ran;
  }

  std::string error;

private:
  fs::path dir;
  ML::Ptr<ML::Backend::Context> context;
  ML::Ptr<ML::Backend::Model> model;
  ML::Ptr<ML::Backend::Tensor> input, output;
  ML::Ptr<ML::Backend::ModelIoBinding> binding;
};

void BesideStraight(benchmark::State& state, const char* model, bool optimized) {
  const int threads = static_cast<int>(state.range(0));
  ThroughTheBackEnd entry(model, optimized, threads);
  if (!entry.error.empty()) {
    state.SkipWithError(entry.error.c_str());
    return;
  }
  std::vector<float> in(3 * kSide * kSide, 0.25f), out(in.size());
  std::optional<Straight> straight;
  entry.onWorkThread([&] { straight.emplace(optimized); });
  const auto straightSeconds = [&] {
    double t = 0;
    entry.onWorkThread([&] { t = secondsOf([&] { straight->run(in, out); }); });
    return t;
  };
  bool ran = true;
  // TorchScript's executor profiles the first run and optimizes the graph
  // on the second, and the first run faults in its memory: untimed, with
  // the few iterations of 15 threads under load they would weigh in.
  for (int i = 0; i < 3; ++i) {
    ran = entry.run(in, out) && ran;
    straightSeconds();
  }
  std::vector<double> entryTimes, straightTimes, pairs;
  long entryFaults = 0, straightFaults = 0;
  const auto timeEntry = [&] {
    const long before = minorFaults();
    const double t = secondsOf([&] { ran = entry.run(in, out) && ran; });
    entryFaults += minorFaults() - before;
    return t;
  };
  const auto timeStraight = [&] {
    const long before = minorFaults();
    const double t = straightSeconds();
    straightFaults += minorFaults() - before;
    return t;
  };
  bool entryFirst = true;
  double entryFirstDifference = 0;
  for (auto _ : state) {
    double t = 0;
    if (entryFirst) t = timeEntry();
    const double u = timeStraight();
    if (!entryFirst) t = timeEntry();
    if (entryFirst)
      entryFirstDifference = t - u;
    else
      pairs.push_back((entryFirstDifference + t - u) / 2);
    entryFirst = !entryFirst;
    entryTimes.push_back(t);
    straightTimes.push_back(u);
    state.SetIterationTime(t);
  }
  if (!ran) state.SkipWithError("a run through the entry failed");
  const double n = double(state.iterations());
  const double straightMs = 1e3 * median(straightTimes);
  state.counters["straight_ms"] = straightMs;
  state.counters["overhead_ms"] = 1e3 * median(pairs);
  state.counters["spread_ms"] = 1e3 * interQuartileRange(pairs);
  state.counters["goal_ms"] = std::max(0.3, 0.03 * straightMs);
  state.counters["ratio"] = median(entryTimes) / median(straightTimes);
  state.counters["faults"] = double(entryFaults) / n;
  state.counters["straight_faults"] = double(straightFaults) / n;
}

void Frozen(benchmark::State& state) { BesideStraight(state, "conv3.pt", false); }
void Optimized(benchmark::State& state) { BesideStraight(state, "conv3.pt", true); }
void GraphModel(benchmark::State& state) { BesideStraight(state, "conv3.mlmodel", false); }

void InMilliseconds(benchmark::internal::Benchmark* b) {
  b->Unit(benchmark::kMillisecond)->UseManualTime();
}
// One thread: at least 2 s of entry runs (about 40 pairs), as the default
// half second would give a median of some ten pairs.
BENCHMARK(Frozen)->Apply(InMilliseconds)->Arg(1)->MinTime(2);
BENCHMARK(Frozen)->Apply(InMilliseconds)->Arg(15);
BENCHMARK(Optimized)->Apply(InMilliseconds)->Arg(1)->MinTime(2);
BENCHMARK(Optimized)->Apply(InMilliseconds)->Arg(15);
BENCHMARK(GraphModel)->Apply(InMilliseconds)->Arg(1)->MinTime(2);
BENCHMARK(GraphModel)->Apply(InMilliseconds)->Arg(15);

}  // namespace
