// 1080p renders of the segmentation model on the tiny networks at exec
// size 1024: a prompt change on a frame whose encoding is cached (decoder,
// resize, four mask tiles, the mask written) and a new frame (the encoder
// too), each beside the same networks called straight through libtorch in
// the same iteration, so that a shared machine's load weighs on both alike.
// The straight calls run on the back end's work thread (OnWorkThread), so
// that one OpenMP team serves both sides, and their run memory is the back
// end's. "ratio" is render over straight (medians, see measure); the goal
// is at most 1.1. "faults" and "straight_faults" are each side's page
// faults per iteration.
#include <benchmark/benchmark.h>
#include <torch/csrc/jit/frontend/resolver.h>
#include <torch/csrc/jit/frontend/sugared_value.h>
#include <torch/library.h>
#include <torch/script.h>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "ml/nerova/modelcommon.h"
#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/samcontext.h"
#include "ml/nerova/models/tests/samfixture.h"
#include "ml/nerova/tests/recentcachehost.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kExec = 1024;

// The prompt of iteration i: one positive point wandering over the frame.
std::pair<float, float> clickOf(int i) { return {400.0f + 37.0f * (i % 29), 300.0f + 23.0f * (i % 17)}; }

class Renderer {
public:
  Renderer()
      : context(ML::Testing::realModelContext()),
        sam(context, std::make_shared<ML::ModelCommon>(context)),
        info(ML::Testing::samInfo("bench", "hiera_large", 0, kExec, "sam/enc_hiera_large_p0",
                                  "sam/dec_hiera_large_p0")) {
    host.targetValue = 7;
    host.renderRect = {0, 0, kWidth, kHeight};
    for (int f = 0; f < 4; ++f)
      frames.push_back(ML::Testing::rampFrame(kWidth, kHeight, ML::DataType::U8, ML::Image::RGB, f));
    render(0, 0);
  }
  void render(int frame, int i) {
    host.frame = frame;
    host.setInputFrame(frame, frames[frame % 4]);
    const auto [x, y] = clickOf(i);
    host.setPrompts(frame, 900, {x, y});
    sam.render(host, nullptr, false, info, 7);
  }
  ML::ModelContext& modelContext() { return *context; }

private:
  std::shared_ptr<ML::ModelContext> context;
  ML::SAM::Context sam;
  ML::Testing::RecentCacheHost host{2};  // the last encodings
  std::vector<ML::Ptr<ML::Testing::TestImage>> frames;
  const ML::ModelInfo info;
};

// The job that the operator below runs, on the thread that runs the model
// calling it.
const std::function<void()>* workThreadJob = nullptr;

at::Tensor runWorkThreadJob(const at::Tensor& x) {
  (*workThreadJob)();
  return x;
}

TORCH_LIBRARY(sam_benchmark, m) { m.def("run_job(Tensor x) -> Tensor", &runWorkThreadJob); }

// Names the operator's namespace in the job model's source.
struct JobResolver : torch::jit::Resolver {
  std::shared_ptr<torch::jit::SugaredValue> resolveValue(const std::string& name, torch::jit::GraphFunction& f,
                                                         const torch::jit::SourceRange& where) override {
    if (name == "sam_benchmark") return std::make_shared<torch::jit::BuiltinModule>(name);
    return torch::jit::nativeResolver()->resolveValue(name, f, where);
  }
  c10::TypePtr resolveType(const std::string& name, const torch::jit::SourceRange& where) override {
    return torch::jit::nativeResolver()->resolveType(name, where);
  }
};

