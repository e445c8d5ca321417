#include "core/kernels.h"

#include <immintrin.h>

#include <cmath>
#include <cstring>

#include "core/cpufeatures.h"
#include "core/kernels_pvt.h"

void VtxArray::Reset() {
  count = 0;
  // Slots are 4 bytes, so the misalignment is a whole number of slots.
  uintptr_t misaligned = reinterpret_cast<uintptr_t>(storage) & 31;
  offset = static_cast<int32_t>(((32 - misaligned) & 31) / 4);
}

void VtxBatch::Reset() {
  first.Reset();
  second.Reset();
  third.Reset();
}

void VtxBatch::LoadDoubles(VtxBatch* batch, const double* xyz) {
  float* x = batch->first.Data();
  float* y = batch->second.Data();
  float* z = batch->third.Data();
  for (int i = 0; i < batch->first.count; i += 4) {
    for (int k = i; k < i + 4; ++k) {
      x[k] = static_cast<float>(xyz[3 * k]);
      y[k] = static_cast<float>(xyz[3 * k + 1]);
      z[k] = static_cast<float>(xyz[3 * k + 2]);
    }
  }
}

int VtxBatch::StoreIntPairs(const VtxBatch* batch, int32_t* out) {
  if (ProcessorFeatures() & PF_AVX2) return StoreIntPairsAVX2(batch, out);
  return plain::StoreIntPairs(batch, out);
}

int VtxBatch::StoreRoundedPoints(const VtxBatch* batch, int32_t* out) {
  if (ProcessorFeatures() & PF_AVX2) return StoreRoundedPointsAVX2(batch, out);
  return plain::StoreRoundedPoints(batch, out);
}

VtxArray* GatherAligned(VtxArray* dst, const VtxArray* table, const VtxArray* idx) {
  if (ProcessorFeatures() & PF_AVX2)
    GatherByIndex(dst, table, idx);
  else
    plain::GatherByIndex(dst, table, idx);
  return dst;
}

namespace plain {

namespace {

int ClampIndex(int j, int n) { return j < 0 ? 0 : (j >= n ? n - 1 : j); }

// ((a0·b0 + a1·b1) + (a2·b2 + a3·b3)): the order of the vector path's two
// horizontal additions.
float Dot4(const float* a, const float* b) {
  float p0 = a[0] * b[0], p1 = a[1] * b[1], p2 = a[2] * b[2], p3 = a[3] * b[3];
  return (p0 + p1) + (p2 + p3);
}

// The scalar form of the vector reciprocal square root, so both paths see
// the processor's own approximation.
float ApproxRsqrt(float v) { return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(v))); }

void Normalise4(const float* in, float* out) {
  float len2 = Dot4(in, in);
  if (len2 == 0.0f) {
    for (int c = 0; c < 4; c++) out[c] = in[c];
    return;
  }
  float r = ApproxRsqrt(len2);
  for (int c = 0; c < 4; c++) out[c] = in[c] * r;
}

}  // namespace

