// The AVX2 forms of the pixel buffers' row conversions. Only this file is
// compiled for the instructions (target attributes, F16C too for the half
// sources) and at -O3, so that the plain loops below are vectorised; the
// conversions from and to bytes, which the vectoriser leaves slow, are
// written out with shuffles. Every form gives the results of the plain
// loops in pixbuf.cpp and halfbuf.cpp bit for bit: the same single-precision
// products, the same clamping and rounding.
#include "image/rowconv_pvt.h"

#include <immintrin.h>

#include <cstring>

#define QM_AVX2 __attribute__((target("avx2")))
#define QM_AVX2_F16C __attribute__((target("avx2,f16c")))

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

// ClampRound of eight products at once: not-a-number and everything up to
// 0 give 0 (max answers its second operand for a not-a-number), the top is
// clamped, and the conversion rounds in the current mode as nearbyint does.
QM_AVX2 inline __m256i ClampRound8(__m256 v, __m256 full) {
  return _mm256_cvtps_epi32(_mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), full));
}

// 48 bytes of sixteen R, G, B pixels (in b0, b1, b2) with R and B swapped:
// output byte j is input byte j + 2, j or j - 2 as j % 3 is 0, 1 or 2;
// each output block blends its own bytes with the neighbours' shifted in.
QM_AVX2 inline void SwapOuterBytes(__m128i b[3]) {
  alignas(16) static const uint8_t kFromRight[3][16] = {
      {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255},
      {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0},
      {0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0}};
  alignas(16) static const uint8_t kFromLeft[3][16] = {
      {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0},
      {0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0},
      {255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}};
  __m128i in[3] = {b[0], b[1], b[2]};
  for (int q = 0; q < 3; ++q) {
    __m128i prev = in[q > 0 ? q - 1 : 0], next = in[q < 2 ? q + 1 : 2];
    __m128i left = _mm_alignr_epi8(in[q], prev, 14);  // bytes 16q - 2 .. 16q + 13
    __m128i right = _mm_alignr_epi8(next, in[q], 2);  // bytes 16q + 2 .. 16q + 17
    __m128i out = _mm_blendv_epi8(in[q], right,
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(kFromRight[q])));
    b[q] =
        _mm_blendv_epi8(out, left, _mm_load_si128(reinterpret_cast<const __m128i*>(kFromLeft[q])));
  }
}

// Sixteen pixels of R, G, B products (six vectors of eight) as B, G, R bytes.
QM_AVX2 inline void StoreBgr8(const __m256 v[6], uint8_t* row) {
  const __m256 full = _mm256_set1_ps(255.0f);
  __m256i i[6];
  for (int j = 0; j < 6; ++j) i[j] = ClampRound8(v[j], full);
  __m256i bytes =
      _mm256_packus_epi16(_mm256_packs_epi32(i[0], i[1]), _mm256_packs_epi32(i[2], i[3]));
  bytes = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
  __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(i[4], i[5]), 0xD8);
  __m128i b[3] = {
      _mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1),
      _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1))};
  SwapOuterBytes(b);
  for (int j = 0; j < 3; ++j) _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 16 * j), b[j]);
}

QM_AVX2 void RgbFloatToBgr8(const float* p, uint8_t* row, int n, float k) {
  const __m256 vk = _mm256_set1_ps(k);
  int i = 0;
  for (; i + 16 <= n; i += 16, p += 48, row += 48) {
    __m256 v[6];
    for (int j = 0; j < 6; ++j) v[j] = _mm256_mul_ps(_mm256_loadu_ps(p + 8 * j), vk);
    StoreBgr8(v, row);
  }
  for (; i < n; ++i, p += 3, row += 3) {
    row[0] = static_cast<uint8_t>(VClampRound(p[2] * k, 255.0f));
    row[1] = static_cast<uint8_t>(VClampRound(p[1] * k, 255.0f));
    row[2] = static_cast<uint8_t>(VClampRound(p[0] * k, 255.0f));
  }
}

