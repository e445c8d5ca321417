// The AVX2 kernels: called only when ProcessorFeatures() has PF_AVX2. Only
// these functions carry the AVX2 target. Remainders run the plain twins'
// per-element operations.
#include "core/kernels.h"

#include <immintrin.h>

// Sixteen-bit, byte, integer and float row kernels that work on a full vector of elements per step
// and finish what is left one at a time, or with masks or whole padded blocks. Integer sums wrap
// the same way in both paths, so a result does not depend on where the vector part ends. Load and
// Store accept any address; the kernels that use the aligned intrinsics directly need 32-byte
// aligned rows. The functions keep no state between calls, and the anonymous helpers serve several
// of them.
#define QM_AVX2 __attribute__((target("avx2")))

namespace {

QM_AVX2 inline __m256i Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
QM_AVX2 inline void Store(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

// Needs n of at least 1: with n = 0 a non-negative j would give -1.
QM_AVX2 inline int ClampIndex(int j, int n) { return j < 0 ? 0 : (j >= n ? n - 1 : j); }

// Lanes below `count` (0..8) set.
QM_AVX2 inline __m256i LaneMask(int count) {
  // Compares count with each lane number, so count 3 sets lanes 0, 1 and 2. Any count above 7 sets
  // all eight, which lets a loop pass everything it has left.
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(count), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

}  // namespace

// Adds the high half of each 32-bit product w * src to dst, modulo 65536. With w = 32768 and src =
// 40000 it adds 20000.
QM_AVX2 void MulHi16(uint16_t* dst, uint16_t w, const uint16_t* src, int n) {
  // The cast keeps the bit pattern; the unsigned multiply reads it back as 0..65535.
  const __m256i vw = _mm256_set1_epi16(static_cast<short>(w));
  int i = 0;
  for (; i + 16 <= n; i += 16) Store(dst + i, _mm256_add_epi16(Load(dst + i), _mm256_mulhi_epu16(Load(src + i), vw)));
  for (; i < n; i++) dst[i] = static_cast<uint16_t>(dst[i] + ((uint32_t(w) * src[i]) >> 16));
}

QM_AVX2 void Scale16Add(int16_t* dst, int16_t w, const int16_t* src, int n) {
  const __m256i vw = _mm256_set1_epi16(w);
  int i = 0;
  for (; i + 16 <= n; i += 16) Store(dst + i, _mm256_add_epi16(Load(dst + i), _mm256_mulhi_epi16(Load(src + i), vw)));
  for (; i < n; i++) {
    // The shift rounds down as the vector multiply does, not toward zero: w = -1 and src = 1 give
    // -1, not 0.
    int32_t hi = (int32_t(w) * src[i]) >> 16;
    dst[i] = static_cast<int16_t>(uint16_t(dst[i]) + uint16_t(hi));
  }
}

// Adds the row scaled by w / 65536 and moved by shift pixels of four channels; positions that fall
// outside src repeat its first or last pixel. With n = 10 and shift = 3, pixels 0 to 2 read source
// pixel 0 and pixels 3 to 9 read source pixels 0 to 6.
QM_AVX2 void ScaleOffset16(uint16_t* dst, uint16_t w, const uint16_t* src, int n, int shift) {
  // ClampIndex has no valid answer for an empty row.
  if (n <= 0) return;
  // Pixels [lo, hi) read src[i − shift] unclamped: one contiguous stretch.
  long lo = shift > 0 ? shift : 0;
  long hi = shift < 0 ? long(n) + shift : n;
  // A shift of n or more leaves no unclamped stretch; these two limits make it empty, so each
  // pixel goes through edge exactly once.
  if (lo > n) lo = n;
  if (hi < lo) hi = lo;
  auto edge = [&](long i) {
    const uint16_t* p = src + 4 * ClampIndex(int(i - shift), n);
    for (int c = 0; c < 4; c++)
      dst[4 * i + c] = static_cast<uint16_t>(dst[4 * i + c] + ((uint32_t(w) * p[c]) >> 16));
  };
  for (long i = 0; i < lo; i++) edge(i);
  uint16_t* d = dst + 4 * lo;
  const uint16_t* s = src + 4 * (lo - shift);
  // From here on the units are channel values, four to a pixel.
  long count = 4 * (hi - lo), k = 0;
  const __m256i vw = _mm256_set1_epi16(static_cast<short>(w));
  for (; k + 16 <= count; k += 16) Store(d + k, _mm256_add_epi16(Load(d + k), _mm256_mulhi_epu16(Load(s + k), vw)));
  for (; k < count; k++) d[k] = static_cast<uint16_t>(d[k] + ((uint32_t(w) * s[k]) >> 16));
  for (long i = hi; i < n; i++) edge(i);
}

// Moves between offset binary and two's complement: 40000 becomes 7232, the bits of 40000 - 32768.
// Applying it twice restores the input.
QM_AVX2 void Flip16Sign(uint16_t* dst, const uint16_t* src, int n) {
  const __m256i sign = _mm256_set1_epi16(static_cast<short>(0x8000));
  int i = 0;
  for (; i + 16 <= n; i += 16) Store(dst + i, _mm256_xor_si256(Load(src + i), sign));
  for (; i < n; i++) dst[i] = src[i] ^ 0x8000;
}

QM_AVX2 void SubSat16(uint16_t* dst, const uint16_t* src, int n) {
  // In offset binary the saturating signed difference is the clamp of
  // dst − src + 32768 to 0..65535.
  const __m256i sign = _mm256_set1_epi16(static_cast<short>(0x8000));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    // Flipping the top bit turns both operands into signed values so that the signed saturating
    // subtract can clamp. For dst = 10 and src = 20 the difference is -10, which flips back to
    // 32758.
    __m256i a = _mm256_xor_si256(Load(dst + i), sign), b = _mm256_xor_si256(Load(src + i), sign);
    Store(dst + i, _mm256_xor_si256(_mm256_subs_epi16(a, b), sign));
  }
  for (; i < n; i++) {
    int32_t v = int32_t(dst[i]) - int32_t(src[i]) + 32768;
    dst[i] = static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
  }
}

// Returns one pixel, the weighted sum of n neighbouring pixels, with channel 0 in the lowest 16
// bits. Weights are in units of 1/16384: a single tap of 16384 on 40000 gives 7232 * 16384 >> 14 =
// 7232, then 40000 again. With n = 0 each channel comes out as 32768.
QM_AVX2 uint64_t Blend16x4(const uint16_t* pixels, const int16_t* weights, int n) {
  // Each multiply-add takes two neighbouring taps: pixels t and t + 1
  // interleave per channel and meet the weight pair (w_t, w_t+1) held in
  // one 32-bit lane. Pairs of products of signed 16-bit values cannot
  // overflow but for (-32768)^2 twice, which wraps exactly as the plain
  // twin's 32-bit sum does; wrapping sums do not depend on the order.
  const __m256i sign = _mm256_set1_epi16(static_cast<short>(0x8000));
  const __m256i firstPairs = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
  const __m256i secondPairs = _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3);
  __m256i acc = _mm256_setzero_si256();
  int t = 0;
  for (; t + 8 <= n; t += 8) {
    // Only the low half of w is defined after the cast; the index vectors name lanes 0 to 3, so
    // the upper half is never used.
    const __m256i w =
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + t)));
    const __m256i a = _mm256_xor_si256(Load(pixels + 4 * t), sign);       // p0 p1 | p2 p3
    const __m256i b = _mm256_xor_si256(Load(pixels + 4 * t + 16), sign);  // p4 p5 | p6 p7
    // The byte shift brings the second pixel of each half down beside the first, giving p0c0 p1c0
    // p0c1 p1c1 and so on, the order the multiply-add needs.
    const __m256i pa = _mm256_unpacklo_epi16(a, _mm256_srli_si256(a, 8));
    const __m256i pb = _mm256_unpacklo_epi16(b, _mm256_srli_si256(b, 8));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(pa, _mm256_permutevar8x32_epi32(w, firstPairs)));
    acc = _mm256_add_epi32(acc, _mm256_madd_epi16(pb, _mm256_permutevar8x32_epi32(w, secondPairs)));
  }
  // Each half of acc holds four channel sums over different taps; adding the halves leaves one sum
  // per channel.
  __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  alignas(16) uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sum);
  for (; t < n; t++)  // callers pad to multiples of 8; a remainder still counts
    for (int c = 0; c < 4; c++)
      lanes[c] += static_cast<uint32_t>((int32_t(pixels[4 * t + c]) - 32768) * int32_t(weights[t]));
  const __m128i half = _mm_set1_epi16(static_cast<short>(0x8000));
  sum = _mm_srai_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes)), 14);
  __m128i packed = _mm_xor_si128(_mm_packs_epi32(sum, sum), half);  // clamp, then + 32768
  return static_cast<uint64_t>(_mm_cvtsi128_si64(packed));
}

