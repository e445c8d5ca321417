// The AVX2 forms of the bilinear short paths. Only this file is compiled
// for the instructions (target attributes). Four samples go together: their
// tap origins and phases in four double lanes, then two samples a 256-bit
// register through the same single-precision operations, lane for lane, as
// the 128-bit form in warpsample.cpp, so the results are bit-identical.
// The 8-bit form does Lerp8's integer steps in 16-bit lanes.
#include <immintrin.h>

#include <cstring>
#include <utility>

#include "prep/warpsample_pvt.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace warpsample {

namespace {

// Lerp2 of warpsample.cpp on two samples, fx and fy per 128-bit half.
QM_AVX2 inline __m256 Lerp2x2(__m256 p00, __m256 p01, __m256 p10, __m256 p11, __m256 fx,
                              __m256 fy) {
  const __m256 one = _mm256_set1_ps(1);
  const __m256 gx = _mm256_sub_ps(one, fx), gy = _mm256_sub_ps(one, fy);
  const __m256 top = _mm256_add_ps(_mm256_mul_ps(p00, gx), _mm256_mul_ps(p01, fx));
  const __m256 bottom = _mm256_add_ps(_mm256_mul_ps(p10, gx), _mm256_mul_ps(p11, fx));
  return _mm256_add_ps(_mm256_mul_ps(top, gy), _mm256_mul_ps(fy, bottom));
}

// The four samples' top-left taps as columns and rows from the plane's
// top-left pixel (64-bit lanes) and their phases, in the lane order 0, 2,
// 1, 3 the in-lane unpacks give; false unless the plane holds every one.
QM_AVX2 inline bool Taps(const InteriorPlane& in, const double* pos, __m256i* ox, __m256i* oy,
                         __m256d* fx, __m256d* fy) {
  const __m256d a = _mm256_loadu_pd(pos), b = _mm256_loadu_pd(pos + 4);
  // (x0, x2, x1, x3) and (y0, y2, y1, y3).
  const __m256d x = _mm256_unpacklo_pd(a, b), y = _mm256_unpackhi_pd(a, b);
  const __m256d inside = _mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(x, _mm256_set1_pd(in.xlo), _CMP_GE_OQ),
                    _mm256_cmp_pd(x, _mm256_set1_pd(in.xend), _CMP_LT_OQ)),
      _mm256_and_pd(_mm256_cmp_pd(y, _mm256_set1_pd(in.ylo), _CMP_GE_OQ),
                    _mm256_cmp_pd(y, _mm256_set1_pd(in.yend), _CMP_LT_OQ)));
  if (_mm256_movemask_pd(inside) != 15) return false;
  // Non-negative: truncation is the floor.
  const __m128i cx = _mm256_cvttpd_epi32(x), cy = _mm256_cvttpd_epi32(y);
  *fx = _mm256_sub_pd(x, _mm256_cvtepi32_pd(cx));
  *fy = _mm256_sub_pd(y, _mm256_cvtepi32_pd(cy));
  *ox = _mm256_cvtepi32_epi64(_mm_sub_epi32(cx, _mm_set1_epi32(in.left)));
  *oy = _mm256_cvtepi32_epi64(_mm_sub_epi32(cy, _mm_set1_epi32(in.top)));
  return true;
}

// Whether InteriorPlane::Misses holds for all four samples (NaN misses).
QM_AVX2 inline bool AllMiss(const InteriorPlane& in, const double* pos) {
  const __m256d a = _mm256_loadu_pd(pos), b = _mm256_loadu_pd(pos + 4);
  const __m256d x = _mm256_unpacklo_pd(a, b), y = _mm256_unpackhi_pd(a, b);
  const __m256d lo = _mm256_set1_pd(-1);
  const __m256d hits =
      _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(x, lo, _CMP_GE_OQ),
                                  _mm256_cmp_pd(x, _mm256_set1_pd(in.tapsEnd[0]), _CMP_LT_OQ)),
                    _mm256_and_pd(_mm256_cmp_pd(y, lo, _CMP_GE_OQ),
                                  _mm256_cmp_pd(y, _mm256_set1_pd(in.tapsEnd[1]), _CMP_LT_OQ)));
  return _mm256_movemask_pd(hits) == 0;
}

// Two pixels of a row from byte `at` as R, G, B, A words: a 4-word
// plane's as they lie, a 48-bit frame's (B, G, R words) turned round with
// A 0, as its staged rows have it (their 16 bytes reach 4 past the pair).
template <int Words>
QM_AVX2 inline __m128i Pixels16(const char* plane, ptrdiff_t at) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + at));
  if (Words == 4) return v;
  return _mm_shuffle_epi8(v, _mm_setr_epi8(4, 5, 2, 3, 0, 1, -1, -1, 10, 11, 8, 9, 6, 7, -1, -1));
}

// Two samples whose top-left taps lie at bytes p and q of the plane, with
// their phases picked from vx and vy; each sample's four channels rounded
// as RoundNear, one a 128-bit half.
template <int Words>
QM_AVX2 inline __m256i Pair(const char* plane, ptrdiff_t p, ptrdiff_t q, ptrdiff_t rowBytes,
                            __m256 vx, __m256 vy, __m256i pick) {
  const __m256i zero = _mm256_setzero_si256();
  PrefetchNextRow(plane + p, size_t(2 * rowBytes));
  // Both taps of a row of each sample, one sample a 128-bit half.
  const __m256i top = _mm256_setr_m128i(Pixels16<Words>(plane, p), Pixels16<Words>(plane, q));
  const __m256i bottom =
      _mm256_setr_m128i(Pixels16<Words>(plane, p + rowBytes), Pixels16<Words>(plane, q + rowBytes));
  const __m256 v = Lerp2x2(_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(top, zero)),
                           _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(top, zero)),
                           _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(bottom, zero)),
                           _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(bottom, zero)),
                           _mm256_permutevar8x32_ps(vx, pick), _mm256_permutevar8x32_ps(vy, pick));
  return _mm256_cvtps_epi32(v);
}