int32_t TruncToInt(float v) {
  if (!(v > -2147483904.0f && v < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(v);
}

int32_t RoundToInt(float v) {
  // Round first: values just below -2^31 may still round into range.
  float r = std::nearbyint(v);
  if (!(r >= -2147483648.0f && r < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(r);
}

void VecAddD(double* dst, const double* src, int n) {
  for (int i = 0; i < n; i++) dst[i] += src[i];
}

void VecRotatePairs(double* x, double* y, int n, double c, double s) {
  for (int i = 0; i < n; i++) {
    double x0 = x[i], y0 = y[i];
    x[i] = c * x0 + s * y0;
    y[i] = c * y0 - s * x0;
  }
}

void VecAddScaled(float* dst, const float* src, int n, float s) {
  for (int i = 0; i < n; i++) dst[i] = src[i] * s + dst[i];
}

void VecAddScaledSum(float* dst, const float* a, const float* b, int n, float s) {
  for (int i = 0; i < n; i++) dst[i] = (a[i] + b[i]) * s + dst[i];
}

void VecSetScaledSum(float* dst, const float* a, const float* b, int n, float s) {
  for (int i = 0; i < n; i++) dst[i] = (a[i] + b[i]) * s;
}

void FloatRowDiff(float* dst, const float* src, int n) {
  for (int i = 0; i < n; i++) dst[i] = (dst[i] - src[i]) + 0.5f;
}

void FloatRowBlend(float* dst, const float* src, int n, int shift, float w) {
  for (int i = 0; i < n; i++) {
    const float* p = src + 3 * ClampIndex(i - shift, n);
    for (int c = 0; c < 3; c++) dst[3 * i + c] += w * p[c];
  }
}

namespace {

template <bool kFloatProducts>
void TapSum(const float* taps, int stride, const float* w, int n, double out[3]) {
  double sum[3] = {0, 0, 0};
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const float* p = taps + size_t(stride) * j + 3 * i;
      const float f = w[n * j + i];
      for (int c = 0; c < 3; c++) sum[c] += kFloatProducts ? double(f * p[c]) : double(f) * double(p[c]);
    }
  for (int c = 0; c < 3; c++) out[c] = sum[c];
}

}  // namespace

void TapSumRGB(const float* taps, int stride, const float* w, int n, double out[3]) {
  TapSum<false>(taps, stride, w, n, out);
}

void TapSumRGBFloatProducts(const float* taps, int stride, const float* w, int n, double out[3]) {
  TapSum<true>(taps, stride, w, n, out);
}

void ScaleRow16(uint16_t* dst, uint16_t w, const uint16_t* src, int n) {
  for (int i = 0; i < n; i++) dst[i] = static_cast<uint16_t>(dst[i] + ((uint32_t(w) * src[i]) >> 16));
}

void ScaleRow16s(int16_t* dst, int16_t w, const int16_t* src, int n) {
  for (int i = 0; i < n; i++) {
    int32_t hi = (int32_t(w) * src[i]) >> 16;  // arithmetic: toward minus infinity
    dst[i] = static_cast<int16_t>(uint16_t(dst[i]) + uint16_t(hi));
  }
}

void ScaleAdd16(uint16_t* dst, uint16_t w, const uint16_t* src, int n, int shift) {
  for (int i = 0; i < n; i++) {
    const uint16_t* p = src + 4 * ClampIndex(i - shift, n);
    for (int c = 0; c < 4; c++)
      dst[4 * i + c] = static_cast<uint16_t>(dst[4 * i + c] + ((uint32_t(w) * p[c]) >> 16));
  }
}

void LumaRow16(const uint16_t* pixels, uint16_t* out, int n) {
  for (int i = 0; i < n; i++) {
    const uint16_t* p = pixels + 4 * i;
    out[i] = static_cast<uint16_t>((uint32_t(p[0]) + 2 * uint32_t(p[1]) + p[2]) >> 2);
  }
}

double RelaxRow(const float* up, const float* cur, const float* down, int n, const float* target,
                float* out, double a, double b) {
  const float k = static_cast<float>(b / (4 * a + 1));
  const float af = static_cast<float>(a);
  const int padded = (n + 7) & ~7;
  // out may be cur: keep the previous values of the three elements behind i,
  // which element i reads as its left neighbour after they were written.
  float behind[3] = {cur[-3], cur[-2], cur[-1]};
  float largest = 0.0f;
  for (int i = 0; i < padded; i++) {
    float c = cur[i];
    float left = behind[i % 3];
    float sides = (up[i] + down[i]) + (left + cur[i + 3]);
    float h = k * (af * (4.0f * c - sides) + (c - target[i]));
    behind[i % 3] = c;
    out[i] = c - h;
    if (i < n && std::fabs(h) > largest) largest = std::fabs(h);
  }
  for (int c = 0; c < 3; c++) {
    out[c - 3] = out[c];
    out[n + c] = out[n - 3 + c];
  }
  return largest;
}

void ShadeFace(int face, const float* colour, const float* lights, int nLights, const int* kinds,
               uint32_t alpha, const float* centre, const float* normal, float* floatOut,
               uint32_t* packedOut) {
  float nrm[4];
  Normalise4(normal, nrm);
  float intensity = 0.0f;
  if (nLights > 0) {
    float sum = 0.0f;
    for (int i = 0; i < nLights; i++) {
      const float* l = lights + 4 * i;
      float dir[4];
      if (kinds[i] == 0) {
        float rel[4];
        for (int c = 0; c < 4; c++) rel[c] = l[c] - centre[c];
        Normalise4(rel, dir);
      } else {
        for (int c = 0; c < 4; c++) dir[c] = l[c];
      }
      float d = Dot4(nrm, dir);
      if (d > 0.0f) sum += d;
    }
    intensity = nLights == 1 ? sum : sum * (1.0f / static_cast<float>(nLights));
  } else if (nLights == 0) {
    float eye[4];
    Normalise4(centre, eye);
    intensity = -Dot4(nrm, eye);
  }
  float col[4];
  for (int c = 0; c < 4; c++) col[c] = intensity * colour[c];
  if (floatOut)
    for (int c = 0; c < 4; c++) floatOut[4 * face + c] = col[c];
  if (packedOut) {
    uint32_t byte[3];
    for (int c = 0; c < 3; c++) {
      int32_t v = RoundToInt(col[c] * 255.0f);
      // Out-of-range and NaN products come back as INT32_MIN and clamp to 0.
      byte[c] = static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
    packedOut[face] = byte[0] | (byte[1] << 8) | (byte[2] << 16) | alpha;
  }
}

void PointBoundsF(const float* points, int n, double* bounds) {
  float lo[3] = {1e20f, 1e20f, 1e20f}, hi[3] = {-1e20f, -1e20f, -1e20f};
  for (int i = 0; i < n; i++)
    for (int c = 0; c < 3; c++) {
      float v = points[3 * i + c];
      lo[c] = BoundMin(v, lo[c]);
      hi[c] = BoundMax(v, hi[c]);
    }
  for (int c = 0; c < 3; c++) {
    bounds[c] = lo[c];
    bounds[3 + c] = hi[c];
  }
}

void PointBoundsD(const double* points, int n, double* bounds) {
  double lo[3] = {1e20, 1e20, 1e20}, hi[3] = {-1e20, -1e20, -1e20};
  for (int i = 0; i < n; i++)
    for (int c = 0; c < 3; c++) {
      double v = points[3 * i + c];
      lo[c] = BoundMin(v, lo[c]);
      hi[c] = BoundMax(v, hi[c]);
    }
  for (int c = 0; c < 3; c++) {
    bounds[c] = lo[c];
    bounds[3 + c] = hi[c];
  }
}

int MemEqual16(const void* a, const void* b, int n) {
  return n <= 0 || std::memcmp(a, b, static_cast<size_t>(n)) == 0 ? 1 : 0;
}

void Flip16Sign(uint16_t* dst, const uint16_t* src, int n) {
  for (int i = 0; i < n; i++) dst[i] = src[i] ^ 0x8000;
}

void SubSat16(uint16_t* dst, const uint16_t* src, int n) {
  for (int i = 0; i < n; i++) {
    int32_t v = int32_t(dst[i]) - int32_t(src[i]) + 32768;
    dst[i] = static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
  }
}

uint64_t Blend16x4(const uint16_t* pixels, const int16_t* weights, int n) {
  // Unsigned accumulators: the sums wrap modulo 2^32 like the vector lanes.
  uint32_t acc[4] = {0, 0, 0, 0};
  for (int t = 0; t < n; t++)
    for (int c = 0; c < 4; c++) {
      int32_t p = int32_t(pixels[4 * t + c]) - 32768;
      acc[c] += static_cast<uint32_t>(p * int32_t(weights[t]));
    }
  uint64_t result = 0;
  for (int c = 0; c < 4; c++) {
    int32_t v = static_cast<int32_t>(acc[c]) >> 14;
    v = v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
    result |= uint64_t(uint16_t(v + 32768)) << (16 * c);
  }
  return result;
}

void Accumulate64(uint16_t* acc, const uint8_t* src, int n) {
  for (int i = 0; i < n; i++) acc[i] = static_cast<uint16_t>(acc[i] + src[i]);
}

void ScaleRow16To8(uint8_t* out, const uint16_t* acc, uint16_t w, int n) {
  for (int i = 0; i < n; i++) out[i] = static_cast<uint8_t>((uint32_t(w) * acc[i]) >> 16);
}

int32_t SadRGB8(const uint8_t* a, const uint8_t* b, int n) {
  int bytes = 48 * (n / 16);
  uint32_t sum = 0;
  for (int k = 0; k < bytes; k++) sum += static_cast<uint32_t>(a[k] > b[k] ? a[k] - b[k] : b[k] - a[k]);
  return static_cast<int32_t>(sum);
}

void VecAddI(int32_t* dst, const int32_t* src, int n) {
  for (int i = 0; i < n; i++) dst[i] = static_cast<int32_t>(uint32_t(dst[i]) + uint32_t(src[i]));
}

void ArgbToBgr(const uint8_t* argb, uint8_t* bgr, int n) {
  for (int i = 0; i < n; i++, argb += 4, bgr += 3) {
    bgr[0] = argb[3];
    bgr[1] = argb[2];
    bgr[2] = argb[1];
  }
}

void Swizzle4(uint16_t* pixels, int n) {
  static const int kFrom[8] = {3, 2, 5, 4, 7, 6, 1, 0};
  uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels);
  for (int i = 0; i < n; i++) {
    uint8_t in[8];
    std::memcpy(in, bytes + 8 * i, 8);
    for (int k = 0; k < 8; k++) bytes[8 * i + k] = in[kFrom[k]];
  }
}

void MixRows(const VtxBatch* batch, int32_t a, int32_t b, int32_t* out) {
  const float* first = batch->first.Data();
  const float* second = batch->second.Data();
  for (int i = 0; i < batch->first.count; i++) {
    uint32_t s = uint32_t(a) * uint32_t(TruncToInt(second[i]));
    uint32_t f = uint32_t(b) * uint32_t(TruncToInt(first[i]));
    out[i] = static_cast<int32_t>(s + f);
  }
}

void GatherByIndex(VtxArray* dst, const VtxArray* table, const VtxArray* idx) {
  dst->count = idx->count;
  const float* t = table->Data();
  const float* ix = idx->Data();
  float* d = dst->Data();
  for (int i = 0; i < idx->count; i++) d[i] = t[TruncToInt(ix[i])];
}

int StoreIntPairs(const VtxBatch* batch, int32_t* out) {
  const int32_t* first = batch->first.IntData();
  const int32_t* second = batch->second.IntData();
  int n = batch->first.count;
  for (int i = 0; i < n; i++) {
    out[2 * i] = first[i];
    out[2 * i + 1] = second[i];
  }
  return n;
}

int StoreRoundedPoints(const VtxBatch* batch, int32_t* out) {
  const float* first = batch->first.Data();
  const float* second = batch->second.Data();
  int n = batch->first.count;
  for (int i = 0; i < n; i++) {
    out[2 * i] = RoundToInt(first[i]);
    out[2 * i + 1] = RoundToInt(second[i]);
  }
  return n;
}

}  // namespace plain

double PairwiseSum(double* values, int n) {
  if (n <= 0) return 0.0;
  while (n > 1) {
    int d = 1;
    while (d * 2 < n) d *= 2;
    VecAddD(values, values + d, n - d);
    n = d;
  }
  return values[0];
}
