// The eight samplers of a warp run.
#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "core/cpufeatures.h"
#include "core/kernels.h"
#include "core/resamplelayout.h"
#include "image/imgbuffer.h"
#include "prep/bilinearpx.h"
#include "prep/resampletab.h"
#include "prep/warprun.h"
#include "prep/warpsample_pvt.h"

namespace {

using warpsample::kFarOff;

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
  // A frame read in place gives its pixels as staging would.
  if (run->frame24)
    return warpsample::Bgr8ToRgbx16(
        run->frame24 + run->frame24Row * ptrdiff_t(y - b.top) + 3 * ptrdiff_t(x - b.left), n, out);
  if (run->frame48)
    return warpsample::Bgr16ToRgbx16(
        run->frame48 + run->frame48Row / 2 * ptrdiff_t(y - b.top) + 3 * ptrdiff_t(x - b.left), n,
        out);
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

// The N x N taps from column ix0 and row iy0, row by row. A block inside
// the source's bounds is read a tap row at a time, any other tap alone at
// its clamped position. N is fixed so that the row copies are plain vector
// moves rather than string copies.
template <int N>
void ReadTaps16(const WarpRun* run, int ix0, int iy0, uint16_t* taps) {
  const RECT& b = run->srcBounds;
  if (BlockInside(b, ix0, iy0, N)) {
    if (run->staged16) {
      const size_t stride = 4 * size_t(b.right - b.left);
      const uint16_t* p = run->staged16 + stride * size_t(iy0 - b.top) + 4 * size_t(ix0 - b.left);
      for (int j = 0; j < N; ++j, p += stride) std::memcpy(taps + 4 * N * j, p, 8 * N);
      return;
    }
    for (int j = 0; j < N; ++j) Read16(run, ix0, iy0 + j, N, taps + 4 * N * j);
    return;
  }
  // A tap row's taps on the source in one read, those past its sides
  // copies of the nearest.
  const int lo = Clamp(ix0, b.left, b.right - 1), hi = Clamp(ix0 + N - 1, b.left, b.right - 1);
  for (int j = 0; j < N; ++j) {
    const int y = Clamp(iy0 + j, b.top, b.bottom - 1);
    uint16_t* row = taps + 4 * N * j;
    uint16_t span[4 * N];
    Read16(run, lo, y, hi - lo + 1, span);
    for (int i = 0; i < N; ++i)
      std::memcpy(row + 4 * i, span + 4 * (Clamp(ix0 + i, b.left, b.right - 1) - lo), 8);
  }
}

template <int N>
void ReadTapsFloat(const WarpRun* run, int ix0, int iy0, float* taps, uint8_t* alphas) {
  const RECT& b = run->srcBounds;
  if (BlockInside(b, ix0, iy0, N)) {
    if (run->stagedFloat) {
      const size_t stride = size_t(b.right - b.left);
      const size_t at = stride * size_t(iy0 - b.top) + size_t(ix0 - b.left);
      for (int j = 0; j < N; ++j) {
        std::memcpy(taps + 3 * N * j, run->stagedFloat + 3 * (at + stride * j), 12 * N);
        if (run->alpha) std::memcpy(alphas + N * j, run->stagedAlpha + at + stride * j, N);
      }
      return;
    }
    for (int j = 0; j < N; ++j) ReadFloat(run, ix0, iy0 + j, N, taps + 3 * N * j, alphas + N * j);
    return;
  }
  if (run->stagedFloat) {
    // A block over the bounds' edge (a frame's last columns after a shift
    // or zoom): its clamped taps straight from the plane, as ReadFloat
    // gives them, without a call per tap.
    const size_t stride = size_t(b.right - b.left);
    size_t xs[N];
    for (int i = 0; i < N; ++i) xs[i] = size_t(Clamp(ix0 + i, b.left, b.right - 1) - b.left);
    for (int j = 0; j < N; ++j) {
      const size_t row = stride * size_t(Clamp(iy0 + j, b.top, b.bottom - 1) - b.top);
      for (int i = 0; i < N; ++i) {
        std::memcpy(taps + 3 * (N * j + i), run->stagedFloat + 3 * (row + xs[i]), 12);
        if (run->alpha) alphas[N * j + i] = run->stagedAlpha[row + xs[i]];
      }
    }
    return;
  }
  for (int j = 0; j < N; ++j) {
    const int y = Clamp(iy0 + j, b.top, b.bottom - 1);
    for (int i = 0; i < N; ++i) {
      const int x = Clamp(ix0 + i, b.left, b.right - 1);
      ReadFloat(run, x, y, 1, taps + 3 * (N * j + i), alphas + N * j + i);
    }
  }
}

// A kernel sample's integer tap origin and phase; false when every tap of
// an n x n kernel lies outside the source frame. Inlined: a call per
// sample was a tenth of the float kernels' time.
__attribute__((always_inline)) inline bool KernelOrigin(const WarpRun* run, double x, double y,
                                                        int n, int* ix, int* iy, int* phase) {
  if (!Near(x, y) || BoundsEmpty(run->srcBounds)) return false;
  const int qx = RoundNear(64 * x), qy = RoundNear(64 * y);
  *ix = qx >> 6;  // arithmetic: the floor
  *iy = qy >> 6;
  *phase = (qy & 63) * kResamplePhases + (qx & 63);
  const int below = n / 2, above = n / 2 - 1;  // 4 x 4: -2 .. W; 6 x 6: -3 .. W + 1
  return *ix >= -below && *ix <= run->srcWidth + above - 1 && *iy >= -below &&
         *iy <= run->srcHeight + above - 1;
}

// The weights of one kernel's table in the layout of the blend in use,
// looked up once for a run of samples.
struct Weights16 {
  explicit Weights16(ResampleKernel kernel)
      : avx2((ProcessorFeatures() & PF_AVX2) != 0), table(ResampleTable16(kernel, !avx2)) {}
  bool avx2;
  const int16_t* table;
};

template <int N>
void Kernel16(const WarpRun* run, const Weights16& wt, double x, double y, uint16_t out[4]) {
  int ix, iy, phase;
  if (!KernelOrigin(run, x, y, N, &ix, &iy, &phase)) {
    std::memcpy(out, run->fill16, sizeof(run->fill16));
    return;
  }
  constexpr int entry = N == 6 ? kTaps6Entry : kTaps4Entry;
  // Taps past N x N (the 6 x 6 entry's four zero weights) stay zero.
  alignas(16) uint16_t taps[4 * entry];
  if constexpr (entry > N * N) std::memset(taps + 4 * N * N, 0, 8 * (entry - N * N));
  ReadTaps16<N>(run, ix - (N / 2 - 1), iy - (N / 2 - 1), taps);
  const int16_t* weights = wt.table + phase * entry;
  const uint64_t px =
      wt.avx2 ? Blend16x4(taps, weights, entry) : Blend16x4Paired(taps, weights, entry);
  for (int c = 0; c < 4; ++c) out[c] = static_cast<uint16_t>(px >> (16 * c));
  if (!run->alpha) out[3] = 65535;
}

// The plane the AVX2 kernel rows read in place: the staged 16-bit plane,
// else a 48-bit or 24-bit frame's own pixels; none without AVX2.
warpsample::KernelPlane16 KernelPlane(const WarpRun* run, const Weights16& wt) {
  warpsample::KernelPlane16 kp;
  const RECT& b = run->srcBounds;
  if (!wt.avx2 || BoundsEmpty(b)) return kp;
  if (run->staged16) {
    kp.pixels = reinterpret_cast<const char*>(run->staged16);
    kp.rowBytes = 8 * ptrdiff_t(b.right - b.left);
  } else if (run->frame48) {
    kp.pixels = reinterpret_cast<const char*>(run->frame48);
    kp.rowBytes = run->frame48Row;
    kp.bytes = 6;
  } else if (run->frame24) {
    kp.pixels = reinterpret_cast<const char*>(run->frame24);
    kp.rowBytes = run->frame24Row;
    kp.bytes = 3;
  } else {
    return kp;
  }
  kp.left = b.left, kp.top = b.top, kp.right = b.right, kp.bottom = b.bottom;
  kp.width = run->srcWidth, kp.height = run->srcHeight;
  kp.alpha = run->alpha;
  std::memcpy(kp.fill, run->fill16, sizeof kp.fill);
  return kp;
}

// Kernel16 on n positions: with AVX2 the samples whose blocks lie in the
// plane are summed where their taps lie, the others (edges, fills) one by
// one, in runs so that they do not stop the vector form at every sample.
template <int N>
void Kernel16Row(const WarpRun* run, const Weights16& wt, const double* pos, int n, uint16_t* out) {
  const warpsample::KernelPlane16 kp = KernelPlane(run, wt);
  ptrdiff_t at;
  int phase;
  for (int i = 0; i < n;) {
    if (kp.pixels) {
      i += (N == 6 ? warpsample::Kernel6Run16Avx2 : warpsample::Kernel4Run16Avx2)(
          kp, wt.table, pos + 2 * i, n - i, out + 4 * i);
      if (i >= n) break;
    }
    do {
      Kernel16<N>(run, wt, pos[2 * i], pos[2 * i + 1], out + 4 * i);
    } while (++i < n && !(kp.pixels && (kp.Block<N>(pos[2 * i], pos[2 * i + 1], &at, &phase) ||
                                        kp.Misses<N>(pos[2 * i], pos[2 * i + 1]))));
  }
}

// A float kernel sample's alpha from its weights and its first row of
// alpha taps, `alphaStride` bytes a row.
template <int N>
void FinishAlpha(const float* w, const uint8_t* a, size_t alphaStride, uint8_t* alphaOut) {
  double s = 0;
  for (int j = 0; j < N; ++j, a += alphaStride)
    for (int i = 0; i < N; ++i) s += double(w[N * j + i]) * a[i];
  *alphaOut = static_cast<uint8_t>(s < 0 ? 0 : (s > 255 ? 255 : s));
}

// A float kernel sample from its weights, colour sums and the first row
// of its alpha taps (`alphaStride` bytes a row; read only with alpha).
template <int N>
void FinishFloat(const WarpRun* run, const float* w, const double sum[3], const uint8_t* a,
                 size_t alphaStride, float out[3], uint8_t* alphaOut) {
  // Undershoot below black is cut; overshoot above the white level stays.
  for (int c = 0; c < 3; ++c) out[c] = sum[c] < 0 ? 0.0f : static_cast<float>(sum[c]);
  if (run->alpha) FinishAlpha<N>(w, a, alphaStride, alphaOut);
}

template <int N>
void KernelFloat(const WarpRun* run, const float* table, double x, double y, float out[3],
                 uint8_t* alphaOut) {
  int ix, iy, phase;
  if (!KernelOrigin(run, x, y, N, &ix, &iy, &phase)) {
    std::memcpy(out, run->fillFloat, sizeof(run->fillFloat));
    return;
  }
  const int tx = ix - (N / 2 - 1), ty = iy - (N / 2 - 1);
  const RECT& bounds = run->srcBounds;
  // Taps inside the staged plane are summed where they lie, others from a
  // copy: p, a are the first tap row's colours and alphas, stride and
  // alphaStride the steps to the next.
  float taps[3 * N * N];
  uint8_t alphas[N * N];
  const float* p = taps;
  const uint8_t* a = alphas;
  size_t stride = 3 * N, alphaStride = N;
  if (run->stagedFloat && BlockInside(bounds, tx, ty, N)) {
    const size_t w = size_t(bounds.right - bounds.left);
    const size_t at = w * size_t(ty - bounds.top) + size_t(tx - bounds.left);
    p = run->stagedFloat + 3 * at;
    stride = 3 * w;
    if (run->alpha) a = run->stagedAlpha + at, alphaStride = w;
  } else {
    ReadTapsFloat<N>(run, tx, ty, taps, alphas);
  }
  const float* w = table + phase * (N == 6 ? kTaps6Entry : kTaps4Entry);
  double sum[3];
  TapSumRGB(p, int(stride), w, N, sum);
  FinishFloat<N>(run, w, sum, a, alphaStride, out, alphaOut);
}

// KernelFloat on n positions. With AVX2, eight (else four) samples whose
// blocks lie in the staged plane are summed together (TapSums8x4x4Avx2,
// TapSums4x4Avx2: the same sums).
template <int N>
void KernelFloatRow(const WarpRun* run, const float* table, const double* pos, int n, float* out,
                    uint8_t* alphaOut) {
  int i = 0;
  if (run->stagedFloat && (ProcessorFeatures() & PF_AVX2) != 0) {
    const RECT& b = run->srcBounds;
    const size_t width = size_t(b.right - b.left);
    warpsample::KernelPlaneF kp;
    kp.pixels = run->stagedFloat;
    kp.stride = 3 * width;
    kp.left = b.left, kp.top = b.top, kp.right = b.right, kp.bottom = b.bottom;
    kp.width = run->srcWidth, kp.height = run->srcHeight;
    std::memcpy(kp.fill, run->fillFloat, sizeof kp.fill);
    while (i + 4 <= n) {
      if (!run->alpha) {
        // Runs of eight whose blocks lie in the plane, and fills, up to the
        // first sample that is neither; that one goes on below.
        i += (N == 6 ? warpsample::Kernel6RunFloatAvx2 : warpsample::Kernel4RunFloatAvx2)(
            kp, table, pos + 2 * i, n - i, out + 3 * i);
        if (i + 4 > n) break;
      }
      const float* taps[8];
      const float* w[8];
      size_t at[8];
      const int want = i + 8 <= n ? 8 : 4;
      int k = 0;
      for (; k < want; ++k) {
        int ix, iy, phase;
        if (!KernelOrigin(run, pos[2 * (i + k)], pos[2 * (i + k) + 1], N, &ix, &iy, &phase)) break;
        const int tx = ix - (N / 2 - 1), ty = iy - (N / 2 - 1);
        if (!BlockInside(b, tx, ty, N)) break;
        at[k] = width * size_t(ty - b.top) + size_t(tx - b.left);
        taps[k] = run->stagedFloat + 3 * at[k];
        w[k] = table + phase * (N == 6 ? kTaps6Entry : kTaps4Entry);
      }
      if (k < 4) {
        // Up to the sample that stopped the quad, one at a time.
        for (const int end = i + k + 1; i < end; ++i)
          KernelFloat<N>(run, table, pos[2 * i], pos[2 * i + 1], out + 3 * i, alphaOut + i);
        continue;
      }
      // Eight, or the first four (the rest are looked at again).
      const int m = k == 8 ? 8 : 4;
      if (m == 8)
        (N == 6 ? warpsample::TapSums8x6x6Avx2 : warpsample::TapSums8x4x4Avx2)(taps, 3 * width, w,
                                                                              out + 3 * i);
      else
        (N == 6 ? warpsample::TapSums6x6Avx2 : warpsample::TapSums4x4Avx2)(taps, 3 * width, w,
                                                                            out + 3 * i);
      if (run->alpha)
        for (k = 0; k < m; ++k)
          FinishAlpha<N>(w[k], run->stagedAlpha + at[k], width, alphaOut + i + k);
      i += m;
    }
  }
  for (; i < n; ++i)
    KernelFloat<N>(run, table, pos[2 * i], pos[2 * i + 1], out + 3 * i, alphaOut + i);
}

// One axis of BilinearTaps: the two taps of position v on an axis of
// `size` pixels with the source's bounds [lo, hi]; false past its end.
inline bool BilinearAxis(double v, int size, int lo, int hi, int* t0, int* t1, float* f) {
  const int i = Floor(v);
  if (i < -1 || i > size - 1) return false;
  float frac = static_cast<float>(v - double(i));
  int a = i, b = i + 1;
  if (i == -1) {
    a = b = 0;
    frac = 0;
  } else if (i == size - 1) {
    a = i - 1;
    b = i;
    frac = 1;
  }
  *t0 = Clamp(a, lo, hi);
  *t1 = Clamp(b, lo, hi);
  *f = frac;
  return true;
}

inline bool BilinearTaps(const WarpRun* run, double x, double y, int c[2], int r[2], float f[2]) {
  if (!Near(x, y) || BoundsEmpty(run->srcBounds)) return false;
  const RECT& b = run->srcBounds;
  return BilinearAxis(x, run->srcWidth, b.left, b.right - 1, &c[0], &c[1], &f[0]) &&
         BilinearAxis(y, run->srcHeight, b.top, b.bottom - 1, &r[0], &r[1], &f[1]);
}

// BilinearLerp with the fractions as a pair.
inline __m128 Lerp2(__m128 p00, __m128 p01, __m128 p10, __m128 p11, const float f[2]) {
  return BilinearLerp(p00, p01, p10, p11, f[0], f[1]);
}

// One 16-bit RGBA pixel as four floats.
inline __m128 Pixel16(const uint16_t* p) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
}