// Bilinear16RunAvx2 over a plane of `Words`-word pixels, `rowBytes` bytes
// a row (top-down).
template <int Words>
QM_AVX2 int Bilinear16Run(const InteriorPlane& in, const uint16_t* plane, ptrdiff_t rowBytes,
                          const double* pos, int n, uint16_t* out) {
  const char* bytes = reinterpret_cast<const char*>(plane);
  const __m256i opaque = in.alpha ? _mm256_setzero_si256()
                                  : _mm256_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0,
                                                      0, 0, -1);
  const __m256i step = _mm256_set1_epi64x(rowBytes);
  // The phases of samples (0, 2) and (1, 3) of a quad, one a 128-bit half.
  const __m256i first = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const __m256i second = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
  int done = 0;
  for (; done + 4 <= n; done += 4, pos += 8, out += 16) {
    __m256i ox, oy;
    __m256d dx, dy;
    if (!Taps(in, pos, &ox, &oy, &dx, &dy)) break;
    // 8 or 6 bytes a pixel.
    const __m256i cols = Words == 4
                             ? _mm256_slli_epi64(ox, 3)
                             : _mm256_add_epi64(_mm256_slli_epi64(ox, 2), _mm256_slli_epi64(ox, 1));
    const __m256i at = _mm256_add_epi64(_mm256_mul_epu32(oy, step), cols);
    const __m256 vx = _mm256_castps128_ps256(_mm256_cvtpd_ps(dx));
    const __m256 vy = _mm256_castps128_ps256(_mm256_cvtpd_ps(dy));
    const __m128i at02 = _mm256_castsi256_si128(at), at13 = _mm256_extracti128_si256(at, 1);
    const __m256i r02 = Pair<Words>(bytes, _mm_cvtsi128_si64(at02), _mm_extract_epi64(at02, 1),
                                    rowBytes, vx, vy, first);
    const __m256i r13 = Pair<Words>(bytes, _mm_cvtsi128_si64(at13), _mm_extract_epi64(at13, 1),
                                    rowBytes, vx, vy, second);
    // The lerps of taps in 0 .. 65535 stay in that range, where the unsigned
    // pack gives the 128-bit path's biased signed pack; per half it puts the
    // samples back in order, so the quad is one store.
    const __m256i packed = _mm256_packus_epi32(r02, r13);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_or_si256(packed, opaque));
  }
  return done;
}

}  // namespace

QM_AVX2 int Bilinear16RunAvx2(const InteriorPlane& in, const uint16_t* plane, const double* pos,
                              int n, uint16_t* out) {
  return Bilinear16Run<4>(in, plane, ptrdiff_t(8 * in.stride), pos, n, out);
}

QM_AVX2 int Bilinear48RunAvx2(const InteriorPlane& in, const uint16_t* frame, ptrdiff_t rowBytes,
                              const double* pos, int n, uint16_t* out) {
  return Bilinear16Run<3>(in, frame, rowBytes, pos, n, out);
}

namespace {

// The taps of a row of two samples, the pixels at bytes p and q and the
// ones after them, as B, G, R, A bytes: a 4-byte plane's as they lie, a
// 24-bit frame's spread out with alpha 255 (their eight bytes reach two
// past the right tap).
template <int Bytes>
QM_AVX2 inline __m128i RowTaps8(const uint8_t* plane, ptrdiff_t p, ptrdiff_t q) {
  const auto load = [&](ptrdiff_t at) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + at));
  };
  const __m128i taps = _mm_unpacklo_epi64(load(p), load(q));
  if (Bytes == 4) return taps;
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 8, 9, 10, -1, 11, 12, 13, -1);
  const __m128i opaque = _mm_setr_epi8(0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1, 0, 0, 0, -1);
  return _mm_or_si128(_mm_shuffle_epi8(taps, spread), opaque);
}

// The vertical step of two samples whose top-left taps lie at bytes p and
// q, one sample a 128-bit half, with the Q15 phases ay of each half: the
// left and right taps' four channels (Lerp8's l and r of B, G, R, A) as
// the half's eight words.
template <int Bytes>
QM_AVX2 inline __m256i Down8(const uint8_t* plane, ptrdiff_t p, ptrdiff_t q, ptrdiff_t rowStep,
                             __m256i ay) {
  PrefetchNextRow(plane + p, size_t(2 * rowStep));
  const __m256i top = _mm256_slli_epi16(_mm256_cvtepu8_epi16(RowTaps8<Bytes>(plane, p, q)), 7);
  const __m256i bottom =
      _mm256_slli_epi16(_mm256_cvtepu8_epi16(RowTaps8<Bytes>(plane, p + rowStep, q + rowStep)), 7);
  return _mm256_add_epi16(top, _mm256_mulhrs_epi16(_mm256_sub_epi16(bottom, top), ay));
}

// Q15 phases of four samples, rounded as Phase15; the 16-bit pack that
// takes them saturates 32768 to Phase15's 32767.
QM_AVX2 inline __m128i Phases15(__m256d f) {
  return _mm256_cvtpd_epi32(_mm256_mul_pd(f, _mm256_set1_pd(32768)));
}

