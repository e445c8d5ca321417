// The row forms of Nearest and BiLinear. Coordinates, masks and factors of
// four map pixels are worked out in one vector each, in the block samplers'
// order of operations; then each output pixel is its source pixels' four
// channels in one vector, in memory order (alpha, red, green, blue): every
// channel gets the same operations, so the order of the lanes changes no
// result. Measured beside the block form at 1920 x 1080 in
// aeplugin_render_benchmark. This whole file is compiled for SSE4.1.
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>

#include "aeplugin/maprow.h"

#pragma GCC push_options
#pragma GCC target("sse4.1")

#include <smmintrin.h>

namespace {

// Beyond this magnitude a coordinate counts as outside (blocksampler.cpp).
constexpr float kLargestUsable = 16777215.0f;

inline __m128 Clamp(__m128 v, __m128 lo, __m128 hi) { return _mm_min_ps(_mm_max_ps(v, lo), hi); }

inline __m128 InRange(__m128 v, __m128 lo, __m128 hi) {
  return _mm_and_ps(_mm_and_ps(_mm_cmpge_ps(v, lo), _mm_cmple_ps(v, hi)), _mm_set1_ps(1.0f));
}

inline __m128 Round(__m128 v) { return _mm_round_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }

// What differs between the 16-bit and the float pixel.
struct Depth16 {
  static constexpr int kPixelBytes = 8;
  static constexpr bool kInteger = true;
  static __m128 Load(const char* p) {
    return _mm_cvtepi32_ps(_mm_cvtepu16_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
  }
  // Truncation toward zero within 0 to 65535, a NaN as 0 (StorePixels).
  static __m128i Words(__m128 v) {
    const __m128 kept = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(65535.0f));
    return _mm_packus_epi32(_mm_cvttps_epi32(kept), _mm_setzero_si128());
  }
  static void Put(char* p, __m128 v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), Words(v)); }
  // p is 8-byte aligned.
  static void Stream(char* p, __m128 v) {
    _mm_stream_si64(reinterpret_cast<long long*>(p), _mm_cvtsi128_si64(Words(v)));
  }
};

struct Depth32 {
  static constexpr int kPixelBytes = 16;
  static constexpr bool kInteger = false;
  static __m128 Load(const char* p) { return _mm_loadu_ps(reinterpret_cast<const float*>(p)); }
  static void Put(char* p, __m128 v) { _mm_storeu_ps(reinterpret_cast<float*>(p), v); }
  // p is 16-byte aligned.
  static void Stream(char* p, __m128 v) { _mm_stream_ps(reinterpret_cast<float*>(p), v); }
};

// Map channels of four pixels as the block samplers take them: x, y in
// source pixels, the weight, and the mask of usable coordinates, with the
// unusable ones at 0.
struct Quad {
  __m128 x, y, weight, usable;
};

template <class D>
Quad ReadQuad(const MapRowSpec& m, const char* map) {
  __m128 p0 = D::Load(map), p1 = D::Load(map + D::kPixelBytes), p2 = D::Load(map + 2 * D::kPixelBytes),
         p3 = D::Load(map + 3 * D::kPixelBytes);
  _MM_TRANSPOSE4_PS(p0, p1, p2, p3);  // now alpha, red, green, blue
  Quad q;
  const __m128 x = _mm_add_ps(_mm_mul_ps(p1, _mm_set1_ps(m.xScale)), _mm_set1_ps(m.xOffset));
  const __m128 y = _mm_add_ps(_mm_mul_ps(p2, _mm_set1_ps(m.yScale)), _mm_set1_ps(m.yOffset));
  q.weight = D::kInteger ? _mm_mul_ps(p0, _mm_set1_ps(m.weightScale)) : p0;
  const __m128 lo = _mm_set1_ps(-kLargestUsable), hi = _mm_set1_ps(kLargestUsable);
  const __m128 usableX = InRange(x, lo, hi), usableY = InRange(y, lo, hi);
  q.x = _mm_mul_ps(Clamp(x, lo, hi), usableX);
  q.y = _mm_mul_ps(Clamp(y, lo, hi), usableY);
  q.usable = _mm_mul_ps(usableX, usableY);
  return q;
}

// The factor of both filters: the inside masks times the weight kept within
// 0 to 1, times the usable mask.
inline __m128 Factor(__m128 insideX, __m128 insideY, const Quad& q) {
  const __m128 kept = Clamp(q.weight, _mm_setzero_ps(), _mm_set1_ps(1.0f));
  return _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(insideX, insideY), kept), q.usable);
}

