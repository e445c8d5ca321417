/*
 * Tabulates separable two-dimensional resampling weights for each pair of vertical and horizontal
 * phases, as normalised floats and as fixed-point int16. BuildResampleTable does the arithmetic
 * for any kernel; the start-up builders run it into the global arrays and note the element order
 * in builtOrder. ResampleTable16 compares that note with the order asked for and returns either
 * the start-up array or a separate copy built on demand. builtOrder is a plain array, so the
 * builders must finish before other threads ask for tables.
 */
#include "prep/resampletab.h"

#include <cmath>
#include <mutex>

#include "core/cpufeatures.h"

alignas(32) int16_t Lanczos2Table16[kTable4Size];
alignas(32) float Lanczos2TableF[kTable4Size];
alignas(32) int16_t Lanczos3Table16[kTable6Size];
alignas(32) float Lanczos3TableF[kTable6Size];
alignas(32) int16_t MitchellTable16[kTable4Size];
alignas(32) float MitchellTableF[kTable4Size];

namespace {

// Integer distances are exact: sin(pi x) is not quite 0 there in doubles,
// and phase 0 must put the whole weight on the centre tap.
double Lanczos(double x, int a) {
  x = std::fabs(x);
  // Zero is answered before the integer test, which would return 0 for it, and before the division
  // by px * px. Between integers the formula applies: x = 0.5 with a = 2 gives about 0.573.
  if (x == 0) return 1;
  if (x >= a) return 0;
  if (x == std::floor(x)) return 0;
  double px = M_PI * x;
  return a * std::sin(px) * std::sin(px / a) / (px * px);
}

double Mitchell(double x) {
  x = std::fabs(x);
  // The two cubics meet at x = 1, where both give 1/18. At x = 0 the value is 8/9, so unlike
  // Lanczos this kernel still mixes in the neighbours at phase 0.
  if (x < 1) return (7 * x * x * x - 12 * x * x + 16.0 / 3) / 6;
  if (x < 2) return (-(7.0 / 3) * x * x * x + 12 * x * x - 20 * x + 32.0 / 3) / 6;
  return 0;
}

double Kernel(ResampleKernel k, double x) {
  switch (k) {
    case ResampleKernel::kLanczos2:
      return Lanczos(x, 2);
    case ResampleKernel::kLanczos3:
      return Lanczos(x, 3);
    default:
      return Mitchell(x);
  }
}

bool PairedOrder() { return (ProcessorFeatures() & PF_AVX2) == 0; }

// The order each start-up table was built in: 0 row-major, 1 paired, -1 not
// built.
int builtOrder[3] = {-1, -1, -1};

int16_t* StartUpTable16(ResampleKernel kernel) {
  switch (kernel) {
    case ResampleKernel::kLanczos2:
      return Lanczos2Table16;
    case ResampleKernel::kLanczos3:
      return Lanczos3Table16;
    default:
      return MitchellTable16;
  }
}

}  // namespace

void BuildResampleTable(ResampleKernel kernel, bool paired, int16_t* table16, float* tableF) {
  const int n = kernel == ResampleKernel::kLanczos3 ? 6 : 4;
  const int first = kernel == ResampleKernel::kLanczos3 ? -2 : -1;
  const int entry = n == 6 ? kTaps6Entry : kTaps4Entry;
  for (int i = 0; i < kResamplePhases; ++i)
    for (int j = 0; j < kResamplePhases; ++j) {
      double kv[6], kh[6], w[36], sum = 0;
      for (int o = 0; o < n; ++o) {
        // Signed distance from the sample point to the tap: with 4 taps and i = 32, tap 0 lies at
        // -1 - 0.5 = -1.5.
        kv[o] = Kernel(kernel, (first + o) - i / 64.0);
        kh[o] = Kernel(kernel, (first + o) - j / 64.0);
      }
      for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
          w[r * n + c] = kv[r] * kh[c];
          sum += w[r * n + c];
        }
      const int base = (kResamplePhases * i + j) * entry;
      // 40 zeroed elements cover the longer entry, so its last four stored weights come out as 0.
      int rounded[40] = {0};
      int total = 0;
      for (int t = 0; t < n * n; ++t) {
        rounded[t] = static_cast<int>(std::nearbyint(w[t] * 16384 / sum));  // ties to even
        total += rounded[t];
      }
      // The residual goes to the largest central tap, the first on ties.
      const int c0 = -first;
      // The taps around the sample point: 5, 6, 9, 10 for 4 x 4 and 14, 15, 20, 21 for 6 x 6.
      const int central[4] = {c0 * n + c0, c0 * n + c0 + 1, (c0 + 1) * n + c0,
                              (c0 + 1) * n + c0 + 1};
      int best = central[0];
      for (int k = 1; k < 4; ++k)
        if (rounded[central[k]] > rounded[best]) best = central[k];
      rounded[best] += 16384 - total;
      for (int t = 0; t < entry; ++t) {
        if (table16) table16[base + StoredTapIndex(t, paired)] = static_cast<int16_t>(rounded[t]);
        // w has only 36 elements, so the test on t also keeps the padding from reading past it.
        if (tableF) tableF[base + t] = t < n * n ? static_cast<float>(w[t] / sum) : 0.0f;
      }
    }
}

void BuildLanczos2Tables() {
  BuildResampleTable(ResampleKernel::kLanczos2, PairedOrder(), Lanczos2Table16, Lanczos2TableF);
  builtOrder[0] = PairedOrder();
}
void BuildLanczos3Tables() {
  BuildResampleTable(ResampleKernel::kLanczos3, PairedOrder(), Lanczos3Table16, Lanczos3TableF);
  builtOrder[1] = PairedOrder();
}
void BuildMitchellTables() {
  BuildResampleTable(ResampleKernel::kMitchell, PairedOrder(), MitchellTable16, MitchellTableF);
  builtOrder[2] = PairedOrder();
}

const int16_t* ResampleTable16(ResampleKernel kernel, bool pairedOrder) {
  const int k = static_cast<int>(kernel), order = pairedOrder ? 1 : 0;
  // A table not yet built is marked -1, which matches neither order and leads to a separate copy.
  if (builtOrder[k] == order) return StartUpTable16(kernel);
  // Built on first need and kept for the run (a few hundred kilobytes).
  static std::once_flag once[3][2];
  static int16_t* other[3][2];
  std::call_once(once[k][order], [&] {
    other[k][order] = new int16_t[kernel == ResampleKernel::kLanczos3 ? kTable6Size : kTable4Size];
    BuildResampleTable(kernel, pairedOrder, other[k][order], nullptr);
  });
  return other[k][order];
}
