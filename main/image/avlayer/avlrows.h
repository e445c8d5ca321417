// Row conversions of the movie layer that the scaler does slowly: 10-bit
// Y'CbCr planes (ProRes) to 16-bit big-endian A, R, G, B. One pass a row,
// in single precision; an AVX2 twin (avlrows_avx2.cpp) gives the same
// results bit for bit and is chosen at run time.
#pragma once

#include <cstdint>

// How samples become 16-bit R, G, B: r = y' x luma + cr' x crR and so on,
// where y' = Y - lumaOffset and cb', cr' = Cb, Cr - 512.
struct AvlYuvMatrix {
  float lumaOffset, luma, crR, cbG, crG, cbB;
};

// The matrix of the scaler's coefficient table (its crv, cbu, cgu, cgv in
// 16.16 fixed point, already scaled for video-range chroma) for 10-bit
// samples of video range (Y 64..940) or full range.
AvlYuvMatrix AvlMatrixOf10Bit(const int coefficients[4], bool fullRange);

// One row of n pixels: y, cb, cr (and a, 10-bit, or null for opaque)
// samples; chromaShift 1 when cb and cr hold one sample per two pixels.
// Writes 8 bytes a pixel.
struct AvlYuvRow {
  const uint16_t *y, *cb, *cr, *a;
  int chromaShift;
};
void AvlYuv10ToArgb64BE(const AvlYuvRow& row, int n, const AvlYuvMatrix& m, uint8_t* out);

namespace avlplain {
void Yuv10ToArgb64BE(const AvlYuvRow& row, int n, const AvlYuvMatrix& m, uint8_t* out);
}
namespace avlavx2 {
void Yuv10ToArgb64BE(const AvlYuvRow& row, int n, const AvlYuvMatrix& m, uint8_t* out);
}