QM_AVX2_F16C void HalfRgbToBgr8(const uint16_t* p, uint8_t* row, int n, float k) {
  const __m256 vk = _mm256_set1_ps(k);
  int i = 0;
  for (; i + 16 <= n; i += 16, p += 48, row += 48) {
    __m256 v[6];
    for (int j = 0; j < 6; ++j) {
      __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * j));
      v[j] = _mm256_mul_ps(_mm256_cvtph_ps(h), vk);
    }
    StoreBgr8(v, row);
  }
  for (; i < n; ++i, p += 3, row += 3) {
    row[0] = static_cast<uint8_t>(VClampRound(_cvtsh_ss(p[2]) * k, 255.0f));
    row[1] = static_cast<uint8_t>(VClampRound(_cvtsh_ss(p[1]) * k, 255.0f));
    row[2] = static_cast<uint8_t>(VClampRound(_cvtsh_ss(p[0]) * k, 255.0f));
  }
}

QM_AVX2_F16C void HalfRgbToRgbx16(const uint16_t* p, uint16_t* row, int n, float k) {
  const __m256 vk = _mm256_set1_ps(k), full = _mm256_set1_ps(65535.0f);
  // Two pixels (six words of a 16-byte window) into eight words; the words
  // 3 and 7 are taken from what the row held.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9, 10, 11, -1, -1);
  int i = 0;
  for (; i + 8 <= n; i += 8, p += 24, row += 32) {
    __m256i v[3];
    for (int j = 0; j < 3; ++j) {
      __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * j));
      v[j] = ClampRound8(_mm256_mul_ps(_mm256_cvtph_ps(h), vk), full);
    }
    __m256i w01 = _mm256_permute4x64_epi64(_mm256_packus_epi32(v[0], v[1]), 0xD8);
    __m256i w2 = _mm256_permute4x64_epi64(_mm256_packus_epi32(v[2], v[2]), 0xD8);
    __m128i x0 = _mm256_castsi256_si128(w01), x1 = _mm256_extracti128_si256(w01, 1);
    __m128i x2 = _mm256_castsi256_si128(w2);
    __m128i windows[4] = {x0, _mm_alignr_epi8(x1, x0, 12), _mm_alignr_epi8(x2, x1, 8),
                          _mm_srli_si128(x2, 4)};
    for (int j = 0; j < 4; ++j) {
      __m128i* at = reinterpret_cast<__m128i*>(row + 8 * j);
      __m128i words = _mm_shuffle_epi8(windows[j], spread);
      _mm_storeu_si128(at, _mm_blend_epi16(words, _mm_loadu_si128(at), 0x88));
    }
  }
  for (; i < n; ++i, p += 3, row += 4) {
    row[0] = static_cast<uint16_t>(VClampRound(_cvtsh_ss(p[0]) * k, 65535.0f));
    row[1] = static_cast<uint16_t>(VClampRound(_cvtsh_ss(p[1]) * k, 65535.0f));
    row[2] = static_cast<uint16_t>(VClampRound(_cvtsh_ss(p[2]) * k, 65535.0f));
  }
}

QM_AVX2_F16C inline __m128i ToHalves(__m256 f) {
  return _mm256_cvtps_ph(f, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

QM_AVX2_F16C void Bgr8ToHalfRgb(const uint8_t* p, uint16_t* dst, int n, float s) {
  alignas(16) static const int8_t kPick[3][16] = {
      {2, 1, 0, 5, 4, 3, 8, 7, -1, -1, -1, -1, -1, -1, -1, -1},
      {2, 7, 6, 5, 10, 9, 8, 13, -1, -1, -1, -1, -1, -1, -1, -1},
      {8, 7, 12, 11, 10, 15, 14, 13, -1, -1, -1, -1, -1, -1, -1, -1}};
  const __m256 vs = _mm256_set1_ps(s);
  int i = 0;
  for (; i + 8 <= n; i += 8, p += 24, dst += 24) {
    for (int j = 0; j < 3; ++j) {
      __m128i pick = _mm_load_si128(reinterpret_cast<const __m128i*>(kPick[j]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8 * j),
                       ToHalves(PickedFloats(p + 4 * j, pick, vs)));
    }
  }
  for (; i < n; ++i, p += 3, dst += 3) {
    dst[0] = _cvtss_sh(p[2] * s, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    dst[1] = _cvtss_sh(p[1] * s, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    dst[2] = _cvtss_sh(p[0] * s, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }
}

QM_AVX2_F16C void Rgbx16ToHalfRgb(const uint16_t* row, uint16_t* dst, int n, float s) {
  const __m256 vs = _mm256_set1_ps(s);
  const __m256i compact = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  int i = 0;
  // Two pixels a step; the 16-byte store writes two halves past them, which
  // the next step overwrites, so one more pixel must follow.
  for (; i + 3 <= n; i += 2, row += 8, dst += 6) {
    __m256i w = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)));
    __m256 f = _mm256_mul_ps(_mm256_cvtepi32_ps(w), vs);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst),
                     ToHalves(_mm256_permutevar8x32_ps(f, compact)));
  }
  for (; i < n; ++i, row += 4, dst += 3) {
    for (int c = 0; c < 3; ++c)
      dst[c] = _cvtss_sh(row[c] * s, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }
}

QM_AVX2 void Rgbx16ToBgr8(const uint16_t* row, uint8_t* d, int n) {
  // The high bytes of words 2, 1, 0 of each of two pixels.
  const __m128i pick = _mm_setr_epi8(5, 3, 1, 13, 11, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  int i = 0;
  // Four pixels a step; the 16-byte store writes four bytes past their
  // twelve, which the next step overwrites: two more pixels must follow.
  for (; i + 6 <= n; i += 4, row += 16, d += 12) {
    __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), pick);
    __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 8)), pick);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(a, _mm_slli_si128(b, 6)));
  }
  for (; i < n; ++i, row += 4, d += 3) {
    d[0] = High8(row[2]);
    d[1] = High8(row[1]);
    d[2] = High8(row[0]);
  }
}

