/*
 * Blurs images with a separable Gaussian and subtracts such a blur for the high-pass. A blur
 * derives taps for each direction, runs rows and then columns, and fills a new image, while
 * metadata and plane alpha are copied across unblurred. Float images use vector row and column
 * kernels; integer ones take one of two fixed-point paths, whole image or rectangle, which scale
 * their taps differently and so need not agree to the last bit. With the borrowed flag, an owned
 * input is freed or changed in place, a borrowed one is left as it is, and the flag is cleared
 * when the result is a new image.
 */
#include "prep/gaussblur.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/cpufeatures.h"
#include "core/kernels.h"
#include "image/capsule.h"
#include "image/factory.h"
#include "image/imgbuffer.h"

namespace {

// A NaN or infinite width becomes 0, which GaussRadius turns into a single-tap kernel, so no NaN
// reaches the taps.
double FiniteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

// Converts the horizontal width to rows: width 4 at pixel aspect 2 gives 2. An aspect that is
// zero, negative or not finite counts as square, which also keeps the division defined.
double VerticalWidth(double width, double pixelAspect) {
  const double aspect = std::isfinite(pixelAspect) && pixelAspect > 0 ? pixelAspect : 1.0;
  return FiniteOr0(width) / aspect;
}

// exp(-(k / s)^2), with the centre tap 1 also for s = 0.
double Weight(int k, double s) {
  // Without this return, s = 0 would compute 0 / 0 and the NaN would spread through the kernel's
  // sum. For other taps, s is the distance at which the weight has dropped to 1/e, about 0.368, so
  // it is the standard deviation times the square root of two.
  if (k == 0) return 1;
  const double r = double(k) / s;
  return std::exp(-r * r);
}

// Upper limit for a kernel radius. It comes from the full image even when a rectangle is blurred,
// so a small rectangle does not shorten the kernel.
int MaxSide(ImgBuffer* img) { return std::max(img->Wid(), img->Hei()); }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Rows of the ring: the smallest power of two above 2 Rv, but no more than
// the power of two that holds every row of the image (then no slot is
// shared at all).
int RingRows(int rv, int h) {
  // With rv = 3 and h = 100, p grows to 8, the first power of two above 6. With rv = 10 and h = 5
  // it stops at 8, the value of all, and the five rows each have their own slot. A power of two
  // lets the caller find a slot with a mask.
  int all = 1, p = 1;
  while (all < h) all <<= 1;
  while (p <= 2 * rv && p < all) p <<= 1;
  return p;
}

// The two-pass blur over rows 0 .. h-1 of a source: `filter(r, slot)`
// writes source row r filtered horizontally into a ring slot of `stride`
// samples, `emit(y, rows)` sums the 2 Rv + 1 ring rows of output row y
// (row indices clamped to the image).
template <typename T, typename Filter, typename Emit>
void RingBlur(int h, int rv, size_t stride, Filter filter, Emit emit) {
  // More than 2 rv slots means the window y - rv .. y + rv never holds two rows in one slot. With
  // rv = 3 and 8 slots, filtering row y + 3 overwrites row y - 5, which output row y - 2 was the
  // last to need.
  const int ringRows = RingRows(rv, h), mask = ringRows - 1;
  std::vector<T> ring(stride * size_t(ringRows));
  std::vector<const T*> rows(2 * size_t(rv) + 1);
  auto slot = [&](int r) { return ring.data() + stride * size_t(r & mask); };
  // Rows 0 .. rv - 1 must be ready before the loop, because each output row y filters just one new
  // row, y + rv. With rv = 0 nothing is primed and row y is filtered right before it is emitted.
  for (int r = 0; r < std::min(rv, h); ++r) filter(r, slot(r));
  for (int y = 0; y < h; ++y) {
    if (y + rv < h) filter(y + rv, slot(y + rv));
    // Clamping repeats the pointer to an edge row instead of copying it. For y = 0, rv = 2, h = 10
    // the window is rows 0, 0, 0, 1, 2; row 0 is not overwritten before its last use, since that
    // takes y + rv to reach the ring size.
    for (int l = 0; l <= 2 * rv; ++l) rows[l] = slot(Clamp(y + l - rv, 0, h - 1));
    emit(y, rows.data());
  }
}

// The float blur's passes with every tap of an output in a register: the
// taps are added in order from zero, each as sum + w * v, as the one-tap
// row kernels add them, so the results are the same to the bit on either
// vector path and without the passes over a whole row per tap.

// A row of C-channel pixels blurred across: out[C i + c] = the sum over
// j <= 2r of kh[j] * in[C clamp(i + j - r) + c].
template <int C>
float BlurEdgeSample(const float* in, int w, const float* kh, int r, int k) {
  // k counts samples, not pixels: with three channels, k = 7 is channel 1 of pixel 2. Clamping the
  // pixel index and adding c afterwards keeps the channels apart at the edges.
  const int i = k / C, c = k % C;
  float acc = 0;
  for (int j = 0; j <= 2 * r; ++j) acc += kh[j] * in[C * Clamp(i + j - r, 0, w - 1) + c];
  return acc;
}

// The samples [C r, C(w - r)) whose taps all lie in the row, as [lo, hi).
template <int C>
void Interior(int w, int r, int* lo, int* hi) {
  *lo = C * std::min(r, w);
  *hi = std::max(*lo, C * (w - r));
}

// The samples a vector loop over [lo, hi) left, from its stop on.
template <int C>
void BlurRowRest(const float* in, int w, const float* kh, int r, int stop, float* out) {
  // Must cover what the vector loops skipped, with no gap. For C = 3, w = 10, r = 2 the interior
  // is [6, 24), so samples 0..5 and 24..29 are edges. For w = 3, r = 2 it is empty at [6, 6), and
  // the two edge loops cover all nine samples.
  int lo, hi;
  Interior<C>(w, r, &lo, &hi);
  for (int k = stop; k < hi; ++k) out[k] = BlurEdgeSample<C>(in, w, kh, r, k);
  for (int k = 0; k < lo; ++k) out[k] = BlurEdgeSample<C>(in, w, kh, r, k);
  for (int k = hi; k < C * w; ++k) out[k] = BlurEdgeSample<C>(in, w, kh, r, k);
}

// The vector loops keep four outputs' sums apart so that their chains of
// additions overlap; each sum still adds its taps one after another.
template <int C>
__attribute__((target("avx2"))) void BlurRowAvx2(const float* in, int w, const float* kh, int r,
                                                 float* out) {
  // Inside [lo, hi) the loads run from k - C r up to the last sample of the row at most, so no
  // clamping is needed. A kernel wider than the row leaves the range empty and the vector loops do
  // not run.
  int lo, hi;
  Interior<C>(w, r, &lo, &hi);
  int k = lo;
  for (; k + 32 <= hi; k += 32) {
    // p points at the samples under tap 0, r pixels to the left, and moves on by one pixel, C
    // floats, per tap. So all 32 sums stay on their own channel whatever C is.
    const float* p = in + k - C * r;
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (int j = 0; j <= 2 * r; ++j, p += C) {
      const __m256 t = _mm256_set1_ps(kh[j]);
      // Multiply and add stay two operations. A fused one would round once instead of twice and
      // its results could differ from those of the SSE2 path.
      a0 = _mm256_add_ps(a0, _mm256_mul_ps(t, _mm256_loadu_ps(p)));
      a1 = _mm256_add_ps(a1, _mm256_mul_ps(t, _mm256_loadu_ps(p + 8)));
      a2 = _mm256_add_ps(a2, _mm256_mul_ps(t, _mm256_loadu_ps(p + 16)));
      a3 = _mm256_add_ps(a3, _mm256_mul_ps(t, _mm256_loadu_ps(p + 24)));
    }
    _mm256_storeu_ps(out + k, a0);
    _mm256_storeu_ps(out + k + 8, a1);
    _mm256_storeu_ps(out + k + 16, a2);
    _mm256_storeu_ps(out + k + 24, a3);
  }
  // Takes up the remaining groups of eight; the fewer than eight samples then left in the
  // interior, and both edges, go to BlurRowRest.
  for (; k + 8 <= hi; k += 8) {
    const float* p = in + k - C * r;
    __m256 acc = _mm256_setzero_ps();
    for (int j = 0; j <= 2 * r; ++j)
      acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_set1_ps(kh[j]), _mm256_loadu_ps(p + C * j)));
    _mm256_storeu_ps(out + k, acc);
  }
  BlurRowRest<C>(in, w, kh, r, k, out);
}

