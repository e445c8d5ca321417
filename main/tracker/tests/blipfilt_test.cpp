// The blip filters: tap counts and sums, the smoothing's bounds and its
// vector kernels against the plain twin, the ring kernel, and the shape
// test on synthetic quadratic surfaces.
#include "tracker/blipfilt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "tracker/tests/guardedrow.h"

namespace {

// The upper bound of 65536 matters because each product is shifted down by 16 bits: with taps
// summing to at most 65536, a constant image can never come out brighter than it went in.
TEST(BlipTaps, CountsAndSums) {
  struct Case {
    int s, f, count;
  } cases[] = {{3, 0, 9}, {15, 0, 31}, {15, 1, 35}, {1, 0, 5}, {5, 1, 13}};
  uint16_t taps[64];
  for (const Case& c : cases) EXPECT_EQ(BlipGaussianTaps(c.s, c.f, taps), c.count) << c.s << " " << c.f;
  for (int f = 0; f <= 1; ++f)
    for (int s = 1; s <= 41; s += 2) {
      const int n = BlipGaussianTaps(s, f, taps);
      // The buffers here hold 64 taps, so a longer kernel must stop the test before the sum reads
      // past the end.
      ASSERT_LE(n, 63);
      int64_t sum = 0;
      for (int i = 0; i < n; ++i) sum += taps[i];
      EXPECT_LE(sum, 65536) << s << " " << f;
      EXPECT_GT(sum, 65000) << s << " " << f;
      // The pairs run from the outside in; with an odd count the middle tap has no partner and is
      // left out.
      for (int i = 0; i < n / 2; ++i) EXPECT_EQ(taps[i], taps[n - 1 - i]);
    }
}

// The caller owns the image and frees it with FreeBlipImage. Values are rounded and then cut to 16
// bits, so a function that leaves 0 to 65535 would wrap. Only the w visible columns are written,
// not any padding up to rowLen.
BlipImage* Fill(int w, int h, const std::function<double(int, int)>& value) {
  BlipImage* image = NewBlipImage(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image->Row(y)[x] = static_cast<uint16_t>(std::lround(value(x, y)));
  return image;
}

TEST(BlipFilter, ConstantImageNeverGrowsAndBordersAreZero) {
  for (int v : {0, 1, 1000, 65535}) {
    BlipImage* in = Fill(40, 30, [v](int, int) { return v; });
    BlipImage* out = FilterForBlips(in, 5, 3, 0, nullptr);
    ASSERT_NE(out, nullptr);
    uint16_t taps[64];
    // A pixel is filtered only where the whole kernel fits. Vertical size 3 has 9 taps, so hv is 4
    // and rows 4 to 25 of the 30 are inner.
    const int hh = BlipGaussianTaps(5, 0, taps) / 2, hv = BlipGaussianTaps(3, 0, taps) / 2;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool inner = x >= hh && x < 40 - hh && y >= hv && y < 30 - hv;
        if (inner) {
          EXPECT_LE(out->Row(y)[x], v);
          // Every product drops its fraction and the taps may sum to a little under 65536, so some
          // loss is expected. At v = 1 each product is below 65536 and shifts to 0, which makes
          // the whole output 0; the slack of 40 admits that.
          EXPECT_GE(out->Row(y)[x] + 40, v);
        } else {
          EXPECT_EQ(out->Row(y)[x], 0);
        }
      }
    FreeBlipImage(out);
    FreeBlipImage(in);
  }
}

TEST(BlipFilter, TooLargeASizeOrAMismatchedCacheGivesNothing) {
  BlipImage* in = Fill(20, 20, [](int, int) { return 5; });
  EXPECT_EQ(FilterForBlips(in, 15, 3, 0, nullptr), nullptr);  // 31 taps across 20 columns
  BlipFilterCache cache;
  // The cache's output image is 10 x 10 while the input is 20 x 20. The refusal leaves the cache
  // with the caller, who still has to free it.
  cache.out = NewBlipImage(10, 10);
  EXPECT_EQ(FilterForBlips(in, 3, 3, 0, &cache), nullptr);
  FreeBlipFilterCache(&cache);
  FreeBlipImage(in);
}

TEST(BlipFilter, VectorKernelsAgreeWithThePlainTwin) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> sample(0, 65535);
  struct Case {
    int w, h, sx, sy, f;
  } cases[] = {{67, 41, 3, 3, 0}, {128, 64, 15, 9, 1}, {33, 90, 5, 7, 0}, {200, 31, 9, 3, 1}};
  for (const Case& c : cases) {
    BlipImage* in = Fill(c.w, c.h, [&](int, int) { return sample(rng); });
    std::vector<std::vector<uint16_t>> outs;
    for (BlipKernelKind kind : {kBlipKernelPlain, kBlipKernelSse2, kBlipKernelAvx2}) {
      if (!BlipKernelAvailable(kind)) continue;
      // The filter takes no kernel argument and reads this global, so it is set before each run
      // and put back to the best kernel after the loop for the tests that follow.
      gBlipKernel = kind;
      BlipImage* out = FilterForBlips(in, c.sx, c.sy, c.f, nullptr);
      ASSERT_NE(out, nullptr);
      // The copy spans rowLen samples per row, so any padding to the right of the image has to
      // match between kernels too.
      outs.emplace_back(out->px, out->px + static_cast<size_t>(out->rowLen) * out->h);
      // A ring of 2 * sx - 1 columns reaches sx - 1 to each side, so centres from sx to w - sx - 1
      // stay inside the image. For sx = 3 the ring is 5 wide and the first centre, x = 3, reads
      // from column 1.
      BlipRing* ring = BlipRingKernel(2 * c.sx - 1, 2 * c.sy - 1);
      std::vector<uint16_t> sums;
      for (int y = c.sy; y < c.h - c.sy; y += 3)
        for (int x = c.sx; x < c.w - c.sx; x += 5) sums.push_back(static_cast<uint16_t>(BlipRingSum(in, ring, x, y)));
      outs.back().insert(outs.back().end(), sums.begin(), sums.end());
      FreeBlipRing(ring);
      FreeBlipImage(out);
    }
    gBlipKernel = kBlipKernelBest;
    // The plain kernel runs first, so outs[0] is the reference. The index k counts the kernels
    // that ran, not the enum's values.
    for (size_t k = 1; k < outs.size(); ++k) EXPECT_EQ(outs[k], outs[0]) << "kernel " << k << " w " << c.w;
    FreeBlipImage(in);
  }
}

