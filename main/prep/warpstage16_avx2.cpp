// The AVX2 forms of warpstage16.cpp, four pixels a step, the plain form
// for the last ones. A step's load reaches past its four pixels (4 bytes
// of 8-bit, 8 bytes of 16-bit pixels), so steps run while six remain.
// The way back writes with streaming stores.
#include <immintrin.h>

#include <cstdint>

#include "prep/warpsample_pvt.h"

#define QM_AVX2 __attribute__((target("avx2")))

namespace warpsample {

QM_AVX2 void Bgr8ToRgbx16Avx2(const uint8_t* bgr, int n, uint16_t* rgbx) {
  // Each word is its byte twice (x 257), the fourth word zero; lane 0
  // makes pixels 0 and 1, lane 1 pixels 2 and 3 of the 16 bytes loaded.
  const __m256i pick = _mm256_setr_epi8(2, 2, 1, 1, 0, 0, -1, -1, 5, 5, 4, 4, 3, 3, -1, -1,  //
                                        8, 8, 7, 7, 6, 6, -1, -1, 11, 11, 10, 10, 9, 9, -1, -1);
  int i = 0;
  for (; i + 6 <= n; i += 4) {
    const __m256i v =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 3 * i)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgbx + 4 * i), _mm256_shuffle_epi8(v, pick));
  }
  Bgr8ToRgbx16(bgr + 3 * i, n - i, rgbx + 4 * i);
}

QM_AVX2 void Bgr16ToRgbx16Avx2(const uint16_t* bgr, int n, uint16_t* rgbx) {
  // Pixels 0 and 1 (bytes 0..11) to lane 0, 2 and 3 (bytes 12..23) to
  // lane 1; then each lane's B, G, R words become R, G, B, 0.
  const __m256i halves = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
  const __m256i order = _mm256_setr_epi8(4, 5, 2, 3, 0, 1, -1, -1, 10, 11, 8, 9, 6, 7, -1, -1,  //
                                         4, 5, 2, 3, 0, 1, -1, -1, 10, 11, 8, 9, 6, 7, -1, -1);
  int i = 0;
  for (; i + 6 <= n; i += 4) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgr + 3 * i));
    const __m256i w = _mm256_shuffle_epi8(_mm256_permutevar8x32_epi32(v, halves), order);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(rgbx + 4 * i), w);
  }
  Bgr16ToRgbx16(bgr + 3 * i, n - i, rgbx + 4 * i);
}

QM_AVX2 void Rgbx16ToBgr16StreamAvx2(const uint16_t* rgbx, int n, uint16_t* bgr) {
  // The first pixels one by one up to the first that starts on 16 bytes
  // (a pixel is 6: one of every 8 does, on an even address).
  const uintptr_t addr = reinterpret_cast<uintptr_t>(bgr);
  int i = addr & 1 ? n : 0;
  while (i < n && (addr + 6 * size_t(i)) % 16) ++i;
  Rgbx16ToBgr16(rgbx, i, bgr);
  // Eight pixels a step, 64 bytes in (px0-1, px2-3, px4-5, px6-7), 48 out
  // as three 16-byte stores, each put together from two of the four.
  const __m128i a0 = _mm_setr_epi8(4, 5, 2, 3, 0, 1, 12, 13, 10, 11, 8, 9, -1, -1, -1, -1);
  const __m128i b0 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 2, 3);
  const __m128i b1 = _mm_setr_epi8(0, 1, 12, 13, 10, 11, 8, 9, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i c1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 4, 5, 2, 3, 0, 1, 12, 13);
  const __m128i c2 = _mm_setr_epi8(10, 11, 8, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i d2 = _mm_setr_epi8(-1, -1, -1, -1, 4, 5, 2, 3, 0, 1, 12, 13, 10, 11, 8, 9);
  bool streamed = false;
  for (; i + 8 <= n; i += 8) {
    const __m128i* in = reinterpret_cast<const __m128i*>(rgbx + 4 * size_t(i));
    const __m128i a = _mm_loadu_si128(in), b = _mm_loadu_si128(in + 1);
    const __m128i c = _mm_loadu_si128(in + 2), d = _mm_loadu_si128(in + 3);
    __m128i* to = reinterpret_cast<__m128i*>(bgr + 3 * size_t(i));
    _mm_stream_si128(to, _mm_or_si128(_mm_shuffle_epi8(a, a0), _mm_shuffle_epi8(b, b0)));
    _mm_stream_si128(to + 1, _mm_or_si128(_mm_shuffle_epi8(b, b1), _mm_shuffle_epi8(c, c1)));
    _mm_stream_si128(to + 2, _mm_or_si128(_mm_shuffle_epi8(c, c2), _mm_shuffle_epi8(d, d2)));
    streamed = true;
  }
  Rgbx16ToBgr16(rgbx + 4 * size_t(i), n - i, bgr + 3 * size_t(i));
  // Streaming stores are ordered with the later ones only by a fence: the
  // row must be in memory before the run says it is done.
  if (streamed) _mm_sfence();
}

}  // namespace warpsample
