// Whether a Pattern Match tracker's best match shows its feature at all.
// The search always answers its best candidate, so over an occluder or a
// flat frame the best is something else. What tells them apart is how
// little of the pattern the match explains: the residual of the
// least-squares fit a q + b of the matched pixels q onto the pattern, over
// the pattern's own spread. That share is sqrt(1 - r^2), r the correlation
// of the two; a gain or an offset of the light leaves it alone, so a fade
// that the sums of absolute differences still match through is kept.
#pragma once

#include "tracker/region8.h"

struct LIRegion;
struct TrackImages;

// A match whose share passes this is lost: r must stay above 0.87. On
// natural texture (tracklost_test) correct matches reach 0.34 clean; 0.5
// flags every hidden frame there and no clean one, and one correct frame
// in seven under noise and a 1.2-pixel blur (0.45 flagged one in four).
constexpr double kLostResidualShare = 0.5;

// The standard deviation of the pattern's values: the merit of the
// lighting-invariant fit with gain 0, so the fit's merit over it is the
// share. 0 for a featureless pattern.
double PatternSpreadLI(const LIRegion& pattern);

// The share for two regions of one size (all three components); 1 when
// either is featureless or they do not correlate at all.
double ResidualShare(const ImageRegion8& pattern, const ImageRegion8& area);

// The share of the pattern against the frame's pixels about `found`
// (normalised), through the channel; negative when the area cannot be
// read (outside the frame, a failed fetch).
double ResidualShareAt(const ImageRegion8& pattern, const TrackImages& images, int frame, int width,
                       int height, int channel, const double found[2]);