// The 8-bit form of BilinearAxis: phases in Q15; the last pixel is read
// as both taps with phase 0 (the same value as phase 1 over the last two).
inline bool BilinearAxis8(double v, int size, int lo, int hi, int* t0, int* t1, int* a) {
  const int i = Floor(v);
  if (i < -1 || i > size - 1) return false;
  const bool edge = i == -1 || i == size - 1;
  *t0 = Clamp(i < 0 ? 0 : i, lo, hi);
  *t1 = Clamp(edge ? (i < 0 ? 0 : i) : i + 1, lo, hi);
  *a = edge ? 0 : warpsample::Phase15(v - double(i));
  return true;
}

// One pixel of an 8-bit source as B, G, R, A bytes (A 255 without the
// run's alpha): from the staged plane, else through the source's rows.
void Read8(const WarpRun* run, int x, int y, uint8_t out[4]) {
  const RECT& b = run->srcBounds;
  if (run->staged8) {
    const size_t at = size_t(y - b.top) * size_t(b.right - b.left) + size_t(x - b.left);
    std::memcpy(out, run->staged8 + 4 * at, 4);
    return;
  }
  if (run->frame24) {
    const uint8_t* p =
        run->frame24 + run->frame24Row * ptrdiff_t(y - b.top) + 3 * ptrdiff_t(x - b.left);
    out[0] = p[0], out[1] = p[1], out[2] = p[2], out[3] = 255;
    return;
  }
  run->source->GetRow8(x, y, 1, out);
  out[3] = 255;
  if (run->alpha) run->source->GetAlphaRow(x, y, 1, out + 3);
}