// Runs jobs on the back end's work thread, inside a run of a model that
// only calls the job. The straight calls go there: the intra-op threads of
// this libtorch (OpenMP) form one team per thread that starts parallel
// regions, and a straight caller's team of 15 beside the work thread's puts
// more threads than cores in the process, which makes this OpenMP put both
// teams to sleep after each region, as neither a program calling libtorch
// straight nor ours does with one team. So one team serves both sides.
class OnWorkThread {
public:
  explicit OnWorkThread(ML::ModelContext& context) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("qm-sam-bench-" + std::to_string(getpid()) + ".pt");
    torch::jit::Module job("RunJob");
    job.define("def forward(self, x):\n    return sam_benchmark.run_job(x)\n", std::make_shared<JobResolver>());
    job.save(file.string());
    model = context.loadModel(file.string(), "");
    std::filesystem::remove(file);
    in = context.createTensor({1}, ML::DataType::F32);
    out = context.createTensor({1}, ML::DataType::F32);
  }
  void run(const std::function<void()>& job) {
    workThreadJob = &job;
    model->run({in}, {out}, -1);
    workThreadJob = nullptr;
  }

private:
  std::shared_ptr<ML::BackendModel> model;
  std::shared_ptr<ML::BackendTensor> in, out;
};

// The networks alone, loaded as the back end loads them (evaluation mode,
// frozen): the 8-bit frame to float planes resized to the exec size and
// encoded, the encoding kept as bytes as the host's cache keeps it (a new
// unset buffer per frame, the last two kept), the decoder on tensors read
// from those bytes, its logits resized to the frame, the four mask tiles,
// the mask to 8 bits in a host image.
class Straight {
public:
  Straight()
      : encoder(load("sam/enc_hiera_large_p0")),
        decoder(load("sam/dec_hiera_large_p0")),
        masks(load("imgcvt/logits_to_masks_aa")),
        frame(torch::randint(0, 255, {1, kHeight, kWidth, 3}).to(torch::kByte)),
        feats0(torch::empty({1, 32, kExec / 4, kExec / 4})),
        feats1(torch::empty({1, 64, kExec / 8, kExec / 8})),
        embed(torch::empty({1, 256, kExec / 16, kExec / 16})) {
    encode();
    decode(0);
  }
  void encode() {
    torch::NoGradGuard noGrad;
    const torch::Tensor planes = (frame.to(torch::kFloat) / 255.0).permute({0, 3, 1, 2}).contiguous();
    const torch::Tensor image = torch::upsample_bilinear2d(planes, {kExec, kExec}, false);
    const auto outputs = encoder.forward({image}).toTuple()->elements();
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[encodingBytes()]);
    size_t offset = 0;
    for (size_t k = 0; k < outputs.size(); ++k) {
      const torch::Tensor made = outputs[k].toTensor();
      torch::from_blob(bytes.get() + offset, made.sizes()).copy_(made);
      offset += made.nbytes();
    }
    cache.push_back(std::move(bytes));
    if (cache.size() > 2) cache.pop_front();
  }
  void decode(int i) {
    torch::NoGradGuard noGrad;
    size_t offset = 0;
    for (torch::Tensor* t : {&feats0, &feats1, &embed}) {  // the encoder's order
      t->copy_(torch::from_blob(cache.back().get() + offset, t->sizes()));
      offset += t->nbytes();
    }
    torch::Tensor coords = torch::zeros({1, 33, 2}), labels = torch::zeros({1, 33}), valid = torch::zeros({1, 33});
    const auto [x, y] = clickOf(i);
    coords[0][0][0] = x / kWidth * kExec;
    coords[0][0][1] = y / kHeight * kExec;
    labels[0][0] = 1;
    valid[0][0] = 1;
    const torch::Tensor logits =
        decoder.forward({embed, feats0, feats1, coords, labels, valid, torch::zeros({1, 1, kExec / 4, kExec / 4}),
                         torch::zeros({1})})
            .toTensor();
    const torch::Tensor full = torch::upsample_bilinear2d(logits, {kHeight, kWidth}, false);
    torch::Tensor mask = torch::empty_like(full);
    for (int ty : {0, kHeight - kExec})
      for (int tx : {0, kWidth - kExec})
        mask.narrow(2, ty, kExec).narrow(3, tx, kExec)
            .copy_(masks.forward({full.narrow(2, ty, kExec).narrow(3, tx, kExec).contiguous()}).toTensor());
    // The mask to 8 bits, into the host's image as the render writes it.
    torch::from_blob(output.data(), {1, kHeight, kWidth, 1}, torch::kByte)
        .copy_(torch::clamp(torch::round(mask * 255.0), 0.0, 255.0).to(torch::kByte).permute({0, 2, 3, 1}));
    benchmark::DoNotOptimize(output.data());
  }

