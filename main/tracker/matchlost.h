// Whether a Pattern Match tracker's best match shows its feature at all.
// The search always answers its best candidate, so over an occluder or a
// flat frame the best is something else. What tells them apart is how
// little of a look of the feature the match explains: the residual of the
// least-squares fit a q + b of the matched pixels q onto the look p, over
// the look's own spread. That share is sqrt(1 - r^2), r the correlation
// of the two; a gain or an offset of the light leaves it alone.
//
// Two looks are asked: the key's pattern, and the feature where the
// tracker last saw it. The key's alone is not enough: as the camera rolls
// or zooms the feature turns and grows against its key, and a correct
// match explains less and less of it (on detailed texture a roll of 3
// degrees and a zoom of 10 % take a third of the correct matches past
// kKeyExplains), while from one frame to the next it hardly changes.
//
// Shares are taken at image resolution, with the coarse stage's pattern,
// about the final position: the fine stage's merit is not on that scale
// (up-sampled hard edges leave a residual at the right place too).
#pragma once

#include <cstdint>

#include "tracker/matchframe.h"
#include "tracker/region8.h"
#include "tracker/trackdecide.h"

struct LIRegion;
struct TrackImages;

// A match the key's pattern explains within kKeyExplains is kept (unless
// it crept, below). One it explains less is kept only where the look of
// the last frame that saw the feature explains it within kSeenExplains
// (it passes the key's limit on natural texture at 0.55 under noise and a
// 1.2-pixel blur, 0.54 along a gain ramp that rolls and zooms; matches of
// an occluder or of the texture beside the feature start at 0.65) and it
// lay inside its search area.
constexpr double kKeyExplains = 0.5;
// Noise on both images caps what even the right place explains: with
// spreads (variances) v and w, of which noise makes n and m, a perfect
// match correlates only sqrt((v - n) / v * (w - m) / w), the product of
// the two reliabilities under the root. A faint pattern's correct match
// under grain then leaves more than kStandsOutBelow (on the tracking
// benchmark's grainy shots such losses, and the frames their trackers then
// lost, were most of the good frames lost). So a poor match is also judged
// by its share as the correlation over that root leaves it, each noise
// estimated from its own pixels (NoiseVariance8): near its track (within
// kLookJumpPx of the prediction) and where the light did not surely change,
// the key's pattern within kKeyExplains or the last look within
// kSeenExplains keeps it. The lighting-invariant form, which has no walk
// behind it, forgives the last look only, and only within kFitApartPx of
// the prediction (within 5 px its matches more than 3 px off
// on the grainy shot keyed at the zoom's extreme rose from 13 to 22 in
// 40,000); in the first frame after the key, whose prediction is the key's
// own place however the feature moved, within kStandsOutJumpPxF (there
// within kFitApartPx lost trackers near the frame's corners from their
// first frame on, and a seventh of the good frames the grainy shots lost).
// A reliability is taken as kLeastReliable at least: a pattern mostly
// noise is not made to explain twice what it does.
constexpr double kLeastReliable = 0.5;
constexpr double kSeenExplains = 0.6;
// Where neither explains a match, noise may hide a correct one in a faint
// pattern (at a gain of 0.6 and noise of 3 grey levels the key's share of
// correct matches of faint blobs reaches 0.78): a match inside its area
// whose key share is within kStandsOutBelow is kept where the fit there
// explains kStandsOut times as much of the pattern (r^2, 1 - share^2) as
// at any place kRingPx or more from it (kStandsOutF for the
// lighting-invariant form); a chance match has places as good about it.
// Not for a pulled match where the light changed. The ratio is of what is
// explained, not of the shares: under grain a faint pattern's correct match
// leaves a share of 0.7 to 0.85 and the places about it near 1, which no
// ratio of shares can tell apart (on the tracking benchmark's grainy shots
// such matches lost in the first frames after the key lost the tracker for
// the rest of the shot: a quarter of all samples). The lighting-invariant
// form is held tighter: it has no fit walk behind it, and its chance
// matches stood out at 2 on the grainy shots.
constexpr double kStandsOutBelow = 0.85;
constexpr int kRingPx = 10;
constexpr double kStandsOut = 1.6;
constexpr double kStandsOutF = 2.5;
// Neither is asked of a match that jumped off the track: a look vouches
// for a match no more than kLookJumpPx from where the search was centred
// (the track's prediction), standing out only within kStandsOutJumpPx
// (kStandsOutJumpPxF for the lighting-invariant form). The
// feature moves with its track, so a correct match lies near the
// prediction; the texture beside it that the key's pattern now fits better
// does not, and the look of the frame before, or the places about it, can
// fit it all the same (on grainy footage that rolls and zooms one was kept
// 18 px off, and the looks of its own frames then kept it there for the
// next 30). After a lost run of a few frames the prediction is poorer:
// most correct matches lie within 5 px of it, some 10 px and more. At the
// first frame after the key the prediction is the key's own place, and the
// feature may have moved 6 px: an 8-bit match that stands out may lie as
// far as a look may vouch, its fit walk catching one that crept. A
// lighting-invariant one, with no walk behind it, within kStandsOutJumpPxF:
// that far still reaches such a feature (within 5 px, trackers at the
// frame's corners, which zoom and pan move fastest, were lost from the first
// frame on: a fifth of the good frames the grainy benchmark shot lost),
// while within 10 px one match was kept 46 px off.
constexpr double kLookJumpPx = 10;
constexpr double kStandsOutJumpPx = kLookJumpPx;
constexpr double kStandsOutJumpPxF = 8;
// Right after a frame that saw the feature, the track's motion predicts
// where it is to a pixel or two, while a chance match (an occluder, the
// texture beside a faint feature) lands anywhere in the search area: an
// 8-bit match within kNearPredictionPx of the prediction whose key share is
// within kNearPredictionBelow is kept without the looks or standing out.
// Not where the light surely changed: a match the sums pull creeps off its
// feature a little each frame and so stays near its prediction. (On the
// tracking benchmark's grainy shots this kept a tenth to a sixth of the
// good frames lost, with no more matches more than 3 px off; within 3 px
// it kept more such matches.) There it is kept only where the key's
// pattern explains it within kKeyExplains but for the noise of both, the
// walk found no better fit and the prediction knows the track's motion
// (the frame before is not the key's): an edge that a roll or a zoom
// brings into the pattern grows its spread as a light would, and such
// correct matches refused lost the grainy building shot's trackers for the
// rest of it (a sixth of the good frames it lost, with no more matches
// more than 3 px off). The lighting-invariant form, which has no
// walk to catch a match sliding along an edge, within kNearPredictionPxF:
// there it kept a sixth of the good frames its grainy shots lost with no
// more such matches, while within 1.25 px they rose from 14 to 20.
constexpr double kNearPredictionPx = 2;
constexpr double kNearPredictionPxF = 1;
constexpr double kNearPredictionBelow = 0.95;