// Lerp8 on quads of samples of a plane of `Bytes`-byte pixels, `rowStep`
// bytes from a row to the one below.
template <int Bytes>
QM_AVX2 int Bilinear8Run(const InteriorPlane& plane8, const uint8_t* plane, ptrdiff_t rowStep,
                         const double* pos, int n, uint8_t* out) {
  // A copy the byte stores cannot alias, so its fields stay in registers.
  const InteriorPlane in = plane8;
  // Row offsets go by the step's size, subtracted for a bottom-up frame.
  const __m256i rowBytes = _mm256_set1_epi64x(rowStep < 0 ? -rowStep : rowStep);
  // Word picks from (ax0, ax2, ax1, ax3, ay0, ay2, ay1, ay3), both halves.
  // The vertical steps of pairs (0, 2) and (1, 3): each half's words get
  // its own sample's ay. The step across, on all four at once: the first
  // four words of each half get ax of sample 0 or 2, the last four 1 or 3.
  const __m256i ay02 = _mm256_setr_epi8(8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 8, 9, 10, 11, 10,
                                        11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11, 10, 11);
  const __m256i ay13 = _mm256_add_epi8(ay02, _mm256_set1_epi8(4));
  const __m256i across = _mm256_setr_epi8(0, 1, 0, 1, 0, 1, 0, 1, 4, 5, 4, 5, 4, 5, 4, 5, 2, 3, 2,
                                          3, 2, 3, 2, 3, 6, 7, 6, 7, 6, 7, 6, 7);
  uint32_t fill;
  std::memcpy(&fill, in.fill8, 4);
  int done = 0;
  for (; done + 4 <= n; done += 4, pos += 8, out += 16) {
    __m256i ox, oy;
    __m256d fx, fy;
    if (!Taps(in, pos, &ox, &oy, &fx, &fy)) {
      if (!AllMiss(in, pos)) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi32(int(fill)));
      continue;
    }
    const __m256i rows = _mm256_mul_epu32(oy, rowBytes);
    const __m256i cols =
        Bytes == 4 ? _mm256_slli_epi64(ox, 2) : _mm256_add_epi64(ox, _mm256_slli_epi64(ox, 1));
    const __m256i at = rowStep < 0 ? _mm256_sub_epi64(cols, rows) : _mm256_add_epi64(cols, rows);
    const __m256i w = _mm256_broadcastsi128_si256(_mm_packs_epi32(Phases15(fx), Phases15(fy)));
    const __m128i at02 = _mm256_castsi256_si128(at), at13 = _mm256_extracti128_si256(at, 1);
    const __m256i v02 = Down8<Bytes>(plane, _mm_cvtsi128_si64(at02), _mm_extract_epi64(at02, 1),
                                     rowStep, _mm256_shuffle_epi8(w, ay02));
    const __m256i v13 = Down8<Bytes>(plane, _mm_cvtsi128_si64(at13), _mm_extract_epi64(at13, 1),
                                     rowStep, _mm256_shuffle_epi8(w, ay13));
    // Left and right taps of samples (0, 1 | 2, 3), then across.
    const __m256i l = _mm256_unpacklo_epi64(v02, v13), r = _mm256_unpackhi_epi64(v02, v13);
    const __m256i h =
        _mm256_add_epi16(l, _mm256_mulhrs_epi16(_mm256_sub_epi16(r, l), _mm256_shuffle_epi8(w, across)));
    // (h + 64) >> 7, packed to bytes and the halves joined in order.
    const __m256i bytes = _mm256_packus_epi16(_mm256_mulhrs_epi16(h, _mm256_set1_epi16(256)),
                                              _mm256_setzero_si256());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_unpacklo_epi64(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1)));
  }
  return done;
}

}  // namespace

QM_AVX2 int Bilinear8RunAvx2(const InteriorPlane& in, const uint8_t* plane, const double* pos,
                             int n, uint8_t* out) {
  return Bilinear8Run<4>(in, plane, ptrdiff_t(4 * in.stride), pos, n, out);
}

QM_AVX2 int Bilinear24RunAvx2(const InteriorPlane& in, const uint8_t* frame, ptrdiff_t rowStep,
                              const double* pos, int n, uint8_t* out) {
  return Bilinear8Run<3>(in, frame, rowStep, pos, n, out);
}

namespace {

// A tap's R, G, B widened to double (the fourth lane as it comes: the next
// pixel's R, or 0 for a block row's last tap, which has none in the block).
QM_AVX2 inline __m256d Tap(const float* p, bool last) {
  const __m128 rgb =
      last ? _mm_movelh_ps(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))),
                           _mm_load_ss(p + 2))
           : _mm_loadu_ps(p);
  return _mm256_cvtps_pd(rgb);
}

// A sample's colour from its sums as FinishFloat gives it: below zero cut
// to +0, anything else (-0 and NaN too) narrowed as it is. The zero is
// max's first operand, so a NaN or zero sum is the one returned.
QM_AVX2 inline void StoreColour(__m256d sum, float out[3]) {
  const __m128 rgb = _mm256_cvtpd_ps(_mm256_max_pd(_mm256_setzero_pd(), sum));
  _mm_store_sd(reinterpret_cast<double*>(out), _mm_castps_pd(rgb));
  _mm_store_ss(out + 2, _mm_movehl_ps(rgb, rgb));
}

// One term of a sum: sum + w tap, in double, not fused.
QM_AVX2 inline __m256d AddTerm(__m256d sum, const double* w, __m256d tap) {
  return _mm256_add_pd(sum, _mm256_mul_pd(_mm256_broadcast_sd(w), tap));
}

// Eight named sums, handed down by reference: an array of them ends up in
// memory.
struct Sums8 {
  __m256d s0, s1, s2, s3, s4, s5, s6, s7;
};

