// A frame's masks of three objects at 1920 x 1080 compressed for the host's
// cache and restored, beside zlib's compress2 (level 1) and uncompress of
// the same bytes, in one run. Three frames' masks are prepared first and
// taken in turn.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "ml/nerova/modelcontext.h"
#include "ml/nerova/models/tests/qtfixture.h"

namespace {

// Two benchmarks compress and restore the same three prepared mask frames in turn. BM_QtMaskCodec
// puts a frame into the host-side working buffer, compresses it, copies the result into an entry
// of just that size and decompresses the entry back over the same buffer; BM_Zlib1 packs and
// unpacks the raw floats between two vectors. Both report the packed size of their last iteration
// as entry_bytes.
constexpr int kW = 1920, kH = 1080, kObjects = 3;

// Moving rectangles, one per object, as binary float masks.
std::vector<std::vector<float>> MaskFrames() {
  std::vector<std::vector<float>> frames;
  for (int f = 0; f < 3; ++f) {
    // One plane per object, row by row: 1920 x 1080 x 3 = 6,220,800 floats. The rectangles need no
    // clipping, as the furthest (f = 2, o = 2) ends before x = 1220, y = 780.
    std::vector<float> m(size_t(kW) * kH * kObjects, 0.0f);
    for (int o = 0; o < kObjects; ++o)
      for (int y = 200 + 40 * f; y < 700 + 40 * f; ++y)
        for (int x = 300 * o + 60 * f; x < 300 * o + 60 * f + 500; ++x)
          m[(size_t(o) * kH + y) * kW + x] = 1.0f;
    frames.push_back(std::move(m));
  }
  return frames;
}

// Members with initializers are built first, in declaration order, so info can use qt and qt can
// use context; the body then wraps the fresh buffer and asks for the working sets.
struct Codec {
  Codec() {
    buffer = ML::Testing::qtFreshState(kObjects);
    state = std::make_unique<ML::QT_RenderState>(buffer);
    got = std::make_unique<ML::QT_Context::ModelsAndTmpState>(
        qt->getModelsAndTmpState(host, nullptr, *state, info, kH, kW));
  }
  std::shared_ptr<ML::ModelContext> context = ML::Testing::realModelContext();
  std::shared_ptr<ML::QT_Context> qt = ML::Testing::makeQtContext(context);
  ML::QT_ModelInfo info = qt->getQtModelInfo(ML::Testing::qtModelInfo("tiny"));
  ML::Testing::TestHost host;
  ML::Ptr<ML::Buffer> buffer;
  std::unique_ptr<ML::QT_RenderState> state;
  std::unique_ptr<ML::QT_Context::ModelsAndTmpState> got;
};

void BM_QtMaskCodec(benchmark::State& bench) {
  static Codec codec;
  static const std::vector<std::vector<float>> frames = MaskFrames();
  auto& g = *codec.got;
  size_t i = 0, bytes = 0;
  for (auto _ : bench) {
    const std::vector<float>& m = frames[i++ % frames.size()];
    // Refilled per iteration, since decompressMasks writes its result into this same buffer.
    std::memcpy(g.hostTmp->masksBuf_host.data(), m.data(), m.size() * 4);
    const long n = codec.qt->compressMasks(*codec.state, g.tmp, g.hostTmp, g.modelSet, kH, kW);
    ML::Ptr<ML::Buffer> entry(ML::make<ML::Testing::TestBuffer>(static_cast<uint64_t>(n)));
    ML::QT_Context::copyCompressedMasksToCache(nullptr, g.hostTmp.get(), entry);
    codec.qt->decompressMasks(*codec.state, g.tmp, g.hostTmp, g.modelSet, entry, kH, kW);
    benchmark::DoNotOptimize(g.hostTmp->masksBuf_host.data());
    bytes = static_cast<size_t>(n);
  }
  bench.counters["entry_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_QtMaskCodec)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Zlib1(benchmark::State& bench) {
  static const std::vector<std::vector<float>> frames = MaskFrames();
  const uLong raw = static_cast<uLong>(frames[0].size() * 4);
  std::vector<Bytef> packed(compressBound(raw)), restored(raw);
  size_t i = 0;
  uLongf bytes = 0;
  for (auto _ : bench) {
    const std::vector<float>& m = frames[i++ % frames.size()];
    // In and out: capacity before the call, packed size after. Without the reset the next frame
    // would have no more room than the last one's packed size.
    bytes = static_cast<uLongf>(packed.size());
    compress2(packed.data(), &bytes, reinterpret_cast<const Bytef*>(m.data()), raw, 1);
    uLongf out = raw;
    uncompress(restored.data(), &out, packed.data(), bytes);
    benchmark::DoNotOptimize(restored.data());
  }
  bench.counters["entry_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Zlib1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