// The 64-bit products v x by of lanes 0 and 2 (even) and 1 and 3 (odd),
// through one signed multiply each.
struct WideProducts {
  __m128i even, odd;
};

inline WideProducts Times(__m128i v, int32_t by) {
  const __m128i b = _mm_set1_epi32(by);
  return {_mm_mul_epi32(v, b), _mm_mul_epi32(_mm_srli_epi64(v, 32), b)};
}

inline void StoreInOrder(__m128i even, __m128i odd, int64_t* out) {
  _mm_store_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(even, odd));
  _mm_store_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi64(even, odd));
}

// Byte offsets of integral in-range pixel coordinates, in 64 bits.
inline void Offsets(const BlockSampler& s, __m128 x, __m128 y, int64_t* out) {
  const WideProducts down = Times(_mm_cvttps_epi32(y), s.rowBytes);
  const WideProducts across = Times(_mm_cvttps_epi32(x), s.pixelBytes);
  StoreInOrder(_mm_add_epi64(down.even, across.even), _mm_add_epi64(down.odd, across.odd), out);
}

// A run of up to kRun pixels is planned first (where each reads, with what
// factor and fractions) and then gathered: the plan asks for the source
// lines ahead of the gathers, which a map that turns would otherwise wait
// for one at a time. Nearest on one thread at 1920 x 1080 took 16.9 ms with
// runs of 32, 12.3 ms with 64, 9.0 ms with 128 and 8.3 ms with 256
// (aeplugin_remap_benchmark); the plan of 256 is 11 KiB of stack.
constexpr int kRun = 256;

struct Plan {
  static constexpr int kLength = kRun;
  alignas(16) int64_t at[4][kRun];  // Nearest uses the first
  alignas(16) float factor[kRun];
  alignas(16) float fx[kRun];
  alignas(16) float fy[kRun];
};

inline void Ask(const char* image, int64_t at) { _mm_prefetch(image + at, _MM_HINT_T0); }

void PlanNearest(const BlockSampler& s, const Quad& q, Plan& p, int i) {
  const __m128 rx = Round(q.x), ry = Round(q.y);
  const __m128 insideX = InRange(rx, _mm_set1_ps(-1.0f), _mm_set1_ps(float(s.width)));
  const __m128 insideY = InRange(ry, _mm_set1_ps(-1.0f), _mm_set1_ps(float(s.height)));
  const __m128 zero = _mm_setzero_ps();
  Offsets(s, Clamp(rx, zero, _mm_set1_ps(float(s.width) - 1.0f)),
          Clamp(ry, zero, _mm_set1_ps(float(s.height) - 1.0f)), p.at[0] + i);
  _mm_store_ps(p.factor + i, Factor(insideX, insideY, q));
  const char* image = static_cast<const char*>(s.pixels);
  for (int k = 0; k < 4; ++k) Ask(image, p.at[0][i + k]);
}

// The stores of an output pixel: plain ones, or non-temporal ones that
// write whole lines without reading them first (MapRowSpec::stream).
template <class D>
struct PlainStore {
  static void Put(char* p, __m128 v) { D::Put(p, v); }
};
template <class D>
struct StreamStore {
  static void Put(char* p, __m128 v) { D::Stream(p, v); }
};

template <class D, class Store>
void GatherNearest(const BlockSampler& s, const Plan& p, int n, char* out) {
  const char* image = static_cast<const char*>(s.pixels);
  for (int i = 0; i < n; ++i) {
    Store::Put(out + i * D::kPixelBytes,
               _mm_mul_ps(D::Load(image + p.at[0][i]), _mm_set1_ps(p.factor[i])));
  }
}

inline __m128 Lerp(__m128 a, __m128 b, __m128 t) { return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(b, a), t), a); }

void PlanBilinear(const BlockSampler& s, const Quad& q, Plan& p, int i) {
  const __m128 ix = _mm_floor_ps(q.x), iy = _mm_floor_ps(q.y);
  _mm_store_ps(p.fx + i, _mm_sub_ps(q.x, ix));
  _mm_store_ps(p.fy + i, _mm_sub_ps(q.y, iy));
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128 wLast = _mm_set1_ps(float(s.width) - 1.0f), hLast = _mm_set1_ps(float(s.height) - 1.0f);
  const __m128 x0 = Clamp(ix, zero, wLast), x1 = Clamp(_mm_add_ps(ix, one), zero, wLast);
  const __m128 y0 = Clamp(iy, zero, hLast), y1 = Clamp(_mm_add_ps(iy, one), zero, hLast);
  Offsets(s, x0, y0, p.at[0] + i);
  Offsets(s, x1, y0, p.at[1] + i);
  Offsets(s, x0, y1, p.at[2] + i);
  Offsets(s, x1, y1, p.at[3] + i);
  _mm_store_ps(p.factor + i, Factor(InRange(ix, zero, wLast), InRange(iy, zero, hLast), q));
  const char* image = static_cast<const char*>(s.pixels);
  for (int k = 0; k < 4; ++k) {
    Ask(image, p.at[0][i + k]);
    Ask(image, p.at[2][i + k]);
  }
}

