// The integer coarse stage of a tracker's pattern search: at the image's
// own resolution the whole search area is matched with the pattern cut from
// the reference frame (8-bit regions, sum of absolute differences).
//
// Positions are normalised: u = 2 (x + 0.5) / W - 1 for pixel x of a frame
// W pixels wide, likewise v. Pattern and search sizes are half-sizes in
// normalised units (0.5 s W image pixels each way for a half-size s).
#pragma once

#include <cmath>

#include "core/base/win32.h"
#include "tracker/patsearch.h"
#include "tracker/region8.h"

// Fetches an 8-bit region of a frame (frame pixels, end-exclusive rect) in
// the fetch's component order into `out`; false when the frame cannot be
// read. Rows padded to 4 pixels, padding zero.
struct Region8Source {
  void* context;
  bool (*fetch)(void* context, int frame, const RECT& rect, ImageRegion8* out);
};

// The coarse pattern of one cache slot, reused while the reference frame,
// channel and pattern rectangle stay the same. The slot remembers a new
// frame and channel even when the fetch fails; it then holds no pattern and
// fetches again at the next request.
struct CoarsePatternSlot {
  int refFrame = -1, channel = -1;
  bool valid = false;
  ImageRegion8 pattern;
};

struct CoarseRequest {
  int frame = 0, refFrame = 0;
  int width = 0, height = 0;       // frame size in pixels
  double predicted[2] = {0, 0};    // where to search, normalised
  double reference[2] = {0, 0};    // the feature in the reference frame
  double patternHalf[2] = {0, 0};  // normalised half-sizes
  double searchHalf[2] = {0, 0};
  int channel = kChannelRGB;
};

// Pixel rectangles of a coarse search, computed from a request.
struct CoarseGeometry {
  RECT search{};              // clipped to the frame, right/bottom exclusive
  RECT pattern{};             // inside the frame
  double refX = 0, refY = 0;  // the reference point in frame pixels
};

// The pattern's pixels across (down) for its half size `half` (normalised)
// on a frame `size` pixels across (down): odd, about its centre pixel.
inline int CoarsePatternSpan(double half, int size) {
  return 2 * static_cast<int>(std::nearbyint(0.5 * half * size)) + 1;
}

// False when the search area is not wider (taller) than the pattern or the
// pattern leaves the frame: the search then fails with code 0.
bool PlanCoarseSearch(const CoarseRequest& request, CoarseGeometry* geometry);

// The coarse search's choice among places that fit alike: the candidate
// the request predicts, and the share of the best's score within which
// another place fits as well by the grain of the pattern (softened over
// about a pixel, so one pixel in kPixelsPerIndependent is its own);
// `squared` for the lighting-invariant fit's squared residuals (LIMatch
// settles them so only where the best is a look-alike).
constexpr double kPixelsPerIndependent = 4;
Preference CoarsePreference(const CoarseRequest& request, const CoarseGeometry& geometry,
                            bool squared);
// The alike share of squared residuals for one of plain ones: they spread
// twice as much, near enough.
inline double SquaredAlike(double share) { return (1 + share) * (1 + share) - 1; }
// The fine stage's: its search is centred on the coarse stage's match, so
// of the places there that fit equally (along a clean edge every one does)
// the nearest to that centre is taken, whatever the best. Only equal fits:
// within the grain's noise, as the coarse stage takes them, the factor-4
// grainy shots lost more frames and ran a fifth slower.
Preference FinePreference(const CoarseRequest& request, const CoarseGeometry& geometry);

// The coarse stage: code 0, 1 or 2 as for MatchSAD8 choosing as
// CoarsePreference says; on success the found
// position (normalised, raw) and the figure of merit (divisor 765 a pixel).
// On failure the outputs are left untouched. `slot` may be null.
int CoarseSearch(const Region8Source& source, const CoarseRequest& request, CoarsePatternSlot* slot,
                 double position[2], double* merit);