TEST(BlipFilter, MulHiSumOfEveryLengthTouchesOnlyItsSpan) {
  // Every length up to past three 64-sample steps, the sources and the
  // output each set against an unreadable page at one end or the other.
  std::mt19937 rng(13);
  std::uniform_int_distribution<int> sample(0, 65535);
  for (int ntaps : {1, 5, 13})
    for (int n = 1; n <= 200; ++n)
      for (bool atEnd : {true, false}) {
        std::vector<uint16_t> taps(ntaps), samples(n + ntaps - 1);
        for (auto& t : taps) t = static_cast<uint16_t>(sample(rng));
        for (auto& s : samples) s = static_cast<uint16_t>(sample(rng));
        std::vector<uint16_t> want(n);
        // Random taps are not normalised, so the sums overflow and the kernels must wrap the same
        // way. Two products of 65534 add up to 131068, kept as 65532. The uint32_t keeps 65535 *
        // 65535 from overflowing a signed int.
        for (int x = 0; x < n; ++x)
          for (int j = 0; j < ntaps; ++j)
            want[x] = static_cast<uint16_t>(want[x] + ((uint32_t{taps[j]} * samples[x + j]) >> 16));
        const GuardedRow in(samples, atEnd);
        const uint16_t* srcs[64];
        // The sources are one row seen at successive offsets. The last one reads up to index n +
        // ntaps - 2, the final sample, so an overrun at the row's end hits the guard page.
        for (int j = 0; j < ntaps; ++j) srcs[j] = in.data + j;
        for (BlipKernelKind kind : {kBlipKernelPlain, kBlipKernelSse2, kBlipKernelAvx2}) {
          if (!BlipKernelAvailable(kind)) continue;
          // The non-zero fill exposes samples that a kernel leaves unwritten or adds to instead of
          // overwriting.
          GuardedRow out(std::vector<uint16_t>(n, 0xABCD), atEnd);
          BlipMulHiSum(kind, srcs, taps.data(), ntaps, out.data, n);
          ASSERT_TRUE(std::equal(want.begin(), want.end(), out.data)) << "length " << n << " kernel " << kind;
        }
      }
}

