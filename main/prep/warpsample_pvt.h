// What the bilinear samplers' short paths share with their AVX2 forms.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "core/resamplelayout.h"
#include "prep/warprun.h"

namespace warpsample {

// A run's staged plane with the range where a bilinear sample's top-left
// tap may lie for all four taps to be inside the source's bounds and off
// the frame's last column and row: there the edge rule and the clamps
// leave the taps as they are, so both taps of a row are adjacent pixels.
struct InteriorPlane {
  explicit InteriorPlane(const WarpRun* run) {
    const RECT& b = run->srcBounds;
    xlo = b.left > 0 ? b.left : 0, ylo = b.top > 0 ? b.top : 0;
    xend = (b.right < run->srcWidth ? b.right : run->srcWidth) - 1;
    // A 24-bit frame's taps of a row are read as eight bytes, two past the
    // right tap, a 48-bit frame's as sixteen, four past: keeping off the
    // last two columns keeps them in the row.
    if (run->frame24 || run->frame48) xend -= 1;
    yend = (b.bottom < run->srcHeight ? b.bottom : run->srcHeight) - 1;
    left = b.left, top = b.top;
    stride = size_t(b.right - b.left);
    alpha = run->alpha;
    const bool empty = b.right <= b.left || b.bottom <= b.top;
    tapsEnd[0] = empty ? -2 : double(run->srcWidth);
    tapsEnd[1] = empty ? -2 : double(run->srcHeight);
    // The fill as B, G, R, A bytes: the high bytes of fill16, as an 8-bit
    // destination stores it.
    for (int ch = 0; ch < 3; ++ch) fill8[ch] = static_cast<uint8_t>(run->fill16[2 - ch] >> 8);
    fill8[3] = static_cast<uint8_t>(run->fill16[3] >> 8);
  }
  // False for NaN.
  bool Holds(double x, double y) const { return x >= xlo && x < xend && y >= ylo && y < yend; }
  // Whether a bilinear sample at (x, y) certainly has no tap on the frame
  // (and so is the fill): its top-left tap lies past -1 or the last column
  // or row, or the source is empty. True for NaN.
  bool Misses(double x, double y) const {
    return !(x >= -1 && x < tapsEnd[0] && y >= -1 && y < tapsEnd[1]);
  }
  // The offset in pixels of the top-left tap of a sample it holds.
  size_t At(int ix, int iy) const { return stride * size_t(iy - top) + size_t(ix - left); }

  double xlo, ylo, xend, yend;
  double tapsEnd[2];  // the frame's width and height, -2 for empty bounds
  int left, top;
  size_t stride;  // pixels a row
  int alpha;
  uint8_t fill8[4];
};

// The next output row's samples land about one source row lower: their
// lower taps are the first reads of that row, which a turned or zoomed warp
// meets in short pieces the hardware's streams do not pick up. Asking for
// them now, `bytes` past a sample's top-left tap, has them in the cache
// when that row comes. The address is only a hint (it may lie past the
// plane: a prefetch never faults), so it is formed as an integer.
inline void PrefetchNextRow(const void* tap, size_t bytes) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(tap) + bytes), _MM_HINT_T1);
}

// The 8-bit bilinear blend, the one formula of the 8-bit point and row
// samplers and of the AVX2 form. Taps are Q7 (value x 128), phases Q15;
// each step is v + (d w + 2^14) >> 15 (the rounding of a 16-bit rounded
// high multiply), first down the two columns, then across, then rounded
// to a byte. Each product's rounding is under 1/256 of a level and the
// phases within 2^-15, so a result is within 0.53 of the exact blend
// and always in 0 .. 255.
inline int MulRound15(int d, int w) { return (d * w + 16384) >> 15; }
inline uint8_t Lerp8(int p00, int p01, int p10, int p11, int ax, int ay) {
  const int l = (p00 << 7) + MulRound15((p10 - p00) * 128, ay);
  const int r = (p01 << 7) + MulRound15((p11 - p01) * 128, ay);
  const int h = l + MulRound15(r - l, ax);
  return static_cast<uint8_t>((h + 64) >> 7);
}
// A phase 0 <= f < 1 in Q15, rounded to nearest (ties to even, as the
// vector conversion), at most 32767: a signed 16-bit weight.
inline int Phase15(double f) {
  const int a = _mm_cvtsd_si32(_mm_set_sd(f * 32768));
  return a > 32767 ? 32767 : a;
}