template <int K>
QM_AVX2 __attribute__((always_inline)) inline __m256d& SumOf(Sums8& s) {
  if constexpr (K == 0) return s.s0;
  else if constexpr (K == 1) return s.s1;
  else if constexpr (K == 2) return s.s2;
  else if constexpr (K == 3) return s.s3;
  else if constexpr (K == 4) return s.s4;
  else if constexpr (K == 5) return s.s5;
  else if constexpr (K == 6) return s.s6;
  else return s.s7;
}

// Eight samples whose blocks lie one pixel apart on a row (a shift's), or
// in two such runs, samples 0 .. M - 1 from row a and M .. 7 from row b
// (a turn's step to the next row, a zoom's skipped column): each tap is
// widened once and added into every sum of its run it is a term of,
// column by column. Sample k's terms still come in the order of its taps,
// so each sum is TapSumRGB's. wj + k kTaps holds sample k's weights of the
// row; b is sample M's first tap.
template <int N, int kTaps, int M, int C, int K>
QM_AVX2 __attribute__((always_inline)) inline void RunTerm(const double* wj, __m256d a, __m256d b,
                                                           Sums8& s) {
  if constexpr (C - K >= 0 && C - K < N)
    SumOf<K>(s) = AddTerm(SumOf<K>(s), wj + K * kTaps + (C - K), K < M ? a : b);
}

template <int N, int kTaps, int M, int C, int... K>
QM_AVX2 __attribute__((always_inline)) inline void RunColumn(const float* a, const float* b,
                                                             const double* wj, Sums8& s,
                                                             std::integer_sequence<int, K...>) {
  // Column C of run a serves samples C - N + 1 .. C below M; its last is
  // sample M - 1's last tap, read without the pixel after it.
  const __m256d ta = C < M + N - 1 ? Tap(a + 3 * C, C == M + N - 2) : _mm256_setzero_pd();
  const __m256d tb = C >= M ? Tap(b + 3 * (C - M), C == N + 6) : _mm256_setzero_pd();
  (RunTerm<N, kTaps, M, C, K>(wj, ta, tb, s), ...);
}

template <int N, int kTaps, int M, int... C>
QM_AVX2 __attribute__((always_inline)) inline void RunRow(const float* a, const float* b,
                                                          const double* wj, Sums8& s,
                                                          std::integer_sequence<int, C...>) {
  (RunColumn<N, kTaps, M, C>(a, b, wj, s, std::make_integer_sequence<int, 8>()), ...);
}

template <int N, int kTaps, int M>
QM_AVX2 inline void RunSums(const float* a, const float* b, size_t stride, const double* wd,
                            Sums8& s) {
#pragma GCC unroll 1
  for (int j = 0; j < N; ++j, a += stride, b += stride)
    RunRow<N, kTaps, M>(a, b, wd + N * j, s, std::make_integer_sequence<int, N + 7>());
}

// One term of each of K samples' sums (4 or 8): the taps `at` floats past
// each block's first, the weights wt[k * kTaps].
template <int K, int kTaps>
QM_AVX2 __attribute__((always_inline)) inline void Terms(const float* const taps[K],
                                                         const double* wt, size_t at, bool last,
                                                         __m256d& s0, __m256d& s1, __m256d& s2,
                                                         __m256d& s3, __m256d& s4, __m256d& s5,
                                                         __m256d& s6, __m256d& s7) {
  s0 = AddTerm(s0, wt + 0 * kTaps, Tap(taps[0] + at, last));
  s1 = AddTerm(s1, wt + 1 * kTaps, Tap(taps[1] + at, last));
  s2 = AddTerm(s2, wt + 2 * kTaps, Tap(taps[2] + at, last));
  s3 = AddTerm(s3, wt + 3 * kTaps, Tap(taps[3] + at, last));
  if constexpr (K == 8) {
    s4 = AddTerm(s4, wt + 4 * kTaps, Tap(taps[4] + at, last));
    s5 = AddTerm(s5, wt + 5 * kTaps, Tap(taps[5] + at, last));
    s6 = AddTerm(s6, wt + 6 * kTaps, Tap(taps[6] + at, last));
    s7 = AddTerm(s7, wt + 7 * kTaps, Tap(taps[7] + at, last));
  }
}

