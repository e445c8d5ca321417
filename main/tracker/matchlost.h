// Whether a Pattern Match tracker's best match shows its feature at all.
// The search always answers its best candidate, so over an occluder or a
// flat frame the best is something else. What tells them apart is how
// little of the pattern the match explains: the residual of the
// least-squares fit a q + b of the matched pixels q onto the pattern, over
// the pattern's own spread. That share is sqrt(1 - r^2), r the correlation
// of the two; a gain or an offset of the light leaves it alone, so a fade
// that the sums of absolute differences still match through is kept.
//
// The share is taken at image resolution, with the coarse stage's pattern,
// about the final position: the fine stage's merit is not on that scale
// (up-sampled hard edges leave a residual at the right place too).
#pragma once

#include <cstdint>

#include "tracker/region8.h"

struct LIRegion;
struct TrackImages;

// A match whose share passes this is lost: r must stay above 0.87. On
// natural texture (tracklost_test) correct matches reach 0.34 clean; 0.5
// flags every hidden frame there and no frame in view of clean texture or
// markers, and one correct frame in seven under noise and a 1.2-pixel
// blur.
constexpr double kLostResidualShare = 0.5;

// The share for two regions of one size (all three components, or the
// float values); 1 when either is featureless, they do not correlate at
// all or their sizes differ.
double ResidualShare(const ImageRegion8& pattern, const ImageRegion8& area);
double ResidualShare(const LIRegion& pattern, const LIRegion& area);

// The smallest share of the pattern against the frame's pixels at the
// whole-pixel places that bracket the found one (normalised, in a width x
// height frame), through the channel as the pattern was (the 8-bit
// search's or the lighting-invariant one's form). A pixel's bracket
// forgives a hard-edged pattern the sub-pixel place that one whole-pixel
// area misses, and a best held off the feature by a search area that holds
// part of it (the next prediction brings it in). Negative when no place
// can be read (outside the frame, a failed fetch).
double ResidualShareNear(const ImageRegion8& pattern, const TrackImages& images, int frame,
                         int width, int height, int channel, const double found[2]);
double ResidualShareNear(const LIRegion& pattern, const TrackImages& images, int frame, int width,
                         int height, int channel, const double found[2]);

namespace matchlost_pvt {
// The fit's whole sums over `rows` rows of n bytes, pattern a and area b
// (strides in bytes): out = {sum a, sum b, sum a^2, sum b^2, sum a b}. The
// plain loop and its 32-byte twin, equal for every input; rows up to 65536
// bytes.
void FitSums8Plain(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n, int rows,
                   uint64_t out[5]);
void FitSums8Avx2(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n, int rows,
                  uint64_t out[5]);
}  // namespace matchlost_pvt
