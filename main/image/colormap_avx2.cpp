// The 16-bit colour-map kernel in AVX2. Blue is the fastest axis of the
// cells, so the two blue neighbours of a corner are eight adjacent words:
// one load gives both, widened to 32-bit lanes with all four components.
// The three interpolation stages then run on eight, eight and four lanes
// with the plain loop's truncations, so every output word is the same.
#include <immintrin.h>

#include "image/colormap_pvt.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace {

// (a (65536 - w) + b w) >> 16 as (a 65536 + (b - a) w) >> 16: the sums
// agree modulo 2^32 and the first is below 2^32, so they are equal.
QM_AVX2 inline __m256i Lerp(__m256i a, __m256i b, __m256i w) {
  const __m256i d = _mm256_mullo_epi32(_mm256_sub_epi32(b, a), w);
  return _mm256_srli_epi32(_mm256_add_epi32(_mm256_slli_epi32(a, 16), d), 16);
}

QM_AVX2 inline __m128i Lerp(__m128i a, __m128i b, __m128i w) {
  const __m128i d = _mm_mullo_epi32(_mm_sub_epi32(b, a), w);
  return _mm_srli_epi32(_mm_add_epi32(_mm_slli_epi32(a, 16), d), 16);
}

// A cell and its blue neighbour, four components each, as 32-bit lanes.
QM_AVX2 inline __m256i CellPair(const uint16_t* p) {
  return _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

}  // namespace

QM_AVX2 void Apply16Avx2(const Map16Args& map, const uint16_t* in, uint16_t* out, int count) {
  const uint16_t *const sr = map.shapers[0], *const sg = map.shapers[1], *const sb = map.shapers[2];
  const uint16_t* const cells = map.cells;
  const uint32_t lr = map.limits[0], lg = map.limits[1], lb = map.limits[2];
  const size_t dr = map.dr, dg = map.dg;
  for (int p = 0; p < count; ++p, in += 4, out += 4) {
    uint32_t vr = in[0], vg = in[1], vb = in[2];
    if (sr) vr = sr[vr];
    if (sg) vg = sg[vg];
    if (sb) vb = sb[vb];
    uint32_t ir, wr, ig, wg, ib, wb;
    Axis16(vr, lr, &ir, &wr);
    Axis16(vg, lg, &ig, &wg);
    Axis16(vb, lb, &ib, &wb);
    const uint16_t* base = cells + ir * dr + ig * dg + ib * 4;
    const __m256i wR = _mm256_set1_epi32(int(wr)), wG = _mm256_set1_epi32(int(wg));
    // Along red: the (green, blue) corners 00 and 01, then 10 and 11.
    const __m256i a0 = Lerp(CellPair(base), CellPair(base + dr), wR);
    const __m256i a1 = Lerp(CellPair(base + dg), CellPair(base + dr + dg), wR);
    // Along green: blue 0 in the low half, blue 1 in the high one.
    const __m256i b = Lerp(a0, a1, wG);
    const __m128i c = Lerp(_mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1), _mm_set1_epi32(int(wb)));
    const uint16_t fourth = base[3];
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi32(c, c));
    out[3] = fourth;
  }
}
