// Branch-free array kernels of the innermost loops of tracking, filtering,
// rendering and solving. Every element's result is fixed exactly: products
// and sums are rounded separately (never fused), in the order written below,
// so the vector paths and their plain twins agree bit for bit.
//
// The names at global scope are the vector paths. The first group needs AVX
// (the program refuses to start without it) and is called unconditionally;
// the second group needs AVX2 and may only be called when ProcessorFeatures()
// has PF_AVX2. The plain twins in namespace `plain` run on any x86-64 and
// give the same results; call sites without PF_AVX2 use them.
//
// The kernels check nothing: counts are non-negative element counts of the
// unit named at each kernel, arrays do not overlap unless said, and arrays
// marked "32-aligned" start on a 32-byte boundary. A count of 0 changes
// nothing. Integer additions into 16-bit destinations wrap modulo 65536.
#pragma once

#include <cstdint>

// One coordinate array of a vertex batch: 32-bit slots (floats, or integers
// for StoreIntPairs), the data starting at the first 32-byte-aligned slot of
// the storage. The offset depends on the record's address, so a record that
// is copied or moved must be Reset again before use.
struct VtxArray {
  static constexpr int kCapacity = 64;
  int32_t count;
  int32_t offset;  // slots from storage[0] to the first 32-byte-aligned slot
  float storage[kCapacity + 8];

  void Reset();  // count 0, offset computed from this record's address
  float* Data() { return storage + offset; }
  const float* Data() const { return storage + offset; }
  int32_t* IntData() { return reinterpret_cast<int32_t*>(storage + offset); }
  const int32_t* IntData() const { return reinterpret_cast<const int32_t*>(storage + offset); }
};

// A batch of up to 64 projected vertices as three parallel arrays; the first
// array's count is the batch's count. The batch kernels read only the count
// and the first two arrays.
struct VtxBatch {
  VtxArray first, second, third;

  void Reset();  // all three arrays
  int Count() const { return first.count; }

  // Converts (x, y, z) double triples to float into the three arrays, whole
  // groups of four: for a count that is not a multiple of 4 the source holds
  // triples up to the next multiple and the slots past the count are written
  // too (the arrays have room for them).
  static void LoadDoubles(VtxBatch* batch, const double* xyz);

  // Writes (first[i], second[i]) read as 32-bit integers as interleaved
  // pairs into out (2·count integers); returns the count.
  static int StoreIntPairs(const VtxBatch* batch, int32_t* out);
  // As StoreIntPairs, each float rounded to the nearest integer, ties to even.
  static int StoreRoundedPoints(const VtxBatch* batch, int32_t* out);
};

// dst.count = idx.count; dst[i] = table[trunc(idx[i])] (table read by element
// index; the caller keeps every index inside the table). Returns dst.
VtxArray* GatherAligned(VtxArray* dst, const VtxArray* table, const VtxArray* idx);

// ---- AVX: called unconditionally -------------------------------------------

