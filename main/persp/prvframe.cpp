/*
 * Holds the arithmetic of a preview frame without touching OpenGL. The size is settled once,
 * before rendering; then each frame's samples are added into zeroed 16-bit sums and divided back
 * to bytes. The SSE2 paths take 16 bytes at a time, and plain loops finish the rest with the same
 * results.
 */
#include "persp/prvframe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "core/base/localefree.h"
#endif

PreviewSize PreviewFrameSize(int width, int height, double imageAspect, bool squarePixels,
                             const PreviewGLLimits& limits, bool overUnderStereo) {
  PreviewSize out;
  out.width = width;
  out.height = height;
  if (width <= 0 || height <= 0) return out;
  // The width that gives square pixels at this height. For 720 x 480 at aspect 4/3 it is 640:
  // square pixels make the frame 640 x 480, otherwise it stays 720 wide with pixel aspect 640 /
  // 720 = 0.889.
  const double wide = height * imageAspect;
  if (squarePixels) {
    out.width = static_cast<int>(std::lround(wide));
    out.pixelAspect = 1;
  } else {
    out.pixelAspect = wide / width;
  }
  // Rounding can bring a very narrow frame to width 0; leaving here keeps the ratios below from
  // dividing by zero.
  if (out.width <= 0) return out;
  // The smallest ratio wins and scales both sides: 8192 x 4096 with a renderbuffer limit of 4096
  // gives 0.5, so 4096 x 2048.
  double s = 1;
  if (limits.maxViewportWidth > 0) s = std::min(s, static_cast<double>(limits.maxViewportWidth) / out.width);
  if (limits.maxViewportHeight > 0) s = std::min(s, static_cast<double>(limits.maxViewportHeight) / out.height);
  if (limits.maxRenderbuffer > 0)
    s = std::min(s, static_cast<double>(limits.maxRenderbuffer) / std::max(out.width, out.height));
  if (s < 1) {
    out.width = static_cast<int>(out.width * s);
    out.height = static_cast<int>(out.height * s);
  }
  if (overUnderStereo) out.height *= 2;
  return out;
}

void AddPreviewSample(uint16_t* sums, const uint8_t* pixels, size_t count) {
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; k + 16 <= count; k += 16) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + k));
    __m128i* s = reinterpret_cast<__m128i*>(sums + k);
    // Interleaving with zero widens the low eight bytes to 16 bits; the next line does the high
    // eight.
    _mm_storeu_si128(s, _mm_add_epi16(_mm_loadu_si128(s), _mm_unpacklo_epi8(p, zero)));
    _mm_storeu_si128(s + 1, _mm_add_epi16(_mm_loadu_si128(s + 1), _mm_unpackhi_epi8(p, zero)));
  }
#endif
  for (; k < count; ++k) sums[k] = static_cast<uint16_t>(sums[k] + pixels[k]);
}

void AveragePreviewSamples(const uint16_t* sums, size_t count, int n, uint8_t* out) {
  // One sample gives 65536, too big for the 16-bit path, so the plain loop returns the bytes
  // unchanged. Three samples give 21845, and a sum of 765 becomes 254. With n of 0 or less the
  // output is all zeros.
  const uint32_t scale = n > 0 ? 65536u / static_cast<uint32_t>(n) : 0;
  size_t k = 0;
#if defined(__SSE2__)
  // From two samples on the factor fits 16 bits, and the high half of the
  // 16 x 16 product is the shift by 16.
  if (scale <= 0xFFFF) {
    const __m128i f = _mm_set1_epi16(static_cast<short>(scale));
    for (; k + 16 <= count; k += 16) {
      const __m128i* s = reinterpret_cast<const __m128i*>(sums + k);
      const __m128i lo = _mm_mulhi_epu16(_mm_loadu_si128(s), f);
      const __m128i hi = _mm_mulhi_epu16(_mm_loadu_si128(s + 1), f);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
    }
  }
#endif
  for (; k < count; ++k) out[k] = static_cast<uint8_t>((sums[k] * scale) >> 16);
}

float PreviewPercent(int frame, int first, int last) {
  // Both ends count: for frames 10 to 14, frame 14 starts at 4 * 100 / 5 = 80 percent.
  const int count = last - first + 1;
  return count > 0 ? static_cast<float>(frame - first) * 100.0f / static_cast<float>(count) : 0.0f;
}

std::string PreviewProgressText(int shownFrame, float percent) {
  char text[64];
  CFormat(text, sizeof text, "Frame %d (%.1f%%)", shownFrame, percent);
  return text;
}
