// Rectifying a planar tracker's corner quad into an axis-aligned weighted
// image, and scoring a candidate quad against a reference pattern row by
// row without keeping the rectified image. Column c and row r of a wid x hei
// rectified plane stand for plane coordinates c / (wid - 1), r / (hei - 1).
#pragma once

#include <cstdint>

#include "planar/zimage.h"
#include "planar/zsampler.h"

// corners: TL, TR, BL, BR, each (u, v, w) in image coordinates; w only
// counts when is3D (a perspective blend). rect: inclusive rectified columns
// and rows to produce.

// Rectifies into dest (made wid x hei when null: 4 channels for a 3- or
// 4-channel source, else 2) and returns it; the groups of eight holding x0
// and x1 are cleared first, so their columns outside the rectangle are 0.
// A plane under 2 pixels wide or high has no plane scale: null, and dest is
// not touched. Rows run on ThePool.
ZImage* ZWarp(ZImage* dest, const ZSampler* sampler, const double corners[12], int is3D, int wid, int hei,
              const ZRect& rect);

// The masked figure of merit of the image ZWarp would give over rect
// against `reference`, bit for bit; `scratch` has the reference's width and
// channels and a row for each pool thread. +infinity ("no score") without
// covered weight or for a plane under 2 pixels; *weightSum (when given)
// gets the weight sum.
class ParallelPool;

// The pool for a pooled score's rows over `pixels` pattern pixels with
// `scratchRows` rows of scratch: null (the caller alone) without a scratch
// row for every thread, or below about 2000 pixels, where handing rows out
// and waiting for them costs more than the rows.
ParallelPool* ZScorePool(int64_t pixels, int scratchRows);

double ZParWarpFOM(const ZImage* reference, ZImage* scratch, const ZSampler* sampler, const double corners[12],
                   int is3D, int wid, int hei, const ZRect& rect, double* weightSum);

// The scores of `count` quads, scores[k] the bits ZParWarpFOM gives for
// corners[k], with the rows of every quad spread over the pool at once.
void ZParWarpFOMs(const ZImage* reference, ZImage* scratch, const ZSampler* sampler, const double (*corners)[12],
                  int count, int is3D, int wid, int hei, const ZRect& rect, double* scores);

// The serial forms, for tasks already running on the pool: ZWarpSerial is
// ZWarp on the calling thread; ZWarpFOM scores like ZParWarpFOM (the same
// bits) using only row `row` of scratch, and scores 0 without sampling when
// x0 >= x1 or y0 >= y1.
ZImage* ZWarpSerial(ZImage* dest, const ZSampler* sampler, const double corners[12], int is3D, int wid, int hei,
                    const ZRect& rect);
double ZWarpFOM(const ZImage* reference, ZImage* scratch, const ZSampler* sampler, const double corners[12],
                int is3D, int wid, int hei, int row, const ZRect& rect, double* weightSum);
// ZWarpFOM that stops, with +infinity, once the summed differences of the
// rows so far exceed `limit`: a score that can only come out higher.
double ZWarpFOMWithin(const ZImage* reference, ZImage* scratch, const ZSampler* sampler, const double corners[12],
                      int is3D, int wid, int hei, int row, const ZRect& rect, double limit, double* weightSum);