// The AVX2 form of the 16-bit short path: samples of pos, four at a time,
// as long as the plane holds all four of a quad, with the 128-bit path's
// results; answers how many it wrote (a multiple of four).
int Bilinear16RunAvx2(const InteriorPlane& in, const uint16_t* plane, const double* pos, int n,
                      uint16_t* out);
// The same over a 48-bit frame's own pixels (B, G, R words, alpha 0 as
// staged), `frame` at the plane's top-left pixel, `rowBytes` bytes a row.
int Bilinear48RunAvx2(const InteriorPlane& in, const uint16_t* frame, ptrdiff_t rowBytes,
                      const double* pos, int n, uint16_t* out);
// The same over the staged 8-bit plane (B, G, R, A bytes a pixel) with
// Lerp8's results; it goes on over quads whose samples all miss the frame
// (a lens's pads), giving them the fill.
int Bilinear8RunAvx2(const InteriorPlane& in, const uint8_t* plane, const double* pos, int n,
                     uint8_t* out);

// The same over a 24-bit frame's own pixels (B, G, R, 3 bytes a pixel,
// alpha 255), `frame` at the plane's top-left pixel and `rowStep` bytes
// from a row to the one below.
int Bilinear24RunAvx2(const InteriorPlane& in, const uint8_t* frame, ptrdiff_t rowStep,
                      const double* pos, int n, uint8_t* out);

// Positions this far off any frame can only fill; keeping them out also
// keeps rint(64 x) inside 32 bits.
constexpr double kFarOff = 1 << 24;

// A plane the 16-bit kernel filters read their taps from where they lie:
// the staged plane (R, G, B, A words), a 48-bit frame's own pixels (B, G,
// R words) or a 24-bit frame's (B, G, R bytes, as words of value x 257),
// the frames read as R, G, B with a zero fourth word, which runs without
// alpha replace by 65535. `pixels` is the bounds' top-left pixel, null
// when the run has none of them.
struct KernelPlane16 {
  const char* pixels = nullptr;
  ptrdiff_t rowBytes = 0;  // from a row to the one below (negative: bottom-up)
  int bytes = 8;           // a pixel: 8, 6 or 3
  int left = 0, top = 0, right = 0, bottom = 0;  // the source's bounds
  int width = 0, height = 0;                     // the source frame's
  int alpha = 0;
  uint16_t fill[4] = {0, 0, 0, 0};

  // Whether every tap of an N x N sample at (x, y) lies outside the frame,
  // so that it is the fill (true for NaN and far positions): tap origins
  // below -N/2 or past the frame's last pixel + N/2 - 1.
  template <int N>
  bool Misses(double x, double y) const {
    if (!(x > -kFarOff && x < kFarOff && y > -kFarOff && y < kFarOff)) return true;
    const int ix = _mm_cvtsd_si32(_mm_set_sd(64 * x)) >> 6,
              iy = _mm_cvtsd_si32(_mm_set_sd(64 * y)) >> 6;
    return ix < -N / 2 || ix > width + N / 2 - 2 || iy < -N / 2 || iy > height + N / 2 - 2;
  }

  // Whether the N x N taps of a sample at (x, y) all lie inside the bounds,
  // with the offset in bytes of their top-left tap and the 1/64 phase of
  // the position: the kernel filters' rounding, rint(64 x) and the floor
  // of its 64th. False for NaN and far positions.
  template <int N>
  bool Block(double x, double y, ptrdiff_t* at, int* phase) const {
    if (!(x > -kFarOff && x < kFarOff && y > -kFarOff && y < kFarOff)) return false;
    const int qx = _mm_cvtsd_si32(_mm_set_sd(64 * x)), qy = _mm_cvtsd_si32(_mm_set_sd(64 * y));
    const int tx = (qx >> 6) - (N / 2 - 1), ty = (qy >> 6) - (N / 2 - 1);
    if (tx < left || ty < top || tx + N > right || ty + N > bottom) return false;
    *at = rowBytes * (ty - top) + bytes * (tx - left);
    *phase = (qy & 63) * kResamplePhases + (qx & 63);
    return true;
  }
};

// The 16-bit kernel samples of pos, N x N taps (4 or 6) weighted by
// `table` (row-major entries of `entry` weights a phase, the AVX2 layout),
// as long as each sample's block lies in the plane or misses the frame
// (the fill); answers how many it wrote. Bit for bit Blend16x4 of the
// block's taps, as Kernel16 gives.
int Kernel4Run16Avx2(const KernelPlane16& kp, const int16_t* table, const double* pos, int n,
                     uint16_t* out);
int Kernel6Run16Avx2(const KernelPlane16& kp, const int16_t* table, const double* pos, int n,
                     uint16_t* out);

