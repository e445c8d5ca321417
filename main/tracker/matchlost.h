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
#include "tracker/trackdecide.h"

struct LIRegion;
struct TrackImages;

// A match whose share passes kLostShareOnBorder is lost unless it lay
// inside its search area and stands out (MatchLost): then
// kLostShareInside, where the match explains half of the pattern's
// variance, is the limit. On natural texture (tracklost_test) correct
// matches reach 0.49 clean, 0.57 under noise and a 1.2-pixel blur and 0.86
// where a gain clips the highlights; chance matches over an occluder start
// at 0.82 inside the area, and a search reaching past an occluder finds the
// scene beside the feature on its border at 0.51.
constexpr double kLostShareInside = 0.7071;
constexpr double kLostShareOnBorder = 0.5;

// The share for two regions of one size (all three components, or the
// float values); 1 when either is featureless, they do not correlate at
// all or their sizes differ.
double ResidualShare(const ImageRegion8& pattern, const ImageRegion8& area);
double ResidualShare(const LIRegion& pattern, const LIRegion& area);

// Whether a Pattern Match tracker's match at `found` (normalised, in a
// width x height frame) is lost, judged through the channel as its pattern
// was cut (the 8-bit search's or the lighting-invariant one's form);
// `reach` is the search's half-size in pixels, `onBorder` whether its best
// lay on the border of its area. A match that cannot be read (outside the
// frame, a failed fetch) is not judged lost.
//
// The share is the smallest of the whole-pixel places that bracket the
// found one: a pixel's bracket forgives a hard-edged pattern the sub-pixel
// place that one whole-pixel area misses, and a best held off the feature
// by a search area that holds part of it (the next prediction brings it
// in).
//
// Within kLostShareOnBorder a match is kept, with one exception for the
// 8-bit search: sums of absolute differences are pulled by a change of
// light towards the places whose brightness fits, so on smooth texture a
// match creeps off its feature frame by frame while it still correlates
// well. The fit is not pulled: walked downhill over whole pixels from the
// bracket's best place (kFitWalkPx past it at most), it settles on the
// feature. A match whose walk ends more than kFitApartPx away at a share
// under kFitClearlyLower times the bracket's (a valley along an edge,
// nearly level, is no disagreement) has crept off. Where the pixels leave
// no more than kLightChanged times the fit's residual as they are, without
// its gain and offset, the light has not changed there and the sums find
// what the fit finds: no walk (four matches in five on clean natural
// texture, half on soft blobs). The lighting-invariant search minimises
// the fit itself and needs no walk.
//
// Between the two limits a match inside its area is kept only where it
// stands out, as blurred footage's correct matches do and a chance match
// does not: over the places within `reach` of it the bracket holds the
// lowest share, and every other valley (a place no higher than its eight
// neighbours, kValleyApart places or more away) is kStandsOut times higher
// or more. Over an occluder or along a clipped gain, where several places
// fit about as poorly, the next valley lies within 15 %. A match of the
// sums is given this band only where the light has not changed: along a
// gain ramp one of its drifting tracks found a place 73 pixels off that
// stood out so.
constexpr double kFitApartPx = kSearchesApartPx;  // as the searches from two keys
constexpr double kFitClearlyLower = 0.8;
constexpr int kFitWalkPx = 4;
constexpr double kLightChanged = 1.1;
constexpr int kValleyApart = 3;
constexpr double kStandsOut = 1.25;
bool MatchLost(const ImageRegion8& pattern, const TrackImages& images, int frame, int width,
               int height, int channel, const double found[2], const int reach[2], bool onBorder);
bool MatchLost(const LIRegion& pattern, const TrackImages& images, int frame, int width,
               int height, int channel, const double found[2], const int reach[2], bool onBorder);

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