template <class D>
void GatherBilinear(const BlockSampler& s, const Plan& p, int n, char* out) {
  const char* image = static_cast<const char*>(s.pixels);
  for (int i = 0; i < n; ++i) {
    const __m128 tx = _mm_set1_ps(p.fx[i]);
    const __m128 top = Lerp(D::Load(image + p.at[0][i]), D::Load(image + p.at[1][i]), tx);
    const __m128 bottom = Lerp(D::Load(image + p.at[2][i]), D::Load(image + p.at[3][i]), tx);
    __m128 v = _mm_mul_ps(Lerp(top, bottom, _mm_set1_ps(p.fy[i])), _mm_set1_ps(p.factor[i]));
    if (D::kInteger) v = Round(v);
    D::Put(out + i * D::kPixelBytes, v);
  }
}

// Runs of the plan's length, planned four at a time; the last one to three map
// pixels of the row are planned from a padded copy. With kMapAhead, the map
// is asked for that many bytes ahead of the quad being planned, once a
// 64-byte line.
template <class D, class P, void (*PlanQuad)(const BlockSampler&, const Quad&, P&, int),
          void (*Gather)(const BlockSampler&, const P&, int, char*), int kMapAhead = 0>
void MapRow(const BlockSampler& s, const MapRowSpec& m, void* outRow) {
  const char* map = static_cast<const char*>(m.map);
  char* out = static_cast<char*>(outRow);
  P plan;
  for (int start = 0; start < m.count; start += P::kLength) {
    const int n = m.count - start < P::kLength ? m.count - start : P::kLength;
    const int whole = n & ~3;
    const char* from = map + start * D::kPixelBytes;
    for (int i = 0; i < whole; i += 4) {
      const char* quad = from + i * D::kPixelBytes;
      if (kMapAhead && (i * D::kPixelBytes) % 64 == 0) _mm_prefetch(quad + kMapAhead, _MM_HINT_T0);
      PlanQuad(s, ReadQuad<D>(m, quad), plan, i);
    }
    if (whole < n) {
      alignas(16) char tail[4 * D::kPixelBytes] = {};
      std::memcpy(tail, from + whole * D::kPixelBytes, size_t(n - whole) * D::kPixelBytes);
      PlanQuad(s, ReadQuad<D>(m, tail), plan, whole);
    }
    Gather(s, plan, n, out + start * D::kPixelBytes);
  }
}

// The kernel filters plan runs of kKernelRun pixels: for each tap column
// and row its byte offset and inside mask (the rows' masks times the usable
// mask), and the table entry of the pixel's phases. The gather then forms
// each tap's weight and sums in the block sampler's order (rows outer,
// columns inner), the weight sum beside the channels. Lanczos-2 on one
// thread at 1920 x 1080 took 82 ms a pixel at a time, its additions one
// chain, and 61 ms four at a time (float; aeplugin_remap_benchmark).
constexpr int kKernelRun = 64;
constexpr int kMaxTaps = 6;

struct KernelPlan {
  static constexpr int kLength = kKernelRun;
  alignas(16) int64_t column[kMaxTaps][kKernelRun];
  alignas(16) int64_t row[kMaxTaps][kKernelRun];
  alignas(16) float insideX[kMaxTaps][kKernelRun];
  alignas(16) float insideY[kMaxTaps][kKernelRun];
  alignas(16) int32_t entry[kKernelRun];
  alignas(16) float weight[kKernelRun];
};

// Offsets of tap coordinates clamped into the image (integral), `bytes`
// apart, in 64 bits. A lane at a time, these multiplies were about a quarter
// of Lanczos-3's plan; float on one thread at 1920 x 1080 went from 95 to
// 83 ms (aeplugin_remap_benchmark).
inline void TapOffsets(__m128 at, int32_t bytes, int64_t* out) {
  const WideProducts p = Times(_mm_cvttps_epi32(at), bytes);
  StoreInOrder(p.even, p.odd, out);
}

