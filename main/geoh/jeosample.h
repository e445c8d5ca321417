// Probes of image-based GeoH tracking: 16 x 16 patches cut out of a float
// crop of a frame at a sub-pixel position, axis-aligned or rotated, and the
// weighted absolute difference of two of them. Pure computation on memory:
// any number of pool threads sample and compare at once, each into its own
// probe.
#pragma once

#include <cstdint>

#include "planar/zimage.h"

constexpr int JEOPROBE_SIZE = 16;

// A 16 x 16 patch: sample (x, y) of channel k at y * lstride + k * cstride
// + x, each line holding its channel rows one after the other.
struct JeoProbePattern {
  float* data;  // 64-byte aligned, 256 floats a channel
  int32_t wid;
  int32_t hei;
  int32_t cstride;  // 16
  int32_t lstride;  // 16 * nchan
  int32_t nchan;    // 1 or 3: that of the crop it is sampled from
  int32_t inBlock;  // 1: part of a JeoProbeBlock, freed with it only
};

// A probe of nchan (1 to 4) channels with its samples zeroed; retries
// while memory can be freed, null when none can.
JeoProbePattern* JeoProbeNew(int nchan);
// Frees a probe of JeoProbeNew; leaves one of a block alone.
void JeoProbeFree(JeoProbePattern* probe);

// n probes of nchan channels in one allocation, for the reference patterns
// of a node: the pool threads that sample them allocate nothing, and the
// node frees them at once. Samples are not zeroed. Null when memory cannot
// be had (or n < 1).
struct JeoProbeBlock;
JeoProbeBlock* JeoProbeBlockNew(int n, int nchan);
JeoProbePattern* JeoProbeBlockAt(JeoProbeBlock* block, int i);
void JeoProbeBlockFree(JeoProbeBlock* block);

// The axis-aligned patch centred at shot pixel (x, y): 1 (probe untouched)
// when its 17 x 17 source samples do not all lie in the crop, else 0.
int JeoSampleProbe(const ZImage* image, JeoProbePattern* probe, double x, double y);
// The patch rotated by the angle A (its columns run along (cosA, sinA)):
// 1 when the centre lies within 12 samples of the crop's border, else 0.
int JeoSampleProbeRotated(const ZImage* image, JeoProbePattern* probe, double x, double y, double cosA,
                          double sinA);
// JeoCompareProbes(ref, patch, weights) of the axis-aligned patch at
// (x, y), into *error without storing the patch (the same bits): 1 (error
// untouched) where JeoSampleProbe would leave the crop, else 0. ref has
// 1 or 3 channels, no more than the crop.
int JeoSampleCompareProbe(const ZImage* image, const JeoProbePattern* ref, const JeoProbePattern* weights, double x,
                          double y, double* error);
// Sum over all samples and channels of |w * (ref - cmp)|, the weights a
// one-channel 16 x 16 table; products and each line's sum in single
// precision, the lines summed in double. ref must be 16 x 16 and cmp laid
// out as ref.
double JeoCompareProbes(const JeoProbePattern* ref, const JeoProbePattern* cmp, const JeoProbePattern* weights);