// The smoothing written out: the horizontal taps over each source row,
// then the vertical taps over those sums, each product a multiply-high
// and each sum in 16 bits; zero where the taps do not fit.
std::vector<uint16_t> SmoothedByHand(const BlipImage* in, int sx, int sy, int f) {
  uint16_t tapsH[64], tapsV[64];
  const int nh = BlipGaussianTaps(sx, f, tapsH), nv = BlipGaussianTaps(sy, f, tapsV);
  const int w = in->w, h = in->h, hh = nh / 2, hv = nv / 2;
  std::vector<uint16_t> out(static_cast<size_t>(w) * h, 0);
  // Both loops are empty when the taps are wider than the image, which leaves the output all zero.
  for (int y = hv; y < h - hv; ++y)
    for (int x = hh; x < w - hh; ++x) {
      uint16_t v = 0;
      for (int k = 0; k < nv; ++k) {
        uint16_t across = 0;
        for (int j = 0; j < nh; ++j)
          across = static_cast<uint16_t>(across + ((uint32_t{tapsH[j]} * in->Row(y - hv + k)[x - hh + j]) >> 16));
        // The vertical pass works on sums already cut to 16 bits. Swapping the passes would drop
        // different fractions and no longer match bit for bit.
        v = static_cast<uint16_t>(v + ((uint32_t{tapsV[k]} * across) >> 16));
      }
      out[static_cast<size_t>(y) * w + x] = v;
    }
  return out;
}

TEST(BlipFilter, RowsOnDemandGiveTheSmoothingWrittenOut) {
  // Frames from one filtered row up, widths whose filtered span falls
  // either side of the kernels' 16- and 64-sample steps; rows asked for
  // one by one or only some of them, rising.
  struct Case {
    // With 9 taps, 9 x 9 leaves the single pixel (4, 4), and width 24 leaves a span of 24 - 8 = 16
    // samples.
    int w, h, sx, sy, f;
  } cases[] = {{9, 9, 3, 3, 0},    {10, 10, 3, 3, 0},  {24, 40, 3, 3, 0},  {72, 12, 3, 3, 1}, {73, 75, 5, 3, 0},
               {79, 33, 3, 5, 0},  {80, 70, 3, 9, 1},  {143, 37, 5, 15, 0}, {150, 64, 15, 3, 1}, {41, 67, 3, 27, 0}};
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> sample(0, 65535);
  for (const Case& c : cases) {
    BlipImage* in = Fill(c.w, c.h, [&](int, int) { return sample(rng); });
    const std::vector<uint16_t> want = SmoothedByHand(in, c.sx, c.sy, c.f);
    for (BlipKernelKind kind : {kBlipKernelPlain, kBlipKernelSse2, kBlipKernelAvx2}) {
      if (!BlipKernelAvailable(kind)) continue;
      gBlipKernel = kind;
      for (int every : {1, 3}) {
        // Each pass starts with an empty cache, so rows filtered by an earlier kernel cannot hide
        // a mistake in this one. The cache must stay alive until the last Row call.
        BlipFilterCache cache;
        BlipFilterRows rows;
        ASSERT_TRUE(rows.Begin(in, c.sx, c.sy, c.f, &cache)) << c.w << " x " << c.h;
        std::vector<uint16_t> row(c.w);
        // With a step of 3 the rows asked for are 2, 5, 8 and so on, so the filter has to catch up
        // over the skipped ones. The row buffer is reused, so border samples that are not cleared
        // show up as stale values.
        for (int y = every - 1; y < c.h; y += every) {
          rows.Row(y, row.data());
          for (int x = 0; x < c.w; ++x)
            ASSERT_EQ(row[x], want[static_cast<size_t>(y) * c.w + x])
                << c.w << " x " << c.h << " kernel " << kind << " every " << every << " at " << x << ", " << y;
        }
        FreeBlipFilterCache(&cache);
      }
    }
    gBlipKernel = kBlipKernelBest;
    FreeBlipImage(in);
  }
}