// K samples' sums side by side, each in its own register in TapSumRGB's
// order and operations (float tap and weight widened, multiplied and added
// in double, no fused steps). Each sum is a chain of N x N dependent
// additions; eight chains keep the adders busy where four left them waiting.
// Each weight is widened once into a table the terms broadcast from
// (widening is exact, so no term changes). Eight blocks in one or two runs
// one pixel apart share their widened taps (RunSums); others are read a
// block at a time. A tap is read as four floats, the fourth the next
// tap's, except for a block row's last; the fourth lane is dropped.
template <int N, int K>
QM_AVX2 inline void TapSums(const float* const taps[K], size_t stride, const float* const w[K],
                            float* out) {
  constexpr int kTaps = N * N;  // a multiple of 4
  alignas(32) double wd[K][kTaps];
  for (int k = 0; k < K; ++k)
#pragma GCC unroll 9
    for (int t = 0; t < kTaps; t += 4)
      _mm256_store_pd(wd[k] + t, _mm256_cvtps_pd(_mm_loadu_ps(w[k] + t)));
  // The sums as named registers, the loops kept rolled: unrolled whole, the
  // compiler hoists every load and spills.
  __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0,
          s7 = s0;

  // Where the blocks stop lying one pixel apart, and whether they do again
  // from there on.
  int m = 1;
  while (m < K && taps[m] == taps[0] + 3 * m) ++m;
  bool run = K == 8;
  for (int k = m + 1; k < K; ++k) run = run && taps[k] == taps[m] + 3 * (k - m);
  if (run) {
    if constexpr (K == 8) {
      Sums8 r = {s0, s1, s2, s3, s4, s5, s6, s7};
      const float* b = taps[m < 8 ? m : 0];
      switch (m) {
        case 1: RunSums<N, kTaps, 1>(taps[0], b, stride, &wd[0][0], r); break;
        case 2: RunSums<N, kTaps, 2>(taps[0], b, stride, &wd[0][0], r); break;
        case 3: RunSums<N, kTaps, 3>(taps[0], b, stride, &wd[0][0], r); break;
        case 4: RunSums<N, kTaps, 4>(taps[0], b, stride, &wd[0][0], r); break;
        case 5: RunSums<N, kTaps, 5>(taps[0], b, stride, &wd[0][0], r); break;
        case 6: RunSums<N, kTaps, 6>(taps[0], b, stride, &wd[0][0], r); break;
        case 7: RunSums<N, kTaps, 7>(taps[0], b, stride, &wd[0][0], r); break;
        default: RunSums<N, kTaps, 8>(taps[0], b, stride, &wd[0][0], r); break;
      }
      s0 = r.s0, s1 = r.s1, s2 = r.s2, s3 = r.s3, s4 = r.s4, s5 = r.s5, s6 = r.s6, s7 = r.s7;
    }
  } else {
#pragma GCC unroll 1
    for (int j = 0; j < N; ++j) {
#pragma GCC unroll 1
      for (int i = 0; i < N - 1; ++i)
        Terms<K, kTaps>(taps, &wd[0][N * j + i], stride * j + 3 * i, false, s0, s1, s2, s3, s4, s5,
                        s6, s7);
      Terms<K, kTaps>(taps, &wd[0][N * j + N - 1], stride * j + 3 * (N - 1), true, s0, s1, s2, s3,
                      s4, s5, s6, s7);
    }
  }
  StoreColour(s0, out);
  StoreColour(s1, out + 3);
  StoreColour(s2, out + 6);
  StoreColour(s3, out + 9);
  if constexpr (K == 8) {
    StoreColour(s4, out + 12);
    StoreColour(s5, out + 15);
    StoreColour(s6, out + 18);
    StoreColour(s7, out + 21);
  }
}

}  // namespace

QM_AVX2 void TapSums4x4Avx2(const float* const taps[4], size_t stride, const float* const w[4],
                            float* out) {
  TapSums<4, 4>(taps, stride, w, out);
}

QM_AVX2 void TapSums6x6Avx2(const float* const taps[4], size_t stride, const float* const w[4],
                            float* out) {
  TapSums<6, 4>(taps, stride, w, out);
}

QM_AVX2 void TapSums8x4x4Avx2(const float* const taps[8], size_t stride, const float* const w[8],
                              float* out) {
  TapSums<4, 8>(taps, stride, w, out);
}

QM_AVX2 void TapSums8x6x6Avx2(const float* const taps[8], size_t stride, const float* const w[8],
                              float* out) {
  TapSums<6, 8>(taps, stride, w, out);
}