// Bilinear on an 8-bit source, Lerp8 per byte; false where the sample has
// no tap on the frame.
bool Bilinear8(const WarpRun* run, double x, double y, uint8_t out[4]) {
  if (!Near(x, y) || BoundsEmpty(run->srcBounds)) return false;
  const RECT& b = run->srcBounds;
  int c[2], r[2], ax, ay;
  if (!BilinearAxis8(x, run->srcWidth, b.left, b.right - 1, &c[0], &c[1], &ax) ||
      !BilinearAxis8(y, run->srcHeight, b.top, b.bottom - 1, &r[0], &r[1], &ay))
    return false;
  uint8_t p[4][4];
  for (int k = 0; k < 4; ++k) Read8(run, c[k & 1], r[k >> 1], p[k]);
  for (int ch = 0; ch < 4; ++ch) out[ch] = warpsample::Lerp8(p[0][ch], p[1][ch], p[2][ch], p[3][ch], ax, ay);
  return true;
}

// Whether the vector form can take a sample: the plane holds it or it
// misses the frame.
inline bool OnPlaneOrPast(const warpsample::InteriorPlane& in, double x, double y) {
  return in.Holds(x, y) || in.Misses(x, y);
}

// Bilinear8 on n positions with InteriorPlane's short path over an 8-bit
// plane of `Bytes`-byte pixels, `down` bytes from a row to the one below
// (null: every sample through Bilinear8), four samples at a time with
// AVX2. Pixels of 3 bytes have alpha 255, which Lerp8 leaves 255.
template <int Bytes>
void Bilinear8Plane(const WarpRun* run, const uint8_t* plane, ptrdiff_t down, const double* pos,
                    int n, uint8_t* out) {
  const bool avx2 = plane && (ProcessorFeatures() & PF_AVX2) != 0;
  const warpsample::InteriorPlane in(run);
  for (int i = 0; i < n;) {
    if (avx2) {
      i += Bytes == 4
               ? warpsample::Bilinear8RunAvx2(in, plane, pos + 2 * i, n - i, out + 4 * i)
               : warpsample::Bilinear24RunAvx2(in, plane, down, pos + 2 * i, n - i, out + 4 * i);
      if (i >= n) break;
    }
    // The sample the vector form stopped at, and those after it on the
    // frame's edges, which would each stop it again; it takes samples
    // inside and quads past the frame.
    do {
      const double x = pos[2 * i], y = pos[2 * i + 1];
      uint8_t* o = out + 4 * i;
      if (!plane || !in.Holds(x, y)) {
        if (in.Misses(x, y) || !Bilinear8(run, x, y, o)) std::memcpy(o, in.fill8, 4);
        continue;
      }
      const int ix = static_cast<int>(x), iy = static_cast<int>(y);  // x, y >= 0: the floors
      const int ax = warpsample::Phase15(x - double(ix)), ay = warpsample::Phase15(y - double(iy));
      const uint8_t* p = plane + down * ptrdiff_t(iy - in.top) + Bytes * ptrdiff_t(ix - in.left);
      warpsample::PrefetchNextRow(p, size_t(2 * down));
      for (int ch = 0; ch < 3; ++ch)
        o[ch] = warpsample::Lerp8(p[ch], p[Bytes + ch], p[down + ch], p[down + Bytes + ch], ax, ay);
      o[3] = Bytes == 4 ? warpsample::Lerp8(p[3], p[7], p[down + 3], p[down + 7], ax, ay) : 255;
    } while (++i < n && !(avx2 && OnPlaneOrPast(in, pos[2 * i], pos[2 * i + 1])));
  }
}

