#include "image/avlayer/avlrows.h"

#include "image/avlayer/avlrows_pvt.h"

AvlYuvMatrix AvlMatrixOf10Bit(const int c[4], bool fullRange) {
  // The scaler's tables give 8-bit outputs for 8-bit chroma steps; a
  // 10-bit step is a quarter of one, and full-range chroma spans 255
  // steps where video range spans 224.
  const float chroma = 65535.0f / 255.0f / 4.0f / 65536.0f * (fullRange ? 224.0f / 255.0f : 1.0f);
  AvlYuvMatrix m;
  m.lumaOffset = fullRange ? 0.0f : 64.0f;
  m.luma = 65535.0f / (fullRange ? 1023.0f : 876.0f);
  m.crR = c[0] * chroma;
  m.cbB = c[1] * chroma;
  m.cbG = c[2] * chroma;
  m.crG = c[3] * chroma;
  return m;
}

namespace avlplain {
void Yuv10ToArgb64BE(const AvlYuvRow& row, int n, const AvlYuvMatrix& m, uint8_t* out) { avlrows::Row(row, n, m, out); }
}  // namespace avlplain

void AvlYuv10ToArgb64BE(const AvlYuvRow& row, int n, const AvlYuvMatrix& m, uint8_t* out) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2)
    avlavx2::Yuv10ToArgb64BE(row, n, m, out);
  else
    avlplain::Yuv10ToArgb64BE(row, n, m, out);
}