namespace {

// The first taps (floats from the plane's first) and weight offsets of
// four samples at pos, in order, as KernelPlaneF::Block gives them; false
// unless all four blocks lie in the plane.
template <int N>
QM_AVX2 inline bool Blocks4(const KernelPlaneF& kp, const double* pos, __m256i* at,
                            __m128i* phase) {
  const __m256d a = _mm256_loadu_pd(pos), b = _mm256_loadu_pd(pos + 4);
  // (x0, x2, x1, x3) and (y0, y2, y1, y3).
  const __m256d x = _mm256_unpacklo_pd(a, b), y = _mm256_unpackhi_pd(a, b);
  const __m256d far = _mm256_set1_pd(kFarOff), nfar = _mm256_set1_pd(-kFarOff);
  const __m256d near = _mm256_and_pd(
      _mm256_and_pd(_mm256_cmp_pd(x, nfar, _CMP_GT_OQ), _mm256_cmp_pd(x, far, _CMP_LT_OQ)),
      _mm256_and_pd(_mm256_cmp_pd(y, nfar, _CMP_GT_OQ), _mm256_cmp_pd(y, far, _CMP_LT_OQ)));
  if (_mm256_movemask_pd(near) != 15) return false;
  // rint(64 x) as the scalar conversion rounds it, put back in order.
  const __m128i qx = _mm_shuffle_epi32(_mm256_cvtpd_epi32(_mm256_mul_pd(x, _mm256_set1_pd(64))),
                                       _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i qy = _mm_shuffle_epi32(_mm256_cvtpd_epi32(_mm256_mul_pd(y, _mm256_set1_pd(64))),
                                       _MM_SHUFFLE(3, 1, 2, 0));
  const __m128i back = _mm_set1_epi32(N / 2 - 1);
  // Tap origins relative to the bounds' top-left pixel.
  const __m128i tx = _mm_sub_epi32(_mm_sub_epi32(_mm_srai_epi32(qx, 6), back), _mm_set1_epi32(kp.left));
  const __m128i ty = _mm_sub_epi32(_mm_sub_epi32(_mm_srai_epi32(qy, 6), back), _mm_set1_epi32(kp.top));
  // Outside: tx < 0, ty < 0, tx > right - left - N, ty > bottom - top - N.
  const __m128i out = _mm_or_si128(
      _mm_or_si128(_mm_cmplt_epi32(tx, _mm_setzero_si128()), _mm_cmplt_epi32(ty, _mm_setzero_si128())),
      _mm_or_si128(_mm_cmpgt_epi32(tx, _mm_set1_epi32(kp.right - kp.left - N)),
                   _mm_cmpgt_epi32(ty, _mm_set1_epi32(kp.bottom - kp.top - N))));
  if (!_mm_testz_si128(out, out)) return false;
  const __m128i m63 = _mm_set1_epi32(63);
  *phase = _mm_add_epi32(_mm_slli_epi32(_mm_and_si128(qy, m63), 6), _mm_and_si128(qx, m63));
  const __m256i rows = _mm256_mul_epu32(_mm256_cvtepu32_epi64(ty), _mm256_set1_epi64x(int64_t(kp.stride)));
  const __m256i cols = _mm256_cvtepu32_epi64(_mm_add_epi32(tx, _mm_add_epi32(tx, tx)));
  *at = _mm256_add_epi64(rows, cols);
  return true;
}

template <int N>
QM_AVX2 int KernelRunFloat(const KernelPlaneF& plane, const float* table, const double* pos,
                           int n, float* out) {
  const KernelPlaneF kp = plane;  // held in registers across the stores
  constexpr int entry = N == 6 ? kTaps6Entry : kTaps4Entry;
  int done = 0;
  while (done < n) {
    __m256i at0, at1;
    __m128i ph0, ph1;
    if (done + 8 > n || !Blocks4<N>(kp, pos, &at0, &ph0) || !Blocks4<N>(kp, pos + 8, &at1, &ph1)) {
      // A lens's pads and a turn's corners fill long runs of a row.
      if (!kp.Misses<N>(pos[0], pos[1])) break;
      std::memcpy(out, kp.fill, sizeof kp.fill);
      ++done, pos += 2, out += 3;
      continue;
    }
    // Each array written whole, so that the reads of it are forwarded.
    alignas(32) int64_t at[8];
    alignas(32) int32_t phase[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), at0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(at + 4), at1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(phase),
                       _mm256_mullo_epi32(_mm256_setr_m128i(ph0, ph1), _mm256_set1_epi32(entry)));
    const float* taps[8];
    const float* w[8];
    for (int k = 0; k < 8; ++k) taps[k] = kp.pixels + at[k], w[k] = table + phase[k];
    // The next output row's samples need the row below these blocks; a
    // turn meets it in pieces too short for the hardware's streams.
    const float* below = kp.pixels + at[0] + N * kp.stride;
    PrefetchNextRow(below, 0);
    PrefetchNextRow(below, 64);
    PrefetchNextRow(below, 128);
    TapSums<N, 8>(taps, kp.stride, w, out);
    done += 8, pos += 16, out += 24;
  }
  return done;
}

}  // namespace

QM_AVX2 int Kernel4RunFloatAvx2(const KernelPlaneF& kp, const float* table, const double* pos,
                                int n, float* out) {
  return KernelRunFloat<4>(kp, table, pos, n, out);
}

QM_AVX2 int Kernel6RunFloatAvx2(const KernelPlaneF& kp, const float* table, const double* pos,
                                int n, float* out) {
  return KernelRunFloat<6>(kp, table, pos, n, out);
}

namespace {

// A row of a kernel's taps as Blend16x4 pairs them: each 128-bit half holds
// two neighbouring taps' channels interleaved (t0 c0, t1 c0, t0 c1, ...),
// sign-flipped to signed words for the multiply-add. A plane of 8-byte
// pixels has a row's first four as one load. A frame's are read without
// going past the row's last tap (48-bit: words 0-7 and 4-11; 24-bit: bytes
// 0-7 and 4-11) and turned from B, G, R round to R, G, B with a zero
// fourth word, bytes doubled into words (v x 257) as staging does.
template <int Bytes>
QM_AVX2 inline __m256i FourTaps(const char* p) {
  const __m256i sign = _mm256_set1_epi16(static_cast<short>(0x8000));
  if (Bytes == 8) {
    const __m256i pairs = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15, 0,
                                           1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    return _mm256_xor_si256(
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), pairs), sign);
  }
  if (Bytes == 6) {
    // Lower half: pixels at words 0 and 3; upper half (from word 4): at 2 and 5.
    const __m256i pairs = _mm256_setr_epi8(4, 5, 10, 11, 2, 3, 8, 9, 0, 1, 6, 7, -1, -1, -1, -1, 8,
                                           9, 14, 15, 6, 7, 12, 13, 4, 5, 10, 11, -1, -1, -1, -1);
    const __m256i v = _mm256_setr_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
    return _mm256_xor_si256(_mm256_shuffle_epi8(v, pairs), sign);
  }
  // Lower half: pixels at bytes 0 and 3; upper half (from byte 4): at 2 and 5.
  const __m256i pairs = _mm256_setr_epi8(2, 2, 5, 5, 1, 1, 4, 4, 0, 0, 3, 3, -1, -1, -1, -1, 4, 4,
                                         7, 7, 3, 3, 6, 6, 2, 2, 5, 5, -1, -1, -1, -1);
  const __m256i v = _mm256_setr_m128i(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 4)));
  return _mm256_xor_si256(_mm256_shuffle_epi8(v, pairs), sign);
}

