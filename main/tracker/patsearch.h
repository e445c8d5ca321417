// The tracker's pattern search core: the sum-of-absolute-differences match
// of a pattern region against a search region, its figure of merit and its
// sub-pixel peak, and the channel conversions that prepare both regions.
//
// Result codes: 0 no candidate (the search area is not larger than the
// pattern), 1 the best offset lies inside the table of candidates and was
// refined to sub-pixel precision, 2 the best offset lies on the border of
// the table ("jumped": whole pixels, no refinement).
#pragma once

#include <cstdint>
#include <vector>

#include "image/region16.h"
#include "tracker/region8.h"

// Tracking channels, as the tracker's channel field holds them.
enum TrackChannel : int {
  kChannelRGB = 0,
  kChannelRed = 1,
  kChannelGreen = 2,
  kChannelBlue = 3,
  kChannelLuma = 4,
  kChannelAlpha = 5,
};

// Converts a region into the one the metrics compare: Red, Green and Blue
// copy that component into all three; Luma writes (R + 2G + B) / 4
// (integer division) into all three; RGB, Alpha and unknown channels leave
// the region unchanged. The rectangle is kept and the padding stays zero.
void ExtractChannel8(ImageRegion8* region, int channel);
// The same for a 16-bit region (four samples a pixel, the fourth is kept).
// Returns the region, converted in place.
ImageRegion16* ExtractChannel16(ImageRegion16* region, int channel);

// The outcome of one search: the best offset of the pattern's top-left
// corner inside the search region (whole part plus sub-pixel part) and the
// figure of merit, 0 for a perfect match and 1 for the largest difference.
struct SADMatch {
  int code = 0;
  double dx = 0, dy = 0;
  double merit = 0;
};

// Candidates are the offsets 0 <= dx < search width - pattern width and
// 0 <= dy < search height - pattern height (the last column and row are not
// tried). Rows are scanned from the top, each from the left; on equal
// scores the first found stays. Sums run over all three components of
// every pattern pixel; the 16-bit sums are 64-bit (up-sampled patterns at
// factor 8 overflow 32 bits). Merit divisors: 765 = 3 x 255 a pixel for
// 8 bits, 196605 = 3 x 65535 for 16 bits.
SADMatch MatchSAD8(const ImageRegion8& search, const ImageRegion8& pattern);
SADMatch MatchSAD16(const ImageRegion16& search, const ImageRegion16& pattern);

// Where the search knows where its feature should be: the candidate
// (column and row of the table, fractional) the track predicts. A best
// that other places fit within the noise (along an edge, on a row of like
// windows) is no better than they are. A best further than hopPx from
// `at` has hopped off the track where a place within nearPx of `at` fits
// within `alike` of it and is a minimum of its eight neighbours: the
// nearest such place is taken. Off, the best stands.
struct Preference {
  bool on = false;
  double at[2] = {0, 0};
  double hopPx = 6;   // a best further from `at` may have hopped
  double nearPx = 3;  // the places near `at` that may be taken instead
  double alike = 0;   // a place fits alike up to best (1 + alike)
};
// The share of a best's score within which another place fits as well, by
// the noise of a sum of absolute differences over `samples` independent
// samples: kAlikeSpreads standard deviations of the difference of two such
// sums (0.756 sqrt(2 / n) of the mean sum, for a normal spread).
constexpr double kAlikeSpreads = 2;
double AlikeShare(double samples);
// MatchSAD8 choosing as `prefer` says.
SADMatch MatchSAD8(const ImageRegion8& search, const ImageRegion8& pattern,
                   const Preference& prefer);
// The sum MatchSAD8 scores candidate (dx, dy) of `search` by.
uint64_t CandidateSAD8(const ImageRegion8& search, const ImageRegion8& pattern, int dx, int dy);
// Those of every candidate, row by row.
void SADTable8(const ImageRegion8& search, const ImageRegion8& pattern, std::vector<double>* sums);
// A region a byte a pixel where it is grey (every pixel's three components
// equal) and the processor's table reads it so: kept beside a region whose
// parts are scored again and again, so it is packed once. Empty otherwise.
struct GreyPack8 {
  int width = 0, height = 0;
  std::vector<uint8_t> bytes;
};
void PackGreyRegion8(const ImageRegion8& region, GreyPack8* out);
// SADTable8's sums of the cw x ch candidates of `search` from its candidate
// (x0, y0) alone, row by row; `packed` is PackGreyRegion8's of `search`.
void SADTable8(const ImageRegion8& search, const GreyPack8& packed, const ImageRegion8& pattern,
               int x0, int y0, int cw, int ch, std::vector<double>* sums);

