#include "image/vtxbatch64.h"

#include <emmintrin.h>

void VtxArray64::Setup() {
  count = kCapacity;
  uintptr_t at = reinterpret_cast<uintptr_t>(storage);
  offset = static_cast<int32_t>((32 - (at & 31)) & 31);
}

void VtxBatch64::Setup() {
  x.Setup();
  y.Setup();
  z.Setup();
}

void VtxBatch64::SetCount(int n) { x.count = y.count = z.count = n; }

namespace {

// Four vertices (twelve doubles) from six 128-bit loads: pairs
// (x0 y0) (z0 x1) (y1 z1) (x2 y2) (z2 x3) (y3 z3).
template <bool kAligned>
inline void LoadFour(const double* s, double* x, double* y, double* z) {
  auto load = [s](int i) { return kAligned ? _mm_load_pd(s + i) : _mm_loadu_pd(s + i); };
  __m128d a = load(0), b = load(2), c = load(4), d = load(6), e = load(8), f = load(10);
  _mm_store_pd(x, _mm_shuffle_pd(a, b, 2));      // x0 x1
  _mm_store_pd(y, _mm_shuffle_pd(a, c, 1));      // y0 y1
  _mm_store_pd(z, _mm_shuffle_pd(b, c, 2));      // z0 z1
  _mm_store_pd(x + 2, _mm_shuffle_pd(d, e, 2));  // x2 x3
  _mm_store_pd(y + 2, _mm_shuffle_pd(d, f, 1));  // y2 y3
  _mm_store_pd(z + 2, _mm_shuffle_pd(e, f, 2));  // z2 z3
}

template <bool kAligned>
void LoadAll(VtxBatch64* batch, const double* xyz) {
  int n = batch->x.count;
  double* x = batch->x.Data();
  double* y = batch->y.Data();
  double* z = batch->z.Data();
  int i = 0;
  for (; i + 4 <= n; i += 4) LoadFour<kAligned>(xyz + 3 * i, x + i, y + i, z + i);
  for (; i < n; i++) {
    x[i] = xyz[3 * i];
    y[i] = xyz[3 * i + 1];
    z[i] = xyz[3 * i + 2];
  }
}

}  // namespace

void VtxBatch64::LoadDoubles(VtxBatch64* batch, const double* xyz) {
  if ((reinterpret_cast<uintptr_t>(xyz) & 15) == 0) {
    LoadAll<true>(batch, xyz);
  } else {
    LoadAll<false>(batch, xyz);
  }
}

namespace plain {
void LoadDoubles(VtxBatch64* batch, const double* xyz) {
  for (int i = 0; i < batch->x.count; i++) {
    batch->x.Data()[i] = xyz[3 * i];
    batch->y.Data()[i] = xyz[3 * i + 1];
    batch->z.Data()[i] = xyz[3 * i + 2];
  }
}
}  // namespace plain
