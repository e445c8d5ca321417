// The tracker up-samplers: bilinear blocks and narrowing, filtered samples,
// the blend forms agreeing with the plain one, edges, reuse, preconditions.
#include "tracker/upsample.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/cpufeatures.h"
#include "prep/resampletab.h"
#include "tracker/tests/synthframe.h"
#include "tracker/trackimages.h"

namespace {

// Builds small synthetic frames, asks the up-samplers for rectangles given in enlarged pixels, and
// compares the samples with hand-worked values, source pixels or another blend form. Filter pairs
// each request with the cached weight table in the matching order, and View flattens the requested
// rectangle so that regions from different forms can be compared as plain vectors. The caller owns
// a returned region and gives it to ReleaseImageRegion16, or passes it back in as the region to
// reuse. The row, column and high-byte helpers are run directly on arrays with sentinels behind
// the output.
struct Tables {
  std::vector<int16_t> rowMajor, paired;
};
// Builds both orders of a kernel's table on its first use and keeps them for the rest of the run,
// so the reference stays good. The kernel's enum value is the array index and has to stay within 0
// to 2.
const Tables& TablesFor(ResampleKernel k) {
  static Tables t[3];
  int i = static_cast<int>(k);
  // An empty vector marks a kernel not built yet.
  if (t[i].rowMajor.empty()) {
    int size = k == ResampleKernel::kLanczos3 ? kTable6Size : kTable4Size;
    t[i].rowMajor.resize(size);
    t[i].paired.resize(size);
    BuildResampleTable(k, false, t[i].rowMajor.data(), nullptr);
    BuildResampleTable(k, true, t[i].paired.data(), nullptr);
  }
  return t[i];
}

// Has to agree with the table size chosen in TablesFor: a 6-tap table for Lanczos3, a 4-tap one
// for the other kernels.
int Taps(ResampleKernel k) { return k == ResampleKernel::kLanczos3 ? 6 : 4; }

// The table order and the paired flag go to the up-sampler together; a flag that did not match its
// table would put weights on the wrong taps. Here the 128-bit form is run with the paired order
// and the 256-bit form with the row-major one.
ImageRegion16* Filter(SynthFrame& f, ResampleKernel k, const RECT& r, int hrz, BlendForm form,
                      bool paired, ImageRegion16* reuse = nullptr) {
  const Tables& t = TablesFor(k);
  return UpsampleFiltered(f.Source(), 0, r, hrz, f.width, f.height, reuse,
                          (paired ? t.paired : t.rowMajor).data(), Taps(k), form, paired);
}

// Copies the half-open rectangle x0..x1, y0..y1 row by row, four samples a pixel, so a 2 by 1
// region gives 8 values. Reading through At keeps stride and padding out of the comparison.
std::vector<uint16_t> View(const ImageRegion16* r) {
  std::vector<uint16_t> v;
  for (int y = r->y0; y < r->y1; ++y)
    for (int x = r->x0; x < r->x1; ++x) v.insert(v.end(), r->At(x, y), r->At(x, y) + 4);
  return v;
}

TEST(Upsample, BilinearRowBetweenZeroAndThree) {
  SynthFrame f{2, 1, [](int x, int, uint16_t out[4]) {
                 out[0] = out[1] = out[2] = static_cast<uint16_t>(3 * x);
                 out[3] = static_cast<uint16_t>(100 + x);
               }};
  ImageRegion16* r = UpsampleBilinear(f.Source(), 0, RECT{0, 0, 5, 1}, 4, 2, 1, nullptr);
  ASSERT_EQ(r->width, 5);
  ASSERT_EQ(r->height, 1);  // one source row: a block of height 1
  // The steps between 0 and 3 are 0, 0.75, 1.5, 2.25 and 3, each floored.
  const uint16_t want[5] = {0, 0, 1, 2, 3};
  for (int x = 0; x < 5; ++x) EXPECT_EQ(r->At(x, 0)[0], want[x]) << x;
  EXPECT_EQ(r->At(0, 0)[3], 100);  // the fourth channel on source pixels
  EXPECT_EQ(r->At(4, 0)[3], 101);
  // Rows lie further apart than they are wide, so a walk from row to row has to use the stride and
  // not the width.
  EXPECT_EQ(r->stride, 5 + 3);
  ReleaseImageRegion16(r);
}

TEST(Upsample, BilinearVerticalStepIsFlooredFirst) {
  // a = 0, b = 1, c = 3, d = 0 at x4: at (i, j) = (2, 1) left = 3/4 -> 0,
  // right = 3/4 -> 0, so 0 (not the exact 0.375 + ...).
  SynthFrame f{2, 2, [](int x, int y, uint16_t out[4]) {
                 // Indexed by row first: a and b are the upper row, c and d the lower one.
                 static const uint16_t v[2][2] = {{0, 1}, {3, 0}};
                 out[0] = out[1] = out[2] = v[y][x];
                 out[3] = 0;
               }};
  ImageRegion16* r = UpsampleBilinear(f.Source(), 0, RECT{0, 0, 5, 5}, 4, 2, 2, nullptr);
  EXPECT_EQ(r->At(2, 1)[0], 0);
  EXPECT_EQ(r->At(0, 2)[0], 1);  // (4*0 + 2*3) / 4 = 1.5 -> 1
  EXPECT_EQ(r->At(4, 4)[0], 0);  // the last pixel is the source pixel d
  // Source pixel b, column 1, lands on output column 4 without any blending.
  EXPECT_EQ(r->At(4, 0)[0], 1);
  ReleaseImageRegion16(r);
}

TEST(Upsample, BilinearNarrowsToTheRequest) {
  SynthFrame f = NoisyFrame(20, 12);
  RECT req = {13, 9, 30, 20};
  ImageRegion16* r = UpsampleBilinear(f.Source(), 0, req, 8, 20, 12, nullptr);
  EXPECT_EQ(r->x0, 13);
  EXPECT_EQ(r->y1, 20);
  EXPECT_EQ(r->width, 17);
  EXPECT_EQ(r->height, 11);
  // sx0 = 1, sy0 = 1: the block starts at (8, 8); the view at (13, 9).
  EXPECT_EQ(r->offset, 5 + 1 * r->stride);
  // The whole block is wider than the view: (30 + 6) >> 3 = 4 is the last source column needed, so
  // columns 1 to 4 give 8 * 3 + 1 = 25 pixels, x 8 to 32.
  EXPECT_EQ(r->fullWidth, 8 * (((30 + 6) >> 3) + 1 - 1 - 1) + 1);
  // On-pixel samples equal the source.
  uint16_t px[4];
  // At x8 source pixel (2, 2) lies at (16, 16); the 8 bytes compared are its four 16-bit samples.
  f.pixel(2, 2, px);
  EXPECT_EQ(std::memcmp(r->At(16, 16), px, 8), 0);
  ReleaseImageRegion16(r);
}

// The Lanczos kernels are zero at every whole distance but 0, so a sample on a source pixel
// returns that pixel. Mitchell also weighs the neighbours, and in a noisy frame that changes the
// value. At x4 the point (24, 28) is source pixel (6, 7).
TEST(Upsample, OnPixelSamplesUnderTheFilters) {
  SynthFrame f = NoisyFrame(16, 16);
  for (ResampleKernel k :
       {ResampleKernel::kLanczos2, ResampleKernel::kLanczos3, ResampleKernel::kMitchell}) {
    ImageRegion16* r = Filter(f, k, RECT{16, 16, 48, 48}, 4, BlendForm::kPlain, false);
    uint16_t px[4];
    f.pixel(6, 7, px);
    int same = std::memcmp(r->At(24, 28), px, 8) == 0;
    EXPECT_EQ(same, k != ResampleKernel::kMitchell) << static_cast<int>(k);
    ReleaseImageRegion16(r);
  }
}

TEST(Upsample, VectorFormsAgreeWithThePlainOne) {
  DetectProcessorFeatures();
  const bool avx2 = (ProcessorFeatures() & PF_AVX2) != 0;
  SynthFrame f = NoisyFrame(23, 17);
  // Given in x4 pixels for a frame of 23 * 4 = 92 by 17 * 4 = 68: one from the origin, one up to
  // the far corner, one starting before the frame, and a small piece of the far corner.
  const RECT rects[] = {{0, 0, 40, 30}, {50, 30, 92, 68}, {-3, -5, 9, 7}, {85, 60, 92, 68}};
  for (ResampleKernel k :
       {ResampleKernel::kLanczos2, ResampleKernel::kLanczos3, ResampleKernel::kMitchell})
    for (int hrz : {4, 8})
      for (const RECT& rc : rects) {
        RECT r = {rc.left * hrz / 4, rc.top * hrz / 4, rc.right * hrz / 4, rc.bottom * hrz / 4};
        ImageRegion16* plain = Filter(f, k, r, hrz, BlendForm::kPlain, false);
        ImageRegion16* plainPaired = Filter(f, k, r, hrz, BlendForm::kPlain, true);
        ImageRegion16* v128 = Filter(f, k, r, hrz, BlendForm::kVector128, true);
        std::vector<uint16_t> want = View(plain);
        // Plain code over both table orders comes first: a difference here points at the order of
        // the weights, not at the vector code.
        EXPECT_EQ(View(plainPaired), want);
        EXPECT_EQ(View(v128), want) << "128-bit, kernel " << static_cast<int>(k) << " x" << hrz;
        if (avx2) {
          ImageRegion16* v256 = Filter(f, k, r, hrz, BlendForm::kVector256, false);
          EXPECT_EQ(View(v256), want) << "AVX2, kernel " << static_cast<int>(k) << " x" << hrz;
          ReleaseImageRegion16(v256);
        }
        ReleaseImageRegion16(plain);
        ReleaseImageRegion16(plainPaired);
        ReleaseImageRegion16(v128);
      }
}

TEST(Upsample, BilinearRowFormsAgree) {
  // Without the check the AVX2 helper would execute instructions the processor lacks and end the
  // whole test run.
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  std::vector<uint16_t> v(4 * 40);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(i * 2654435761u >> 9);
  // The extremes side by side: the largest steps both ways.
  for (int c = 0; c < 4; ++c) v[c] = 65535, v[4 + c] = 0, v[8 + c] = 65535;
  for (int hrz : {4, 8})
    for (int n : {1, 2, 3, 17, 40}) {
      // One sentinel pixel past the row: neither form writes there.
      const size_t size = 4 * static_cast<size_t>(hrz * (n - 1) + 2);
      // A row of n source pixels gives hrz * (n - 1) + 1 output pixels, and one more is reserved
      // for the sentinel. For n = 3 at x4 that is 9 + 1 pixels, or 40 samples.
      std::vector<uint16_t> plain(size, 7), avx2(size, 7);
      upsample_pvt::BilinearRowPlain(v.data(), n, hrz, plain.data());
      upsample_pvt::BilinearRowAvx2(v.data(), n, hrz, avx2.data());
      EXPECT_EQ(avx2, plain) << "x" << hrz << ", " << n << " pixels";
      for (size_t i = size - 4; i < size; ++i) EXPECT_EQ(avx2[i], 7) << "x" << hrz << ", " << n;
    }
}

TEST(Upsample, BilinearColumnFormsAgree) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  std::vector<uint16_t> a(4 * 41), c(4 * 41);
  for (size_t i = 0; i < a.size(); ++i) {
    a[i] = static_cast<uint16_t>(i * 2654435761u >> 9);
    c[i] = static_cast<uint16_t>(i * 40503u + 12345u);
  }
  // The extremes one above the other: the largest steps both ways.
  for (int k = 0; k < 4; ++k) a[k] = 65535, c[k] = 0, a[4 + k] = 0, c[4 + k] = 65535;
  for (int hrz : {4, 8})
    for (int j = 0; j < hrz; ++j)
      for (int n : {0, 1, 3, 4, 5, 21, 41}) {
        // One sentinel pixel past the row: neither form writes there.
        const size_t size = 4 * static_cast<size_t>(n) + 4;
        std::vector<uint16_t> plain(size, 7), avx2(size, 7);
        upsample_pvt::BilinearColumnPlain(a.data(), c.data(), n, hrz, j, plain.data());
        upsample_pvt::BilinearColumnAvx2(a.data(), c.data(), n, hrz, j, avx2.data());
        EXPECT_EQ(avx2, plain) << "x" << hrz << " row " << j << ", " << n << " pixels";
        if (n > 1) {
          // The upper row has weight hrz - j and the lower one j, with the quotient floored. At
          // x4, row 1, 65535 over 0 gives 3 * 65535 / 4 = 49151, and 0 over 65535 gives 16383. Two
          // pixels are read, hence the check on n.
          EXPECT_EQ(plain[0], (hrz - j) * 65535 / hrz) << hrz << " " << j;
          EXPECT_EQ(plain[4], j * 65535 / hrz) << hrz << " " << j;
          EXPECT_EQ(plain[3], 65535);  // the fourth sample is the upper row's
        }
        for (size_t i = size - 4; i < size; ++i) EXPECT_EQ(avx2[i], 7) << "x" << hrz << ", " << n;
      }
}