private:
  static torch::jit::Module load(const std::string& name) {
    torch::jit::Module m = torch::jit::load(std::string(ML_TESTMODELS) + "/" + name + ".pt");
    m.eval();
    return torch::jit::freeze(m);
  }
  size_t encodingBytes() const { return feats0.nbytes() + feats1.nbytes() + embed.nbytes(); }
  torch::jit::Module encoder, decoder, masks;
  torch::Tensor frame, feats0, feats1, embed;  // the decoder's inputs
  std::deque<std::unique_ptr<uint8_t[]>> cache;  // the last encodings, newest last
  std::vector<uint8_t> output = std::vector<uint8_t>(size_t(kWidth) * kHeight);  // the host's 8-bit mask
};

// The C library gives freed blocks at the top of a heap back to the system,
// and each side's next 16 MB encoding buffer then faults in afresh or not
// as the two sides' blocks happen to lie in the heap, thousands of faults
// on one side and none on the other. The heap is kept whole, as
// modelimp_benchmark.cpp keeps it: one heap, never trimmed, large blocks
// from it.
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

// The seconds fn took; the process's page faults meanwhile go to faults
// (one side runs at a time).
double secondsOf(const std::function<void()>& fn, long& faults) {
  const long before = minorFaults();
  const auto start = std::chrono::steady_clock::now();
  fn();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  faults += minorFaults() - before;
  return seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Each iteration times the render of step i and the straight calls of the
// same step, the render first in every other iteration. The iteration's
// time is the render's. Per repetition, "straight_ms" is the straight
// calls' median, "ratio" the renders' median over it and "overhead_ms" the
// median of the two sides' differences: medians, as a busy machine stalls
// a few calls of either side many times over, which would decide a mean.
// The straight calls are timed on the work thread, without the hand-off.
void measure(benchmark::State& state, OnWorkThread& work, const std::function<void(int)>& render,
             const std::function<void(int)>& straight) {
  std::vector<double> renders, straights, differences;
  long renderFaults = 0, straightFaults = 0;
  int i = 1;
  for (auto _ : state) {
    double t = 0, u = 0;
    const auto timeStraight = [&] { work.run([&] { u = secondsOf([&] { straight(i); }, straightFaults); }); };
    if (i % 2) {
      t = secondsOf([&] { render(i); }, renderFaults);
      timeStraight();
    } else {
      timeStraight();
      t = secondsOf([&] { render(i); }, renderFaults);
    }
    renders.push_back(t);
    straights.push_back(u);
    differences.push_back(t - u);
    state.SetIterationTime(t);
    ++i;
  }
  const double n = double(state.iterations());
  state.counters["straight_ms"] = 1e3 * median(straights);
  state.counters["ratio"] = median(renders) / median(straights);
  state.counters["overhead_ms"] = 1e3 * median(differences);
  state.counters["faults"] = double(renderFaults) / n;
  state.counters["straight_faults"] = double(straightFaults) / n;
}

void BM_SamPromptChange1080p(benchmark::State& state) {
  Renderer renderer;
  OnWorkThread work(renderer.modelContext());
  std::optional<Straight> straight;
  work.run([&] { straight.emplace(); });
  measure(state, work, [&](int i) { renderer.render(0, i); }, [&](int i) { straight->decode(i); });
}
BENCHMARK(BM_SamPromptChange1080p)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SamNewFrame1080p(benchmark::State& state) {
  Renderer renderer;
  OnWorkThread work(renderer.modelContext());
  std::optional<Straight> straight;
  work.run([&] { straight.emplace(); });
  measure(state, work, [&](int i) { renderer.render(i, i); },
          [&](int i) {
            straight->encode();
            straight->decode(i);
          });
}
BENCHMARK(BM_SamNewFrame1080p)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
