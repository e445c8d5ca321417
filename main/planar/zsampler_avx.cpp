// The eight-wide stages of the bilinear samplers; the plain twins in
// zsampler.cpp give the same bits.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "planar/zsampler_pvt.h"

// Enables the instruction set function by function, so the file needs no special build flags. A
// function marked AVX2 may run only after the processor check in DefaultPaths.
#define QM_AVX __attribute__((target("avx")))
#define QM_AVX2 __attribute__((target("avx2")))

namespace zsampler_pvt {

// The points are copied to aligned scratch and padded there with the last one, because entries of
// pts past n need not be set. With n = 5, m is 16 and two groups run.
QM_AVX void PrepareAvx(const ZSampler* s, const ZPointBlock* pts, Block* blk) {
  const int n = pts->n, m = (n + 15) & ~15;
  alignas(32) float xs[64], ys[64];
  std::memcpy(xs, pts->x, n * sizeof(float));
  std::memcpy(ys, pts->y, n * sizeof(float));
  for (int i = n; i < m; ++i) xs[i] = pts->x[n - 1], ys[i] = pts->y[n - 1];
  for (int i = 0; i < m; i += 8) {
    const Group8 g = PrepareGroup(s, _mm256_load_ps(xs + i), _mm256_load_ps(ys + i));
    _mm256_store_ps(blk->fx + i, g.fx);
    _mm256_store_ps(blk->fy + i, g.fy);
    _mm256_store_ps(blk->cx0 + i, g.cx0);
    _mm256_store_ps(blk->cy0 + i, g.cy0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(blk->dx + i), g.dx);
    _mm256_store_si256(reinterpret_cast<__m256i*>(blk->dy + i), g.dy);
    _mm256_store_ps(blk->finite + i, g.finite);
    _mm256_store_ps(blk->inside + i, g.inside);
  }
}

// Works in whole groups of eight: out must be 32-byte aligned with room for n rounded up to 8, so
// n = 13 writes 16 floats. Lanes past n hold nothing meaningful.
QM_AVX void BlendAvx(const Block* blk, int n, bool weighted, float* out) {
  const float* factor = weighted ? blk->inside : blk->finite;
  for (int i = 0; i < n; i += 8) {
    const __m256 fx = _mm256_load_ps(blk->fx + i), fy = _mm256_load_ps(blk->fy + i);
    const __m256 a = _mm256_load_ps(blk->a + i), b = _mm256_load_ps(blk->b + i);
    const __m256 c = _mm256_load_ps(blk->c + i), d = _mm256_load_ps(blk->d + i);
    // Separate multiplies and adds in BlendPlain's order; a fused multiply-add would round once
    // instead of twice and could change the bits.
    const __m256 top = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), fx));
    const __m256 bottom = _mm256_add_ps(c, _mm256_mul_ps(_mm256_sub_ps(d, c), fx));
    const __m256 v = _mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), fy));
    _mm256_store_ps(out + i, _mm256_mul_ps(v, _mm256_load_ps(factor + i)));
  }
}

namespace {

// One point's channels, lane c channel c.
struct PackedPoint {
  uintptr_t base;
  // All ones in a lane that takes the in-bounds factor, zero in one that takes the finite factor;
  // the blend instruction picks by the sign bit.
  __m128 weightLane;
  QM_AVX __m128 operator()(const Block* blk, int i) const {
    // An aligned load: base and the offsets must be multiples of 16, which the layout made by
    // ZMakePackedSampler ensures.
    auto at = [&](int32_t bytes) { return _mm_load_ps(reinterpret_cast<const float*>(base + (uintptr_t)(intptr_t)bytes)); };
    const int32_t o = blk->off[i];
    const __m128 a = at(o), b = at(o + blk->dx[i]), c = at(o + blk->dy[i]), d = at(o + blk->dx[i] + blk->dy[i]);
    const __m128 fx = _mm_set1_ps(blk->fx[i]), fy = _mm_set1_ps(blk->fy[i]);
    const __m128 top = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), fx));
    const __m128 bottom = _mm_add_ps(c, _mm_mul_ps(_mm_sub_ps(d, c), fx));
    const __m128 factor = _mm_blendv_ps(_mm_set1_ps(blk->finite[i]), _mm_set1_ps(blk->inside[i]), weightLane);
    return _mm_mul_ps(_mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), fy)), factor);
  }
};

}  // namespace

// The pixels `first` and `second` bytes from base, low and high.
QM_AVX2 inline __m256 LoadPair(uintptr_t base, int32_t first, int32_t second) {
  const __m128 lo = _mm_load_ps(reinterpret_cast<const float*>(base + (uintptr_t)(intptr_t)first));
  const __m128 hi = _mm_load_ps(reinterpret_cast<const float*>(base + (uintptr_t)(intptr_t)second));
  return _mm256_set_m128(hi, lo);
}