// Adds a row of bytes to 16-bit sums. Starting from zero, 257 rows of 255 reach exactly 65535;
// beyond that a sum can wrap.
QM_AVX2 void Accumulate64(uint16_t* acc, const uint8_t* src, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m256i s = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
    __m256i* a = reinterpret_cast<__m256i*>(acc + i);
    // acc must start on a 32-byte boundary; each step of 16 sums advances 32 bytes and keeps it
    // there.
    _mm256_store_si256(a, _mm256_add_epi16(_mm256_load_si256(a), s));
  }
  for (; i < n; i++) acc[i] = static_cast<uint16_t>(acc[i] + src[i]);
}

// Turns sums into bytes by multiplying by w / 65536: with w = 1024, a sum of 16320 gives 255.
QM_AVX2 void ScaleRow16To8(uint8_t* out, const uint16_t* acc, uint16_t w, int n) {
  const __m256i vw = _mm256_set1_epi16(static_cast<short>(w));
  const __m256i lowByte = _mm256_set1_epi16(0x00FF);
  int i = 0;
  for (; i + 32 <= n; i += 32) {
    // The pack saturates, while the scalar cast below keeps the low byte. Masking first makes a
    // quotient of 256 become 0 in both paths.
    __m256i a = _mm256_and_si256(_mm256_mulhi_epu16(Load(acc + i), vw), lowByte);
    __m256i b = _mm256_and_si256(_mm256_mulhi_epu16(Load(acc + i + 16), vw), lowByte);
    // The pack works per 128-bit half; the permute puts the quarters in order.
    __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), _MM_SHUFFLE(3, 1, 2, 0));
    // out needs 32-byte alignment; acc does not.
    _mm256_store_si256(reinterpret_cast<__m256i*>(out + i), packed);
  }
  for (; i < n; i++) out[i] = static_cast<uint8_t>((uint32_t(w) * acc[i]) >> 16);
}