// The noise variance (grey levels squared) of the w x h window of a region
// whose left and top are dx, dy pixels in, estimated from the second
// differences of each component along its rows and down its columns (a
// ramp or a smooth shape leaves them near zero): the smaller half of them,
// as noise alone would leave them (edges and fine detail make the larger
// half). Grain softened over a pixel differs less between neighbours than
// white noise does, so it is underestimated and less is forgiven. 0 where
// the window gives fewer than two differences.
double NoiseVariance8(const ImageRegion8& region, int dx, int dy, int w, int h);

// The share for two regions of one size (all three components, or the
// float values); 1 when either is featureless, they do not correlate at
// all or their sizes differ.
double ResidualShare(const ImageRegion8& pattern, const ImageRegion8& area);
double ResidualShare(const LIRegion& pattern, const LIRegion& area);

// Where a tracker last showed its feature before the frame judged: the
// nearest frame on the side it comes from whose position is valid, within
// kSeenWithinFrames, and that position (normalised, raw). No frame:
// nothing seen (a look older than that is no fresher than the key's, and
// a long lost run would otherwise be read back at every frame). `key`:
// that frame is the key's own, where the track's prediction knows no
// motion yet.
constexpr int kSeenWithinFrames = 64;
struct LastSeen {
  int frame = -1;
  double found[2] = {0, 0};
  bool key = false;
};

