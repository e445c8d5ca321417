// The AVX2 forms of the pixel buffers' row conversions. Only this file is
// compiled for the instructions (target attributes) and at -O3, so that the
// plain loops below are vectorised; the two byte-source conversions, which
// the vectoriser leaves slow, are written out with shuffles. Every form
// gives the results of the plain loops in pixbuf.cpp bit for bit: the same
// single-precision products, the same clamping and rounding.
#include "image/rowconv_pvt.h"

#include <immintrin.h>

#define QM_AVX2 __attribute__((target("avx2")))

namespace imgconv::avx2 {

namespace {

// ClampRound of the plain form: the vectoriser turns nearbyint into a
// rounding instruction in the current mode, as the library call does.
QM_AVX2 inline int VClampRound(float v, float full) {
  if (!(v > 0.0f)) return 0;
  if (v > full) v = full;
  return static_cast<int>(__builtin_nearbyintf(v));
}

}  // namespace

// Eight bytes picked from a 16-byte load, as floats times s.
QM_AVX2 inline __m256 PickedFloats(const uint8_t* at, __m128i pick, __m256 s) {
  __m128i bytes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), pick);
  return _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), s);
}

QM_AVX2 void Bgr8ToRgbFloat(const uint8_t* p, float* row, int n, float s) {
  // Output float j takes source byte j + 2 - 2 (j % 3); each group of eight
  // outputs takes its bytes from a 16-byte load at 0, 4 or 8 of the 24
  // bytes of eight pixels, so nothing is read past them.
  alignas(16) static const int8_t kPick[3][16] = {
      {2, 1, 0, 5, 4, 3, 8, 7, -1, -1, -1, -1, -1, -1, -1, -1},
      {2, 7, 6, 5, 10, 9, 8, 13, -1, -1, -1, -1, -1, -1, -1, -1},
      {8, 7, 12, 11, 10, 15, 14, 13, -1, -1, -1, -1, -1, -1, -1, -1}};
  const __m128i m0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kPick[0]));
  const __m128i m1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kPick[1]));
  const __m128i m2 = _mm_load_si128(reinterpret_cast<const __m128i*>(kPick[2]));
  const __m256 vs = _mm256_set1_ps(s);
  int i = 0;
  for (; i + 8 <= n; i += 8, p += 24, row += 24) {
    _mm256_storeu_ps(row, PickedFloats(p, m0, vs));
    _mm256_storeu_ps(row + 8, PickedFloats(p + 4, m1, vs));
    _mm256_storeu_ps(row + 16, PickedFloats(p + 8, m2, vs));
  }
  for (; i < n; ++i, p += 3, row += 3) {
    row[0] = p[2] * s;
    row[1] = p[1] * s;
    row[2] = p[0] * s;
  }
}

QM_AVX2 void Bgr8ToRgbx16(const uint8_t* s, uint16_t* row, int n) {
  // Each word is its byte twice (x 257); the fourth word of every pixel is
  // written back as it was. Lane 0 makes pixels 0 and 1, lane 1 pixels 2
  // and 3 of the four whose 12 bytes start the 16-byte load.
  const __m256i pick = _mm256_setr_epi8(2, 2, 1, 1, 0, 0, -1, -1, 5, 5, 4, 4, 3, 3, -1, -1,  //
                                        8, 8, 7, 7, 6, 6, -1, -1, 11, 11, 10, 10, 9, 9, -1, -1);
  int i = 0;
  // The load reads four bytes past the four pixels: two more pixels must
  // follow.
  for (; i + 6 <= n; i += 4, s += 12, row += 16) {
    __m256i src = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    __m256i words = _mm256_shuffle_epi8(src, pick);
    __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row), _mm256_blend_epi16(words, old, 0x88));
  }
  for (; i < n; ++i, s += 3, row += 4) {
    row[0] = Widen8(s[2]);
    row[1] = Widen8(s[1]);
    row[2] = Widen8(s[0]);
  }
}

QM_AVX2 void RgbFloatToBgr8(const float* p, uint8_t* row, int n, float k) {
  for (int i = 0; i < n; ++i) {
    row[3 * i + 0] = static_cast<uint8_t>(VClampRound(p[3 * i + 2] * k, 255.0f));
    row[3 * i + 1] = static_cast<uint8_t>(VClampRound(p[3 * i + 1] * k, 255.0f));
    row[3 * i + 2] = static_cast<uint8_t>(VClampRound(p[3 * i + 0] * k, 255.0f));
  }
}

QM_AVX2 void Rgbx16ToBgr8(const uint16_t* row, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) {
    d[3 * i + 0] = High8(row[4 * i + 2]);
    d[3 * i + 1] = High8(row[4 * i + 1]);
    d[3 * i + 2] = High8(row[4 * i + 0]);
  }
}

QM_AVX2 void High8Row(const uint16_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = High8(s[i]);
}

QM_AVX2 void Widen8Row(const uint8_t* s, uint16_t* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = Widen8(s[i]);
}

QM_AVX2 void Bgr16ToRgbx16(const uint16_t* s, uint16_t* row, int n) {
  for (int i = 0; i < n; ++i) {
    row[4 * i + 0] = s[3 * i + 2];
    row[4 * i + 1] = s[3 * i + 1];
    row[4 * i + 2] = s[3 * i + 0];
  }
}

QM_AVX2 void Rgbx16ToBgr16(const uint16_t* row, uint16_t* d, int n) {
  for (int i = 0; i < n; ++i) {
    d[3 * i + 0] = row[4 * i + 2];
    d[3 * i + 1] = row[4 * i + 1];
    d[3 * i + 2] = row[4 * i + 0];
  }
}

QM_AVX2 void Bgr16ToRgbFloat(const uint16_t* p, float* row, int n, float s) {
  for (int i = 0; i < n; ++i) {
    row[3 * i + 0] = p[3 * i + 2] * s;
    row[3 * i + 1] = p[3 * i + 1] * s;
    row[3 * i + 2] = p[3 * i + 0] * s;
  }
}

QM_AVX2 void RgbFloatToBgr16(const float* row, uint16_t* d, int n, float k) {
  for (int i = 0; i < n; ++i) {
    d[3 * i + 0] = static_cast<uint16_t>(VClampRound(row[3 * i + 2] * k, 65535.0f));
    d[3 * i + 1] = static_cast<uint16_t>(VClampRound(row[3 * i + 1] * k, 65535.0f));
    d[3 * i + 2] = static_cast<uint16_t>(VClampRound(row[3 * i + 0] * k, 65535.0f));
  }
}

QM_AVX2 void RgbFloatToRgbx16(const float* p, uint16_t* row, int n, float k) {
  for (int i = 0; i < n; ++i) {
    row[4 * i + 0] = static_cast<uint16_t>(VClampRound(p[3 * i + 0] * k, 65535.0f));
    row[4 * i + 1] = static_cast<uint16_t>(VClampRound(p[3 * i + 1] * k, 65535.0f));
    row[4 * i + 2] = static_cast<uint16_t>(VClampRound(p[3 * i + 2] * k, 65535.0f));
  }
}

QM_AVX2 void Rgbx16ToRgbFloat(const uint16_t* row, float* d, int n, float s) {
  for (int i = 0; i < n; ++i) {
    d[3 * i + 0] = row[4 * i + 0] * s;
    d[3 * i + 1] = row[4 * i + 1] * s;
    d[3 * i + 2] = row[4 * i + 2] * s;
  }
}

}  // namespace imgconv::avx2