template <int kTaps>
void PlanKernel(const BlockSampler& s, const Quad& q, KernelPlan& p, int i) {
  // SetSplitPhase: base = floor(v) - tapOffset, phase = floor(fraction x phases)
  // kept within 0 to phases - 1.
  const __m128 zero = _mm_setzero_ps(), phases = _mm_set1_ps(s.phases);
  const __m128 lastPhase = _mm_set1_ps(s.phases - 1.0f);
  const __m128 fx = _mm_floor_ps(q.x), fy = _mm_floor_ps(q.y);
  const __m128 px = _mm_min_ps(
      _mm_max_ps(_mm_floor_ps(_mm_mul_ps(_mm_sub_ps(q.x, fx), phases)), zero), lastPhase);
  const __m128 py = _mm_min_ps(
      _mm_max_ps(_mm_floor_ps(_mm_mul_ps(_mm_sub_ps(q.y, fy), phases)), zero), lastPhase);
  const __m128 bx = _mm_add_ps(fx, _mm_set1_ps(-float(s.tapOffsetX)));
  const __m128 by = _mm_add_ps(fy, _mm_set1_ps(-float(s.tapOffsetY)));
  const __m128 entry = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(s.entryStride * s.phases), py),
                                  _mm_mul_ps(_mm_set1_ps(s.entryStride), px));
  _mm_store_si128(reinterpret_cast<__m128i*>(p.entry + i), _mm_cvttps_epi32(entry));
  _mm_store_ps(p.weight + i, q.weight);
  const __m128 wLast = _mm_set1_ps(float(s.width) - 1.0f),
               hLast = _mm_set1_ps(float(s.height) - 1.0f);
  for (int c = 0; c < kTaps; ++c) {
    const __m128 t = _mm_add_ps(bx, _mm_set1_ps(float(c)));
    TapOffsets(Clamp(t, zero, wLast), s.pixelBytes, p.column[c] + i);
    _mm_store_ps(p.insideX[c] + i, InRange(t, zero, wLast));
  }
  const char* image = static_cast<const char*>(s.pixels);
  for (int r = 0; r < kTaps; ++r) {
    const __m128 t = _mm_add_ps(by, _mm_set1_ps(float(r)));
    TapOffsets(Clamp(t, zero, hLast), s.rowBytes, p.row[r] + i);
    _mm_store_ps(p.insideY[r] + i, _mm_mul_ps(InRange(t, zero, hLast), q.usable));
    for (int k = 0; k < 4; ++k) Ask(image, p.row[r][i + k] + p.column[0][i + k]);
  }
}

// acc + w x the pixel's channels, as SetMulAdd.
template <class D>
inline __m128 AddTap(__m128 acc, __m128 w, const char* pixel) {
  return _mm_add_ps(_mm_mul_ps(w, D::Load(pixel)), acc);
}