// Whether a Pattern Match tracker's match at `found` (normalised, in a
// width x height frame) is lost, judged through the channel as its pattern
// was cut (the 8-bit search's or the lighting-invariant one's form);
// `predicted` where the search was centred (normalised, raw), `onBorder`
// whether the search's best lay on the border of its area,
// `seen` where the tracker last saw the feature. A match whose pattern does
// not fit in the frame is lost; one whose pixels cannot be fetched is not
// judged.
//
// A share is the smallest of the whole-pixel places that bracket the found
// one: a pixel's bracket forgives a hard-edged pattern the sub-pixel place
// that one whole-pixel area misses. The last look is laid as it was cut,
// the part of a pixel it lay off its whole-pixel rectangle taken off the
// found place.
//
// Sums of absolute differences are pulled by a change of light towards the
// places whose brightness fits, so on smooth texture an 8-bit match creeps
// off its feature frame by frame while it still correlates well. The fit
// is not pulled: walked downhill over whole pixels from the bracket's best
// place (kFitWalkPx past it at most), it settles on the feature. A match
// whose walk ends more than kFitApartPx away (kFitNearPx where the key
// explains it poorly) at a share under kFitClearlyLower times the
// bracket's (a valley along an edge, nearly level, is no disagreement) has
// crept off. Where the pixels leave no more than kLightChanged times the
// fit's residual as they are, without its gain and offset, or their level
// is within kLightChanged of the pattern's spread and within what noise
// explains and their spread within kLightChanged of the pattern's, the
// light has not changed there and the sums find what the fit finds: no
// walk. (Grain alone leaves more than the fit's residual, since the fit's
// gain takes up part of it: 2 / (1 + r) times, r the correlation, past
// kLightChanged once r is under 0.82, as in faint patterns; and it moves a
// faint pattern's level, and its spread, by more than a tenth of its
// spread. Grain then read as a change of light, and the walk over its
// noise, or the fresh look it then asks for, lost correct matches.) A
// match stands out unless the light changed beyond what noise explains of
// the spread too. A pulled match agrees with a look only while the last is
// of the frame before: after a lost run it is kept only where it stands
// out. The last look is walked the same way (kFitNearPx): a match that one
// look explains but that lies off where that look settles jumped off it
// (the lighting-invariant fit drifts so along clipped highlights).
constexpr double kFitApartPx = kSearchesApartPx;  // as the searches from two keys
constexpr double kFitNearPx = 1.5;
constexpr double kFitClearlyLower = 0.8;
constexpr int kFitWalkPx = 4;
constexpr double kLightChanged = 1.1;
constexpr double kNoiseSamplesPer = 12;  // samples (3 a pixel) per independent one
bool MatchLost(const ImageRegion8& pattern, const TrackImages& images, int frame, int width,
               int height, int channel, const double found[2], const double predicted[2],
               bool onBorder, const LastSeen& seen);
bool MatchLost(const LIRegion& pattern, const TrackImages& images, int frame, int width,
               int height, int channel, const double found[2], const double predicted[2],
               bool onBorder, const LastSeen& seen);

// Whether a match's look belongs elsewhere in the key frame: a hop to a
// look-alike, which the track's prediction can lead the search to. The
// pattern comes from the key, so the look of the frame at `found`
// (normalised; pw x ph pixels, as the pattern) is searched for in
// `keyFrame` within kKeyHopRangePx of the key's own place `key`
// (normalised, raw): its true correspondence, the look-alike's own place,
// fits it best. Where that best lies more than kKeyHopPx from the key's
// place and no place within kKeyHopPx of it fits within kKeyHopAlike of
// the best (as the coarse search takes alike places: grain, and the roll
// and zoom between the key and the frame, change a correct look that
// much), the look is another feature's; *hopPx is then where it fits, less
// the key's place (key pixels). Sums of absolute differences, or the
// lighting-invariant fit for that form (`li`). False where the regions
// cannot be read.
//
// Asked only of a match more than kKeyHopCheckPx from its prediction: on
// the benchmark's photographs those are 2 to 11 % of the matches (a check of
// every match slowed factor 1 fivefold) and most of the hops. Within 40 px
// the check found a few more hops there, and factor 1 on the grainy
// building front ran at 0.38 times plain LK's speed (0.43 within 32 px).
// A hop of d pixels in the key is one of about d (1 +- kKeyHopChange) in
// the frame (roll of 3 degrees, zoom of 10 %).
//
// The key does not change, so `cache` (the tracker's, one a pass) keeps its
// area and how far each of its windows lies from the one at the key's
// place; by the triangle's rule a window far from that one cannot fit the
// look better than the places by the key's place, and is not scored. The
// answer is the whole search's. On the clean brick wall of the tracking
// benchmark all but 2 to 3 % of the windows go unscored, on its grainy
// photographs a half to four fifths (every window shares the grain).
constexpr int kKeyHopRangePx = 32;
constexpr double kKeyHopPx = 2;
constexpr double kKeyHopAlike = 0.2;
constexpr double kKeyHopCheckPx = 2;
constexpr double kKeyHopChange = 0.12;
bool LooksElsewhereInKey(const TrackImages& images, int frame, int width, int height, int channel,
                         bool li, int pw, int ph, const double found[2], int keyFrame,
                         const double key[2], KeyHopCache* cache, double hopPx[2]);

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