void Bilinear8Row(const WarpRun* run, const double* pos, int n, uint8_t* out) {
  if (run->staged8 || !run->frame24)
    return Bilinear8Plane<4>(run, run->staged8,
                             ptrdiff_t(4 * (run->srcBounds.right - run->srcBounds.left)), pos, n,
                             out);
  Bilinear8Plane<3>(run, run->frame24, run->frame24Row, pos, n, out);
}

inline void Bilinear16(const WarpRun* run, double x, double y, uint16_t out[4]) {
  if (run->source8) {
    // An 8-bit source's blend is the 8-bit one, widened as its rows are.
    uint8_t p[4];
    if (!Bilinear8(run, x, y, p)) {
      std::memcpy(out, run->fill16, sizeof(run->fill16));
      return;
    }
    for (int ch = 0; ch < 3; ++ch) out[ch] = static_cast<uint16_t>(p[2 - ch] * 257);
    out[3] = run->alpha ? static_cast<uint16_t>(p[3] * 257) : 65535;
    return;
  }
  int c[2], r[2];
  float f[2];
  if (!BilinearTaps(run, x, y, c, r, f)) {
    std::memcpy(out, run->fill16, sizeof(run->fill16));
    return;
  }
  alignas(16) uint16_t p[4][4];
  const uint16_t* q[4] = {p[0], p[1], p[2], p[3]};
  if (run->staged16) {
    // Straight from the plane: no copy to wait on.
    const RECT& b = run->srcBounds;
    const size_t stride = size_t(b.right - b.left);
    for (int k = 0; k < 4; ++k)
      q[k] = run->staged16 + 4 * (stride * size_t(r[k >> 1] - b.top) + size_t(c[k & 1] - b.left));
  } else {
    for (int k = 0; k < 4; ++k) Read16(run, c[k & 1], r[k >> 1], 1, p[k]);
  }
  // Rounded to nearest, ties to even, as RoundNear.
  alignas(16) int32_t v[4];
  _mm_store_si128(
      reinterpret_cast<__m128i*>(v),
      _mm_cvtps_epi32(Lerp2(Pixel16(q[0]), Pixel16(q[1]), Pixel16(q[2]), Pixel16(q[3]), f)));
  for (int ch = 0; ch < 3; ++ch) out[ch] = static_cast<uint16_t>(v[ch]);
  out[3] = run->alpha ? static_cast<uint16_t>(v[3]) : 65535;
}