// The same scheme as BlurRowAvx2 at half the vector width, with the taps added in the same order.
// A change to the arithmetic in one has to be made in the other and in BlurEdgeSample.
template <int C>
void BlurRowSse2(const float* in, int w, const float* kh, int r, float* out) {
  int lo, hi;
  Interior<C>(w, r, &lo, &hi);
  int k = lo;
  for (; k + 16 <= hi; k += 16) {
    const float* p = in + k - C * r;
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (int j = 0; j <= 2 * r; ++j, p += C) {
      const __m128 t = _mm_set1_ps(kh[j]);
      a0 = _mm_add_ps(a0, _mm_mul_ps(t, _mm_loadu_ps(p)));
      a1 = _mm_add_ps(a1, _mm_mul_ps(t, _mm_loadu_ps(p + 4)));
      a2 = _mm_add_ps(a2, _mm_mul_ps(t, _mm_loadu_ps(p + 8)));
      a3 = _mm_add_ps(a3, _mm_mul_ps(t, _mm_loadu_ps(p + 12)));
    }
    _mm_storeu_ps(out + k, a0);
    _mm_storeu_ps(out + k + 4, a1);
    _mm_storeu_ps(out + k + 8, a2);
    _mm_storeu_ps(out + k + 12, a3);
  }
  for (; k + 4 <= hi; k += 4) {
    const float* p = in + k - C * r;
    __m128 acc = _mm_setzero_ps();
    for (int j = 0; j <= 2 * r; ++j)
      acc = _mm_add_ps(acc, _mm_mul_ps(_mm_set1_ps(kh[j]), _mm_loadu_ps(p + C * j)));
    _mm_storeu_ps(out + k, acc);
  }
  BlurRowRest<C>(in, w, kh, r, k, out);
}

