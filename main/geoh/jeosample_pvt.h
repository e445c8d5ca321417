// The inner loops of the axis-aligned sampler and the comparison, each in
// an eight-wide form and a plain twin with the same operation order (the
// one-pass comparison also sixteen wide), so the results agree bit for bit
// and tests can force each path.
#pragma once

#include "geoh/jeosample.h"

namespace jeosample_pvt {

// Weights of the four bilinear neighbours, the same for every sample.
struct Bilinear {
  float w00, w10, w01, w11;
};

// One channel of a probe: dst[i * dstride + j] = w00 * s[i][j] + w10 *
// s[i][j + 1] + w01 * s[i + 1][j] + w11 * s[i + 1][j + 1] (added left to
// right) over 16 x 16 samples, s lines sstride floats apart.
void SampleChannelPlain(const float* src, int sstride, const Bilinear& w, float* dst, int dstride);
void SampleChannelAvx(const float* src, int sstride, const Bilinear& w, float* dst, int dstride);

// Sum of |w[i][j] * (a - b)| over the 16 x 16 samples of nchan channels.
// Column j and j + 8 of a line are added in single precision, then the
// channels of the line in order; each line's eight sums go into double
// lanes, even and odd lines apart (two short chains rather than one long
// one), and the lanes are added in a fixed order at the end.
double CompareProbesPlain(const JeoProbePattern* ref, const JeoProbePattern* cmp, const float* w, int wstride);
double CompareProbesAvx(const JeoProbePattern* ref, const JeoProbePattern* cmp, const float* w, int wstride);

// The comparison of ref with the probe SampleChannel would cut from src
// (channel k at src + k * scstride), without storing the probe: the same
// samples and the same order of operations as sampling then comparing.
double SampleComparePlain(const float* src, int sstride, int64_t scstride, const Bilinear& b, const JeoProbePattern* ref,
                          const float* w, int wstride);
double SampleCompareAvx(const float* src, int sstride, int64_t scstride, const Bilinear& b, const JeoProbePattern* ref,
                        const float* w, int wstride);
// The sixteen-wide form takes ref of 1 or 3 channels only.
double SampleCompareAvx512(const float* src, int sstride, int64_t scstride, const Bilinear& b,
                           const JeoProbePattern* ref, const float* w, int wstride);

// Whether the eight-wide forms run (the processor has AVX, unless a test
// turned them off).
extern bool UseAvx;
// Whether the one-pass comparison runs sixteen wide (the processor has
// AVX-512F, unless a test turned it off); it needs UseAvx too.
extern bool UseAvx512;

}  // namespace jeosample_pvt
