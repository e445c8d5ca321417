// Lighting-invariant matching: for every candidate offset the pattern is
// compared with the image after the best gain and brightness were fitted,
// so a change of exposure or contrast between the key and the frame costs
// nothing. Pattern Match trackers then super-resolve both the key pattern
// and the search area by the shot's hi-res factor with its filter and match
// again at that resolution. Values are floats, 0 to 1.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "core/base/win32.h"
#include "tracker/patsearch.h"
#include "tracker/trackimages.h"

struct MatchRequest;
struct PatternSlot;

// One float channel of a rectangle of a frame. Rows are 64-byte aligned;
// the stride is the largest multiple of 16 not above the width, plus 16.
// The view (rect, origin) can be narrowed; `full` keeps what was fetched.
struct LIRegion {
  float* pixels = nullptr;  // the aligned block
  int width = 0, height = 0, stride = 0;
  RECT rect{}, full{};
  int imageWidth = 0, imageHeight = 0;
  int origin = 0;

  const float* Row(int y) const { return pixels + origin + static_cast<int64_t>(y - rect.top) * stride; }
  float* Row(int y) { return pixels + origin + static_cast<int64_t>(y - rect.top) * stride; }
  // A view of part of this one (inside the view), sharing the pixels.
  void Narrow(const RECT& r);
};
// A region of the rectangle with its pixels, or null on allocation failure.
LIRegion* NewLIRegion(const RECT& rect, int imageWidth, int imageHeight);
void FreeLIRegion(LIRegion* region);

// The frame's rectangle in the channel's form: RGB and Luma the grey
// (R + 2G + B) / 4, Red, Green and Blue that component, each over 65535;
// Alpha the 8-bit alpha over 255. Null when the frame cannot be read.
LIRegion* FetchLIRegion(const TrackImages& images, int width, int height, int frame,
                        const RECT& rect, int channel);

// The filter's kernel: taps t and margin e (0 linear 2/0, 1 Lanczos-2 4/1,
// 2 Lanczos-3 6/2, 3 Mitchell-2 4/1).
void LIKernel(int filter, int* taps, int* margin);

// Super-resolution by m = 1, 2, 4 or 8 onto a wanted hi-res rectangle:
// sample (c0 + j) m + k, (r0 + i) m + g is the kernel blend at phases
// (g 64 / m, k 64 / m) of the source around (c0 + j, r0 + i); the last
// column takes the source sample unfiltered. A source narrower or lower
// than the kernel blends linearly. Narrowed to the wanted rectangle.
LIRegion* UpsampleSR(const LIRegion& source, int factor, int filter, const RECT& wanted);

// Candidates 0 <= dx < search width - pattern width, likewise dy. Score: the
// residual of the best fit a q + b of the search pixels q onto the pattern;
// 2e10 for a flat window or a negative gain. The smallest below 1e10 wins,
// the lowest candidate index on ties whatever the thread count; sub-pixel
// and border as the pattern search; merit = sqrt(best / N). Runs on the
// pool when it has threads and is idle.
SADMatch LIMatch(const LIRegion& search, const LIRegion& pattern);
// The same choosing among places that fit alike as `prefer` says, where
// the best is a look-alike: its fit leaves no more than kLookAlikeLeaves
// of the pattern (the share of the fit's residual over the pattern's own
// spread, as the lost check reads it). A best that leaves more is a chance
// place, and a place near the prediction that fits nearly as well is what
// is left of a feature an occluder partly hides (taken, the lost check
// kept it 3 px off); only an equal fit gives way there.
constexpr double kLookAlikeLeaves = 0.5;
SADMatch LIMatch(const LIRegion& search, const LIRegion& pattern, const Preference& prefer);
// The scores LIMatch picks from, the table sized to them: candidate (dx,
// dy) at dy (search.width - pattern.width) + dx; the pattern's spread (n
// times its variance) into *spread. A score of kLINoBest or more is no fit.
constexpr double kLINoBest = 1e10;
void LIScores(const LIRegion& search, const LIRegion& pattern, std::vector<double>* scores,
              double* spread);
// The same for the candidates asked, a few at a time, into `scores` (sized
// by the caller; the rest left as they are), both regions read once.
namespace limatch_pvt {
class LIMatchTask;
}
// An area searched again and again for patterns of one size (pw x ph) in
// parts of it: its samples widened once, and each window's sum where the
// sums are exact (empty otherwise), and beside them the window's sum of
// squares, as the scores add it up, once one was scored (NaN till then):
// a search that knows all three sums for its candidates adds up only their
// products with the pattern.
struct LIPreparedArea {
  std::vector<double> samples;  // row after row, eight zeros after
  int width = 0, pw = 0;
  std::vector<double> windowSums;     // (width - pw) across
  std::vector<double> windowSquares;  // as windowSums
};
void PrepareLIArea(const LIRegion& area, int pw, int ph, LIPreparedArea* out);
class LIScoreTable {
 public:
  LIScoreTable(const LIRegion& search, const LIRegion& pattern, std::vector<double>* scores);
  // The candidates of the part of `area` from (left, top) on, `columns`
  // across, scored as the part cut out of it would be.
  LIScoreTable(LIPreparedArea* area, int left, int top, int columns, const LIRegion& pattern,
               std::vector<double>* scores);
  ~LIScoreTable();
  LIScoreTable(const LIScoreTable&) = delete;
  LIScoreTable& operator=(const LIScoreTable&) = delete;
  void Score(const std::vector<int>& which);
  double Spread() const;

