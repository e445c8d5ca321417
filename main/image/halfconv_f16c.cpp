// The F16C forms of the half conversions. Only this file is compiled for
// the instructions, through target attributes; callers check
// HalfUsesF16C() (cpuid and the operating system's saving of the
// vector state) before they come here.
#include "image/halfconv.h"

#include <immintrin.h>

#define QM_F16C __attribute__((target("f16c,avx")))

namespace halfconv {

QM_F16C void HalfToFloatRowF16C(const uint16_t* src, float* dst, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm256_storeu_ps(dst + i, _mm256_cvtph_ps(h));
  }
  for (; i < n; ++i) dst[i] = _cvtsh_ss(src[i]);
}

QM_F16C void FloatToHalfRowF16C(const float* src, uint16_t* dst, int n) {
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256 f = _mm256_loadu_ps(src + i);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm256_cvtps_ph(f, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC));
  }
  for (; i < n; ++i) dst[i] = _cvtss_sh(src[i], _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

QM_F16C uint16_t FloatToHalfF16C(float v) {
  return _cvtss_sh(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}

QM_F16C float HalfToFloatF16C(uint16_t h) { return _cvtsh_ss(h); }

}  // namespace halfconv
