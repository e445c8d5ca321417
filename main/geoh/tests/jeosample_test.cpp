// Probe sampling and comparison: placement and borders of both samplers,
// OpenCV's sub-pixel rectangles as the oracle of the bilinear patch, the
// quarter turn of the rotated grid, and the eight-wide loops against their
// plain twins.
#include "geoh/jeosample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include <opencv2/imgproc.hpp>

#include "geoh/jeosample_pvt.h"

namespace {

// A crop of seeded random samples that it owns and frees. Neighbouring samples differ, so a patch
// placed one pixel off shows up as a mismatch, and the fixed seed makes a failure repeat.
struct Crop {
  ZImage* img;
  Crop(int w, int h, int nchan, int x0, int y0, unsigned seed = 7) : img(ZImageNew(w, h, nchan)) {
    img->xorg = x0;
    img->yorg = y0;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(0, 1);
    for (int c = 0; c < nchan; ++c)
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->Row(y, c)[x] = d(rng);
  }
  ~Crop() { ZImageFree(img); }
  float At(int x, int y, int c) const { return img->Row(y - img->yorg, c)[x - img->xorg]; }
};

struct Probe {
  JeoProbePattern* p;
  explicit Probe(int nchan) : p(JeoProbeNew(nchan)) {}
  ~Probe() { JeoProbeFree(p); }
  // Here x is the column within the patch and y the line; the strides come from the pattern
  // itself.
  float At(int x, int y, int c) const { return p->data[y * p->lstride + c * p->cstride + x]; }
};

// Runs f(path) with the plain loops (0) and, where the processor has them,
// with the eight-wide ones (1) and the sixteen-wide one-pass comparison (2).
template <typename F>
void EachPath(F f) {
  // The flags are globals shared with other tests, so they are put back at the end. A failed
  // ASSERT inside f returns only from the lambda, so the restoring still runs.
  const bool saved = jeosample_pvt::UseAvx, saved512 = jeosample_pvt::UseAvx512;
  for (int path : {0, 1, 2}) {
    if (path >= 1 && !__builtin_cpu_supports("avx")) continue;
    if (path == 2 && !__builtin_cpu_supports("avx512f")) continue;
    // Path 1 has to switch the sixteen-wide flag off, or it could not be told from path 2.
    jeosample_pvt::UseAvx = path >= 1;
    jeosample_pvt::UseAvx512 = path == 2;
    f(path);
  }
  jeosample_pvt::UseAvx = saved;
  jeosample_pvt::UseAvx512 = saved512;
}

TEST(JeoSampleProbe, PlacementAndBorders) {
  Crop crop(40, 30, 3, 100, 50);
  // The patch's first sample lies 7.5 before the centre on both axes, so 107.5 starts at column
  // 100. A start at column 124 ends on 139, the crop's last, and is still refused: the bilinear
  // step needs column 140 as the right neighbour.
  const struct {
    double x, y;
    int result;
  } cases[] = {
      {107.5, 57.5, 0},                // the crop's first 16 x 16 samples
      {100 + 40 - 17 + 7.5, 57.5, 0},  // the last column that still fits
      {100 + 40 - 16 + 7.5, 57.5, 1},  // one more reads past the right edge
      {107.5, 50 + 30 - 17 + 7.5, 0},
      {107.5, 50 + 30 - 16 + 7.5, 1},
      {106.5, 57.5, 1},  // left of the crop
      {107.5, 56.5, 1},  // above it
  };
  EachPath([&](int path) {
    for (const auto& c : cases) {
      Probe probe(3);
      // The crop's samples lie between 0 and 1, so -42 can only survive if nothing was written.
      probe.p->data[5] = -42;
      EXPECT_EQ(JeoSampleProbe(crop.img, probe.p, c.x, c.y), c.result) << c.x << ", " << c.y << " path " << path;
      if (c.result) {
        EXPECT_EQ(probe.p->data[5], -42) << "an out-of-bounds probe is left untouched";
      }
    }
    // At this centre both fractions are zero and interpolation has nothing to blend, hence the
    // exact comparison with the crop's samples.
    Probe first(3);
    ASSERT_EQ(JeoSampleProbe(crop.img, first.p, 107.5, 57.5), 0);
    for (int c = 0; c < 3; ++c)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(first.At(x, y, c), crop.At(100 + x, 50 + y, c)) << x << ", " << y;
  });
}

TEST(JeoSampleProbe, AgreesWithOpenCVSubPixelRectangles) {
  Crop crop(48, 40, 3, 20, 10, 11);
  std::mt19937 rng(3);
  // These ranges keep the patch and its extra neighbour inside: x below 58 starts the patch at
  // column 50 at most, so it reads up to 66, and the last column is 67.
  std::uniform_real_distribution<double> px(20 + 8, 20 + 48 - 10), py(10 + 8, 10 + 40 - 10);
  EachPath([&](int path) {
    for (int n = 0; n < 40; ++n) {
      const double x = px(rng), y = py(rng);
      Probe probe(3);
      ASSERT_EQ(JeoSampleProbe(crop.img, probe.p, x, y), 0);
      for (int c = 0; c < 3; ++c) {
        // Wraps the channel's samples without copying them; OpenCV wants the line step in bytes.
        // The matrix counts from 0, so the crop's origin (20, 10) is taken off the centre below.
        const cv::Mat plane(crop.img->hei, crop.img->wid, CV_32F, crop.img->Row(0, c), crop.img->lstride * sizeof(float));
        cv::Mat patch;
        cv::getRectSubPix(plane, cv::Size(16, 16), cv::Point2f((float)(x - 20), (float)(y - 10)), patch);
        for (int i = 0; i < 16; ++i)
          for (int j = 0; j < 16; ++j)
            ASSERT_NEAR(probe.At(j, i, c), patch.at<float>(i, j), 1e-5) << x << ", " << y << " path " << path;
      }
    }
  });
}

TEST(JeoSampleProbe, EightWideLoopsGiveThePlainBits) {
  if (!__builtin_cpu_supports("avx")) GTEST_SKIP() << "no AVX";
  Crop crop(64, 64, 3, 0, 0, 5);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> pos(9, 54);
  const JeoProbePattern* w = nullptr;
  Probe weights(1);
  for (int i = 0; i < 256; ++i) weights.p->data[i] = std::uniform_real_distribution<float>(0, 1)(rng);
  w = weights.p;
  for (int n = 0; n < 50; ++n) {
    const double x = pos(rng), y = pos(rng);
    Probe plain(3), wide(3), other(3);
    jeosample_pvt::UseAvx = false;
    JeoSampleProbe(crop.img, plain.p, x, y);
    // Swapped coordinates give a second, different patch. It is sampled by the plain loops only,
    // so the two sums below differ in nothing but the comparison's path.
    JeoSampleProbe(crop.img, other.p, y, x);
    const double plainSum = JeoCompareProbes(plain.p, other.p, w);
    jeosample_pvt::UseAvx = true;
    JeoSampleProbe(crop.img, wide.p, x, y);
    for (int i = 0; i < 16 * 16 * 3; ++i) ASSERT_EQ(plain.p->data[i], wide.p->data[i]);
    EXPECT_EQ(JeoCompareProbes(plain.p, other.p, w), plainSum);
  }
  jeosample_pvt::UseAvx = __builtin_cpu_supports("avx");
}

// Sampling and comparing in one pass gives the bits of sampling the patch
// and comparing it, on each path and for one and three channels, and
// leaves the error alone where the patch would leave the crop.
TEST(JeoSampleCompareProbe, SameBitsAsSamplingThenComparing) {
  std::mt19937 rng(21);
  // One range serves both axes because the crop is square with the same origin on each, which also
  // keeps the swapped position (y, x) inside.
  std::uniform_real_distribution<double> pos(10 + 8, 10 + 48 - 10);
  Probe weights(1);
  for (int i = 0; i < 256; ++i) weights.p->data[i] = std::uniform_real_distribution<float>(0, 1)(rng);
  for (int nchan : {1, 3}) {
    Crop crop(48, 48, nchan, 10, 10, 13);
    EachPath([&](int path) {
      for (int n = 0; n < 30; ++n) {
        const double x = pos(rng), y = pos(rng);
        Probe ref(nchan), patch(nchan);
        ASSERT_EQ(JeoSampleProbe(crop.img, ref.p, y, x), 0);
        ASSERT_EQ(JeoSampleProbe(crop.img, patch.p, x, y), 0);
        // A weighted sum of absolute differences with weights from 0 to 1 cannot be negative, so
        // -1 marks an error that was never written.
        double error = -1;
        ASSERT_EQ(JeoSampleCompareProbe(crop.img, ref.p, weights.p, x, y, &error), 0);
        EXPECT_EQ(error, JeoCompareProbes(ref.p, patch.p, weights.p)) << nchan << " channels, path " << path;
        EXPECT_GT(error, 0);
      }
      Probe ref(nchan);
      double error = -1;
      // Only x is out of range: the patch would cover columns 42 to 57, and its right neighbour,
      // 58, is one past the crop.
      EXPECT_EQ(JeoSampleCompareProbe(crop.img, ref.p, weights.p, 10 + 48 - 16 + 7.5, 30, &error), 1);
      EXPECT_EQ(error, -1) << "off the crop: untouched";
    });
  }
}

TEST(JeoSampleProbeRotated, AngleZeroAndQuarterTurn) {
  Crop crop(60, 50, 3, 30, 40);
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> frac(0, 1);
  for (int n = 0; n < 10; ++n) {
    const double x = 30 + 20 + frac(rng), y = 40 + 20 + frac(rng);
    Probe plain(3), turned(3);
    ASSERT_EQ(JeoSampleProbe(crop.img, plain.p, x, y), 0);
    ASSERT_EQ(JeoSampleProbeRotated(crop.img, turned.p, x, y, 1, 0), 0);
    for (int i = 0; i < 16 * 16 * 3; ++i) ASSERT_NEAR(turned.p->data[i], plain.p->data[i], 1e-6);
  }
  // 90 degrees: line i is the crop column at x + 7.5 - i read downwards from
  // y - 7.5.
  const double x = 30 + 25.5, y = 40 + 20.5;
  Probe turned(3);
  ASSERT_EQ(JeoSampleProbeRotated(crop.img, turned.p, x, y, 0, 1), 0);
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 16; ++j)
        ASSERT_EQ(turned.At(j, i, c), crop.At((int)(x + 7.5) - i, (int)(y - 7.5) + j, c)) << i << ", " << j;
}