 private:
  std::unique_ptr<limatch_pvt::LIMatchTask> task;
};

// The search area the coarse stage keeps for the fine stage (widened by the
// filter's margin); owned, freed by the destructor.
struct LISearchArea {
  LIRegion* region = nullptr;
  LISearchArea() = default;
  LISearchArea(const LISearchArea&) = delete;
  LISearchArea& operator=(const LISearchArea&) = delete;
  ~LISearchArea() { FreeLIRegion(region); }
};

int MatchLICoarse(const MatchRequest& request, const TrackImages& images, PatternSlot* slot,
                  double position[2], double* merit, LISearchArea* kept);
int MatchLIFine(const MatchRequest& request, const TrackImages& images, PatternSlot* slot,
                const LISearchArea& kept, double position[2], double* merit);
void ReleaseLIPatterns(PatternSlot* slot);

namespace limatch_pvt {
// Adds a row's S1 = sum q, S2 = sum q^2 and S12 = sum q p into eight lanes
// each (lanes[0..7], [8..15], [16..23]; lane x mod 8): the plain loop and
// its 8-wide twin, equal to the bit. The values are the regions' floats
// widened to doubles.
void AddRowSumsPlain(const double* q, const double* p, int n, double lanes[24]);
void AddRowSumsAvx(const double* q, const double* p, int n, double lanes[24]);
// The same over `rows` rows, the strides in doubles: one candidate's sums.
void AddBlockSumsPlain(const double* q, int qStride, const double* p, int pStride, int n, int rows,
                       double lanes[24]);
void AddBlockSumsAvx(const double* q, int qStride, const double* p, int pStride, int n, int rows,
                     double lanes[24]);
// The block sums of two candidates, at q and at q + 1, into lanes[0..23]
// and lanes[24..47], with fused multiply-adds (processors with FMA): equal
// to two runs of the plain loop for values that are floats widened. Reads
// up to eight values past each row of both (they count for nothing).
void AddPairSumsFma(const double* q, int qStride, const double* p, int pStride, int n, int rows,
                    double lanes[48]);
// The S2 and S12 lanes alone of three candidates, at q, q + 1 and q + 2,
// summed from zero: candidate c's S2 into lanes[16c .. 16c + 7] and its S12
// into the next eight, equal to the plain loop's lanes 8 to 23 from zero
// (for floats widened); for searches whose S1 is known without them. Reads
// up to nine values past each row of q and eight past each of p (they
// count for nothing).
void TripleSquaresFma(const double* q, int qStride, const double* p, int pStride, int n, int rows,
                      double lanes[48]);
// The S12 lanes alone of four candidates, at q to q + 3, summed from
// zero: candidate c's into lanes[8c .. 8c + 7], equal to the plain loop's
// lanes 16 to 23 from zero (for floats widened); for searches whose S1 and
// S2 are known without them. Reads up to ten values past each row of q
// and eight past each of p (they count for nothing).
void QuadProductsFma(const double* q, int qStride, const double* p, int pStride, int n, int rows,
                     double lanes[32]);
// The S2 and S12 lanes of eight candidates, at q to q + 7, summed from
// zero (processors with AVX-512): candidate c's S2 into lanes[16c .. 16c +
// 7] and its S12 into the next eight; and the S12 lanes alone of eight,
// candidate c's into lanes[8c .. 8c + 7]. Equal to the plain loop's lanes
// from zero (for floats widened); nothing past a row's n values is read.
void EightSquaresAvx512(const double* q, int qStride, const double* p, int pStride, int n, int rows,
                        double lanes[128]);
void EightProductsAvx512(const double* q, int qStride, const double* p, int pStride, int n,
                         int rows, double lanes[64]);
// The residual of the best gain-and-offset fit a q + b onto a pattern of n
// values (sums p1, p2) of a candidate whose sums are s1, s2 and s12; 2e10
// (kNoFit) for a flat window or a negative gain.
constexpr double kNoFit = 2e10;
struct FitPattern {
  double n = 0, p1 = 0, p2 = 0;
};
double FitResidual(const FitPattern& pattern, double s1, double s2, double s12);
// The same of `count` candidates, four at a time in 4-wide doubles: equal
// to the bit, each operation rounded as the plain one is.
void FitResidualsAvx(const FitPattern& pattern, const double* s1, const double* s2,
                     const double* s12, int count, double* out);
}  // namespace limatch_pvt
