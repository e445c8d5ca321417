// Gaussian kernels and the separable symmetric filters of planar images. A
// kernel is h + 1 floats, tap 0 first (k[-i] = k[i]), made with array new
// and deleted by its caller. Both filters cut off the border the kernel
// cannot cover and give bit-identical results.
#pragma once

#include "planar/zimage.h"

// A normalised Gaussian of `width` (exp(-(i/width)^2)), trimmed of outer
// taps below 2^-12; *hwid gets the half width. A width that is not a
// positive finite number gives the single tap 1.0 and half width 0.
float* GaussKernel(double width, int* hwid);

// (wid - 2 hwidH) x (hei - 2 hwidV), origins moved by the half widths; a
// null kernel or half width 0 skips that direction. Null for a null source,
// both half widths 0, or an output without pixels. Runs on ThePool.
ZImage* ZFilterI2I(const ZImage* src, const float* kernH, int hwidH, const float* kernV, int hwidV);
// The same result on the calling thread through a ring of filtered rows,
// for images of at most 31 x 31; both half widths must be at least 1.
ZImage* ZFilterRing(const ZImage* src, const float* kernH, int hwidH, const float* kernV, int hwidV);