TEST(Region8, HighByteFormsAgree) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  // Low bytes that differ from the high ones, and fourth samples that must
  // not reach the output.
  std::vector<uint16_t> v(4 * 41);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(i * 2654435761u >> 7);
  for (int n : {0, 1, 3, 5, 6, 7, 8, 21, 41}) {
    // Three sentinel bytes past the row: neither form writes there.
    const size_t size = 3 * static_cast<size_t>(n) + 3;
    std::vector<uint8_t> plain(size, 7), avx2(size, 7);
    trackimages_pvt::HighBytes3Plain(v.data(), n, plain.data());
    trackimages_pvt::HighBytes3Avx2(v.data(), n, avx2.data());
    EXPECT_EQ(avx2, plain) << n << " pixels";
    // Compares the plain form with the definition itself, since two forms that agree could still
    // both be wrong.
    for (int x = 0; x < n; ++x)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(plain[3 * x + c], v[4 * x + c] >> 8) << x;
    for (size_t i = size - 3; i < size; ++i) EXPECT_EQ(avx2[i], 7) << n << " pixels";
  }
}

// The weights -4000 and 20384 add up to 16384. With the negative one on the only bright tap the
// sum falls below 0; with the two swapped, that tap is weighted by more than the total and the sum
// passes 65535.
TEST(Upsample, BlendClampsAndFloors) {
  alignas(32) uint16_t px[8 * 4];
  alignas(32) int16_t w[8] = {-4000, 20384, 0, 0, 0, 0, 0, 0};
  for (int c = 0; c < 4; ++c) {
    px[c] = 65535;  // tap 0
    px[4 + c] = 0;  // tap 1
  }
  // These taps have weight 0, so their value shows up in the result only if a weight is read from
  // the wrong place.
  for (int t = 2; t < 8; ++t)
    for (int c = 0; c < 4; ++c) px[4 * t + c] = 12345;
  for (bool paired : {false, true}) {
    alignas(32) int16_t stored[8];
    // Puts the same logical weights into either order, so both rounds of the loop describe one
    // filter.
    for (int t = 0; t < 8; ++t) stored[StoredTapIndex(t, paired)] = w[t];
    uint64_t p = upsample_pvt::BlendPlain(px, stored, 8, paired);
    EXPECT_EQ(p & 0xFFFF, 0u);  // below 0 clamps
    if (paired) {
      EXPECT_EQ(upsample_pvt::Blend128(px, stored, 8), p);
    }
  }
  alignas(32) int16_t up[8] = {20384, -4000, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(upsample_pvt::BlendPlain(px, up, 8, false) & 0xFFFF, 65535u);  // above 65535 clamps
}

TEST(Upsample, EdgesRepeatTheEdgePixels) {
  // A frame constant per column: the filters at the left edge see the edge
  // column repeated, so the first sample equals the edge value exactly.
  SynthFrame f{8, 8, [](int x, int, uint16_t out[4]) {
                 for (int c = 0; c < 4; ++c) out[c] = static_cast<uint16_t>(1000 + 500 * x);
               }};
  for (ResampleKernel k :
       {ResampleKernel::kLanczos2, ResampleKernel::kLanczos3, ResampleKernel::kMitchell}) {
    ImageRegion16* r = Filter(f, k, RECT{0, 0, 8, 4}, 4, BlendForm::kPlain, false);
    // Mitchell gives a neighbour at distance 1 a weight of 1/18. The left neighbour repeats 1000
    // and the right one is 1500, so the sum is 1000 + 500 / 18 = 1027.
    EXPECT_EQ(r->At(0, 0)[0], k == ResampleKernel::kMitchell ? 1000 + 500 / 18 : 1000)
        << static_cast<int>(k);
    ReleaseImageRegion16(r);
    ImageRegion16* right = Filter(f, k, RECT{24, 24, 29, 29}, 4, BlendForm::kPlain, false);
    // Column 7 sample, with column 8 beyond the frame repeating column 7.
    int expect = k == ResampleKernel::kMitchell ? 1000 + 500 * 7 - 500 / 18 : 1000 + 500 * 7;
    // For Mitchell the exact value is 4500 - 27.8 = 4472.2, while the integer expression gives
    // 4473, hence the tolerance of 1.
    EXPECT_NEAR(right->At(28, 28)[0], expect, 1) << static_cast<int>(k);
    ReleaseImageRegion16(right);
  }
}

// A width of 0 makes the up-sampler ask the source for the frame's size. The second call passes 10
// by 10, so the query count stays at 1.
TEST(Upsample, SizeIsAskedOnlyWithoutAWidth) {
  SynthFrame f = NoisyFrame(10, 10);
  ImageRegion16* r = UpsampleBilinear(f.Source(), 0, RECT{0, 0, 8, 8}, 4, 0, 0, nullptr);
  EXPECT_EQ(f.sizeQueries, 1);
  r = UpsampleBilinear(f.Source(), 0, RECT{0, 0, 8, 8}, 4, 10, 10, r);
  EXPECT_EQ(f.sizeQueries, 1);
  ReleaseImageRegion16(r);
}

TEST(Upsample, ReusedRegionKeepsABufferThatSuffices) {
  SynthFrame f = NoisyFrame(32, 32);
  ImageRegion16* r =
      Filter(f, ResampleKernel::kLanczos2, RECT{0, 0, 40, 40}, 4, BlendForm::kPlain, false);
  uint16_t* buffer = r->pixels;
  int capacity = r->capacity;
  // Capacity counts pixels. The next request, 16 * 16 = 256, fits into these 1600 and must leave
  // the buffer alone; 80 * 80 = 6400 does not fit.
  EXPECT_EQ(capacity, 40 * 40);
  ImageRegion16* again =
      Filter(f, ResampleKernel::kLanczos2, RECT{4, 4, 20, 20}, 4, BlendForm::kPlain, false, r);
  EXPECT_EQ(again, r);
  EXPECT_EQ(again->pixels, buffer);
  EXPECT_EQ(again->capacity, capacity);
  again = Filter(f, ResampleKernel::kLanczos2, RECT{0, 0, 80, 80}, 4, BlendForm::kPlain, false, r);
  EXPECT_EQ(again->capacity, 80 * 80);  // exactly what is needed
  ReleaseImageRegion16(again);
}

// The patterns match the text of the failed conditions, so renaming a variable in one of those
// checks breaks the test. The null source works because the factor is checked before the source is
// used.
TEST(UpsampleDeathTest, FactorAndNarrowingPreconditions) {
  EXPECT_DEATH(UpsampleRegionBilinear4(nullptr, 0, RECT{0, 0, 4, 4}, 8, 10, 10, nullptr),
               "hrz == 4");
  EXPECT_DEATH(UpsampleRegionBilinear8(nullptr, 0, RECT{0, 0, 4, 4}, 4, 10, 10, nullptr),
               "hrz == 8");
  EXPECT_DEATH(UpsampleRegionLanczos3(nullptr, 0, RECT{0, 0, 4, 4}, 2, 10, 10, nullptr),
               "hrz == 4 \\|\\| hrz == 8");
  SynthFrame f = NoisyFrame(4, 4);
  // Four source columns at x4 span only 4 * 3 + 1 = 13 output pixels, so a view 20 wide cannot be
  // cut from the block.
  EXPECT_DEATH(UpsampleBilinear(f.Source(), 0, RECT{0, 0, 20, 4}, 4, 4, 4, nullptr),
               "xo >= 0 && yo >= 0 && xo\\+nw <= w && yo\\+nh <= h");
}

}  // namespace
