// The AVX2 twin of avlrows.cpp: the same loop, compiled for the
// instructions and at -O3 so that the vectoriser takes it.
#include "image/avlayer/avlrows_pvt.h"

namespace avlavx2 {
__attribute__((target("avx2"))) void Yuv10ToArgb64BE(const AvlYuvRow& row, int n, const AvlYuvMatrix& m,
                                                     uint8_t* out) {
  avlrows::Row(row, n, m, out);
}
}  // namespace avlavx2