void VecAddD(double* dst, const double* src, int n);  // dst += src
// The total of n values by adding halves onto halves (entries [d, n) onto
// [0, n - d) for the largest power of two d below n, then n = d), so the
// order of additions depends only on n, never on who filled the array. The
// array is overwritten; 0 for n <= 0.
double PairwiseSum(double* values, int n);
// x' = c·x + s·y, y' = c·y − s·x, both from the old pair; n pairs.
void VecRotatePairs(double* x, double* y, int n, double c, double s);
void VecAddScaled(float* dst, const float* src, int n, float s);  // dst = s·src + dst
// dst = s·(a + b) + dst; dst 32-aligned.
void VecAddScaledSum(float* dst, const float* a, const float* b, int n, float s);
// dst = s·(a + b); dst 32-aligned.
void VecSetScaledSum(float* dst, const float* a, const float* b, int n, float s);
void FloatRowDiff(float* dst, const float* src, int n);  // dst = (dst − src) + 0.5
// One filter tap over n 3-float pixels: dst[i] += w·src[clamp(i − shift, 0, n−1)]
// per channel.
void FloatRowBlend(float* dst, const float* src, int n, int shift, float w);
// One float RGB pixel resampled from n×n taps (1 ≤ n ≤ 8): tap (j, i) is the
// 3 floats at taps[stride·j + 3·i], its weight w[n·j + i]; per channel
// out = Σ (double)w·(double)tap, taps row by row from 0. Reads only the taps.
void TapSumRGB(const float* taps, int stride, const float* w, int n, double out[3]);
// As TapSumRGB with each product w·tap rounded to float before it is added
// in double.
void TapSumRGBFloatProducts(const float* taps, int stride, const float* w, int n, double out[3]);
// dst += (w·src) >> 16 over n unsigned 16-bit samples.
void ScaleRow16(uint16_t* dst, uint16_t w, const uint16_t* src, int n);
// dst += high 16 bits of the signed product w·src, over n signed samples.
void ScaleRow16s(int16_t* dst, int16_t w, const int16_t* src, int n);
// One filter tap over n 4×16-bit pixels:
// dst[i] += (w·src[clamp(i − shift, 0, n−1)]) >> 16 per channel, unsigned.
void ScaleAdd16(uint16_t* dst, uint16_t w, const uint16_t* src, int n, int shift);
// out[i] = (c0 + 2·c1 + c2) >> 2 of 4×16-bit pixel i; channel 3 ignored.
void LumaRow16(const uint16_t* pixels, uint16_t* out, int n);
// One pass of the denoiser's quadratic smoothing over a row of n floats
// (3-float pixels). With k = (float)(b / (4a + 1)) and af = (float)a:
//   h = k·(af·(4·cur[i] − ((up[i] + down[i]) + (cur[i−3] + cur[i+3]))) + (cur[i] − target[i]))
//   out[i] = cur[i] − h
// Elements are processed in whole blocks of 8: up, down, target and out must
// be readable (out writable) up to the next multiple of 8 at or above n, cur
// readable from index −3 to 4 past that multiple. out may be cur or up: the
// pass uses the row's previous values throughout. Afterwards out[−3..−1] =
// out[0..2] and out[n..n+2] = out[n−3..n−1] (edge replicate; n ≥ 3). up, cur
// and out are 32-aligned. Returns the largest abs(h) over the n elements.
double RelaxRow(const float* up, const float* cur, const float* down, int n, const float* target,
                float* out, double a, double b);
// Flat shading of one mesh face; every vector is 4 floats and every dot
// product runs over all four as (p0 + p1) + (p2 + p3). Normals, light and
// centre directions are normalised with the processor's approximate
// reciprocal square root (a zero vector stays zero). Lights: nLights rows of
// 4 floats (16-aligned); kinds[i] 0 is a point light (a position), else a
// direction. nLights 0 means a head light at the eye; below 0 intensity 0.
// floatOut (16-aligned, 4 floats per face) and packedOut may be null;
// packedOut[face] = R | G<<8 | B<<16 | alpha, alpha already in the top byte.
void ShadeFace(int face, const float* colour, const float* lights, int nLights, const int* kinds,
               uint32_t alpha, const float* centre, const float* normal, float* floatOut,
               uint32_t* packedOut);
// Bounds of n packed (x, y, z) points (32-aligned), as six doubles: min x,
// min y, min z, max x, max y, max z; starts from ±1e20 (n = 0 stores those).
void PointBoundsF(const float* points, int n, double* bounds);
void PointBoundsD(const double* points, int n, double* bounds);
int MemEqual16(const void* a, const void* b, int n);  // 1 when all n bytes equal
// n pixels of A, R, G, B bytes to B, G, R bytes; writes exactly 3·n bytes.
void ArgbToBgr(const uint8_t* argb, uint8_t* bgr, int n);
// Blend16x4 on weights stored in the paired order (every group of 8 as the
// values at 0, 2, 4, 6, 1, 3, 5, 7): 128-bit multiply-adds, whole groups of
// 8 taps only (n a multiple of 8). Equal to Blend16x4 on the row-major
// weights.
uint64_t Blend16x4Paired(const uint16_t* pixels, const int16_t* weights, int n);

// ---- AVX2: only when ProcessorFeatures() has PF_AVX2 -------------------------

