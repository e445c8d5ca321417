// The eight samplers of a warp run.
#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "core/cpufeatures.h"
#include "core/kernels.h"
#include "core/resamplelayout.h"
#include "image/imgbuffer.h"
#include "prep/resampletab.h"
#include "prep/warprun.h"

namespace {

// Positions this far off any frame can only fill; keeping them out also
// keeps rint(64 x) inside 32 bits.
constexpr double kFarOff = 1 << 24;

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Nearest, ties to even (the processor's rounding, as nearbyint in the
// default mode, without the library call); |v| < 2^31.
int RoundNear(double v) { return _mm_cvtsd_si32(_mm_set_sd(v)); }
int RoundNear(float v) { return _mm_cvtss_si32(_mm_set_ss(v)); }
// The floor of |v| < 2^31.
int Floor(double v) {
  const int i = static_cast<int>(v);
  return v < double(i) ? i - 1 : i;
}

bool BoundsEmpty(const RECT& b) { return b.right <= b.left || b.bottom <= b.top; }

bool Near(double x, double y) { return x > -kFarOff && x < kFarOff && y > -kFarOff && y < kFarOff; }

// n pixels of row y from column x, all inside the source's bounds, as
// 16-bit RGBA with the alpha (x 257) in the fourth sample when the run has
// alpha: from the staged plane, else through the source's rows.
void Read16(const WarpRun* run, int x, int y, int n, uint16_t* out) {
  const RECT& b = run->srcBounds;
  if (run->staged16) {
    const size_t at = size_t(y - b.top) * size_t(b.right - b.left) + size_t(x - b.left);
    std::memcpy(out, run->staged16 + 4 * at, 8 * size_t(n));
    return;
  }
  run->source->GetRow16(x, y, n, out);
  if (!run->alpha) {
    for (int i = 0; i < n; ++i) out[4 * i + 3] = 0;  // a row call may leave it
    return;
  }
  uint8_t a[8];
  run->source->GetAlphaRow(x, y, n, a);
  for (int i = 0; i < n; ++i) out[4 * i + 3] = static_cast<uint16_t>(a[i] * 257);
}

// As Read16 in float RGB, with the alpha bytes (only with the run's alpha).
void ReadFloat(const WarpRun* run, int x, int y, int n, float* out, uint8_t* alphas) {
  const RECT& b = run->srcBounds;
  if (run->stagedFloat) {
    const size_t at = size_t(y - b.top) * size_t(b.right - b.left) + size_t(x - b.left);
    std::memcpy(out, run->stagedFloat + 3 * at, 12 * size_t(n));
    if (run->alpha) std::memcpy(alphas, run->stagedAlpha + at, size_t(n));
    return;
  }
  run->source->GetRowFloat(x, y, n, out);
  if (run->alpha) run->source->GetAlphaRow(x, y, n, alphas);
}

bool BlockInside(const RECT& b, int ix0, int iy0, int n) {
  return ix0 >= b.left && iy0 >= b.top && ix0 + n <= b.right && iy0 + n <= b.bottom;
}

// The n x n taps from column ix0 and row iy0, row by row. A block inside
// the source's bounds is read a tap row at a time, any other tap alone at
// its clamped position.
void ReadTaps16(const WarpRun* run, int ix0, int iy0, int n, uint16_t* taps) {
  const RECT& b = run->srcBounds;
  if (BlockInside(b, ix0, iy0, n)) {
    if (run->staged16) {
      const size_t stride = 4 * size_t(b.right - b.left);
      const uint16_t* p = run->staged16 + stride * size_t(iy0 - b.top) + 4 * size_t(ix0 - b.left);
      for (int j = 0; j < n; ++j, p += stride) std::memcpy(taps + 4 * n * j, p, 8 * size_t(n));
      return;
    }
    for (int j = 0; j < n; ++j) Read16(run, ix0, iy0 + j, n, taps + 4 * n * j);
    return;
  }
  for (int j = 0; j < n; ++j) {
    const int y = Clamp(iy0 + j, b.top, b.bottom - 1);
    for (int i = 0; i < n; ++i)
      Read16(run, Clamp(ix0 + i, b.left, b.right - 1), y, 1, taps + 4 * (n * j + i));
  }
}

void ReadTapsFloat(const WarpRun* run, int ix0, int iy0, int n, float* taps, uint8_t* alphas) {
  const RECT& b = run->srcBounds;
  if (BlockInside(b, ix0, iy0, n)) {
    for (int j = 0; j < n; ++j) ReadFloat(run, ix0, iy0 + j, n, taps + 3 * n * j, alphas + n * j);
    return;
  }
  for (int j = 0; j < n; ++j) {
    const int y = Clamp(iy0 + j, b.top, b.bottom - 1);
    for (int i = 0; i < n; ++i) {
      const int x = Clamp(ix0 + i, b.left, b.right - 1);
      ReadFloat(run, x, y, 1, taps + 3 * (n * j + i), alphas + n * j + i);
    }
  }
}

// A kernel sample's integer tap origin and phase; false when every tap of
// an n x n kernel lies outside the source frame.
bool KernelOrigin(const WarpRun* run, double x, double y, int n, int* ix, int* iy, int* phase) {
  if (!Near(x, y) || BoundsEmpty(run->srcBounds)) return false;
  const int qx = RoundNear(64 * x), qy = RoundNear(64 * y);
  *ix = qx >> 6;  // arithmetic: the floor
  *iy = qy >> 6;
  *phase = (qy & 63) * kResamplePhases + (qx & 63);
  const int below = n / 2, above = n / 2 - 1;  // 4 x 4: -2 .. W; 6 x 6: -3 .. W + 1
  return *ix >= -below && *ix <= run->srcWidth + above - 1 && *iy >= -below &&
         *iy <= run->srcHeight + above - 1;
}

void Kernel16(const WarpRun* run, ResampleKernel kernel, int n, double x, double y,
              uint16_t out[4]) {
  int ix, iy, phase;
  if (!KernelOrigin(run, x, y, n, &ix, &iy, &phase)) {
    std::memcpy(out, run->fill16, sizeof(run->fill16));
    return;
  }
  const int entry = n == 6 ? kTaps6Entry : kTaps4Entry;
  // Taps past n x n (the 6 x 6 entry's four zero weights) stay zero.
  alignas(16) uint16_t taps[4 * kTaps6Entry];
  std::memset(taps + 4 * n * n, 0, sizeof(taps) - 8 * size_t(n * n));
  ReadTaps16(run, ix - (n / 2 - 1), iy - (n / 2 - 1), n, taps);
  const bool avx2 = (ProcessorFeatures() & PF_AVX2) != 0;
  const int16_t* weights = ResampleTable16(kernel, !avx2) + phase * entry;
  const uint64_t px =
      avx2 ? Blend16x4(taps, weights, entry) : Blend16x4Paired(taps, weights, entry);
  for (int c = 0; c < 4; ++c) out[c] = static_cast<uint16_t>(px >> (16 * c));
  if (!run->alpha) out[3] = 65535;
}

const float* FloatTable(ResampleKernel kernel) {
  switch (kernel) {
    case ResampleKernel::kLanczos2:
      return Lanczos2TableF;
    case ResampleKernel::kLanczos3:
      return Lanczos3TableF;
    default:
      return MitchellTableF;
  }
}

void KernelFloat(const WarpRun* run, ResampleKernel kernel, int n, double x, double y, float out[3],
                 uint8_t* alphaOut) {
  int ix, iy, phase;
  if (!KernelOrigin(run, x, y, n, &ix, &iy, &phase)) {
    std::memcpy(out, run->fillFloat, sizeof(run->fillFloat));
    return;
  }
  float taps[3 * 36];
  uint8_t alphas[36];
  ReadTapsFloat(run, ix - (n / 2 - 1), iy - (n / 2 - 1), n, taps, alphas);
  const float* w = FloatTable(kernel) + phase * (n == 6 ? kTaps6Entry : kTaps4Entry);
  double sum[3] = {0, 0, 0}, a = 0;
  for (int t = 0; t < n * n; ++t) {
    for (int c = 0; c < 3; ++c) sum[c] += double(w[t]) * double(taps[3 * t + c]);
    if (run->alpha) a += double(w[t]) * alphas[t];
  }
  // Undershoot below black is cut; overshoot above the white level stays.
  for (int c = 0; c < 3; ++c) out[c] = sum[c] < 0 ? 0.0f : static_cast<float>(sum[c]);
  if (run->alpha) *alphaOut = static_cast<uint8_t>(a < 0 ? 0 : (a > 255 ? 255 : a));
}

// Bilinear taps: columns c0, c1 and rows r0, r1 with their fractions;
// false when the sample is the fill. A position left of the first centre
// (floor -1) reads the first column alone, one on or past the last centre
// the last column; a source one pixel wide or high reads its one column or
// row.
bool BilinearTaps(const WarpRun* run, double x, double y, int c[2], int r[2], float f[2]) {
  if (!Near(x, y) || BoundsEmpty(run->srcBounds)) return false;
  const double pos[2] = {x, y};
  const int size[2] = {run->srcWidth, run->srcHeight};
  const int lo[2] = {run->srcBounds.left, run->srcBounds.top};
  const int hi[2] = {run->srcBounds.right - 1, run->srcBounds.bottom - 1};
  int* out[2] = {c, r};
  for (int d = 0; d < 2; ++d) {
    const int i = Floor(pos[d]);
    if (i < -1 || i > size[d] - 1) return false;
    float frac = static_cast<float>(pos[d] - double(i));
    int a = i, b = i + 1;
    if (i == -1) {
      a = b = 0;
      frac = 0;
    } else if (i == size[d] - 1) {
      a = i - 1;
      b = i;
      frac = 1;
    }
    out[d][0] = Clamp(a, lo[d], hi[d]);
    out[d][1] = Clamp(b, lo[d], hi[d]);
    f[d] = frac;
  }
  return true;
}

float Lerp2(float p00, float p01, float p10, float p11, const float f[2]) {
  const float fx = f[0], fy = f[1];
  return (p00 * (1 - fx) + p01 * fx) * (1 - fy) + fy * (p10 * (1 - fx) + p11 * fx);
}

}  // namespace

void WarpRun::Sample16Bilinear(const WarpRun* run, double x, double y, uint16_t out[4]) {
  int c[2], r[2];
  float f[2];
  if (!BilinearTaps(run, x, y, c, r, f)) {
    std::memcpy(out, run->fill16, sizeof(run->fill16));
    return;
  }
  uint16_t p[4][4];
  if (run->staged16) {
    const RECT& b = run->srcBounds;
    const size_t stride = size_t(b.right - b.left);
    for (int k = 0; k < 4; ++k)
      std::memcpy(
          p[k],
          run->staged16 + 4 * (stride * size_t(r[k >> 1] - b.top) + size_t(c[k & 1] - b.left)), 8);
  } else {
    for (int k = 0; k < 4; ++k) Read16(run, c[k & 1], r[k >> 1], 1, p[k]);
  }
  for (int ch = 0; ch < 3; ++ch)
    out[ch] = static_cast<uint16_t>(RoundNear(Lerp2(p[0][ch], p[1][ch], p[2][ch], p[3][ch], f)));
  out[3] = run->alpha
               ? static_cast<uint16_t>(RoundNear(Lerp2(p[0][3], p[1][3], p[2][3], p[3][3], f)))
               : 65535;
}

void WarpRun::SampleFloatBilinear(const WarpRun* run, double x, double y, float out[3],
                                  uint8_t* alphaOut) {
  int c[2], r[2];
  float f[2];
  if (!BilinearTaps(run, x, y, c, r, f)) {
    std::memcpy(out, run->fillFloat, sizeof(run->fillFloat));
    return;
  }
  float p[4][3];
  uint8_t a[4] = {0, 0, 0, 0};
  for (int k = 0; k < 4; ++k) ReadFloat(run, c[k & 1], r[k >> 1], 1, p[k], a + k);
  for (int ch = 0; ch < 3; ++ch) out[ch] = Lerp2(p[0][ch], p[1][ch], p[2][ch], p[3][ch], f);
  if (run->alpha) *alphaOut = static_cast<uint8_t>(RoundNear(Lerp2(a[0], a[1], a[2], a[3], f)));
}

void WarpRun::Sample16Lanczos2(const WarpRun* run, double x, double y, uint16_t out[4]) {
  Kernel16(run, ResampleKernel::kLanczos2, 4, x, y, out);
}
void WarpRun::Sample16Lanczos3(const WarpRun* run, double x, double y, uint16_t out[4]) {
  Kernel16(run, ResampleKernel::kLanczos3, 6, x, y, out);
}
void WarpRun::Sample16Mitchell2(const WarpRun* run, double x, double y, uint16_t out[4]) {
  Kernel16(run, ResampleKernel::kMitchell, 4, x, y, out);
}
void WarpRun::SampleFloatLanczos2(const WarpRun* run, double x, double y, float out[3],
                                  uint8_t* alphaOut) {
  KernelFloat(run, ResampleKernel::kLanczos2, 4, x, y, out, alphaOut);
}
void WarpRun::SampleFloatLanczos3(const WarpRun* run, double x, double y, float out[3],
                                  uint8_t* alphaOut) {
  KernelFloat(run, ResampleKernel::kLanczos3, 6, x, y, out, alphaOut);
}
void WarpRun::SampleFloatMitchell2(const WarpRun* run, double x, double y, float out[3],
                                   uint8_t* alphaOut) {
  KernelFloat(run, ResampleKernel::kMitchell, 4, x, y, out, alphaOut);
}
