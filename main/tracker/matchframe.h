// The pattern search of one tracker in one frame: the coarse stage at the
// image's own resolution over the whole search area, then (for every kind
// but a Pattern Match tracker at hi-res factor 1) the fine stage a few
// hi-res pixels around the coarse result with the metric of the kind:
// sums of absolute differences for Pattern Match, the spot metric for Black
// and White spot, the point-symmetry metric for Symmetric spot trackers.
//
// Positions are normalised and raw (without the animated offset); sizes
// are normalised half-sizes. Result codes: 0 failed, 1 refined to
// sub-pixel precision, 2 the best match lay on the border of its area.
#pragma once

#include <vector>

#include "tracker/coarsesearch.h"
#include "tracker/limatch.h"
#include "tracker/patsearch.h"
#include "tracker/spotsearch.h"
#include "tracker/trackimages.h"

// A per-thread description of the frame being tracked, made by a driver
// that tracks many trackers into one frame: the image size and valid area
// (fetched once), a second shot's valid area (ignored while secondShot is
// -1) and one reusable fine search image that the driver releases at the
// end of its run (ReleaseTrackFrameInfo). `frames`, when set, is the
// pass's store of the frame tracked into, through which the trackers read
// their shot's pixels (unless given images of their own).
class PassFrames;
struct TrackFrameInfo {
  int width = 0, height = 0;
  double valid[4] = {-1, -1, 1, 1};
  int secondShot = -1;
  double secondValid[4] = {-1, -1, 1, 1};
  ImageRegion16* searchImage = nullptr;
  PassFrames* frames = nullptr;
};
void ReleaseTrackFrameInfo(TrackFrameInfo* info);

// The description of one search.
struct MatchRequest {
  int tracker = -1;
  int kind = 0;
  int lightingInvariant = 0;
  int filter = 0;
  int factor = 1;  // sanitised: 1, 2, 4 or 8
  int frame = 0;
  int shot = 0;
  int width = 0, height = 0;
  int refFrame = 0;
  double reference[2] = {0, 0};
  double predicted[2] = {0, 0};
  double patternHalf[2] = {0, 0};
  double searchHalf[2] = {0, 0};
  int slot = 0;  // 0 to 3
  int channel = 0;
  TrackFrameInfo* info = nullptr;
};

// The key's side of the check of a hop (LooksElsewhereInKey), kept while
// the key frame, the channel, the form, the pattern's size and the key's
// place stay: the key's area about that place, and how far each window of
// it lies from the one at the place (`home`).
struct KeyHopCache {
  int frame = -1, channel = -1, li = -1, pw = 0, ph = 0;
  RECT area{};                        // key pixels
  ImageRegion8 area8;                 // the 8-bit form's
  GreyPack8 areaGrey;                 // and that packed, for its tables
  struct LIRegion* areaLI = nullptr;  // the lighting-invariant form's
  LIPreparedArea prepared;            // and that, prepared for its searches
  int home[2] = {0, 0};               // that window's left and top, area pixels
  std::vector<double> apart;          // per window of the area, row by row
};

// The patterns of one cache slot: the coarse 8-bit pattern, the fine
// 16-bit one with the frame and channel it was cut for.
struct PatternSlot {
  CoarsePatternSlot coarse;
  int fineFrame = -1, fineChannel = -1;
  ImageRegion16* fine = nullptr;
  PackedPattern16 finePacked;  // `fine` packed for the pattern search
  // The lighting-invariant patterns: image resolution and super-resolved.
  int liFrame = -1, liChannel = -1;
  struct LIRegion* liCoarse = nullptr;
  int liFineFrame = -1, liFineChannel = -1;
  struct LIRegion* liFine = nullptr;
  KeyHopCache keyHop;
};
// The matching scratch of one tracker: four slots (0 ordinary tracking, 1
// the key-ahead search, 2 and 3 the same for a second pass running beside
// the first) and the spot window.
struct PatternCache {
  PatternSlot slots[4];
  SpotWindowCache spot;
};
// Frees every pattern of the cache (the cache itself stays).
void ReleasePatternCache(PatternCache* cache);

// The whole search; on failure the outputs are left untouched.
int MatchFrame(const MatchRequest& request, const TrackImages& images, PatternCache* cache,
               double position[2], double* merit);
// The fine stage alone, at the request's predicted position and search
// size; kinds 0 to 3 (any other kind fails).
int MatchFine(const MatchRequest& request, const TrackImages& images, PatternCache* cache,
              double position[2], double* merit);

// The fine metric of a spot or symmetric tracker around a position, with
// no pattern: the window is the pattern size placed about the image centre.
// Pattern Match (and every other kind) answers 0, the position unchanged.
// `searchHalf` normalised; the position is written back on success.
int RefineAt(const TrackImages& images, int kind, int channel, int factor, int filter, int width,
             int height, int frame, const double patternHalf[2], const double searchHalf[2],
             PatternCache* cache, double position[2], double* merit);