template <class D, int kTaps>
void GatherKernel(const BlockSampler& s, const KernelPlan& p, int n, char* out) {
  const char* image = static_cast<const char*>(s.pixels);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  // Memory order: alpha, red, green, blue.
  const __m128 hi = _mm_setr_ps(s.alphaMax, s.colourMax, s.colourMax, s.colourMax);
  // Four pixels at a time, each with its own sums, so that their chains of
  // additions overlap; the plan's padded tail makes every group whole.
  for (int i = 0; i < n; i += 4) {
    // The four pixels' table entries, tap by tap: four taps of each entry
    // loaded at once and transposed, where a lane at a time took four loads
    // and three inserts a tap (Lanczos-3, float, one thread: 102 to 95 ms).
    // The square tap counts (16, 36) are whole groups of four.
    __m128 tapWeights[kTaps * kTaps];
    for (int t = 0; t < kTaps * kTaps; t += 4) {
      __m128 e0 = _mm_loadu_ps(s.table + p.entry[i] + t);
      __m128 e1 = _mm_loadu_ps(s.table + p.entry[i + 1] + t);
      __m128 e2 = _mm_loadu_ps(s.table + p.entry[i + 2] + t);
      __m128 e3 = _mm_loadu_ps(s.table + p.entry[i + 3] + t);
      _MM_TRANSPOSE4_PS(e0, e1, e2, e3);
      tapWeights[t] = e0;
      tapWeights[t + 1] = e1;
      tapWeights[t + 2] = e2;
      tapWeights[t + 3] = e3;
    }
    __m128 acc[4] = {zero, zero, zero, zero};
    __m128 sum = zero;
    for (int r = 0; r < kTaps; ++r) {
      const __m128 insideY = _mm_load_ps(p.insideY[r] + i);
      const char* line[4];
      for (int k = 0; k < 4; ++k) line[k] = image + p.row[r][i + k];
      for (int c = 0; c < kTaps; ++c) {
        const int t = r * kTaps + c;
        const __m128 insideX = _mm_load_ps(p.insideX[c] + i);
        const __m128 w = _mm_mul_ps(_mm_mul_ps(tapWeights[t], insideX), insideY);
        sum = _mm_add_ps(sum, w);
        const int64_t* column = p.column[c] + i;
        acc[0] = AddTap<D>(acc[0], _mm_shuffle_ps(w, w, 0x00), line[0] + column[0]);
        acc[1] = AddTap<D>(acc[1], _mm_shuffle_ps(w, w, 0x55), line[1] + column[1]);
        acc[2] = AddTap<D>(acc[2], _mm_shuffle_ps(w, w, 0xaa), line[2] + column[2]);
        acc[3] = AddTap<D>(acc[3], _mm_shuffle_ps(w, w, 0xff), line[3] + column[3]);
      }
    }
    // SetSafeReciprocal: a zero sum (either sign) divides by 1.
    const __m128 zeroAsOne = _mm_and_ps(_mm_cmpeq_ps(sum, zero), one);
    alignas(16) float inv[4];
    _mm_store_ps(inv, _mm_div_ps(one, _mm_add_ps(sum, zeroAsOne)));
    const int count = n - i < 4 ? n - i : 4;
    for (int k = 0; k < count; ++k) {
      // The map weight scales alpha only.
      const __m128 a = _mm_mul_ps(acc[k], _mm_setr_ps(p.weight[i + k], 1.0f, 1.0f, 1.0f));
      __m128 v = _mm_mul_ps(a, _mm_set1_ps(inv[k]));
      if (D::kInteger) v = Round(v);
      D::Put(out + (i + k) * D::kPixelBytes, _mm_min_ps(_mm_max_ps(v, zero), hi));
    }
  }
}


template <class D>
void MapRowKernelOfDepth(const BlockSampler& s, const MapRowSpec& m, void* out) {
  if (s.tapsX == 6) return MapRow<D, KernelPlan, PlanKernel<6>, GatherKernel<D, 6>>(s, m, out);
  MapRow<D, KernelPlan, PlanKernel<4>, GatherKernel<D, 4>>(s, m, out);
}

}  // namespace

namespace {

// Nearest does little work a pixel, so its map reads wait on memory when all
// threads run: asked for 1 KiB ahead, float on 15 threads at 1920 x 1080 went
// from 1.16-1.27 to 1.02-1.18 ms (aeplugin_remap_benchmark, streamed output).
constexpr int kNearestMapAhead = 1024;

// Streamed only where every pixel of the row is aligned to its size, as the
// host's worlds are; a row that is not gets the plain stores. Non-temporal
// stores are weakly ordered: the fence makes the row visible to whichever
// thread reads it once this call has returned.
template <class D>
void MapRowNearestOfDepth(const BlockSampler& s, const MapRowSpec& m, void* out) {
  if (!m.stream || reinterpret_cast<uintptr_t>(out) % D::kPixelBytes != 0) {
    return MapRow<D, Plan, PlanNearest, GatherNearest<D, PlainStore<D>>, kNearestMapAhead>(s, m, out);
  }
  MapRow<D, Plan, PlanNearest, GatherNearest<D, StreamStore<D>>, kNearestMapAhead>(s, m, out);
  _mm_sfence();
}

}  // namespace

void MapRowNearestSse41(const BlockSampler& s, const MapRowSpec& m, void* out) {
  if (s.depth == 16) return MapRowNearestOfDepth<Depth16>(s, m, out);
  MapRowNearestOfDepth<Depth32>(s, m, out);
}

void MapRowBilinearSse41(const BlockSampler& s, const MapRowSpec& m, void* out) {
  if (s.depth == 16) return MapRow<Depth16, Plan, PlanBilinear, GatherBilinear<Depth16>>(s, m, out);
  MapRow<Depth32, Plan, PlanBilinear, GatherBilinear<Depth32>>(s, m, out);
}

void MapRowKernelSse41(const BlockSampler& s, const MapRowSpec& m, void* out) {
  if (s.depth == 16) return MapRowKernelOfDepth<Depth16>(s, m, out);
  MapRowKernelOfDepth<Depth32>(s, m, out);
}

#pragma GCC pop_options