// Two pixels of a 4-word plane as they lie, or of a 48-bit frame (B, G,
// R words) as R, G, B, 0, as the staged rows hold them.
template <int Words>
inline __m128i Pixels16(const uint16_t* p) {
  if (Words == 4) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_setr_epi16(short(p[2]), short(p[1]), short(p[0]), 0, short(p[5]), short(p[4]),
                        short(p[3]), 0);
}

// Bilinear16 on n positions. Samples whose four taps InteriorPlane holds,
// the common case, take a short path over a plane of `Words`-word pixels,
// `stride` words a row: both taps of a row are one load, and the edge rule
// and clamps cannot change them. The arithmetic is Bilinear16's, lane for
// lane; with AVX2 four samples go together.
template <int Words>
void Bilinear16Plane(const WarpRun* run, const uint16_t* plane, size_t stride, const double* pos,
                     int n, uint16_t* out) {
  const warpsample::InteriorPlane in(run);
  const bool avx2 = (ProcessorFeatures() & PF_AVX2) != 0;
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi32(32768);
  const __m128i flip = _mm_set1_epi16(-32768);
  // Without alpha the fourth sample reads 65535.
  const __m128i opaque = run->alpha ? zero : _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, 0);
  for (int i = 0; i < n;) {
    // Quads while the plane holds them, then here the sample they stopped
    // at and those after it the plane does not hold, which would each stop
    // them again.
    if (avx2) {
      i += Words == 4 ? warpsample::Bilinear16RunAvx2(in, plane, pos + 2 * i, n - i, out + 4 * i)
                      : warpsample::Bilinear48RunAvx2(in, plane, ptrdiff_t(2 * stride), pos + 2 * i,
                                                      n - i, out + 4 * i);
      if (i >= n) break;
    }
    do {
      const double x = pos[2 * i], y = pos[2 * i + 1];
      if (!in.Holds(x, y)) {
        // Pads and turned-away corners fill long runs of a row.
        if (in.Misses(x, y))
          std::memcpy(out + 4 * i, run->fill16, sizeof(run->fill16));
        else
          Bilinear16(run, x, y, out + 4 * i);
        continue;
      }
      const int ix = static_cast<int>(x), iy = static_cast<int>(y);  // x, y >= 0: the floors
      const float f[2] = {static_cast<float>(x - double(ix)), static_cast<float>(y - double(iy))};
      const uint16_t* p = plane + stride * size_t(iy - in.top) + Words * size_t(ix - in.left);
      warpsample::PrefetchNextRow(p, 2 * stride * sizeof(uint16_t));
      const __m128i top = Pixels16<Words>(p), bottom = Pixels16<Words>(p + stride);
      const __m128 v = Lerp2(_mm_cvtepi32_ps(_mm_unpacklo_epi16(top, zero)),
                             _mm_cvtepi32_ps(_mm_unpackhi_epi16(top, zero)),
                             _mm_cvtepi32_ps(_mm_unpacklo_epi16(bottom, zero)),
                             _mm_cvtepi32_ps(_mm_unpackhi_epi16(bottom, zero)), f);
      // Rounded as RoundNear; 0 .. 65535 packed through the signed range.
      const __m128i q = _mm_sub_epi32(_mm_cvtps_epi32(v), bias);
      const __m128i px = _mm_or_si128(_mm_xor_si128(_mm_packs_epi32(q, q), flip), opaque);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 4 * i), px);
    } while (++i < n && !in.Holds(pos[2 * i], pos[2 * i + 1]));
  }
}

