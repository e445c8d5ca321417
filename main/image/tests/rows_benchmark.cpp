// Row conversion and half-float conversion throughput, beside memcpy and
// Imath's own half conversions, in one run. Data is prepared outside the
// timed loops and the loops cycle through more rows than the caches hold.
#include <Imath/half.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/cpufeatures.h"
#include "image/halfbuf.h"
#include "image/halfconv.h"
#include "image/pixbuf.h"

namespace {

constexpr int kWidth = 4096;
constexpr int kRows = 256;  // 4096 x 256 x 12 bytes of floats: past the caches

// Call this after the timed loop, when iterations() holds the final count. Both factors are
// widened to int64_t before multiplying, so a long run does not overflow 32 bits.
void CountBytes(benchmark::State& state, size_t bytesPerIteration) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytesPerIteration));
}

// The half benchmarks call this before they ask HalfUsesF16C(), and the registered row benchmarks
// before they build their buffer.
void Features() { DetectProcessorFeatures(); }

// --- peers -----------------------------------------------------------------

void BM_Memcpy(benchmark::State& state) {
  // 3 x 4 x 4096 = 49152 bytes, the size of one float RGB row, so this rate can be set beside the
  // conversions below, which count the same bytes.
  const size_t n = 3 * sizeof(float) * kWidth;
  std::vector<uint8_t> src(n * kRows, 7), dst(n);
  int r = 0;
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data() + n * r, n);
    // Nothing reads dst, so its pointer is passed here to keep the compiler from dropping the work
    // as dead.
    benchmark::DoNotOptimize(dst.data());
    r = (r + 1) % kRows;
  }
  CountBytes(state, n);
}
BENCHMARK(BM_Memcpy);

void BM_ImathHalfToFloat(benchmark::State& state) {
  const int n = 3 * kWidth;
  std::vector<Imath::half> src(static_cast<size_t>(n) * kRows, Imath::half(0.5f));
  std::vector<float> dst(n);
  int r = 0;
  for (auto _ : state) {
    const Imath::half* s = src.data() + static_cast<size_t>(n) * r;
    for (int i = 0; i < n; ++i) dst[i] = s[i];
    benchmark::DoNotOptimize(dst.data());
    r = (r + 1) % kRows;
  }
  // The float side is counted here although the source is halves. The opposite direction counts
  // the float side too, so the two rates compare directly.
  CountBytes(state, n * sizeof(float));
}
BENCHMARK(BM_ImathHalfToFloat);

void BM_ImathFloatToHalf(benchmark::State& state) {
  const int n = 3 * kWidth;
  std::vector<float> src(static_cast<size_t>(n) * kRows, 0.3f);
  std::vector<Imath::half> dst(n);
  int r = 0;
  for (auto _ : state) {
    const float* s = src.data() + static_cast<size_t>(n) * r;
    for (int i = 0; i < n; ++i) dst[i] = Imath::half(s[i]);
    benchmark::DoNotOptimize(dst.data());
    r = (r + 1) % kRows;
  }
  CountBytes(state, n * sizeof(float));
}
BENCHMARK(BM_ImathFloatToHalf);

// --- our half conversions, both forms -------------------------------------

void HalfToFloatBench(benchmark::State& state, bool hardware) {
  Features();
  // The return must follow SkipWithError, which does not leave the function itself; going on would
  // run F16C instructions on a processor without them. The table form is not held back by this
  // test.
  if (hardware && !HalfUsesF16C()) {
    state.SkipWithError("no F16C");
    return;
  }
  const int n = 3 * kWidth;
  std::vector<uint16_t> src(static_cast<size_t>(n) * kRows, 0x3800);
  std::vector<float> dst(n);
  int r = 0;
  for (auto _ : state) {
    const uint16_t* s = src.data() + static_cast<size_t>(n) * r;
    // The test is made once a row of 12288 samples, so its cost hardly shows in the rate.
    if (hardware)
      halfconv::HalfToFloatRowF16C(s, dst.data(), n);
    else
      halfconv::HalfToFloatRowTable(s, dst.data(), n);
    benchmark::DoNotOptimize(dst.data());
    r = (r + 1) % kRows;
  }
  CountBytes(state, n * sizeof(float));
}
void BM_HalfToFloatF16C(benchmark::State& s) { HalfToFloatBench(s, true); }
void BM_HalfToFloatTable(benchmark::State& s) { HalfToFloatBench(s, false); }
BENCHMARK(BM_HalfToFloatF16C);
BENCHMARK(BM_HalfToFloatTable);