// The two taps after a row's first four (6 x 6 kernels), paired as FourTaps
// does: read from their own bytes, or a 48-bit frame's words 10-17, a
// 24-bit frame's bytes 10-17.
template <int Bytes>
QM_AVX2 inline __m128i TwoTaps(const char* p) {
  const __m128i sign = _mm_set1_epi16(static_cast<short>(0x8000));
  if (Bytes == 8) {
    const __m128i pairs = _mm_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 12, 13, 6, 7, 14, 15);
    return _mm_xor_si128(
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), pairs), sign);
  }
  if (Bytes == 6) {
    const __m128i pairs = _mm_setr_epi8(8, 9, 14, 15, 6, 7, 12, 13, 4, 5, 10, 11, -1, -1, -1, -1);
    return _mm_xor_si128(
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 20)), pairs), sign);
  }
  const __m128i pairs = _mm_setr_epi8(4, 4, 7, 7, 3, 3, 6, 6, 2, 2, 5, 5, -1, -1, -1, -1);
  return _mm_xor_si128(
      _mm_shuffle_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 10)), pairs), sign);
}

// The weight pairs k and k + 1 (taps 2k .. 2k + 3), one a 128-bit half, in
// every 32-bit lane of it.
QM_AVX2 inline __m256i WeightPairs(const int16_t* w, int k) {
  // Two broadcasts straight from memory and a blend: no lane-crossing step.
  int32_t lo, hi;
  std::memcpy(&lo, w + 2 * k, sizeof lo);
  std::memcpy(&hi, w + 2 * k + 2, sizeof hi);
  return _mm256_blend_epi32(_mm256_set1_epi32(lo), _mm256_set1_epi32(hi), 0xf0);
}

// The 32-bit sums of products a sample's block gives: Blend16x4's, which
// wrap modulo 2^32 and so do not depend on the order they are added in.
template <int N, int Bytes>
QM_AVX2 inline __m128i BlockSums(const char* p, ptrdiff_t rowBytes, const int16_t* w) {
  __m256i acc = _mm256_setzero_si256();
#pragma GCC unroll 6
  for (int j = 0; j < N; ++j, p += rowBytes) {
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(FourTaps<Bytes>(p), WeightPairs(w, N / 2 * j)));
    if (N == 6 && j % 2) {
      // Taps 4 and 5 of this row and the one above, one a 128-bit half,
      // with their weight pairs.
      const __m256i taps = _mm256_setr_m128i(TwoTaps<Bytes>(p - rowBytes), TwoTaps<Bytes>(p));
      int32_t above, here;
      std::memcpy(&above, w + N * (j - 1) + 4, sizeof above);
      std::memcpy(&here, w + N * j + 4, sizeof here);
      const __m256i pairs = _mm256_blend_epi32(_mm256_set1_epi32(above), _mm256_set1_epi32(here), 0xf0);
      acc = _mm256_add_epi32(acc, _mm256_madd_epi16(taps, pairs));
    }
  }
  return _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
}

// A sample's colour from its block sums as Blend16x4 gives it: >> 14,
// clamped by the signed pack, + 32768; two samples at once, one a 64-bit
// half of the result.
QM_AVX2 inline __m128i Finish16x2(__m128i sums0, __m128i sums1, __m128i opaque) {
  const __m128i half = _mm_set1_epi16(static_cast<short>(0x8000));
  const __m128i px = _mm_packs_epi32(_mm_srai_epi32(sums0, 14), _mm_srai_epi32(sums1, 14));
  return _mm_or_si128(_mm_xor_si128(px, half), opaque);
}

// Where four samples' N x N blocks begin and their phases, as
// KernelPlane16::Block works them out one by one, when every block lies in
// the plane: the positions in four double lanes, rint(64 x) by the vector
// conversion (the scalar one's rounding), the offsets in 64 bits.
// Otherwise false.
template <int N>
QM_AVX2 inline bool Blocks4(const KernelPlane16& kp, const double* pos, ptrdiff_t at[4],
                            int phase[4]) {
  const __m256d a = _mm256_loadu_pd(pos), b = _mm256_loadu_pd(pos + 4);
  // (x0, x1, x2, x3) and (y0, y1, y2, y3).
  const __m256d x = _mm256_permute4x64_pd(_mm256_unpacklo_pd(a, b), 0xd8);
  const __m256d y = _mm256_permute4x64_pd(_mm256_unpackhi_pd(a, b), 0xd8);
  const __m256d lo = _mm256_set1_pd(-kFarOff), hi = _mm256_set1_pd(kFarOff);
  const __m256d near =
      _mm256_and_pd(_mm256_and_pd(_mm256_cmp_pd(x, lo, _CMP_GT_OQ), _mm256_cmp_pd(x, hi, _CMP_LT_OQ)),
                    _mm256_and_pd(_mm256_cmp_pd(y, lo, _CMP_GT_OQ), _mm256_cmp_pd(y, hi, _CMP_LT_OQ)));
  if (_mm256_movemask_pd(near) != 15) return false;
  const __m256d sixtyFour = _mm256_set1_pd(64);
  const __m128i qx = _mm256_cvtpd_epi32(_mm256_mul_pd(x, sixtyFour));
  const __m128i qy = _mm256_cvtpd_epi32(_mm256_mul_pd(y, sixtyFour));
  const __m128i back = _mm_set1_epi32(N / 2 - 1), size = _mm_set1_epi32(N);
  const __m128i tx = _mm_sub_epi32(_mm_srai_epi32(qx, 6), back);
  const __m128i ty = _mm_sub_epi32(_mm_srai_epi32(qy, 6), back);
  const __m128i left = _mm_set1_epi32(kp.left), top = _mm_set1_epi32(kp.top);
  const __m128i outside = _mm_or_si128(
      _mm_or_si128(_mm_cmpgt_epi32(left, tx), _mm_cmpgt_epi32(top, ty)),
      _mm_or_si128(_mm_cmpgt_epi32(_mm_add_epi32(tx, size), _mm_set1_epi32(kp.right)),
                   _mm_cmpgt_epi32(_mm_add_epi32(ty, size), _mm_set1_epi32(kp.bottom))));
  if (!_mm_testz_si128(outside, outside)) return false;
  const __m256i rows = _mm256_mul_epi32(_mm256_cvtepi32_epi64(_mm_sub_epi32(ty, top)),
                                        _mm256_set1_epi64x(kp.rowBytes));
  const __m256i cols = _mm256_cvtepi32_epi64(_mm_mullo_epi32(_mm_sub_epi32(tx, left), _mm_set1_epi32(kp.bytes)));
  // Taken out of the registers lane by lane: a wide store read back in
  // narrow pieces can miss the store-to-load forwarding.
  const __m256i offsets = _mm256_add_epi64(rows, cols);
  const __m128i at01 = _mm256_castsi256_si128(offsets), at23 = _mm256_extracti128_si256(offsets, 1);
  at[0] = _mm_cvtsi128_si64(at01), at[1] = _mm_extract_epi64(at01, 1);
  at[2] = _mm_cvtsi128_si64(at23), at[3] = _mm_extract_epi64(at23, 1);
  const __m128i low6 = _mm_set1_epi32(63);
  const __m128i ph =
      _mm_add_epi32(_mm_slli_epi32(_mm_and_si128(qy, low6), 6), _mm_and_si128(qx, low6));
  phase[0] = _mm_cvtsi128_si32(ph), phase[1] = _mm_extract_epi32(ph, 1);
  phase[2] = _mm_extract_epi32(ph, 2), phase[3] = _mm_extract_epi32(ph, 3);
  return true;
}

