// The control of the fine stage of a tracker's pattern search: which
// trackers take it, its search size around the coarse result, the one
// retry with twice the size when the best offset lands on the border, and
// the shot's hi-res factor and filter as the search uses them.
#pragma once

#include <functional>

// Tracker kinds, as the tracker's kind field holds them.
enum TrackerKind : int {
  kKindPattern = 0,
  kKindBlackSpot = 1,
  kKindWhiteSpot = 2,
  kKindSymmetric = 3,
  kKindPlanar = 4,
  kKindNeural = 5,
};

// The shot's hi-res factor and up-sampling filter as the search uses them.
// Scripts can write any number into both fields: factors other than 1, 2,
// 4 and 8 and filters outside 0 (linear) to 3 (Mitchell-2) mean factor 1
// with the linear filter.
struct HiResSetting {
  int factor = 1;
  int filter = 0;
};
HiResSetting SanitiseHiRes(int factor, int filter);

// A Pattern Match tracker at factor 1 ends after the coarse stage; every
// other kind, and every factor above 1, runs the fine stage.
bool NeedsFineStage(int kind, int factor);

// The fine stage's normalised search half-size: about 2m - 1 hi-res pixels
// each way, (2m - 1) 2 / (W m) by (2m - 1) 2 / (H m).
void FineSearchHalf(int factor, int width, int height, double out[2]);

// The hi-res image size of a frame `size` pixels across at factor m:
// (size - 1) m + 1. The fine stage's rectangles follow the coarse stage's
// rules (PlanCoarseSearch) in this size.
inline int HiResSize(int size, int factor) { return (size - 1) * factor + 1; }

// The pattern half-size the fine metric works with: the spot kinds look at
// 0.6 of the tracker's pattern, the others at all of it.
inline double FinePatternScale(int kind) {
  return kind == kKindBlackSpot || kind == kKindWhiteSpot ? 0.6 : 1.0;
}

// One fine search with the given normalised search half-size around the
// coarse result; returns code 0, 1 or 2 with the position and merit.
using FineSearchFn =
    std::function<int(const double searchHalf[2], double position[2], double* merit)>;

// Runs the fine stage; a border result (code 2) is searched once more with
// twice the size and that result is final. Code 0 fails the whole search
// (outputs untouched); otherwise the fine position and merit replace the
// coarse ones and the fine code is returned.
int RunFineStage(const FineSearchFn& fine, int factor, int width, int height, double position[2],
                 double* merit);
