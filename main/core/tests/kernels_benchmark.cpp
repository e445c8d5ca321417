// The vector kernels beside their plain twins, on rows of a typical image
// width. Inputs are prepared outside the timed loops and several rows are
// cycled so the cache does not flatter either path.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "core/cpufeatures.h"
#include "core/kernels.h"

namespace {

// Without padding, the float rows take 16 * 3 * 1920 * 4 = 368640 bytes and the 16-bit rows 16 * 4
// * 1920 * 2 = 245760.
constexpr int kRowPixels = 1920;
constexpr int kRows = 16;

template <typename T>
T* AlignedArray(size_t n) {
  // aligned_alloc wants a size that is a multiple of the alignment, so 64 spare bytes are added
  // and the sum is rounded up to 32: 7 floats give 28 + 64 = 92, hence 96 bytes.
  size_t bytes = (n * sizeof(T) + 64 + 31) & ~size_t(31);
  T* p = static_cast<T*>(std::aligned_alloc(32, bytes));
  std::memset(static_cast<void*>(p), 0, bytes);
  return p;
}

// The fixed seed gives each run the same starting rows. The kernels write into them and the
// benchmarks share them, so a later benchmark starts from what an earlier one left. The rows are
// not freed and live as long as the process.
struct Rows {
  std::vector<float*> f;
  std::vector<uint16_t*> u;
  Rows() {
    std::mt19937 rng(3);
    for (int r = 0; r < kRows; r++) {
      // Stepping in by 8 floats, or 32 bytes, keeps the row aligned and lets it be indexed from
      // -8. RelaxRow needs such room, because it also writes a border pixel on each side of its
      // output.
      float* fr = AlignedArray<float>(3 * kRowPixels + 32) + 8;
      uint16_t* ur = AlignedArray<uint16_t>(4 * kRowPixels);
      for (int i = -8; i < 3 * kRowPixels + 16; i++) fr[i] = std::uniform_real_distribution<float>(0, 1)(rng);
      for (int i = 0; i < 4 * kRowPixels; i++) ur[i] = static_cast<uint16_t>(rng());
      f.push_back(fr);
      u.push_back(ur);
    }
  }
};

// The rows are built on the first call. Each benchmark calls this before its loop, so allocation
// and filling are not timed.
Rows& TheRows() {
  static Rows rows;
  return rows;
}

// On false the state is already marked as skipped, and the caller has to return without entering
// its loop.
bool Supported(benchmark::State& state, uint16_t feature) {
  DetectProcessorFeatures();
  if (ProcessorFeatures() & feature) return true;
  state.SkipWithError("processor lacks the feature");
  return false;
}

template <bool kVector>
void BM_VecAddScaledSum(benchmark::State& state) {
  // kVector is tested first, so the plain instantiation runs on any processor.
  if (kVector && !Supported(state, PF_AVX)) return;
  Rows& rows = TheRows();
  int r = 0;
  for (auto _ : state) {
    float* d = rows.f[r % kRows];
    (kVector ? VecAddScaledSum : plain::VecAddScaledSum)(d, rows.f[(r + 1) % kRows], rows.f[(r + 2) % kRows],
                                                         3 * kRowPixels, 0.25f);
    benchmark::DoNotOptimize(d);
    r++;
  }
  // Items are floats here but pixels in BM_ScaleAdd16 and BM_SadRGB8, so compare rates within a
  // pair of twins, not across kernels.
  state.SetItemsProcessed(state.iterations() * 3 * kRowPixels);
}

template <bool kVector>
void BM_RelaxRow(benchmark::State& state) {
  if (kVector && !Supported(state, PF_AVX)) return;
  Rows& rows = TheRows();
  int r = 0;
  for (auto _ : state) {
    // This row is passed both as the current row and as the output, so the in-place form is what
    // gets timed.
    float* cur = rows.f[(r + 1) % kRows];
    double v = (kVector ? RelaxRow : plain::RelaxRow)(rows.f[r % kRows], cur, rows.f[(r + 2) % kRows],
                                                      3 * kRowPixels, rows.f[(r + 3) % kRows], cur, 0.1, 0.5);
    benchmark::DoNotOptimize(v);
    r++;
  }
  state.SetItemsProcessed(state.iterations() * 3 * kRowPixels);
}

template <bool kVector>
void BM_ScaleAdd16(benchmark::State& state) {
  if (kVector && !Supported(state, PF_AVX2)) return;
  Rows& rows = TheRows();
  int r = 0;
  for (auto _ : state) {
    // The AVX2 side calls ScaleOffset16, which has no plain twin of that name; its results match
    // plain::ScaleAdd16, so that is its partner here.
    uint16_t* d = rows.u[r % kRows];
    (kVector ? ScaleOffset16 : plain::ScaleAdd16)(d, 12345, rows.u[(r + 1) % kRows], kRowPixels, 3);
    benchmark::DoNotOptimize(d);
    r++;
  }
  state.SetItemsProcessed(state.iterations() * kRowPixels);
}

template <bool kVector>
void BM_SubSat16(benchmark::State& state) {
  if (kVector && !Supported(state, PF_AVX2)) return;
  Rows& rows = TheRows();
  int r = 0;
  for (auto _ : state) {
    uint16_t* d = rows.u[r % kRows];
    (kVector ? SubSat16 : plain::SubSat16)(d, rows.u[(r + 1) % kRows], 4 * kRowPixels);
    benchmark::DoNotOptimize(d);
    r++;
  }
  state.SetItemsProcessed(state.iterations() * 4 * kRowPixels);
}

template <bool kVector>
void BM_Blend16x4(benchmark::State& state) {
  if (kVector && !Supported(state, PF_AVX2)) return;
  Rows& rows = TheRows();
  alignas(16) int16_t weights[40];
  for (int t = 0; t < 40; t++) weights[t] = static_cast<int16_t>(400 + 7 * t);
  int r = 0;
  for (auto _ : state) {
    const uint16_t* px = rows.u[r % kRows] + 4 * ((r * 40) % (kRowPixels - 40));
    uint64_t v = (kVector ? Blend16x4 : plain::Blend16x4)(px, weights, 40);
    benchmark::DoNotOptimize(v);
    r++;
  }
}

template <bool kVector>
void BM_SadRGB8(benchmark::State& state) {
  if (kVector && !Supported(state, PF_AVX2)) return;
  Rows& rows = TheRows();
  int r = 0;
  for (auto _ : state) {
    auto* a = reinterpret_cast<const uint8_t*>(rows.u[r % kRows]);
    auto* b = reinterpret_cast<const uint8_t*>(rows.u[(r + 1) % kRows]);
    // The kernel sums whole groups of 16 pixels only. 1920 is 120 such groups, so no pixel counted
    // as an item is left out.
    int32_t v = (kVector ? SadRGB8 : plain::SadRGB8)(a, b, kRowPixels);
    benchmark::DoNotOptimize(v);
    r++;
  }
  state.SetItemsProcessed(state.iterations() * kRowPixels);
}

}  // namespace

BENCHMARK(BM_VecAddScaledSum<false>)->Name("VecAddScaledSum/plain");
BENCHMARK(BM_VecAddScaledSum<true>)->Name("VecAddScaledSum/avx");
BENCHMARK(BM_RelaxRow<false>)->Name("RelaxRow/plain");
BENCHMARK(BM_RelaxRow<true>)->Name("RelaxRow/avx");
BENCHMARK(BM_ScaleAdd16<false>)->Name("ScaleAdd16/plain");
BENCHMARK(BM_ScaleAdd16<true>)->Name("ScaleOffset16/avx2");
BENCHMARK(BM_SubSat16<false>)->Name("SubSat16/plain");
BENCHMARK(BM_SubSat16<true>)->Name("SubSat16/avx2");
BENCHMARK(BM_Blend16x4<false>)->Name("Blend16x4/plain");
BENCHMARK(BM_Blend16x4<true>)->Name("Blend16x4/avx2");
BENCHMARK(BM_SadRGB8<false>)->Name("SadRGB8/plain");
BENCHMARK(BM_SadRGB8<true>)->Name("SadRGB8/avx2");
