/*
 * Builds the three weight tables in static storage on first use and hands out one shared set of
 * pointers to them. GetResamplingTables runs the builders under a once flag, and each gives
 * BuildTable a shape and a kernel that is applied separately across and down. An atomic flag, set
 * after the last table is complete, lets later calls skip both the once flag and the sine check.
 */
#include "aeplugin/restables.h"

#include <atomic>
#include <cmath>
#include <mutex>

namespace {

typedef double(PF_CALL* SineFunc)(double);

constexpr int kEntries = kTablePhases * kTablePhases;

// The strides of 16 and 40 floats are 64 and 160 bytes, so with this base alignment each entry
// starts on a 32-byte boundary. The 36 Lanczos 3 weights alone, 144 bytes, would break that.
alignas(32) float gLanczos2[kLanczos2Stride * kEntries];
alignas(32) float gLanczos3[kLanczos3Stride * kEntries];
alignas(32) float gMitchell[kMitchellStride * kEntries];

constexpr double kPi = 3.141592653589793;
constexpr double kPiOver2 = 1.5707963267948966;
constexpr double kPiOver3 = 1.0471975511965976;
constexpr double kPiSquared = 9.869604401089358;
constexpr double kSevenThirds = 2.3333333333333335;
constexpr double kThirtyTwoThirds = 10.666666666666666;
constexpr double kSixteenThirds = 5.333333333333333;
constexpr double kOneSixth = 0.16666666666666666;

// Lanczos with lobes a (2 or 3) for a distance d >= 0 in pixels; the sine is
// the host's.
double Lanczos(double d, double a, double piOverA, SineFunc sine) {
  if (d >= a) return 0.0;
  // The formula below divides by d squared, so its limit at zero is returned directly.
  if (d == 0.0) return 1.0;
  return sine(d * piOverA) * (sine(d * kPi) * a) / (d * kPiSquared * d);
}

double Lanczos2Kernel(double d, SineFunc sine) { return Lanczos(d, 2.0, kPiOver2, sine); }
double Lanczos3Kernel(double d, SineFunc sine) { return Lanczos(d, 3.0, kPiOver3, sine); }

// Mitchell-Netravali with B = C = 1/3.
double MitchellKernel(double d, SineFunc) {
  if (d >= 2.0) return 0.0;
  // Both pieces give 1/18 at d = 1, so the curve has no jump there.
  if (d >= 1.0) return (((12.0 - d * kSevenThirds) * d - 20.0) * d + kThirtyTwoThirds) * kOneSixth;
  return ((d * 7.0 - 12.0) * d * d + kSixteenThirds) * kOneSixth;
}

struct TableShape {
  int taps;
  int tapOffset;
  double cutoff;
  int stride;
  double (*kernel)(double, SineFunc);
  // Whether a row at vertical distance 0 still takes K(0); the Lanczos
  // kernels skip it (K(0) is 1).
  bool alwaysWeighRows;
};

// Distance of tap k from the sample point at phase p: |64k - 64 offset - p| / 64,
// an exact multiple of 1/64.
double TapDistance(int k, int tapOffset, int phase) {
  // With offset 1 and phase 16, taps 0 to 3 lie at 1.25, 0.25, 0.75 and 1.75.
  return std::abs(64 * k - 64 * tapOffset - phase) / 64.0;
}

void BuildTable(float* table, const TableShape& shape, SineFunc sine) {
  // Room for the largest shape, 6 × 6 taps.
  double weights[36];
  for (int py = 0; py < kTablePhases; ++py) {
    for (int px = 0; px < kTablePhases; ++px) {
      double sum = 0.0;
      for (int r = 0; r < shape.taps; ++r) {
        const double dy = TapDistance(r, shape.tapOffset, py);
        for (int c = 0; c < shape.taps; ++c) {
          double w = shape.kernel(TapDistance(c, shape.tapOffset, px), sine);
          if (dy >= shape.cutoff) {
            w = 0.0;
          } else if (shape.alwaysWeighRows || dy != 0.0) {
            w *= shape.kernel(dy, sine);
          }
          sum += w;
          weights[r * shape.taps + c] = w;
        }
      }
      float* entry = table + (py * kTablePhases + px) * shape.stride;
      // Raw kernel products need not add up to 1; without this division a flat image area could
      // change brightness with the phase.
      const double inv = 1.0 / sum;
      const int n = shape.taps * shape.taps;
      for (int t = 0; t < n; ++t) entry[t] = float(weights[t] * inv);
      for (int t = n; t < shape.stride; ++t) entry[t] = 0.0f;
    }
  }
}

void BuildLanczos2Table(SineFunc sine) {
  BuildTable(gLanczos2, {4, 1, 2.0, kLanczos2Stride, Lanczos2Kernel, false}, sine);
}
void BuildLanczos3Table(SineFunc sine) {
  BuildTable(gLanczos3, {6, 2, 3.0, kLanczos3Stride, Lanczos3Kernel, false}, sine);
}
void BuildMitchellTable(SineFunc sine) {
  // K(0) is 8/9 here, so the row at distance 0 must be weighted too, or it would count too much
  // against its neighbours.
  BuildTable(gMitchell, {4, 1, 2.0, kMitchellStride, MitchellKernel, true}, sine);
}

std::once_flag gBuildOnce;
std::atomic<bool> gBuilt{false};
const ResamplingTables kTables = {gLanczos2, gLanczos3, gMitchell};

}  // namespace

const ResamplingTables* GetResamplingTables(const PF_ANSICallbacksSuite1* ansi) {
  // The acquire load pairs with the release store below: a thread that reads true also sees the
  // finished table contents.
  if (gBuilt.load(std::memory_order_acquire)) return &kTables;
  if (!ansi || !ansi->sin) return nullptr;
  // Threads arriving during the build wait here until it is done.
  std::call_once(gBuildOnce, [ansi] {
    BuildLanczos2Table(ansi->sin);
    BuildLanczos3Table(ansi->sin);
    BuildMitchellTable(ansi->sin);
    gBuilt.store(true, std::memory_order_release);
  });
  return &kTables;
}