// out[k] = the sum over l < taps of rows[l][k] * kv[l], n samples; Rest
// for those from k on.
void BlurColumnsRest(const float* const* rows, int taps, const float* kv, int k, int n,
                     float* out) {
  // Starts where a vector loop stopped, so k may already equal n and nothing is done. It
  // accumulates from zero in tap order, as the vector loops do.
  for (; k < n; ++k) {
    float acc = 0;
    for (int l = 0; l < taps; ++l) acc = rows[l][k] * kv[l] + acc;
    out[k] = acc;
  }
}

// Walks down the taps for a block of 32 samples before moving right, so the sums stay in registers
// and out is written once per block. The rows may be ring slots in any memory order and may repeat
// at the image edges.
__attribute__((target("avx2"))) void BlurColumnsAvx2(const float* const* rows, int taps,
                                                     const float* kv, int n, float* out) {
  int k = 0;
  for (; k + 32 <= n; k += 32) {
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (int l = 0; l < taps; ++l) {
      const float* p = rows[l] + k;
      const __m256 t = _mm256_set1_ps(kv[l]);
      a0 = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(p), t), a0);
      a1 = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(p + 8), t), a1);
      a2 = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(p + 16), t), a2);
      a3 = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(p + 24), t), a3);
    }
    _mm256_storeu_ps(out + k, a0);
    _mm256_storeu_ps(out + k + 8, a1);
    _mm256_storeu_ps(out + k + 16, a2);
    _mm256_storeu_ps(out + k + 24, a3);
  }
  for (; k + 8 <= n; k += 8) {
    __m256 acc = _mm256_setzero_ps();
    for (int l = 0; l < taps; ++l)
      acc = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(rows[l] + k), _mm256_set1_ps(kv[l])), acc);
    _mm256_storeu_ps(out + k, acc);
  }
  BlurColumnsRest(rows, taps, kv, k, n, out);
}

