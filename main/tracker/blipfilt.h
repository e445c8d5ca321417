// The image operations behind the blip search: Gaussian smoothing of a
// 16-bit grey frame at a blip size in 16-bit fixed point (FilterForBlips
// with its taps), the ring-shaped contrast kernel, and the shape test that
// fits a quadratic surface to a candidate's 5 x 5 neighbourhood.
//
// Every multiply here is a multiply-high: (a * b) >> 16 of two unsigned
// 16-bit values, summed product by product. The vector kernels
// (blipfilt_sse2.cpp, blipfilt_avx2.cpp) and the plain twin give the same
// outputs bit for bit.
#pragma once

#include <cstdint>

#include "core/base/win32.h"

class QilI;

// A 16-bit single-channel image: rows of rowLen samples (the width rounded
// up to a multiple of 8), 8 spare samples after the last row.
struct BlipImage {
  int32_t w = 0, h = 0;
  int32_t rowLen = 0;
  uint16_t* px = nullptr;

  uint16_t* Row(int y) { return px + static_cast<int64_t>(y) * rowLen; }
  const uint16_t* Row(int y) const { return px + static_cast<int64_t>(y) * rowLen; }
};
// A zeroed image of w x h (w, h >= 1); FreeBlipImage frees it.
BlipImage* NewBlipImage(int w, int h);
void FreeBlipImage(BlipImage* image);

// Per pass and pool thread: the ring of horizontally filtered rows, the
// band of smoothed rows a detection pass scans, FilterForBlips' output
// image when it is given a cache, and the taps, computed on first use and
// then kept (a cache serves one pair of sizes and one depth).
struct BlipFilterCache {
  BlipImage* out = nullptr;
  BlipImage* band = nullptr;  // the rows a banded scan holds (BlipFilterRows' callers)
  uint16_t* ring = nullptr;
  int ringRows = 0, ringLen = 0;
  uint16_t tapsH[64] = {}, tapsV[64] = {};
  int nh = 0, nv = 0;
};
void FreeBlipFilterCache(BlipFilterCache* cache);

// Taps of the Gaussian of odd size s: depth format f 0 for 8-bit images,
// nonzero for deeper ones (a longer tail). Writes at most 64 taps; returns
// their count 2r + 1. They sum to at most 65536.
int BlipGaussianTaps(int s, int f, uint16_t* taps);

// The image smoothed by the separable Gaussian of sizes sx across and sy
// down: the cache's output image, or a new one the caller frees when no
// cache is given. The first and last half-tap columns and rows are 0.
// Null (one log line) when the taps leave no filtered area, or when the
// cache's output has another size.
BlipImage* FilterForBlips(const BlipImage* image, int sx, int sy, int f, BlipFilterCache* cache);

// The same smoothing a row at a time, for a caller that scans rows as they
// come and so keeps a band of them in cache, not a whole frame: Begin, then
// Row for rising rows. The horizontal pass runs on demand into the cache's
// ring of rows. The image and the cache must outlive the calls. Rows
// may start anywhere: a band of the frame filters only the source rows
// its own rows need.
class BlipFilterRows {
public:
  // False (one log line unless quiet) when the taps leave no filtered area.
  bool Begin(const BlipImage* image, int sx, int sy, int f, BlipFilterCache* cache, bool quiet = false);
  // Output row y (0 <= y < h, above the previous call's) into out (w samples).
  void Row(int y, uint16_t* out);

private:
  const BlipImage* image = nullptr;
  BlipFilterCache* c = nullptr;
  int hh = 0, hv = 0, netw = 0, ringMask = 0;
  int nextSource = 0;  // the first source row the horizontal pass has not done
};

// The contrast kernel: weights in rows of rowLen (W rounded up to 8, the
// extra weights 0); scale = 65536 / the sum of the weights.
struct BlipRing {
  int32_t w = 0, h = 0, rowLen = 0;
  uint16_t* weights = nullptr;
  double scale = 0;
};
// W, H odd: a ring between half and full radius, peaking at 0.75.
BlipRing* BlipRingKernel(int w, int h);
void FreeBlipRing(BlipRing* ring);
// The sum over the kernel centred on (x, y) of (sample * weight) >> 16; the
// kernel must lie inside the image.
uint32_t BlipRingSum(const BlipImage* image, const BlipRing* ring, int x, int y);

// Builds the peak-test matrix; start-up calls it once, later calls do
// nothing. BlipPeakTest builds it when needed.
void BuildBlipTables();
// The shape test at pixel (x, y) of a w x h image (pixel points at it,
// rows rowLen apart): 1 accepts and writes the fitted extremum as (u, v)
// in normalised image coordinates, 0 rejects (flat, saddle, ridge,
// edge-like, or an extremum 2 or more pixels away). Within 2 of the border
// the pixel centre is accepted.
int BlipPeakTest(const uint16_t* pixel, int x, int y, int rowLen, int w, int h, float* out);

// The frame as the blip search sees it: the shot's frame as a 16-bit grey
// image ((R + 2G + B) / 4 of colour rows, a single-channel frame's own
// samples; on an interlaced shot the other field's rows the mean of their
// neighbours), written into `image` when given or into a new one. An
// `image` of another size than the frame's comes back all 0 (logged, and
// reported to the usage statistics). Null without images.
BlipImage* GetBlipSourceImage(QilI* scene, int shot, int frame, BlipImage* image);
// A bottom-up 24-bit picture of the image in grey (the top 8 bits of each
// sample); the caller frees the returned pixels with free().
uint8_t* BlipImageToDib(const BlipImage* image, BITMAPINFOHEADER* header);

// The multiply-high kernels: out[x] = sum over j of (taps[j] * srcs[j][x]) >> 16
// for x in [0, n), summed in 16 bits. kBlipKernelBest picks the widest the
// processor runs.
enum BlipKernelKind { kBlipKernelPlain, kBlipKernelSse2, kBlipKernelAvx2, kBlipKernelBest };
void BlipMulHiSum(BlipKernelKind kind, const uint16_t* const* srcs, const uint16_t* taps, int ntaps,
                  uint16_t* out, int n);
// The sum over x in [0, n) of (a[x] * b[x]) >> 16 (n a multiple of 8).
uint32_t BlipMulHiDot(BlipKernelKind kind, const uint16_t* a, const uint16_t* b, int n);
// The kernels FilterForBlips and BlipRingSum use (tests switch it).
extern BlipKernelKind gBlipKernel;
bool BlipKernelAvailable(BlipKernelKind kind);
