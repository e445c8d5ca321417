// Bilinear sampling of planar images at frame positions, 64 at a time, and
// the start-up resampling kernel tables.
#pragma once

#include <cstdint>

#include "planar/zimage.h"

struct ZSampler;

// Up to 64 positions in frame pixel coordinates (pixel centres at integers).
struct ZPointBlock {
  static constexpr int kMax = 64;
  int32_t n;  // 1 .. 64
  alignas(32) float x[kMax];
  alignas(32) float y[kMax];
};

// Writes n floats into each of 2 (1 or 2 source channels) or 4 (3 or 4)
// channel runs of dst, from element `offset` of dst->data, runs dst->cstride
// apart. Channel 0 is the weight: the in-bounds indicator for sources
// without a weight, the interpolated source weight, zeroed out of bounds,
// for sources with one. Pixels outside the image repeat its edges; a
// position that is not finite is out of bounds with every value 0.
typedef void (*ZSampleFunc)(const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset);

// The view of one image that the sample functions read; freed with free().
struct ZSampler {
  const float* base;  // channel 0 of frame pixel (0, 0); may lie outside the samples
  int32_t rowstep;    // bytes from one row to the next
  int32_t pixstep;    // bytes from one pixel to the next
  int32_t cstride;    // floats from one channel run to the next
  int32_t nchin;      // channels of the image, 1 to 4
  ZSampleFunc sample;
  int32_t srcwid, srchei;
  float xmin, ymin, xmax, ymax;  // the image's pixels in frame coordinates, inclusive
  float white, maxval;
};

void ZBilinearSample1(const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset);
void ZBilinearSample2(const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset);
void ZBilinearSample3(const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset);
void ZBilinearSample4(const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset);
// Index nchin - 1.
extern const ZSampleFunc ZBilinearSamplers[4];

// A new view of `img` with `sample` left empty; the caller picks it with
// ZPickSampler. The image must outlive the view.
ZSampler* ZMakeSampler(const ZImage* img);
// sample = ZBilinearSamplers[nchin - 1]; asserts "nchin >= 1 && nchin <= 4".
void ZPickSampler(ZSampler* s);

// A view holding its own copy of `img` with each pixel's channels side by
// side (cstride 1, pixstep 16), its sample function picked: the same bits
// as ZMakeSampler's view, with one load per corner for every channel
// instead of one per channel. The image need not outlive it; freed with
// free(). Null without memory or for a view over 2^31 bytes.
ZSampler* ZMakePackedSampler(const ZImage* img);
void ZBilinearSamplePacked(const ZSampler* s, const ZPointBlock* pts, ZImage* dst, int64_t offset);

// The two-dimensional weight tables of the wide resamplers: 64 x 64 phase
// entries (row phase major), Lanczos-2 and Mitchell-Netravali (B = C = 1/3)
// of 16 floats (4 x 4 taps at -1 .. 2), Lanczos-3 of 40 (6 x 6 at -2 .. 3,
// then 4 zeros). Null until ZBuildKernelTables ran.
extern const float* ZLanczos2Table;
extern const float* ZLanczos3Table;
extern const float* ZMitchellTable;
// Builds the tables once (later calls change nothing); start-up calls it
// before any reader runs.
void ZBuildKernelTables();
