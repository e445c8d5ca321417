// 1080p renders of the segmentation model on the tiny networks at exec
// size 1024: a prompt change on a frame whose encoding is cached (decoder,
// resize, four mask tiles, the mask written) and a new frame (the encoder
// too), each beside the same networks called straight through libtorch in
// the same iteration, so that a shared machine's load weighs on both alike.
// "ratio" is render over straight; the goal is at most 1.1. "faults" and
// "straight_faults" are each side's page faults per iteration.
#include <benchmark/benchmark.h>
#include <torch/script.h>

#include <c10/core/CPUAllocator.h>
#include <c10/core/impl/alloc_cpu.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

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

private:
  std::shared_ptr<ML::ModelContext> context;
  ML::SAM::Context sam;
  ML::Testing::RecentCacheHost host{2};  // the last encodings
  std::vector<ML::Ptr<ML::Testing::TestImage>> frames;
  const ML::ModelInfo info;
};

// libtorch's CPU blocks of 64 KiB or more, kept when freed for the next
// request of the same size, as the back end keeps its runs' blocks: else
// the C library gives the straight calls' frame-sized temporaries back to
// the system and they fault in again, thousands of pages per call. Set
// before the back end loads, which puts its own in front for its runs.
class KeptBlocks final : public c10::Allocator {
public:
  static void install() {
    static KeptBlocks* const made = [] {
      auto* blocks = new KeptBlocks;  // never freed: tensors may outlive any scope
      c10::SetCPUAllocator(blocks);
      return blocks;
    }();
    (void)made;
  }
  c10::DataPtr allocate(size_t bytes) const override {
    void* data = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock());
      if (const auto found = kept().find(bytes); found != kept().end()) {
        data = found->second;
        kept().erase(found);
      }
    }
    if (!data) data = c10::alloc_cpu(bytes);
    {
      std::lock_guard<std::mutex> hold(lock());
      sizes()[data] = bytes;
    }
    return {data, data, &giveBack, c10::Device(c10::DeviceType::CPU)};
  }
  c10::DeleterFnPtr raw_deleter() const override { return &giveBack; }

private:
  static constexpr size_t kLeastBytes = 64 * 1024;
  static std::mutex& lock() {
    static std::mutex m;
    return m;
  }
  static std::multimap<size_t, void*>& kept() {
    static auto* m = new std::multimap<size_t, void*>;
    return *m;
  }
  static std::unordered_map<void*, size_t>& sizes() {
    static auto* m = new std::unordered_map<void*, size_t>;
    return *m;
  }
  static void giveBack(void* data) {
    std::lock_guard<std::mutex> hold(lock());
    const auto found = sizes().find(data);
    const size_t bytes = found->second;
    sizes().erase(found);
    if (bytes < kLeastBytes)
      c10::free_cpu(data);
    else
      kept().emplace(bytes, data);
  }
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
// on one side and none on the other. The heap is kept whole, as in the
// back end's benchmark: one heap, never trimmed, large blocks from it.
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

// Each iteration times the render of step i, then the straight calls of
// the same step.
void measure(benchmark::State& state, const std::function<void(int)>& render,
             const std::function<void(int)>& straight) {
  double renderSeconds = 0, straightSeconds = 0;
  long renderFaults = 0, straightFaults = 0;
  int i = 1;
  for (auto _ : state) {
    const double t = secondsOf([&] { render(i); }, renderFaults);
    renderSeconds += t;
    straightSeconds += secondsOf([&] { straight(i); }, straightFaults);
    state.SetIterationTime(t);
    ++i;
  }
  const double n = double(state.iterations());
  state.counters["straight_ms"] = 1e3 * straightSeconds / n;
  state.counters["ratio"] = renderSeconds / straightSeconds;
  state.counters["faults"] = double(renderFaults) / n;
  state.counters["straight_faults"] = double(straightFaults) / n;
}

void BM_SamPromptChange1080p(benchmark::State& state) {
  KeptBlocks::install();
  Renderer renderer;
  Straight straight;
  measure(state, [&](int i) { renderer.render(0, i); }, [&](int i) { straight.decode(i); });
}
BENCHMARK(BM_SamPromptChange1080p)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_SamNewFrame1080p(benchmark::State& state) {
  KeptBlocks::install();
  Renderer renderer;
  Straight straight;
  measure(state, [&](int i) { renderer.render(i, i); },
          [&](int i) {
            straight.encode();
            straight.decode(i);
          });
}
BENCHMARK(BM_SamNewFrame1080p)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