// Two neighbouring output rows from taps + 1 rows: each row loaded once
// feeds both sums, and each sum adds its taps in BlurColumnsAvx2's order.
__attribute__((target("avx2"))) void BlurColumnPairAvx2(const float* const* rows, int taps, const float* kv,
                                                        int n, float* out0, float* out1) {
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    __m256 a0 = _mm256_setzero_ps(), a1 = a0, b0 = a0, b1 = a0;
    // Runs over taps + 1 rows, so the caller must supply one pointer more than for a single
    // output. With taps = 3, rows[1] is weighted by kv[1] for out0 and by kv[0] for out1; rows[0]
    // feeds just out0 and rows[3] just out1.
    for (int l = 0; l <= taps; ++l) {
      const float* p = rows[l] + k;
      const __m256 x0 = _mm256_loadu_ps(p), x1 = _mm256_loadu_ps(p + 8);
      if (l < taps) {
        const __m256 t = _mm256_set1_ps(kv[l]);
        a0 = _mm256_add_ps(_mm256_mul_ps(x0, t), a0);
        a1 = _mm256_add_ps(_mm256_mul_ps(x1, t), a1);
      }
      if (l > 0) {
        const __m256 t = _mm256_set1_ps(kv[l - 1]);
        b0 = _mm256_add_ps(_mm256_mul_ps(x0, t), b0);
        b1 = _mm256_add_ps(_mm256_mul_ps(x1, t), b1);
      }
    }
    _mm256_storeu_ps(out0 + k, a0);
    _mm256_storeu_ps(out0 + k + 8, a1);
    _mm256_storeu_ps(out1 + k, b0);
    _mm256_storeu_ps(out1 + k + 8, b1);
  }
  for (; k + 8 <= n; k += 8) {
    __m256 a = _mm256_setzero_ps(), b = a;
    for (int l = 0; l < taps; ++l) {
      const __m256 t = _mm256_set1_ps(kv[l]);
      a = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(rows[l] + k), t), a);
      b = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(rows[l + 1] + k), t), b);
    }
    _mm256_storeu_ps(out0 + k, a);
    _mm256_storeu_ps(out1 + k, b);
  }
  // The second output is the same sum with the row list moved down by one.
  BlurColumnsRest(rows, taps, kv, k, n, out0);
  BlurColumnsRest(rows + 1, taps, kv, k, n, out1);
}

// Four-wide counterpart of BlurColumnsAvx2; also run twice in place of the pair kernel when AVX2
// is absent.
void BlurColumnsSse2(const float* const* rows, int taps, const float* kv, int n, float* out) {
  int k = 0;
  for (; k + 16 <= n; k += 16) {
    __m128 a0 = _mm_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
    for (int l = 0; l < taps; ++l) {
      const float* p = rows[l] + k;
      const __m128 t = _mm_set1_ps(kv[l]);
      a0 = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p), t), a0);
      a1 = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p + 4), t), a1);
      a2 = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p + 8), t), a2);
      a3 = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(p + 12), t), a3);
    }
    _mm_storeu_ps(out + k, a0);
    _mm_storeu_ps(out + k + 4, a1);
    _mm_storeu_ps(out + k + 8, a2);
    _mm_storeu_ps(out + k + 12, a3);
  }
  for (; k + 4 <= n; k += 4) {
    __m128 acc = _mm_setzero_ps();
    for (int l = 0; l < taps; ++l)
      acc = _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(rows[l] + k), _mm_set1_ps(kv[l])), acc);
    _mm_storeu_ps(out + k, acc);
  }
  BlurColumnsRest(rows, taps, kv, k, n, out);
}

// Float rows x0 .. x0+w-1 of rows y0 .. y0+h-1 of src blurred into dst's
// rows 0 .. h-1 at column 0.
void BlurFloat(ImgBuffer* src, int x0, int y0, int w, int h, double s, double sv, int maxRadius,
               ImgBuffer* dst) {
  // The radius is half the tap count, as every kernel has 2 r + 1 taps. The two directions can
  // differ in radius when the pixels are not square.
  const std::vector<float> kh = GaussFloatKernel(s, GaussRadius(s, false, maxRadius));
  const std::vector<float> kv = GaussFloatKernel(sv, GaussRadius(sv, false, maxRadius));
  const int r = int(kh.size() / 2), rv = int(kv.size() / 2);
  const size_t n = 3 * size_t(w);
  std::vector<float> in(n), out(n);
  RingBlur<float>(
      h, rv, n,
      [&](int row, float* slot) {
        // Reads just the rectangle's own columns and rows, so clamping repeats the rectangle's
        // border and pixels outside it do not bleed in.
        src->GetRowFloat(x0, y0 + row, w, in.data());
        BlurFloatRow(in.data(), w, 3, kh.data(), r, slot);
      },
      [&](int y, const float* const* rows) {
        BlurFloatColumns(rows, 2 * rv + 1, kv.data(), int(n), out.data());
        dst->PutRowFloat(0, y, w, out.data());
      });
}