void Bilinear16Row(const WarpRun* run, const double* pos, int n, uint16_t* out) {
  if (run->frame48 && !run->staged16)
    return Bilinear16Plane<3>(run, run->frame48, size_t(run->frame48Row) / 2, pos, n, out);
  if (!run->staged16 || run->source8) {
    for (int i = 0; i < n; ++i) Bilinear16(run, pos[2 * i], pos[2 * i + 1], out + 4 * i);
    return;
  }
  Bilinear16Plane<4>(run, run->staged16, 4 * size_t(run->srcBounds.right - run->srcBounds.left),
                     pos, n, out);
}

inline void BilinearFloat(const WarpRun* run, double x, double y, float out[3], uint8_t* alphaOut) {
  int c[2], r[2];
  float f[2];
  if (!BilinearTaps(run, x, y, c, r, f)) {
    std::memcpy(out, run->fillFloat, sizeof(run->fillFloat));
    return;
  }
  // R, G, B and the alpha byte of each tap, blended in the four lanes.
  __m128 q[4];
  const RECT& b = run->srcBounds;
  const size_t stride = size_t(b.right - b.left);
  for (int k = 0; k < 4; ++k) {
    float p[3];
    uint8_t a = 0;
    if (run->stagedFloat) {
      const size_t at = stride * size_t(r[k >> 1] - b.top) + size_t(c[k & 1] - b.left);
      std::memcpy(p, run->stagedFloat + 3 * at, sizeof(p));
      if (run->alpha) a = run->stagedAlpha[at];
    } else {
      ReadFloat(run, c[k & 1], r[k >> 1], 1, p, &a);
    }
    q[k] = _mm_setr_ps(p[0], p[1], p[2], float(a));
  }
  alignas(16) float v[4];
  _mm_store_ps(v, Lerp2(q[0], q[1], q[2], q[3], f));
  std::memcpy(out, v, 3 * sizeof(float));
  if (run->alpha) *alphaOut = static_cast<uint8_t>(RoundNear(v[3]));
}

