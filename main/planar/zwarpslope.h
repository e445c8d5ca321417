// The slope of a warped score: the derivative of ZParWarpFOM's score with
// respect to the twelve corner values of the quad, from each pixel's
// bilinear image slope in one pass over the pattern, instead of two scores
// a corner value.
#pragma once

#include "planar/zimage.h"
#include "planar/zsampler.h"

// Whether ZWarpFOMSlope can take the pattern and the view: a pattern of
// one picture channel and a plain one-channel view without its own weights
// (whose weight is 0 or 1 and so has no slope).
bool ZWarpSlopeFits(const ZImage* reference, const ZSampler* sampler);

// The score's derivative by corners[0 .. 11] (u, v, w of TL, TR, BL, BR;
// w is held at 1 and gets 0 without is3D) into slope, the rows spread over
// the pool and added in row order (the same bits on any thread count).
// The score's weight sum counts as fixed: it changes only where a pixel
// leaves the frame. False without a score (nothing covered, no plane), for
// a slope that is not finite, or when ZWarpSlopeFits does not hold.
bool ZWarpFOMSlope(const ZImage* reference, const ZSampler* sampler, const double corners[12], int is3D, int wid,
                   int hei, const ZRect& rect, double slope[12]);

// Tests force the plain double-precision row with this.
extern bool ZWarpSlopePlain;