// The whole-image 16-bit blur: products rounded down, sums in 16 bits.
void BlurWhole16(ImgBuffer* src, int is16Bit, double s, double sv, ImgBuffer* dst) {
  const int w = src->Wid(), h = src->Hei(), maxRadius = MaxSide(src);
  std::vector<uint16_t> kh, kv;
  // The kernel maker returns the odd tap count, so halving it gives the radius: 7 taps give 3.
  const int r = MakeGaussKernel16(is16Bit, s, maxRadius, &kh) / 2;
  const int rv = MakeGaussKernel16(is16Bit, sv, maxRadius, &kv) / 2;
  const bool avx2 = (ProcessorFeatures() & PF_AVX2) != 0;
  const size_t n = 4 * size_t(w);
  std::vector<uint16_t> in(n), out(n);
  RingBlur<uint16_t>(
      h, rv, n,
      [&](int row, uint16_t* slot) {
        src->GetRow16(0, row, w, in.data());
        // The taps are accumulated into the slot, which may still hold an earlier row from the
        // ring, so it has to start at zero.
        std::memset(slot, 0, n * sizeof(uint16_t));
        for (int j = 0; j <= 2 * r; ++j)
          (avx2 ? ScaleOffset16 : ScaleAdd16)(slot, kh[j], in.data(), w, r - j);
      },
      [&](int y, const uint16_t* const* rows) {
        // Cleared for the same reason: the column taps add up in out. Taps totalling at most 65536
        // keep such a sum of rounded-down products within 16 bits.
        std::fill(out.begin(), out.end(), uint16_t(0));
        for (int l = 0; l <= 2 * rv; ++l)
          (avx2 ? MulHi16 : ScaleRow16)(out.data(), kv[l], rows[l], int(n));
        dst->PutRow16(0, y, w, out.data());
      });
}

// Rectangle taps round(weight x 32767) and their normaliser round(2^32 / sum).
std::vector<uint32_t> RectTaps(double s, int radius, uint64_t* normaliser) {
  std::vector<uint32_t> taps(2 * size_t(radius) + 1);
  uint64_t sum = 0;
  for (int k = -radius; k <= radius; ++k) {
    // The centre tap is 32767, so the sum is never zero and the division below is defined. A
    // single tap gives the normaliser 131076.
    taps[k + radius] = static_cast<uint32_t>(std::nearbyint(Weight(k, s) * 32767));
    sum += taps[k + radius];
  }
  *normaliser = static_cast<uint64_t>(std::nearbyint(4294967296.0 / double(sum)));
  return taps;
}

// A sum is about value x tap sum / 65536; multiplying by 2^32 / tap sum and shifting by 16 brings
// the value back. With a single tap, sample 32768 adds up to 16383 and comes out as 32766. The
// product needs 64 bits, and the cap stops a rounded-up result from wrapping to a dark value.
uint16_t Normalised(uint32_t sum, uint64_t normaliser) {
  const uint64_t v = (uint64_t(sum) * normaliser) >> 16;
  return static_cast<uint16_t>(v > 65535 ? 65535 : v);
}

// acc[k] += (src[k] x tap) >> 16 over n samples.
void AddTap(uint32_t* acc, const uint16_t* src, uint32_t tap, size_t n) {
  // A tap is at most 32767, so the product stays below 2^31 and fits 32 bits.
  for (size_t k = 0; k < n; ++k) acc[k] += (uint32_t(src[k]) * tap) >> 16;
}