// A pattern's red, green and blue samples, three a pixel and row after
// row, with room past the last row for the sums' reads: kept beside a
// pattern that is searched for frame after frame, so it is packed once.
// Empty where the processor's search does not read it.
struct PackedPattern16 {
  std::vector<uint16_t> samples;
  int width = 0, height = 0;
  std::vector<int32_t> blockSums;  // the pattern's side of the fine search's bound
};
void PackPattern16(const ImageRegion16& pattern, PackedPattern16* out);
// MatchSAD16 with `packed` formed by PackPattern16 from this pattern as it
// is now; null (or one of another size) packs the pattern here.
SADMatch MatchSAD16(const ImageRegion16& search, const ImageRegion16& pattern,
                    const PackedPattern16* packed);
// MatchSAD16 choosing as `prefer` says.
SADMatch MatchSAD16(const ImageRegion16& search, const ImageRegion16& pattern,
                    const PackedPattern16* packed, const Preference& prefer);

// The best of a table of candidate scores (w x h, row by row): the smallest,
// the first found on ties; refined by SubPixelStep inside the table (code
// 1), whole pixels on its border (code 2); merit = best / divisor. Code 0
// for an empty table.
SADMatch PickBestCandidate(const double* scores, int w, int h, double divisor);
// The same choosing as `prefer` says.
SADMatch PickBestCandidate(const double* scores, int w, int h, double divisor,
                           const Preference& prefer);
// The same where the least (`best`, the first on ties) is known.
SADMatch PickCandidate(const double* scores, int w, int h, double divisor, size_t best,
                       const Preference& prefer);

// The sub-pixel step of a minimum with neighbouring scores sm (at -1), s0
// and sp (at +1): the vertex of the parabola through them,
// (a - b) / 2 / (a + b) with a = sm - s0 and b = sp - s0; 0 when a + b = 0.
double SubPixelStep(double sm, double s0, double sp);