// Points i + 2k and i + 2k + 1, low and high.
QM_AVX2 inline __m256 PackedPair(uintptr_t base, __m256 weightLanes, const Block* blk, int i, int k) {
  // i has to be a multiple of 8, since the group's fractions and factors are read with aligned
  // loads; k, from 0 to 3, selects the pair within the group.
  const int j = i + 2 * k;
  // Spreads each point's single value over its four channel lanes: k = 1 gives 2, 2, 2, 2, 3, 3,
  // 3, 3. The permute must cross the 128-bit halves, as k = 2 brings element 4 into the low one.
  const __m256i pick = _mm256_setr_epi32(2 * k, 2 * k, 2 * k, 2 * k, 2 * k + 1, 2 * k + 1, 2 * k + 1, 2 * k + 1);
  const int32_t o0 = blk->off[j], o1 = blk->off[j + 1];
  const __m256 a = LoadPair(base, o0, o1), b = LoadPair(base, o0 + blk->dx[j], o1 + blk->dx[j + 1]);
  const __m256 c = LoadPair(base, o0 + blk->dy[j], o1 + blk->dy[j + 1]);
  const __m256 d = LoadPair(base, o0 + blk->dx[j] + blk->dy[j], o1 + blk->dx[j + 1] + blk->dy[j + 1]);
  const __m256 fx = _mm256_permutevar8x32_ps(_mm256_load_ps(blk->fx + i), pick);
  const __m256 fy = _mm256_permutevar8x32_ps(_mm256_load_ps(blk->fy + i), pick);
  const __m256 factor = _mm256_blendv_ps(_mm256_permutevar8x32_ps(_mm256_load_ps(blk->finite + i), pick),
                                         _mm256_permutevar8x32_ps(_mm256_load_ps(blk->inside + i), pick), weightLanes);
  const __m256 top = _mm256_add_ps(a, _mm256_mul_ps(_mm256_sub_ps(b, a), fx));
  const __m256 bottom = _mm256_add_ps(c, _mm256_mul_ps(_mm256_sub_ps(d, c), fx));
  return _mm256_mul_ps(_mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), fy)), factor);
}

// Eight points at a time, two to a register (the same operations lane for
// lane as PackedPoint); returns how many points it did.
QM_AVX2 int PackedPairsAvx2(const PackedPoint& point, const Block* blk, int n, int channels, float* const out[4]) {
  const __m256 weightLanes = _mm256_set_m128(point.weightLane, point.weightLane);
  // The shuffles below leave a channel's points in the order 0, 2, 4, 6, 1, 3, 5, 7; this index
  // list restores 0 to 7.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256 v0 = PackedPair(point.base, weightLanes, blk, i, 0), v1 = PackedPair(point.base, weightLanes, blk, i, 1);
    const __m256 v2 = PackedPair(point.base, weightLanes, blk, i, 2), v3 = PackedPair(point.base, weightLanes, blk, i, 3);
    // Points 0|1, 2|3, 4|5, 6|7 by channel to channels by point.
    const __m256 t0 = _mm256_unpacklo_ps(v0, v1), t1 = _mm256_unpackhi_ps(v0, v1);
    const __m256 t2 = _mm256_unpacklo_ps(v2, v3), t3 = _mm256_unpackhi_ps(v2, v3);
    // Within each half, 0x44 joins the lower two floats of both inputs and 0xEE the upper two, so
    // t0 and t2 yield channels 0 and 1, t1 and t3 channels 2 and 3. The stores are unaligned
    // because dst's offset may be any element.
    _mm256_storeu_ps(out[0] + i, _mm256_permutevar8x32_ps(_mm256_shuffle_ps(t0, t2, 0x44), order));
    // The tests are needed because surplus entries of out repeat the last run, which an
    // unconditional store would overwrite with an absent channel.
    if (channels > 1) _mm256_storeu_ps(out[1] + i, _mm256_permutevar8x32_ps(_mm256_shuffle_ps(t0, t2, 0xEE), order));
    if (channels > 2) _mm256_storeu_ps(out[2] + i, _mm256_permutevar8x32_ps(_mm256_shuffle_ps(t1, t3, 0x44), order));
    if (channels > 3) _mm256_storeu_ps(out[3] + i, _mm256_permutevar8x32_ps(_mm256_shuffle_ps(t1, t3, 0xEE), order));
  }
  // Always a multiple of 8: n = 13 returns 8 and leaves five points to the caller.
  return i;
}

// Lays out the runs as SampleWith does, but blends all channels of a point at once, so the choice
// of factor is made per lane and not per channel pass.
QM_AVX void BlendPackedAvx(const ZSampler* s, const Block* blk, int n, ZImage* dst, int64_t offset, bool pairs) {
  const bool ownWeight = s->nchin == 2 || s->nchin == 4;
  const int runs = s->nchin >= 3 ? 4 : 2;
  // The source weight alone takes the in-bounds factor.
  const PackedPoint point{reinterpret_cast<uintptr_t>(s->base),
                          _mm_castsi128_ps(_mm_setr_epi32(ownWeight ? -1 : 0, 0, 0, 0))};
  float* out[4];
  int run = 0;
  float* const first = dst->data + offset;
  if (!ownWeight) std::memcpy(first, blk->inside, n * sizeof(float)), ++run;
  const int skip = run;  // runs before the channels'
  // Clamped to the last run so that no pointer is formed beyond those dst provides. One source
  // channel gives two runs, and all four entries then point to run 1.
  for (int ch = 0; ch < 4; ++ch) out[ch] = first + (int64_t)std::min(ch + skip, runs - 1) * dst->cstride;
  // Comes to nchin: 3 source channels give 4 - 1 = 3, and 2 give 2 - 0 = 2.
  const int channels = runs - skip;
  int i = 0;
  if (pairs) i = PackedPairsAvx2(point, blk, n, channels, out);
  // Takes the points left over from the groups of eight, or the whole block without pairs.
  for (; i < n; ++i) {
    // All four lanes are stored here first, then only the real channels are copied, since dst may
    // have no run for the rest.
    alignas(16) float v[4];
    _mm_store_ps(v, point(blk, i));
    for (int ch = 0; ch < channels; ++ch) out[ch][i] = v[ch];
  }
}

}  // namespace zsampler_pvt
