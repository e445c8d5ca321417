// The row loop both twins compile: plain in avlrows.cpp, for AVX2 in
// avlrows_avx2.cpp. Chroma is widened to one sample a pixel first, so the
// main loop is straight and the vectoriser takes it whole.
#pragma once

#include <cstdint>

#include "image/avlayer/avlrows.h"

namespace avlrows {

constexpr int kBlock = 256;  // pixels a pass, on the stack

// Clamped to 0..65535 and rounded to nearest, ties to even, as a 16-bit
// big-endian sample.
__attribute__((always_inline)) inline uint16_t Sample16BE(float v) {
  v = v > 0.0f ? v : 0.0f;
  v = v < 65535.0f ? v : 65535.0f;
  const uint16_t s = static_cast<uint16_t>(static_cast<int>(__builtin_nearbyintf(v)));
  return static_cast<uint16_t>(s << 8 | s >> 8);
}

__attribute__((always_inline)) inline void Block(const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                                                 const uint16_t* a, int n, const AvlYuvMatrix& m, uint16_t* out) {
  for (int x = 0; x < n; ++x) {
    const float l = (static_cast<float>(y[x]) - m.lumaOffset) * m.luma;
    const float u = static_cast<float>(cb[x]) - 512.0f, v = static_cast<float>(cr[x]) - 512.0f;
    out[4 * x + 1] = Sample16BE(l + v * m.crR);
    out[4 * x + 2] = Sample16BE(l - u * m.cbG - v * m.crG);
    out[4 * x + 3] = Sample16BE(l + u * m.cbB);
  }
  // 10-bit alpha to 16 bits as the scaler widens it: a << 6 | a >> 4. (A
  // loop of its own: a choice inside the one above keeps it scalar.)
  if (a) {
    for (int x = 0; x < n; ++x) {
      const uint16_t s = static_cast<uint16_t>(a[x] << 6 | a[x] >> 4);
      out[4 * x] = static_cast<uint16_t>(s << 8 | s >> 8);
    }
  } else {
    for (int x = 0; x < n; ++x) out[4 * x] = 0xFFFF;
  }
}

__attribute__((always_inline)) inline void Row(const AvlYuvRow& row, int n, const AvlYuvMatrix& m, uint8_t* out) {
  uint16_t cb[kBlock], cr[kBlock];
  for (int x0 = 0; x0 < n; x0 += kBlock) {
    const int k = n - x0 < kBlock ? n - x0 : kBlock;
    const uint16_t *b = row.cb + (x0 >> row.chromaShift), *r = row.cr + (x0 >> row.chromaShift);
    if (row.chromaShift) {
      for (int x = 0; x < k; ++x) cb[x] = b[x >> 1], cr[x] = r[x >> 1];
      b = cb, r = cr;
    }
    Block(row.y + x0, b, r, row.a ? row.a + x0 : nullptr, k, m, reinterpret_cast<uint16_t*>(out) + 4 * x0);
  }
}

}  // namespace avlrows
