// Nearest, BiLinear and the kernel filters over a whole row of the coordinate map at once: the
// same arithmetic as ReadMapBlock followed by SampleNearest,
// SampleBilinear or SampleKernel (blocksampler.h), operation for operation, so the pixels
// are bit for bit theirs; but each output pixel's four channels travel as
// one vector and are written at once, with no pass over intermediate
// blocks. The forms use SSE4.1 (maprow_sse41.cpp) and match the block
// samplers' SSE4.1 rounding; call them only where CpuFeatures has
// CPU_FEATURE_SSE41.
#pragma once

#include "aeplugin/blocksampler.h"

// One row of map pixels (16-bit or float ARGB, of the sampler's depth) and
// the transform from map channel to source coordinate.
struct MapRowSpec {
  const void* map;  // the row's first map pixel
  int count;        // pixels to sample and write
  float xScale, yScale, xOffset, yOffset;
  float weightScale;  // applied to the 16-bit weight only (2^-15)
  // Nearest writes the row with non-temporal stores, which skip reading the
  // output's lines before writing them (RenderRow says when).
  bool stream;
};

// Write m.count pixels of s.pixelBytes from out. The sampler has depth 16
// or 32 and an image (pixels, width and height set).
void MapRowNearestSse41(const BlockSampler& s, const MapRowSpec& m, void* out);
void MapRowBilinearSse41(const BlockSampler& s, const MapRowSpec& m, void* out);
// The sampler also has a table and square taps, 4 x 4 or 6 x 6.
void MapRowKernelSse41(const BlockSampler& s, const MapRowSpec& m, void* out);