// Four float kernel samples' colours at once, N x N taps (4 or 6) from
// taps[k] in a plane of `stride` floats a row with weights w[k], to out's
// 12 floats: TapSumRGB's sums cut below zero and narrowed as the single
// samples do, bit for bit. Every block lies in the plane.
void TapSums4x4Avx2(const float* const taps[4], size_t stride, const float* const w[4],
                    float* out);
void TapSums6x6Avx2(const float* const taps[4], size_t stride, const float* const w[4],
                    float* out);
// The same on eight samples at once (24 floats out).
void TapSums8x4x4Avx2(const float* const taps[8], size_t stride, const float* const w[8],
                      float* out);
void TapSums8x6x6Avx2(const float* const taps[8], size_t stride, const float* const w[8],
                      float* out);

// The staged float plane (R, G, B floats a pixel) the AVX2 float kernel
// rows read their taps from where they lie; `pixels` is the bounds'
// top-left pixel.
struct KernelPlaneF {
  const float* pixels = nullptr;
  size_t stride = 0;                             // floats a row
  int left = 0, top = 0, right = 0, bottom = 0;  // the source's bounds
  int width = 0, height = 0;                     // the source frame's
  float fill[3] = {0, 0, 0};

  // Whether every tap of an N x N sample at (x, y) lies outside the frame
  // (or the bounds are empty), so that it is the fill; true for NaN and far
  // positions.
  template <int N>
  bool Misses(double x, double y) const {
    if (!(x > -kFarOff && x < kFarOff && y > -kFarOff && y < kFarOff)) return true;
    if (right <= left || bottom <= top) return true;
    const int ix = _mm_cvtsd_si32(_mm_set_sd(64 * x)) >> 6,
              iy = _mm_cvtsd_si32(_mm_set_sd(64 * y)) >> 6;
    return ix < -N / 2 || ix > width + N / 2 - 2 || iy < -N / 2 || iy > height + N / 2 - 2;
  }
};

// The float kernel samples of pos, N x N taps (4 or 6) weighted by `table`,
// eight at a time where all eight blocks lie in the plane, the fill where
// a sample misses the frame, up to the first sample that is neither;
// answers how many it wrote. Bit for bit the colours KernelFloat gives
// (no alpha).
int Kernel4RunFloatAvx2(const KernelPlaneF& kp, const float* table, const double* pos, int n,
                        float* out);
int Kernel6RunFloatAvx2(const KernelPlaneF& kp, const float* table, const double* pos, int n,
                        float* out);

// 8-bit rows to and from the staged plane's pixels: B, G, R rows with
// their alpha bytes (255 without) to B, G, R, A, and back with the alpha
// bytes apart (dropped for null). The Avx2 forms give the same bytes.
void Bgr8ToBgra8(const uint8_t* bgr, const uint8_t* alphas, int n, uint8_t* bgra);
void Bgra8ToBgr8(const uint8_t* bgra, int n, uint8_t* bgr, uint8_t* alphas);
void Bgr8ToBgra8Avx2(const uint8_t* bgr, const uint8_t* alphas, int n, uint8_t* bgra);
void Bgra8ToBgr8Avx2(const uint8_t* bgra, int n, uint8_t* bgr, uint8_t* alphas);

// A frame's own B, G, R pixels, bytes or words, to the 16-bit staged
// plane's R, G, B words (bytes x 257) and a zero fourth word: the source's
// GetRow16, without clearing the plane first. The Avx2 forms give the same.
void Bgr8ToRgbx16(const uint8_t* bgr, int n, uint16_t* rgbx);
void Bgr16ToRgbx16(const uint16_t* bgr, int n, uint16_t* rgbx);
void Bgr8ToRgbx16Avx2(const uint8_t* bgr, int n, uint16_t* rgbx);
void Bgr16ToRgbx16Avx2(const uint16_t* bgr, int n, uint16_t* rgbx);

// 16-bit R, G, B, A rows to a 48-bit frame's B, G, R words. The AVX2 form
// writes with streaming stores (the words are the same): a frame this
// large leaves the caches before anything reads it, and a plain store
// would first read each line in, half as much traffic again as the frame.
void Rgbx16ToBgr16(const uint16_t* rgbx, int n, uint16_t* bgr);
void Rgbx16ToBgr16StreamAvx2(const uint16_t* rgbx, int n, uint16_t* bgr);
// Destinations from this size on are written that way.
constexpr size_t kStreamedFrameBytes = size_t(8) << 20;

}  // namespace warpsample