// Whether KernelPlane16::Misses holds for all four samples.
template <int N>
QM_AVX2 inline bool AllMiss4(const KernelPlane16& kp, const double* pos) {
  for (int k = 0; k < 4; ++k)
    if (!kp.Misses<N>(pos[2 * k], pos[2 * k + 1])) return false;
  return true;
}

template <int N, int Bytes>
QM_AVX2 int Kernel16Run(const KernelPlane16& plane, const int16_t* table, const double* pos, int n,
                        uint16_t* out) {
  static_assert(kResamplePhases == 64, "phases are the six low bits");
  const KernelPlane16 kp = plane;  // held in registers across the stores
  constexpr int entry = N == 6 ? kTaps6Entry : kTaps4Entry;
  const __m128i opaque = kp.alpha ? _mm_setzero_si128() : _mm_setr_epi16(0, 0, 0, -1, 0, 0, 0, -1);
  int done = 0;
  while (done < n) {
    // Four samples at once while their blocks lie in the plane: their sums
    // are independent chains the core overlaps.
    ptrdiff_t at[4];
    int phase[4];
    if (done + 4 <= n && Blocks4<N>(kp, pos, at, phase)) {
      // The row below the blocks is the next output row's new one; a turn
      // or a lens meets it in pieces too short for the hardware's streams.
      PrefetchNextRow(kp.pixels + at[0], size_t(N * kp.rowBytes));
      PrefetchNextRow(kp.pixels + at[3], size_t(N * kp.rowBytes + (N - 1) * Bytes));
      const __m128i s0 = BlockSums<N, Bytes>(kp.pixels + at[0], kp.rowBytes, table + phase[0] * entry);
      const __m128i s1 = BlockSums<N, Bytes>(kp.pixels + at[1], kp.rowBytes, table + phase[1] * entry);
      const __m128i s2 = BlockSums<N, Bytes>(kp.pixels + at[2], kp.rowBytes, table + phase[2] * entry);
      const __m128i s3 = BlockSums<N, Bytes>(kp.pixels + at[3], kp.rowBytes, table + phase[3] * entry);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), Finish16x2(s0, s1, opaque));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), Finish16x2(s2, s3, opaque));
      done += 4, pos += 8, out += 16;
      continue;
    }
    // A lens's pads and a turn's corners fill long runs of a row.
    if (done + 4 <= n && AllMiss4<N>(kp, pos)) {
      for (int k = 0; k < 4; ++k) std::memcpy(out + 4 * k, kp.fill, sizeof kp.fill);
      done += 4, pos += 8, out += 16;
      continue;
    }
    // One sample alone: a group's first that lies neither way, or the tail.
    ptrdiff_t one;
    int onePhase;
    if (kp.Block<N>(pos[0], pos[1], &one, &onePhase)) {
      const __m128i s = BlockSums<N, Bytes>(kp.pixels + one, kp.rowBytes, table + onePhase * entry);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), Finish16x2(s, s, opaque));
    } else if (kp.Misses<N>(pos[0], pos[1])) {
      std::memcpy(out, kp.fill, sizeof kp.fill);
    } else {
      break;
    }
    ++done, pos += 2, out += 4;
  }
  return done;
}

template <int N>
QM_AVX2 int Kernel16Run(const KernelPlane16& kp, const int16_t* table, const double* pos, int n,
                        uint16_t* out) {
  return kp.bytes == 8   ? Kernel16Run<N, 8>(kp, table, pos, n, out)
         : kp.bytes == 6 ? Kernel16Run<N, 6>(kp, table, pos, n, out)
                         : Kernel16Run<N, 3>(kp, table, pos, n, out);
}

}  // namespace

QM_AVX2 int Kernel4Run16Avx2(const KernelPlane16& kp, const int16_t* table, const double* pos,
                             int n, uint16_t* out) {
  return Kernel16Run<4>(kp, table, pos, n, out);
}

QM_AVX2 int Kernel6Run16Avx2(const KernelPlane16& kp, const int16_t* table, const double* pos,
                             int n, uint16_t* out) {
  return Kernel16Run<6>(kp, table, pos, n, out);
}

}  // namespace warpsample