QM_AVX2 void High8Row(const uint16_t* s, uint8_t* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = High8(s[i]);
}

QM_AVX2 void Widen8Row(const uint8_t* s, uint16_t* d, int n) {
  for (int i = 0; i < n; ++i) d[i] = Widen8(s[i]);
}

QM_AVX2 void Bgr16ToRgbx16(const uint16_t* s, uint16_t* row, int n) {
  // Two pixels' six words, reversed in threes, into eight with the fourth
  // and eighth kept from the row.
  const __m128i pick = _mm_setr_epi8(4, 5, 2, 3, 0, 1, -1, -1, 10, 11, 8, 9, 6, 7, -1, -1);
  int i = 0;
  // The load reads two words past the two pixels: one more must follow.
  for (; i + 3 <= n; i += 2, s += 6, row += 8) {
    __m128i words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), pick);
    __m128i* at = reinterpret_cast<__m128i*>(row);
    _mm_storeu_si128(at, _mm_blend_epi16(words, _mm_loadu_si128(at), 0x88));
  }
  for (; i < n; ++i, s += 3, row += 4) {
    row[0] = s[2];
    row[1] = s[1];
    row[2] = s[0];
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
  // Output float j takes source word j + 2 - 2 (j % 3); each group of four
  // outputs of four pixels takes its words from an eight-word load at word
  // 0, 2 or 4 of their twelve, so nothing is read past them.
  const __m128i pick[3] = {_mm_setr_epi8(4, 5, 2, 3, 0, 1, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1),
                           _mm_setr_epi8(4, 5, 2, 3, 12, 13, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1),
                           _mm_setr_epi8(4, 5, 14, 15, 12, 13, 10, 11, -1, -1, -1, -1, -1, -1, -1, -1)};
  const __m128 vs = _mm_set1_ps(s);
  int i = 0;
  for (; i + 4 <= n; i += 4, p += 12, row += 12) {
    for (int g = 0; g < 3; ++g) {
      __m128i words = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2 * g)), pick[g]);
      _mm_storeu_ps(row + 4 * g, _mm_mul_ps(_mm_cvtepi32_ps(_mm_cvtepu16_epi32(words)), vs));
    }
  }
  for (; i < n; ++i, p += 3, row += 3) {
    row[0] = p[2] * s;
    row[1] = p[1] * s;
    row[2] = p[0] * s;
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

// The grey buffers: a grey sample goes to all three samples of a colour
// pixel (Step samples apart), and a colour pixel gives its green sample.
namespace {

template <int Step, typename S, typename D, typename Convert>
QM_AVX2 inline void Spread(const S* p, D* row, int n, Convert convert) {
  for (int i = 0; i < n; ++i) {
    D v = convert(p[i]);
    row[Step * i + 0] = v;
    row[Step * i + 1] = v;
    row[Step * i + 2] = v;
  }
}

template <int Step, typename S, typename D, typename Convert>
QM_AVX2 inline void Green(const S* row, D* d, int n, Convert convert) {
  for (int i = 0; i < n; ++i) d[i] = convert(row[Step * i + 1]);
}

}  // namespace

// Eight grey words to eight R, G, B, kept pixels of a 16-bit row.
QM_AVX2 inline void SpreadWords(__m128i grey, uint16_t* row) {
  const __m256i pick[2] = {
      _mm256_setr_epi8(0, 1, 0, 1, 0, 1, -1, -1, 2, 3, 2, 3, 2, 3, -1, -1,  //
                       4, 5, 4, 5, 4, 5, -1, -1, 6, 7, 6, 7, 6, 7, -1, -1),
      _mm256_setr_epi8(8, 9, 8, 9, 8, 9, -1, -1, 10, 11, 10, 11, 10, 11, -1, -1,  //
                       12, 13, 12, 13, 12, 13, -1, -1, 14, 15, 14, 15, 14, 15, -1, -1)};
  const __m256i both = _mm256_broadcastsi128_si256(grey);
  for (int c = 0; c < 2; ++c) {
    __m256i* at = reinterpret_cast<__m256i*>(row + 16 * c);
    __m256i words = _mm256_shuffle_epi8(both, pick[c]);
    _mm256_storeu_si256(at, _mm256_blend_epi16(words, _mm256_loadu_si256(at), 0x88));
  }
}

// Eight grey floats to the 24 floats of eight R, G, B pixels.
QM_AVX2 inline void SpreadFloats(__m256 grey, float* row) {
  _mm256_storeu_ps(row, _mm256_permutevar8x32_ps(grey, _mm256_setr_epi32(0, 0, 0, 1, 1, 1, 2, 2)));
  _mm256_storeu_ps(row + 8, _mm256_permutevar8x32_ps(grey, _mm256_setr_epi32(2, 3, 3, 3, 4, 4, 4, 5)));
  _mm256_storeu_ps(row + 16, _mm256_permutevar8x32_ps(grey, _mm256_setr_epi32(5, 5, 6, 6, 6, 7, 7, 7)));
}

QM_AVX2 void GreyToBgr8(const uint8_t* p, uint8_t* row, int n) {
  const __m128i pick[3] = {_mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5),
                           _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10),
                           _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15)};
  int i = 0;
  for (; i + 16 <= n; i += 16, p += 16, row += 48) {
    __m128i grey = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    for (int q = 0; q < 3; ++q) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 16 * q), _mm_shuffle_epi8(grey, pick[q]));
    }
  }
  Spread<3>(p, row, n - i, [](uint8_t v) { return v; });
}
QM_AVX2 void GreyToRgbx16(const uint8_t* p, uint16_t* row, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8, p += 8, row += 32) {
    __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    SpreadWords(_mm_unpacklo_epi8(bytes, bytes), row);  // each byte twice: x 257
  }
  Spread<4>(p, row, n - i, [](uint8_t v) { return Widen8(v); });
}
QM_AVX2 void GreyToRgbFloat(const uint8_t* p, float* row, int n, float s) {
  const __m256 vs = _mm256_set1_ps(s);
  int i = 0;
  for (; i + 8 <= n; i += 8, p += 8, row += 24) {
    __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    SpreadFloats(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes)), vs), row);
  }
  Spread<3>(p, row, n - i, [s](uint8_t v) { return v * s; });
}
QM_AVX2 void Grey16ToBgr8(const uint16_t* p, uint8_t* row, int n) {
  Spread<3>(p, row, n, [](uint16_t v) { return High8(v); });
}
QM_AVX2 void Grey16ToRgbx16(const uint16_t* p, uint16_t* row, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8, p += 8, row += 32) SpreadWords(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), row);
  Spread<4>(p, row, n - i, [](uint16_t v) { return v; });
}
QM_AVX2 void AlphaInto16(const uint8_t* plane, uint16_t* row, int n) {
  // Four pixels a step, one 64-bit lane each: colour in the low 48 bits.
  const __m256i colour = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll);
  int i = 0;
  if (plane) {
    for (; i + 4 <= n; i += 4) {
      __m256i* at = reinterpret_cast<__m256i*>(row + 4 * i);
      uint32_t bytes;
      std::memcpy(&bytes, plane + i, 4);
      __m256i a = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<int>(bytes)));
      a = _mm256_or_si256(a, _mm256_slli_epi64(a, 8));  // x 257
      __m256i v = _mm256_and_si256(_mm256_loadu_si256(at), colour);
      _mm256_storeu_si256(at, _mm256_or_si256(v, _mm256_slli_epi64(a, 48)));
    }
  } else {
    const __m256i high = _mm256_set1_epi64x(0x0000FF00FF00FF00ll);
    const __m256i opaque = _mm256_set1_epi64x(static_cast<long long>(0xFFFF000000000000ull));
    for (; i + 4 <= n; i += 4) {
      __m256i* at = reinterpret_cast<__m256i*>(row + 4 * i);
      __m256i v = _mm256_and_si256(_mm256_loadu_si256(at), colour);
      __m256i black = _mm256_cmpeq_epi64(_mm256_and_si256(v, high), _mm256_setzero_si256());
      _mm256_storeu_si256(at, _mm256_or_si256(v, _mm256_andnot_si256(black, opaque)));
    }
  }
  imgconv::AlphaInto16(plane ? plane + i : nullptr, row + 4 * i, n - i);
}
QM_AVX2 void Grey16ToRgbFloat(const uint16_t* p, float* row, int n, float s) {
  const __m256 vs = _mm256_set1_ps(s);
  int i = 0;
  for (; i + 8 <= n; i += 8, p += 8, row += 24) {
    __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    SpreadFloats(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(words)), vs), row);
  }
  Spread<3>(p, row, n - i, [s](uint16_t v) { return v * s; });
}
QM_AVX2 void GreyFloatToBgr8(const float* p, uint8_t* row, int n, float k) {
  Spread<3>(p, row, n, [k](float v) { return static_cast<uint8_t>(VClampRound(v * k, 255.0f)); });
}
QM_AVX2 void GreyFloatToRgbx16(const float* p, uint16_t* row, int n, float k) {
  const __m256 vk = _mm256_set1_ps(k), full = _mm256_set1_ps(65535.0f);
  int i = 0;
  for (; i + 8 <= n; i += 8, p += 8, row += 32) {
    __m256i v = ClampRound8(_mm256_mul_ps(_mm256_loadu_ps(p), vk), full);
    __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(v, v), 0xD8);
    SpreadWords(_mm256_castsi256_si128(words), row);
  }
  Spread<4>(p, row, n - i, [k](float v) { return static_cast<uint16_t>(VClampRound(v * k, 65535.0f)); });
}
QM_AVX2 void GreyFloatToRgbFloat(const float* p, float* row, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8, p += 8, row += 24) SpreadFloats(_mm256_loadu_ps(p), row);
  Spread<3>(p, row, n - i, [](float v) { return v; });
}
QM_AVX2 void Bgr8Green(const uint8_t* row, uint8_t* d, int n) {
  Green<3>(row, d, n, [](uint8_t v) { return v; });
}
QM_AVX2 void Rgbx16GreenHigh8(const uint16_t* row, uint8_t* d, int n) {
  Green<4>(row, d, n, [](uint16_t v) { return High8(v); });
}
QM_AVX2 void RgbFloatGreenTo8(const float* row, uint8_t* d, int n, float k) {
  Green<3>(row, d, n, [k](float v) { return static_cast<uint8_t>(VClampRound(v * k, 255.0f)); });
}
QM_AVX2 void Bgr8GreenWiden(const uint8_t* row, uint16_t* d, int n) {
  Green<3>(row, d, n, [](uint8_t v) { return Widen8(v); });
}
QM_AVX2 void Rgbx16Green(const uint16_t* row, uint16_t* d, int n) {
  Green<4>(row, d, n, [](uint16_t v) { return v; });
}
QM_AVX2 void RgbFloatGreenTo16(const float* row, uint16_t* d, int n, float k) {
  Green<3>(row, d, n, [k](float v) { return static_cast<uint16_t>(VClampRound(v * k, 65535.0f)); });
}
QM_AVX2 void Bgr8GreenToFloat(const uint8_t* row, float* d, int n, float s) {
  Green<3>(row, d, n, [s](uint8_t v) { return v * s; });
}
QM_AVX2 void Rgbx16GreenToFloat(const uint16_t* row, float* d, int n, float s) {
  Green<4>(row, d, n, [s](uint16_t v) { return v * s; });
}
QM_AVX2 void RgbFloatGreen(const float* row, float* d, int n) {
  Green<3>(row, d, n, [](float v) { return v; });
}

}  // namespace imgconv::avx2