void FloatToHalfBench(benchmark::State& state, bool hardware) {
  Features();
  if (hardware && !HalfUsesF16C()) {
    state.SkipWithError("no F16C");
    return;
  }
  const int n = 3 * kWidth;
  std::vector<float> src(static_cast<size_t>(n) * kRows);
  // Values run from 0 to 999 x 0.00137, about 1.37. A row has 12288 samples, which is no multiple
  // of 1000, so row 1 starts at step 288 and neighbouring rows differ.
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<float>(i % 1000) * 0.00137f;
  std::vector<uint16_t> dst(n);
  int r = 0;
  for (auto _ : state) {
    const float* s = src.data() + static_cast<size_t>(n) * r;
    if (hardware)
      halfconv::FloatToHalfRowF16C(s, dst.data(), n);
    else
      halfconv::FloatToHalfRowTable(s, dst.data(), n);
    benchmark::DoNotOptimize(dst.data());
    r = (r + 1) % kRows;
  }
  CountBytes(state, n * sizeof(float));
}
void BM_FloatToHalfF16C(benchmark::State& s) { FloatToHalfBench(s, true); }
void BM_FloatToHalfTable(benchmark::State& s) { FloatToHalfBench(s, false); }
BENCHMARK(BM_FloatToHalfF16C);
BENCHMARK(BM_FloatToHalfTable);

// --- buffer rows ----------------------------------------------------------

ImgBuffer* Filled24() {
  auto* b = new Generic24(kWidth, kRows, nullptr, 0);
  // Fills whole strides from the first pixel, which relies on rows lying one after another in
  // memory.
  std::memset(b->GetPixels(), 0x5A, static_cast<size_t>(b->Stride()) * kRows);
  return b;
}
ImgBuffer* FilledHalf() {
  auto* b = new GenericHalf(kWidth, kRows, nullptr, 0, 1.0f);
  std::vector<float> row(3 * kWidth, 0.4f);
  for (int y = 0; y < kRows; ++y) b->PutRowFloat(0, y, kWidth, row.data());
  return b;
}
ImgBuffer* FilledFloat() {
  auto* b = new GenericFloat(kWidth, kRows, nullptr, 0, 1.0f);
  std::vector<float> row(3 * kWidth, 0.4f);
  for (int y = 0; y < kRows; ++y) b->PutRowFloat(0, y, kWidth, row.data());
  return b;
}

ImgBuffer* Filled48() {
  auto* b = new Generic48(kWidth, kRows, nullptr, 0);
  std::vector<uint16_t> row(4 * kWidth);
  // The multiplication comes before the shift, and the cast keeps bits 16 to 31 of the product.
  // Sample 1 gives 0x9E37 and sample 2 gives 0x3C6E, so neighbouring samples are far apart.
  for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
  for (int y = 0; y < kRows; ++y) b->PutRow16(0, y, kWidth, row.data());
  return b;
}

ImgBuffer* FilledMono24() {
  auto* b = new Mono24(kWidth, kRows, nullptr, 0);
  std::vector<uint8_t> row(kWidth, 0x5A);
  for (int y = 0; y < kRows; ++y) b->PutGrayRow8(0, y, kWidth, row.data());
  return b;
}
ImgBuffer* FilledMono48() {
  auto* b = new Mono48(kWidth, kRows, nullptr, 0);
  // A 16-bit row takes four samples a pixel, hence 4 x kWidth. All are equal, so the grey buffer
  // is filled from pixels without colour.
  std::vector<uint16_t> row(4 * kWidth, 0x5A5A);
  for (int y = 0; y < kRows; ++y) b->PutRow16(0, y, kWidth, row.data());
  return b;
}
ImgBuffer* FilledMonoFloat() {
  auto* b = new MonoFloat(kWidth, kRows, nullptr, 0, 1.0f);
  std::vector<float> row(3 * kWidth, 0.4f);
  for (int y = 0; y < kRows; ++y) b->PutRowFloat(0, y, kWidth, row.data());
  return b;
}

// Every row conversion of the colour and grey buffers, both ways. Bytes are those of
// the source: the buffer's samples for a get, the row's for a put (three
// samples a pixel; the fourth uint16 of a 16-bit row is not read).
// GetRowRgba16Base is the base class's form (GetRow16, then the alpha
// row) over the same buffer, beside the class's own.
enum Op { kGet8, kPut8, kGet16, kPut16, kGetFloat, kPutFloat, kGetRgba16, kGetRgba16Base };
const char* const kOpNames[] = {"GetRow8",     "PutRow8",     "GetRow16",     "PutRow16",
                                "GetRowFloat", "PutRowFloat", "GetRowRgba16", "GetRowRgba16Base"};