// The rectangle's 16-bit blur: each product shifted down, sums in 32 bits,
// then scaled by the direction's normaliser.
void BlurRect16(ImgBuffer* src, int is16Bit, const RECT& rc, double s, double sv, ImgBuffer* dst) {
  // Expects a clipped rectangle of at least one pixel, since the edge extension reads the first
  // and last pixel of each row.
  const int w = rc.right - rc.left, h = rc.bottom - rc.top, maxRadius = MaxSide(src);
  uint64_t nh, nv;
  const std::vector<uint32_t> kh = RectTaps(s, GaussRadius(s, !is16Bit, maxRadius), &nh);
  const std::vector<uint32_t> kv = RectTaps(sv, GaussRadius(sv, !is16Bit, maxRadius), &nv);
  const int r = int(kh.size() / 2), rv = int(kv.size() / 2);
  const size_t n = 4 * size_t(w);
  // The horizontal pass, every row kept: the row extended by r copies of
  // its first and last pixel, each tap one shifted run over it.
  std::vector<uint16_t> mid(n * size_t(h)), ext(4 * (size_t(w) + 2 * size_t(r)));
  std::vector<uint32_t> acc(n);
  for (int y = 0; y < h; ++y) {
    // The row is read in behind r pixels of free space, where the copies of its first pixel go.
    // Pixels are four 16-bit samples, hence the 8 bytes per copy.
    uint16_t* row = ext.data() + 4 * size_t(r);
    src->GetRow16(rc.left, rc.top + y, w, row);
    for (int i = 0; i < r; ++i) {
      std::memcpy(ext.data() + 4 * size_t(i), row, 8);
      std::memcpy(row + n + 4 * size_t(i), row + n - 4, 8);
    }
    std::fill(acc.begin(), acc.end(), 0u);
    // Starting j pixels into the extended row puts source pixel i + j - r under output pixel i, so
    // the edges need no clamping here.
    for (int j = 0; j <= 2 * r; ++j) AddTap(acc.data(), ext.data() + 4 * size_t(j), kh[j], n);
    uint16_t* m = mid.data() + n * size_t(y);
    for (size_t k = 0; k < n; ++k) m[k] = Normalised(acc[k], nh);
  }
  std::vector<uint16_t> out(n);
  for (int y = 0; y < h; ++y) {
    std::fill(acc.begin(), acc.end(), 0u);
    // The columns read the finished, normalised rows; clamping to 0 .. h - 1 repeats the
    // rectangle's first and last row.
    for (int l = 0; l <= 2 * rv; ++l)
      AddTap(acc.data(), mid.data() + n * size_t(Clamp(y + l - rv, 0, h - 1)), kv[l], n);
    for (size_t k = 0; k < n; ++k) out[k] = Normalised(acc[k], nv);
    dst->PutRow16(0, y, w, out.data());
  }
}

// Float input stays float and keeps its white level whatever is16Bit says; the flag picks between
// the two integer formats.
ImgBuffer* NewBlurTarget(ImgBuffer* src, int is16Bit, int w, int h) {
  if (src->FloatKind() != 0) return NewGenericFloat(w, h, nullptr, 1, src->GetWhiteLevel());
  return is16Bit ? NewGeneric48(w, h, nullptr, 1) : NewGeneric24(w, h, nullptr, 1);
}

// Alpha rows of the rectangle into dst from (0, 0), and the metadata.
void CarryAlongside(ImgBuffer* src, const RECT& rc, ImgBuffer* dst) {
  dst->MetaCopyFrom(src);
  // Other alpha formats are not copied here. Plane rows move from the rectangle's position to (0,
  // 0), matching the blurred pixels.
  if (src->GetAlphaFormat() != kAlphaPlane) return;
  dst->AllocAlpha(kAlphaPlane);
  const int w = rc.right - rc.left;
  std::vector<uint8_t> a(w > 0 ? size_t(w) : 1);
  for (int y = rc.top; y < rc.bottom; ++y) {
    src->GetAlphaRow(rc.left, y, w, a.data());
    dst->PutAlphaRow(0, y - rc.top, w, a.data());
  }
}

// A rectangle outside the image ends up empty rather than inverted: columns 50..80 of a
// 40-pixel-wide image become 50..50. Callers can then test the width and height alone.
RECT Clipped(ImgBuffer* img, const RECT& rc) {
  RECT r = {std::max<LONG>(rc.left, 0), std::max<LONG>(rc.top, 0),
            std::min<LONG>(rc.right, img->Wid()), std::min<LONG>(rc.bottom, img->Hei())};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Call it after the last read of the image, which may be gone afterwards. The flag is cleared in
// both cases because the caller now gets a new image that it owns.
void Consume(ImgBuffer* image, int* borrowed) {
  if (!*borrowed) delete image;
  *borrowed = 0;
}

}  // namespace