TEST(JeoSampleProbeRotated, CentreMargin) {
  Crop crop(40, 30, 1, 10, 20);
  // The limit is on the centre, not on the corners. At 0.7 rad the outermost sample is about 10.6
  // from the centre, so 11.4 from the left would still fit, yet it is refused while 11.6 is
  // accepted.
  const struct {
    double x, y;
    int result;
  } cases[] = {
      {10 + 12, 20 + 12, 0}, {10 + 11.4, 20 + 15, 1}, {10 + 11.6, 20 + 15, 0}, {10 + 15, 20 + 11, 1},
      {10 + 40 - 13, 20 + 15, 0}, {10 + 40 - 12, 20 + 15, 1}, {10 + 15, 20 + 30 - 13, 0}, {10 + 15, 20 + 30 - 12, 1},
  };
  for (const auto& c : cases) {
    Probe probe(1);
    EXPECT_EQ(JeoSampleProbeRotated(crop.img, probe.p, c.x, c.y, std::cos(0.7), std::sin(0.7)), c.result)
        << c.x << ", " << c.y;
  }
}

TEST(JeoCompareProbes, WeightedAbsoluteDifferences) {
  Crop crop(40, 40, 3, 0, 0);
  Probe a(3), b(3), ones(1), w(1);
  JeoSampleProbe(crop.img, a.p, 10.5, 10.5);
  JeoSampleProbe(crop.img, b.p, 20.25, 14.75);
  // The weights run from 0 to 1.5 and repeat every 7 samples. Since 7 does not divide 16, they
  // shift from line to line, and swapping lines with columns would change the sum.
  for (int i = 0; i < 256; ++i) ones.p->data[i] = 1, w.p->data[i] = (i % 7) * 0.25f;
  EachPath([&](int path) {
    EXPECT_EQ(JeoCompareProbes(a.p, a.p, w.p), 0) << path;
    double plain = 0, weighted = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        for (int c = 0; c < 3; ++c) {
          // The expected sums are built in double through the strided accessors, independently of
          // the loops under test, so they are compared with a tolerance.
          const double d = std::fabs((double)a.At(x, y, c) - b.At(x, y, c));
          plain += d;
          weighted += w.p->data[y * 16 + x] * d;
        }
    EXPECT_NEAR(JeoCompareProbes(a.p, b.p, ones.p), plain, 1e-4) << path;
    EXPECT_NEAR(JeoCompareProbes(a.p, b.p, w.p), weighted, 1e-4) << "each channel takes the pixel's weight";
  });
}

}  // namespace
