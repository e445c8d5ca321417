// The effect's own samplers: each takes a block of up to 64 source
// positions, samples an image at all of them and writes as many consecutive
// output pixels. Coordinates are in pixels with pixel centres at integers;
// (0, 0) is the centre of the first pixel of the first row, y grows
// downward. Pixels hold four channels in memory order alpha, red, green,
// blue, each 8-bit or 16-bit unsigned (32768 is full scale) or float; within
// a sampler they travel as channel blocks in the order R, G, B, A.
//
// A coordinate that is not a number, is infinite or has a magnitude of 2^24
// or more counts as outside the image: that element reads pixel (0, 0) at
// phase 0 and its result is 0 in every channel.
#pragma once

#include <cstdint>

#include "aeplugin/floatblock.h"

struct MapCoordinateBlock {
  FloatBlock x;       // source column
  FloatBlock y;       // source row
  FloatBlock weight;  // nominally 0 to 1
};

// Cleared, then filled by the row functions. Nearest and BiLinear read the
// fields up to height only.
struct BlockSampler {
  const void* pixels;  // the image's first pixel
  int32_t rowBytes;
  int32_t pixelBytes;  // 4, 8 or 16
  int32_t depth;       // bits per channel: 8, 16 or 32
  int32_t width;
  int32_t height;
  float colourMax;  // upper clamp of red, green and blue in the kernel sampler
  float alphaMax;   // upper clamp of alpha in the kernel sampler
  int32_t tapsX;    // 4 or 6
  int32_t tapsY;
  int32_t tapOffsetX;  // taps before the tap at floor(x): 1 or 2
  int32_t tapOffsetY;
  float phases;       // sub-pixel phases an axis: 64
  float entryStride;  // floats a table entry: 16 or 40
  const float* table;
};

// R, G, B and A of the pixels at (x, y), integral and inside the image, for
// the first count(x) elements.
void GatherPixels(const BlockSampler& s, const FloatBlock& x, const FloatBlock& y, FloatBlock& r,
                  FloatBlock& g, FloatBlock& b, FloatBlock& a);
// Writes count(r) pixels from out, pixelBytes apart; integer channels by
// truncation toward zero (saturated to the channel's range).
void StorePixels(const BlockSampler& s, const FloatBlock& r, const FloatBlock& g,
                 const FloatBlock& b, const FloatBlock& a, void* out);

// Nearest pixel; a one-pixel band around the image repeats its edge, farther
// out is transparent black. The result is scaled by the map weight, taken
// within 0 to 1 (a NaN weight counts as 0).
void SampleNearest(const BlockSampler& s, const MapCoordinateBlock& m, void* out);
// Bilinear between the four pixels around the point, edges clamped; a point
// whose floor lies outside the image is transparent black. Scaled by the map
// weight as Nearest is (rounded to nearest even for integer channels).
void SampleBilinear(const BlockSampler& s, const MapCoordinateBlock& m, void* out);
// The separable kernel of s.table: taps outside the image carry no weight and
// the rest are renormalised; results are clamped to 0 to colourMax (alphaMax
// for alpha). The map weight scales alpha only.
void SampleKernel(const BlockSampler& s, const MapCoordinateBlock& m, void* out);