QM_AVX2 int32_t SadRGB8(const uint8_t* a, const uint8_t* b, int n) {
  __m256i wide = _mm256_setzero_si256();
  __m128i narrow = _mm_setzero_si128();
  // Compares whole groups of 16 three-byte pixels, 48 bytes each, as 32 plus 16 bytes. With n = 40
  // two groups are summed, covering pixels 0 to 31.
  for (int g = 0; g < n / 16; g++) {
    const uint8_t* pa = a + 48 * g;
    const uint8_t* pb = b + 48 * g;
    wide = _mm256_add_epi64(wide, _mm256_sad_epu8(Load(pa), Load(pb)));
    narrow = _mm_add_epi64(narrow, _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pa + 32)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(pb + 32))));
  }
  alignas(32) uint64_t lanes[6];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), wide);
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes + 4), narrow);
  uint64_t total = 0;
  for (uint64_t v : lanes) total += v;
  return static_cast<int32_t>(static_cast<uint32_t>(total));
}

QM_AVX2 void VecAddI(int32_t* dst, const int32_t* src, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* d = reinterpret_cast<__m256i*>(dst + i);
    // Both dst and src must be 32-byte aligned.
    _mm256_store_si256(d, _mm256_add_epi32(_mm256_load_si256(d),
                                           _mm256_load_si256(reinterpret_cast<const __m256i*>(src + i))));
  }
  // Unsigned addition wraps as the vector add does, where signed overflow would be undefined.
  for (; i < n; i++) dst[i] = static_cast<int32_t>(uint32_t(dst[i]) + uint32_t(src[i]));
}

// Rotates the four channels down by one, the first going last, and swaps the bytes of each, in
// place. Channels 0x1122, 0x3344, 0x5566, 0x7788 become 0x4433, 0x6655, 0x8877, 0x2211.
QM_AVX2 void Swizzle4(uint16_t* pixels, int n) {
  const __m256i order = _mm256_setr_epi8(3, 2, 5, 4, 7, 6, 1, 0, 11, 10, 13, 12, 15, 14, 9, 8, 3, 2, 5, 4, 7, 6,
                                         1, 0, 11, 10, 13, 12, 15, 14, 9, 8);
  int i = 0;
  for (; i + 4 <= n; i += 4) Store(pixels + 4 * i, _mm256_shuffle_epi8(Load(pixels + 4 * i), order));
  static const int kFrom[8] = {3, 2, 5, 4, 7, 6, 1, 0};
  uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels);
  for (; i < n; i++) {
    uint8_t in[8];
    // The pixel is copied out first because its bytes are overwritten while still needed as
    // sources.
    for (int k = 0; k < 8; k++) in[k] = bytes[8 * i + k];
    for (int k = 0; k < 8; k++) bytes[8 * i + k] = in[kFrom[k]];
  }
}