// Normalising makes the taps sum to about 1, so flat areas keep their level. For width 1 and
// radius 1 the weights 0.368, 1, 0.368 become 0.212, 0.576, 0.212. The radius must not be
// negative; the centre weight of 1 keeps the sum above zero.
std::vector<float> GaussFloatKernel(double width, int radius) {
  const double s = FiniteOr0(width);
  std::vector<float> taps(2 * size_t(radius) + 1);
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) {
    taps[k + radius] = static_cast<float>(Weight(k, s));
    sum += taps[k + radius];
  }
  const double scale = 1 / sum;
  for (float& t : taps) t = static_cast<float>(t * scale);
  return taps;
}

// Any channel count other than 1 is handled as 3. The input and output must not overlap, as the
// edges are computed from the input after the interior has been written.
void BlurFloatRow(const float* in, int w, int channels, const float* kh, int r, float* out) {
  const bool avx2 = (ProcessorFeatures() & PF_AVX2) != 0;
  if (channels == 1)
    (avx2 ? BlurRowAvx2<1> : BlurRowSse2<1>)(in, w, kh, r, out);
  else
    (avx2 ? BlurRowAvx2<3> : BlurRowSse2<3>)(in, w, kh, r, out);
}

void BlurFloatColumns(const float* const* rows, int taps, const float* kv, int n, float* out) {
  ((ProcessorFeatures() & PF_AVX2) != 0 ? BlurColumnsAvx2 : BlurColumnsSse2)(rows, taps, kv, n, out);
}

// Needs taps + 1 row pointers. Neither output may be one of the input rows, since out0 is written
// while the rows are still being read for out1.
void BlurFloatColumnPair(const float* const* rows, int taps, const float* kv, int n, float* out0, float* out1) {
  if ((ProcessorFeatures() & PF_AVX2) != 0) return BlurColumnPairAvx2(rows, taps, kv, n, out0, out1);
  BlurColumnsSse2(rows, taps, kv, n, out0);
  BlurColumnsSse2(rows + 1, taps, kv, n, out1);
}

int GaussRadius(double width, bool eightBit, int maxRadius) {
  const double s = FiniteOr0(width);
  // Adding 0.499 makes the 8-bit radius round up in nearly every case: width 0.1 gives 0.779 and
  // so radius 1, while the other formula gives 0.31 and radius 0.
  const double r = eightBit ? std::nearbyint(2.8 * s + 0.499) : std::nearbyint(3.1 * s);
  if (!(r > 0)) return 0;
  // The limit is compared in double before the cast, so a huge width cannot overflow the int.
  return r > double(maxRadius) ? std::max(maxRadius, 0) : static_cast<int>(r);
}

int MakeGaussKernel16(int is16Bit, double width, int maxRadius, std::vector<uint16_t>* taps) {
  const double s = FiniteOr0(width);
  const int radius = GaussRadius(s, !is16Bit, maxRadius);
  std::vector<double> w(2 * size_t(radius) + 1);
  double sum = 0;
  for (int k = -radius; k <= radius; ++k) sum += (w[k + radius] = Weight(k, s));
  taps->assign(w.size(), 0);
  int64_t total = 0;
  for (size_t i = 0; i < w.size(); ++i) {
    // A single tap would come to 65536, which 16 bits cannot hold, so it is stored as 65535.
    const double t = std::nearbyint(w[i] * 65536 / sum);
    (*taps)[i] = static_cast<uint16_t>(t > 65535 ? 65535 : t);
    total += (*taps)[i];
  }
  // Never more than unity gain; a shortfall stays (products round down anyway).
  if (total > 65536) (*taps)[radius] = static_cast<uint16_t>((*taps)[radius] - (total - 65536));
  return int(w.size());
}