// BilinearFloat on n positions, with InteriorPlane's short path as in
// Bilinear16Row: each tap is one load of its colour with the alpha put in
// the fourth lane.
void BilinearFloatRow(const WarpRun* run, const double* pos, int n, float* out, uint8_t* alphaOut) {
  const float* plane = run->stagedFloat;
  if (!plane) {
    for (int i = 0; i < n; ++i) BilinearFloat(run, pos[2 * i], pos[2 * i + 1], out + 3 * i, alphaOut + i);
    return;
  }
  const uint8_t* alphas = run->alpha ? run->stagedAlpha : nullptr;
  const warpsample::InteriorPlane in(run);
  for (int i = 0; i < n; ++i) {
    const double x = pos[2 * i], y = pos[2 * i + 1];
    if (!in.Holds(x, y)) {
      if (in.Misses(x, y))
        std::memcpy(out + 3 * i, run->fillFloat, sizeof(run->fillFloat));
      else
        BilinearFloat(run, x, y, out + 3 * i, alphaOut + i);
      continue;
    }
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const float f[2] = {static_cast<float>(x - double(ix)), static_cast<float>(y - double(iy))};
    const size_t at = in.At(ix, iy);
    warpsample::PrefetchNextRow(plane + 3 * at, 2 * 3 * in.stride * sizeof(float));
    if (alphas) warpsample::PrefetchNextRow(alphas + at, 2 * in.stride);
    const __m128 v = BilinearRGBA(plane + 3 * at, alphas ? alphas + at : nullptr, in.stride, f[0], f[1]);
    float* o = out + 3 * i;
    _mm_storel_pi(reinterpret_cast<__m64*>(o), v);
    _mm_store_ss(o + 2, _mm_movehl_ps(v, v));
    if (run->alpha) alphaOut[i] = static_cast<uint8_t>(_mm_cvtss_si32(_mm_shuffle_ps(v, v, 3)));
  }
}

}  // namespace