// Computes a * second + b * first on values truncated toward zero, keeping the low 32 bits.
QM_AVX2 void MixRows(const VtxBatch* batch, int32_t a, int32_t b, int32_t* out) {
  const float* first = batch->first.Data();
  const float* second = batch->second.Data();
  const __m256i va = _mm256_set1_epi32(a), vb = _mm256_set1_epi32(b);
  // Works in whole blocks of 16, so both arrays must be readable and out writable up to the count
  // rounded up to 16: a count of 17 writes 32 values.
  for (int i = 0; i < batch->first.count; i += 16)
    for (int h = i; h < i + 16; h += 8) {
      __m256i s = _mm256_cvttps_epi32(_mm256_load_ps(second + h));
      __m256i f = _mm256_cvttps_epi32(_mm256_load_ps(first + h));
      Store(out + h, _mm256_add_epi32(_mm256_mullo_epi32(va, s), _mm256_mullo_epi32(vb, f)));
    }
}

QM_AVX2 void GatherByIndex(VtxArray* dst, const VtxArray* table, const VtxArray* idx) {
  dst->count = idx->count;
  const float* t = table->Data();
  const float* ix = idx->Data();
  float* d = dst->Data();
  // Masked lanes past the count neither read the table nor write dst.
  for (int i = 0; i < idx->count; i += 8) {
    __m256i mask = LaneMask(idx->count - i);
    // Indices truncate toward zero, so 2.9 picks element 2; each one within the count must lie
    // inside the table.
    __m256i index = _mm256_cvttps_epi32(_mm256_load_ps(ix + i));
    __m256 v = _mm256_mask_i32gather_ps(_mm256_setzero_ps(), t, index, _mm256_castsi256_ps(mask), 4);
    _mm256_maskstore_ps(d + i, mask, v);
  }
}

QM_AVX2 int StoreIntPairsAVX2(const VtxBatch* batch, int32_t* out) {
  const int32_t* first = batch->first.IntData();
  const int32_t* second = batch->second.IntData();
  int n = batch->first.count, i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i f = _mm256_load_si256(reinterpret_cast<const __m256i*>(first + i));
    __m256i s = _mm256_load_si256(reinterpret_cast<const __m256i*>(second + i));
    // The unpacks interleave within 128-bit halves: lo holds pairs 0, 1, 4, 5 and hi holds pairs
    // 2, 3, 6, 7. The permutes then join the low halves into pairs 0 to 3 and the high halves into
    // 4 to 7.
    __m256i lo = _mm256_unpacklo_epi32(f, s), hi = _mm256_unpackhi_epi32(f, s);
    Store(out + 2 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
    Store(out + 2 * i + 8, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  for (; i < n; i++) {
    out[2 * i] = first[i];
    out[2 * i + 1] = second[i];
  }
  return n;
}

// Writes first and second as interleaved integers, so out needs room for twice the count; the
// return value is the number of pairs. Under ties to even, 2.5 becomes 2 and 3.5 becomes 4.
QM_AVX2 int StoreRoundedPointsAVX2(const VtxBatch* batch, int32_t* out) {
  const float* first = batch->first.Data();
  const float* second = batch->second.Data();
  int n = batch->first.count, i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i f = _mm256_cvtps_epi32(_mm256_load_ps(first + i));  // current mode: nearest, ties to even
    __m256i s = _mm256_cvtps_epi32(_mm256_load_ps(second + i));
    __m256i lo = _mm256_unpacklo_epi32(f, s), hi = _mm256_unpackhi_epi32(f, s);
    Store(out + 2 * i, _mm256_permute2x128_si256(lo, hi, 0x20));
    Store(out + 2 * i + 8, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  for (; i < n; i++) {
    out[2 * i] = plain::RoundToInt(first[i]);
    out[2 * i + 1] = plain::RoundToInt(second[i]);
  }
  return n;
}