ImgBuffer* GaussBlurImage(ImgBuffer* image, int is16Bit, int* borrowed, double width,
                          double pixelAspect) {
  const int w = image->Wid(), h = image->Hei();
  const double s = FiniteOr0(width), sv = VerticalWidth(width, pixelAspect);
  ImgBuffer* out = NewBlurTarget(image, is16Bit, w, h);
  if (image->FloatKind() != 0)
    BlurFloat(image, 0, 0, w, h, s, sv, MaxSide(image), out);
  else
    BlurWhole16(image, is16Bit, s, sv, out);
  // Has to come before Consume, which may delete the image it copies from.
  CarryAlongside(image, RECT{0, 0, w, h}, out);
  Consume(image, borrowed);
  return out;
}

ImgBuffer* GaussBlurRect(ImgBuffer* image, int is16Bit, const RECT& rect, int* borrowed,
                         double width, double pixelAspect) {
  const RECT rc = Clipped(image, rect);
  const int w = rc.right - rc.left, h = rc.bottom - rc.top;
  const double s = FiniteOr0(width), sv = VerticalWidth(width, pixelAspect);
  ImgBuffer* out = NewBlurTarget(image, is16Bit, w, h);
  // An empty rectangle skips the blur, whose row code needs at least one pixel, and also the
  // capsule below.
  if (w > 0 && h > 0) {
    if (image->FloatKind() != 0)
      BlurFloat(image, rc.left, rc.top, w, h, s, sv, MaxSide(image), out);
    else
      BlurRect16(image, is16Bit, rc, s, sv, out);
  }
  CarryAlongside(image, rc, out);
  // The capsule gives the small result the full image's size and the rectangle's offset, so
  // HighPassImage can read it at the same coordinates as the source. A rectangle covering the
  // whole image needs none.
  if (w > 0 && h > 0 && (w < image->Wid() || h < image->Hei()))
    out = new ImgCapsule(out, image->Wid(), image->Hei(), rc.left, rc.top);
  Consume(image, borrowed);
  return out;
}

ImgBuffer* HighPassImage(ImgBuffer* image, int is16Bit, int* borrowed, double width,
                         double pixelAspect, const RECT& work) {
  const RECT rc = Clipped(image, work);
  const int w = rc.right - rc.left;
  // Nothing to subtract: the input itself goes back and the borrowed flag stays as it was, so
  // ownership does not change.
  if (!(std::isfinite(width) && width > 0) || w <= 0 || rc.bottom <= rc.top) return image;
  // Passed in place of the caller's flag so that the blur does not delete the image, which is
  // still needed for the subtraction.
  int keep = 1;
  const bool whole = rc.left == 0 && rc.top == 0 && w == image->Wid() && rc.bottom == image->Hei();
  ImgBuffer* blurred = whole ? GaussBlurImage(image, is16Bit, &keep, width, pixelAspect)
                             : GaussBlurRect(image, is16Bit, rc, &keep, width, pixelAspect);
  // The difference is written into the image itself, so a borrowed one is cloned first and the
  // caller's pixels stay as they were. The clone is owned, hence the cleared flag.
  if (*borrowed) {
    image = image->Clone();
    *borrowed = 0;
  }
  image->OwnPixels();
  if (blurred->FloatKind() != 0) {
    std::vector<float> a(3 * size_t(w)), b(3 * size_t(w));
    // Just the rows and columns of the clipped rectangle are rewritten; pixels outside it keep
    // their values instead of being high-passed.
    for (int y = rc.top; y < rc.bottom; ++y) {
      image->GetRowFloat(rc.left, y, w, a.data());
      blurred->GetRowFloat(rc.left, y, w, b.data());
      FloatRowDiff(a.data(), b.data(), 3 * w);
      image->PutRowFloat(rc.left, y, w, a.data());
    }
  } else {
    const bool avx2 = (ProcessorFeatures() & PF_AVX2) != 0;
    std::vector<uint16_t> a(4 * size_t(w)), b(4 * size_t(w));
    for (int y = rc.top; y < rc.bottom; ++y) {
      image->GetRow16(rc.left, y, w, a.data());
      blurred->GetRow16(rc.left, y, w, b.data());
      (avx2 ? SubSat16 : plain::SubSat16)(a.data(), b.data(), 4 * w);
      image->PutRow16(rc.left, y, w, a.data());
    }
  }
  // The blur is a temporary of this call in both paths; the returned image holds the difference.
  delete blurred;
  return image;
}