void MulHi16(uint16_t* dst, uint16_t w, const uint16_t* src, int n);  // = ScaleRow16
void Scale16Add(int16_t* dst, int16_t w, const int16_t* src, int n);  // = ScaleRow16s
void ScaleOffset16(uint16_t* dst, uint16_t w, const uint16_t* src, int n, int shift);  // = ScaleAdd16
void Flip16Sign(uint16_t* dst, const uint16_t* src, int n);  // dst = src ^ 0x8000
// dst = clamp(dst − src + 32768, 0, 65535).
void SubSat16(uint16_t* dst, const uint16_t* src, int n);
// One resampled 4×16-bit pixel from n taps (a multiple of 8, zero-padded):
// per channel acc += (pixel − 32768)·weight in 32 bits (weights signed, 14
// fraction bits, 16384 = 1.0); result clamp(acc >> 14, −32768, 32767) + 32768,
// channel 0 in the low 16 bits. weights 16-aligned. n ≤ 0 gives 32768 each.
uint64_t Blend16x4(const uint16_t* pixels, const int16_t* weights, int n);
// acc += src over n samples (8-bit into 16-bit, wrapping); both 32-aligned.
void Accumulate64(uint16_t* acc, const uint8_t* src, int n);
// out = low byte of (w·acc) >> 16 over n samples; out 32-aligned. With
// w = 65536 / N for N accumulated frames the value never exceeds 255.
void ScaleRow16To8(uint8_t* out, const uint16_t* acc, uint16_t w, int n);
// Σ abs(a − b) over the bytes of the whole groups of 16 RGB pixels among n.
int32_t SadRGB8(const uint8_t* a, const uint8_t* b, int n);
void VecAddI(int32_t* dst, const int32_t* src, int n);  // wrapping; both 32-aligned
// In place over n pixels of big-endian 16-bit A, R, G, B: native R, G, B, A
// (output bytes are input bytes 3, 2, 5, 4, 7, 6, 1, 0).
void Swizzle4(uint16_t* pixels, int n);
// out[i] = a·trunc(second[i]) + b·trunc(first[i]) (32-bit, wrapping) over the
// batch count; whole blocks of 16, so out has room for the count rounded up
// to 16 (the slots past the count receive unspecified values).
void MixRows(const VtxBatch* batch, int32_t a, int32_t b, int32_t* out);
// The AVX2 body of GatherAligned.
void GatherByIndex(VtxArray* dst, const VtxArray* table, const VtxArray* idx);
// The AVX2 bodies of VtxBatch::StoreIntPairs and StoreRoundedPoints.
int StoreIntPairsAVX2(const VtxBatch* batch, int32_t* out);
int StoreRoundedPointsAVX2(const VtxBatch* batch, int32_t* out);

// ---- Plain twins: same contracts, same results, any x86-64 -----------------

namespace plain {
void VecAddD(double* dst, const double* src, int n);
void VecRotatePairs(double* x, double* y, int n, double c, double s);
void VecAddScaled(float* dst, const float* src, int n, float s);
void VecAddScaledSum(float* dst, const float* a, const float* b, int n, float s);
void VecSetScaledSum(float* dst, const float* a, const float* b, int n, float s);
void FloatRowDiff(float* dst, const float* src, int n);
void FloatRowBlend(float* dst, const float* src, int n, int shift, float w);
void TapSumRGB(const float* taps, int stride, const float* w, int n, double out[3]);
void TapSumRGBFloatProducts(const float* taps, int stride, const float* w, int n, double out[3]);
void ScaleRow16(uint16_t* dst, uint16_t w, const uint16_t* src, int n);
void ScaleRow16s(int16_t* dst, int16_t w, const int16_t* src, int n);
void ScaleAdd16(uint16_t* dst, uint16_t w, const uint16_t* src, int n, int shift);
void LumaRow16(const uint16_t* pixels, uint16_t* out, int n);
double RelaxRow(const float* up, const float* cur, const float* down, int n, const float* target,
                float* out, double a, double b);
void ShadeFace(int face, const float* colour, const float* lights, int nLights, const int* kinds,
               uint32_t alpha, const float* centre, const float* normal, float* floatOut,
               uint32_t* packedOut);
void PointBoundsF(const float* points, int n, double* bounds);
void PointBoundsD(const double* points, int n, double* bounds);
int MemEqual16(const void* a, const void* b, int n);
void ArgbToBgr(const uint8_t* argb, uint8_t* bgr, int n);
void Flip16Sign(uint16_t* dst, const uint16_t* src, int n);
void SubSat16(uint16_t* dst, const uint16_t* src, int n);
uint64_t Blend16x4(const uint16_t* pixels, const int16_t* weights, int n);
void Accumulate64(uint16_t* acc, const uint8_t* src, int n);
void ScaleRow16To8(uint8_t* out, const uint16_t* acc, uint16_t w, int n);
int32_t SadRGB8(const uint8_t* a, const uint8_t* b, int n);
void VecAddI(int32_t* dst, const int32_t* src, int n);
void Swizzle4(uint16_t* pixels, int n);
void MixRows(const VtxBatch* batch, int32_t a, int32_t b, int32_t* out);
void GatherByIndex(VtxArray* dst, const VtxArray* table, const VtxArray* idx);
int StoreIntPairs(const VtxBatch* batch, int32_t* out);
int StoreRoundedPoints(const VtxBatch* batch, int32_t* out);

// The processor's conversions, reproduced: out-of-range and NaN give
// INT32_MIN, as the vector instructions do.
int32_t TruncToInt(float v);
int32_t RoundToInt(float v);  // nearest, ties to even
}  // namespace plain
