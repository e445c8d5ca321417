// Comparing two weighted planar images (2 or 4 channels, the weight first):
// the weighted mean absolute difference per picture channel, and the uniform
// lighting shift that matches their weighted means. A pixel weighs the
// product of the two weight channels. Rectangles are inclusive and are cut
// to the images' rows and padded rows. Row sums are added in row order
// whatever the thread count, so pooled and single-thread results agree bit
// for bit.
#pragma once

#include "planar/zimage.h"

// Lower is better; +infinity ("no score") when the covered weight is 0.
// An empty rectangle scores 0 and leaves *weightSum untouched; otherwise
// *weightSum (when given) gets the weight sum W. Both images must have equal
// strides and channel counts.
double ZMaskFOM(const ZImage* p, const ZImage* q, const ZRect& rect, double* weightSum);
// The same, its rows spread over ThePool.
double ZParMaskFOM(const ZImage* p, const ZImage* q, const ZRect& rect, double* weightSum);

// Shifts the picture channels of `adjust` so that its weighted mean equals
// that of `ref` over the rectangle (columns widened to whole groups of four,
// padding included); the weight channel is left alone. Rows run on ThePool
// when `usePool`.
void ZUniformLighting(ZImage* adjust, const ZImage* ref, const ZRect& rect, int usePool);

// Weight sum and absolute weighted differences of row py of p against row
// qy of q over columns x0 .. x1 widened to whole groups of eight (inside the
// padded row): the row sums both scores add in row order.
void ZMaskFOMRow(const ZImage* p, int py, const ZImage* q, int qy, int x0, int x1, double* w, double* d);