namespace patsearch_pvt {
// Sum of |a[i] - b[i]| over n bytes: the plain loop and its 16-byte twin
// (x86 only), equal for every input.
uint32_t RowSAD8Plain(const uint8_t* a, const uint8_t* b, int n);
uint32_t RowSAD8Sse2(const uint8_t* a, const uint8_t* b, int n);
// The row sums of `rows` rows of n bytes, buffer rows apart by the strides
// (bytes), added up: one candidate of the coarse search.
uint64_t BlockSAD8Plain(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n,
                        int rows);
uint64_t BlockSAD8Sse2(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n,
                       int rows);
uint64_t BlockSAD8Avx2(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n,
                       int rows);
// Sum of the red, green and blue |a - b| over n four-sample pixels (the
// fourth sample is not read into the sum); the plain loop and its 16-byte
// twins (16 and 32 bytes a step). Rows up to 65536 pixels.
uint64_t RowSAD16Plain(const uint16_t* a, const uint16_t* b, int pixels);
uint64_t RowSAD16Sse2(const uint16_t* a, const uint16_t* b, int pixels);
uint64_t RowSAD16Avx2(const uint16_t* a, const uint16_t* b, int pixels);
// The row sums of `rows` 16-bit rows, the strides in pixels: one candidate
// of the fine search, or a few rows of it.
uint64_t BlockSAD16Plain(const uint16_t* a, int aStride, const uint16_t* b, int bStride,
                         int pixels, int rows);
uint64_t BlockSAD16Avx2(const uint16_t* a, int aStride, const uint16_t* b, int bStride,
                        int pixels, int rows);
// The red, green and blue samples of `pixels` four-sample pixels, packed
// three a pixel (the fourth dropped): the plain loop and its 32-byte twin,
// equal over the 3 x pixels samples; the twin may write up to four samples
// past them (the caller leaves room).
void PackRGB16Plain(const uint16_t* p, int pixels, uint16_t* out);
void PackRGB16Avx2(const uint16_t* p, int pixels, uint16_t* out);
// Sum of |a - b| over `samples` packed samples of each of `rows` rows, the
// strides in samples. Rows up to 196608 samples.
uint64_t BlockSADPacked16Plain(const uint16_t* a, int aStride, const uint16_t* b, int bStride,
                               int samples, int rows);
// A candidate of a search table: its row-major index and its column and row.
struct RingCandidate {
  int index, x, y;
};
// The coarse scan over `count` candidates in the given order: each one's
// sum of `rows` rows of n bytes (pattern a; search b, the candidate's rows
// starting 3 x bytes into row y), abandoned once it passes the best so far
// (checked after two rows, then every four). *best and *bestIndex, the best
// so far on entry, end as the smallest sum and its index, the lower index
// on equal sums. The plain loop and its 32-byte twin, equal for every input.
void ScanRing8Plain(const RingCandidate* order, int count, const uint8_t* a, int aStride,
                    const uint8_t* b, int bStride, int n, int rows, uint64_t* best, int* bestIndex);
void ScanRing8Avx2(const RingCandidate* order, int count, const uint8_t* a, int aStride,
                   const uint8_t* b, int bStride, int n, int rows, uint64_t* best, int* bestIndex);
// Grey rows, one byte a pixel: the sums of every candidate of a cw x ch
// table (candidate (x, y) starts x bytes into row y of b) over `rows` rows
// of n bytes, into row y of `out`, ch rows of (cw + 7) & ~7. The plain loop
// and its twin, eight candidates a step by multiple sums of absolute
// differences, equal for every input; rows of 4 to 64 bytes (others go to
// the plain loop). The twin reads up to 15 bytes past a search row's
// cw + n - 1: the search buffer leaves 32 bytes of room past its last row.
// One 8-bit row of `pixels` three-byte pixels: whether every pixel's three
// bytes are equal, and their first bytes into `out` (written as far as
// the first pixel that is not grey at least). The plain loop and its twin,
// sixteen pixels a step, equal for every input.
bool GreyRow8Plain(const uint8_t* rgb, int pixels, uint8_t* out);
bool GreyRow8Avx2(const uint8_t* rgb, int pixels, uint8_t* out);
void TableGrey8Plain(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n, int rows,
                     int cw, int ch, uint32_t* out);
void TableGrey8Avx2(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int n, int rows,
                    int cw, int ch, uint32_t* out);
// Block sums for a lower bound of the packed sums: by the triangle
// inequality a candidate's sum is at least the sum, over blocks of five
// whole pixels of the pattern's rows, of |pattern block sum - search block
// sum| (all three samples of each pixel in the block's sum), so a
// candidate whose bound passes the best is dropped unsummed.
struct BlockBound16 {
  int blocks = 0;         // blocks a row, at most 16 (the rest goes unbounded)
  int residueStride = 0;  // between one start residue's sums and the next's
  std::vector<int32_t> pattern;  // 16 a pattern row, zero past `blocks`
  // For each search row and start pixel % 5 (0 .. 4), the five-pixel sums
  // starting at pixel 5 q + residue, by q.
  std::vector<int32_t> search;
};
// Forms the bound's sums of `rows` pattern rows (a) and `searchRows` search
// rows (b) of packed samples, rows `samples` and `searchSamples` long, the
// strides in samples. Rows shorter than five pixels leave blocks 0 (no
// bound).
void FormBlockBound16(const uint16_t* a, int aStride, int samples, int rows, const uint16_t* b,
                      int bStride, int searchSamples, int searchRows, BlockBound16* out);
// The same with the pattern's side formed once before (FormPatternBound16
// of these pattern rows): only the search's sums are formed here.
void FormBlockBound16(const std::vector<int32_t>& patternSums, int samples, int rows, const uint16_t* b,
                      int bStride, int searchSamples, int searchRows, BlockBound16* out);
// The pattern's side of the bound alone (BlockBound16::pattern).
void FormPatternBound16(const uint16_t* a, int aStride, int samples, int rows, std::vector<int32_t>* out);

// The fine scan over `count` candidates of packed 16-bit rows (strides in
// samples; the candidate's rows start 3 x samples into search row y):
// each one's sum of `rows` rows of `samples` samples, abandoned once it
// passes the best so far (checked every four rows), with ScanRing8's rule
// for *best and *bestIndex. Where `bound` is given (formed over these
// rows), a candidate is first bounded, eight rows between checks, and
// dropped once its bound passes the best. Where `full` is given, the sum of each
// candidate summed over all its rows goes to full[index] (the others are
// left as they were). The plain loop and its 32-byte twin (which reads up
// to fifteen samples past each row; they count for nothing), equal for
// every input.
void ScanPacked16Plain(const RingCandidate* order, int count, const uint16_t* a, int aStride,
                       const uint16_t* b, int bStride, int samples, int rows, uint64_t* best,
                       int* bestIndex, uint64_t* full = nullptr,
                       const BlockBound16* bound = nullptr);
void ScanPacked16Avx2(const RingCandidate* order, int count, const uint16_t* a, int aStride,
                      const uint16_t* b, int bStride, int samples, int rows, uint64_t* best,
                      int* bestIndex, uint64_t* full = nullptr,
                      const BlockBound16* bound = nullptr);
// Its 64-byte twin (processors with AVX-512), which reads nothing past a
// row of either.
void ScanPacked16Avx512(const RingCandidate* order, int count, const uint16_t* a, int aStride,
                        const uint16_t* b, int bStride, int samples, int rows, uint64_t* best,
                        int* bestIndex, uint64_t* full = nullptr,
                        const BlockBound16* bound = nullptr);
// The point-mirror sum of the symmetric search: the rows of a (going down
// aStride pixels a row) against the rows of b read backwards, pixel i of a
// against pixel -i of b (b points at the mirror of a's first pixel, its
// rows going bStride pixels a row, usually negative); red, green and blue.
uint64_t MirrorSAD16Plain(const uint16_t* a, int aStride, const uint16_t* b, int bStride,
                          int pixels, int rows);
uint64_t MirrorSAD16Avx2(const uint16_t* a, int aStride, const uint16_t* b, int bStride,
                         int pixels, int rows);
// The mirror sum this processor runs.
using MirrorSAD16Fn = uint64_t (*)(const uint16_t*, int, const uint16_t*, int, int, int);
MirrorSAD16Fn MirrorSAD16();
}  // namespace patsearch_pvt