// Ends at kPutFloat, so it must not be indexed with the two Rgba16 operations.
const size_t kRowBytes[] = {3, 3, 6, 6, 12, 12};  // source bytes a pixel of a put

// r is both source and destination, depending on op. It must be aligned for float and hold at
// least 12 bytes a pixel, the widest row used here.
void RowOp(ImgBuffer* b, Op op, int y, uint8_t* r) {
  switch (op) {
    case kGet8:
      b->GetRow8(0, y, kWidth, r);
      break;
    case kPut8:
      b->PutRow8(0, y, kWidth, r);
      break;
    case kGet16:
      b->GetRow16(0, y, kWidth, reinterpret_cast<uint16_t*>(r));
      break;
    case kPut16:
      b->PutRow16(0, y, kWidth, reinterpret_cast<uint16_t*>(r));
      break;
    case kGetFloat:
      b->GetRowFloat(0, y, kWidth, reinterpret_cast<float*>(r));
      break;
    case kPutFloat:
      b->PutRowFloat(0, y, kWidth, reinterpret_cast<float*>(r));
      break;
    case kGetRgba16:
      b->GetRowRgba16(0, y, kWidth, reinterpret_cast<uint16_t*>(r));
      break;
    case kGetRgba16Base:
      // The qualified name bypasses virtual dispatch, so the base form runs even where the class
      // overrides it.
      b->ImgBuffer::GetRowRgba16(0, y, kWidth, reinterpret_cast<uint16_t*>(r));
      break;
  }
}

struct Kind {
  const char* name;
  ImgBuffer* (*make)();
  // Bytes a pixel takes in the buffer, used as the source size of a get.
  size_t pixelBytes;
};
const Kind kKinds[] = {{"Generic24", Filled24, 3},
                       {"Generic48", Filled48, 6},
                       {"GenericHalf", FilledHalf, 6},
                       {"GenericFloat", FilledFloat, 12},
                       {"Mono24", FilledMono24, 1},
                       {"Mono48", FilledMono48, 2},
                       {"MonoFloat", FilledMonoFloat, 4}};

// A put's source row holds values of its type that fall inside the range.
void FillRow(std::vector<uint8_t>* row, Op op) {
  for (size_t i = 0; i < row->size(); ++i) (*row)[i] = static_cast<uint8_t>(i * 37);
  if (op == kPutFloat) {
    float* f = reinterpret_cast<float*>(row->data());
    for (int i = 0; i < 3 * kWidth; ++i) f[i] = static_cast<float>(i % 997) / 997.0f;
  }
}

// The initialiser runs before main, so the 7 x 8 benchmarks are registered by the time the library
// looks for them. The value itself carries nothing.
const int kRegistered = [] {
  for (const Kind& kind : kKinds) {
    for (int o = kGet8; o <= kGetRgba16Base; ++o) {
      Op op = static_cast<Op>(o);
      // kPut16 is 3, odd, so a put; kGetRgba16Base is 7, also odd, but lies past kPutFloat and
      // counts as a get.
      bool get = o % 2 == 0 || o > kPutFloat;
      // For Mono24, GetRowFloat counts 1 x 4096 bytes and PutRowFloat 12 x 4096.
      size_t bytes = (get ? kind.pixelBytes : kRowBytes[o]) * kWidth;
      std::string name = std::string("BM_") + kind.name + kOpNames[o];
      // Captured by value because the body runs after these loops have ended and their variables
      // are gone.
      benchmark::RegisterBenchmark(name.c_str(), [kind, op, bytes](benchmark::State& state) {
        Features();
        ImgBuffer* b = kind.make();
        std::vector<uint8_t> row(16 * kWidth, 0);
        FillRow(&row, op);
        int y = 0;
        for (auto _ : state) {
          RowOp(b, op, y, row.data());
          benchmark::DoNotOptimize(row.data());
          // Only the buffer's row advances; the caller's row stays the same 64 KiB throughout, so
          // it is likely to stay in cache.
          y = (y + 1) % kRows;
        }
        CountBytes(state, bytes);
        delete b;
      });
    }
  }
  return 0;
}();

}  // namespace