void WarpRun::Sample16Bilinear(const WarpRun* run, double x, double y, uint16_t out[4]) {
  Bilinear16(run, x, y, out);
}

void WarpRun::SampleFloatBilinear(const WarpRun* run, double x, double y, float out[3],
                                  uint8_t* alphaOut) {
  BilinearFloat(run, x, y, out, alphaOut);
}

void WarpRun::SampleRow8(const WarpRun* run, const double* pos, int n, uint8_t* out) {
  Bilinear8Row(run, pos, n, out);
}

void WarpRun::SampleRow16(const WarpRun* run, const double* pos, int n, uint16_t* out) {
  switch (run->interpolation) {
    case 1:
      return Kernel16Row<4>(run, Weights16(ResampleKernel::kLanczos2), pos, n, out);
    case 2:
      return Kernel16Row<6>(run, Weights16(ResampleKernel::kLanczos3), pos, n, out);
    case 3:
      return Kernel16Row<4>(run, Weights16(ResampleKernel::kMitchell), pos, n, out);
    default:
      Bilinear16Row(run, pos, n, out);
  }
}

void WarpRun::SampleRowFloat(const WarpRun* run, const double* pos, int n, float* out,
                             uint8_t* alphaOut) {
  switch (run->interpolation) {
    case 1:
      return KernelFloatRow<4>(run, Lanczos2TableF, pos, n, out, alphaOut);
    case 2:
      return KernelFloatRow<6>(run, Lanczos3TableF, pos, n, out, alphaOut);
    case 3:
      return KernelFloatRow<4>(run, MitchellTableF, pos, n, out, alphaOut);
    default:
      BilinearFloatRow(run, pos, n, out, alphaOut);
  }
}

void WarpRun::Sample16Lanczos2(const WarpRun* run, double x, double y, uint16_t out[4]) {
  Kernel16<4>(run, Weights16(ResampleKernel::kLanczos2), x, y, out);
}
void WarpRun::Sample16Lanczos3(const WarpRun* run, double x, double y, uint16_t out[4]) {
  Kernel16<6>(run, Weights16(ResampleKernel::kLanczos3), x, y, out);
}
void WarpRun::Sample16Mitchell2(const WarpRun* run, double x, double y, uint16_t out[4]) {
  Kernel16<4>(run, Weights16(ResampleKernel::kMitchell), x, y, out);
}
void WarpRun::SampleFloatLanczos2(const WarpRun* run, double x, double y, float out[3],
                                  uint8_t* alphaOut) {
  KernelFloat<4>(run, Lanczos2TableF, x, y, out, alphaOut);
}
void WarpRun::SampleFloatLanczos3(const WarpRun* run, double x, double y, float out[3],
                                  uint8_t* alphaOut) {
  KernelFloat<6>(run, Lanczos3TableF, x, y, out, alphaOut);
}
void WarpRun::SampleFloatMitchell2(const WarpRun* run, double x, double y, float out[3],
                                   uint8_t* alphaOut) {
  KernelFloat<4>(run, MitchellTableF, x, y, out, alphaOut);
}