TEST(BlipRing, ThreeByThreeHasOnlyItsCorners) {
  BlipRing* ring = BlipRingKernel(3, 3);
  const uint16_t want[9] = {31584, 0, 31584, 0, 0, 0, 31584, 0, 31584};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(ring->weights[(i / 3) * ring->rowLen + i % 3], want[i]) << i;
  // The scale is 65536 over the sum of the weights, here 65536 / 126336 or about 0.519.
  EXPECT_DOUBLE_EQ(ring->scale, 65536.0 / (4 * 31584));
  FreeBlipRing(ring);
}

// A 9 x 9 patch of a*X^2 + 2b*X*Y + c*Y^2 + 2d*X + 2e*Y + f around (4, 4).
int Peak(double a, double b, double c, double ox, double oy, float* uv) {
  BlipImage* image = Fill(9, 9, [&](int x, int y) {
    const double X = x - 4 - ox, Y = y - 4 - oy;
    return 30000 + a * X * X + 2 * b * X * Y + c * Y * Y;
  });
  const int r = BlipPeakTest(image->Row(4) + 4, 4, 4, image->rowLen, 9, 9, uv);
  FreeBlipImage(image);
  return r;
}

TEST(BlipPeak, ShapesAcceptedAndRejected) {
  struct Case {
    double a, b, c, ox, oy;
    int accept;
  } cases[] = {
      {-500, 0, -500, 0.3, -0.2, 1},   // round peak, offset found
      {400, 0, 400, -0.4, 0.1, 1},     // round pit
      {-500, 0, 0, 0, 0, 0},           // straight ridge
      {-500, 0, 500, 0, 0, 0},         // saddle
      {-500, 0, -50, 0, 0, 0},         // elongated: curvature ratio 0.1
      {-300, 0, -300, 2.5, 0, 0},      // the peak lies 2.5 pixels away
  };
  for (const Case& c : cases) {
    float uv[2] = {9, 9};
    EXPECT_EQ(Peak(c.a, c.b, c.c, c.ox, c.oy, uv), c.accept) << c.a << " " << c.c << " " << c.ox;
    if (!c.accept) continue;
    // This maps the -1 to 1 coordinate back to pixels, with pixel centres at half steps. An offset
    // of 0.3 means pixel 4.3, so u is 4.8 * 2 / 9 - 1, about 0.067, and the formula returns 4.3.
    EXPECT_NEAR((uv[0] + 1) * 9 / 2 - 0.5, 4 + c.ox, 0.01);
    EXPECT_NEAR((uv[1] + 1) * 9 / 2 - 0.5, 4 + c.oy, 0.01);
  }
}

TEST(BlipPeak, BorderPixelsAreAcceptedAtTheirCentre) {
  // A flat patch has no curvature, so acceptance here has to come from the pixel's nearness to the
  // border and not from its shape.
  BlipImage* image = Fill(9, 9, [](int, int) { return 7; });
  for (int xy : {0, 1, 7, 8}) {
    float uv[2];
    EXPECT_EQ(BlipPeakTest(image->Row(xy) + 4, 4, xy, image->rowLen, 9, 9, uv), 1);
    EXPECT_FLOAT_EQ(uv[1], static_cast<float>((xy + 0.5) * 2 / 9 - 1));
  }
  FreeBlipImage(image);
}

TEST(BlipDib, BottomUpGreyRows) {
  // The high byte numbers the pixels 0 to 5, and the low byte of 255 catches rounding: pixel 3
  // holds 1023, which must give 3 and not 4.
  BlipImage* image = Fill(3, 2, [](int x, int y) { return (y * 3 + x) * 256 + 255; });
  BITMAPINFOHEADER header;
  uint8_t* px = BlipImageToDib(image, &header);
  EXPECT_EQ(header.biSize, 40u);
  EXPECT_EQ(header.biBitCount, 24);
  EXPECT_EQ(px[0], 3);       // last image row first
  // Three pixels take 9 bytes, padded to 12. Offset 6 in the second stored row is therefore pixel
  // x = 2 of image row 0, and the next byte repeats its grey level.
  EXPECT_EQ(px[12 + 6], 2);  // rows of 12 bytes
  EXPECT_EQ(px[12 + 7], 2);
  // The pixel buffer belongs to the caller and is released with free, unlike the image.
  std::free(px);
  FreeBlipImage(image);
}

}  // namespace
