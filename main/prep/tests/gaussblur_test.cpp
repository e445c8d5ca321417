#include "prep/gaussblur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "core/cpufeatures.h"
#include "core/kernels.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "prep/tests/vectorpaths.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A w x h image of `kind` (0 8-bit, 1 16-bit, 3 float) whose samples come
// from value(x, y, c) in 0 .. 1.
template <typename V>
ImgBuffer* Make(int kind, int w, int h, V value) {
  ImgBuffer* img = kind == 3   ? NewGenericFloat(w, h, nullptr, 1, 1.0f)
                   : kind == 1 ? NewGeneric48(w, h, nullptr, 1)
                               : NewGeneric24(w, h, nullptr, 1);
  std::vector<float> row(3 * size_t(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) row[3 * x + c] = value(x, y, c);
    img->PutRowFloat(0, y, w, row.data());
  }
  return img;
}

std::vector<float> RowsF(ImgBuffer* img, const RECT& r) {
  std::vector<float> out, row(3 * size_t(r.right - r.left));
  for (int y = r.top; y < r.bottom; ++y) {
    img->GetRowFloat(r.left, y, r.right - r.left, row.data());
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<uint16_t> Rows16(ImgBuffer* img, const RECT& r) {
  std::vector<uint16_t> out, row(4 * size_t(r.right - r.left));
  for (int y = r.top; y < r.bottom; ++y) {
    img->GetRow16(r.left, y, r.right - r.left, row.data());
    for (int x = 0; x < r.right - r.left; ++x) out.insert(out.end(), &row[4 * x], &row[4 * x + 3]);
  }
  return out;
}

RECT Whole(ImgBuffer* img) { return RECT{0, 0, img->Wid(), img->Hei()}; }

float Noise(int x, int y, int c) {
  uint32_t h = uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(c) * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return float(h >> 8 & 0xFFFF) / 65535.0f;
}

TEST(GaussKernel, RadiiAndTaps) {
  struct Case {
    double width;
    int is16Bit;
    int taps;
  };
  // 16-bit and float: round(3.1 s); 8-bit round(2.8 s + 0.499); halves to even.
  const Case cases[] = {{1, 1, 7},      {1, 0, 7},    {0.2, 0, 3},  {0.2, 1, 3},   {0.1, 0, 3},
                        {0.1, 1, 1},    {kNaN, 1, 1}, {kInf, 0, 1}, {-kInf, 1, 1}, {-3, 1, 1},
                        {1e300, 1, 81}, {4, 1, 25},   {2, 1, 13}};
  for (const Case& c : cases) {
    std::vector<uint16_t> taps;
    EXPECT_EQ(MakeGaussKernel16(c.is16Bit, c.width, 40, &taps), c.taps)
        << c.width << " " << c.is16Bit;
    EXPECT_EQ(int(taps.size()), c.taps);
  }
  std::vector<uint16_t> taps;
  MakeGaussKernel16(1, 1, 40, &taps);
  EXPECT_EQ(taps, (std::vector<uint16_t>{5, 677, 13601, 36970, 13601, 677, 5}));
  MakeGaussKernel16(1, 0.1, 40, &taps);
  EXPECT_EQ(taps, (std::vector<uint16_t>{65535}));
  MakeGaussKernel16(1, kNaN, 40, &taps);
  EXPECT_EQ(taps, (std::vector<uint16_t>{65535}));
}

// A single tap of 65535 rounds every product down: each pass makes v
// (v x 65535) >> 16, one unit less for v > 0.
TEST(GaussBlur, NarrowestWidthOn16BitLosesAUnitAPass) {
  BothPaths([] {
    ImgBuffer* img = Make(1, 13, 9, Noise);
    const std::vector<uint16_t> before = Rows16(img, Whole(img));
    int borrowed = 1;
    ImgBuffer* out = GaussBlurImage(img, 1, &borrowed, 0.1, 1);
    const std::vector<uint16_t> after = Rows16(out, Whole(out));
    auto pass = [](uint32_t v) { return (v * 65535) >> 16; };
    for (size_t i = 0; i < before.size(); ++i) ASSERT_EQ(after[i], pass(pass(before[i]))) << i;
    delete out;
    delete img;
  });
}

// An impulse spreads R = 12 columns and Rv = 6 rows at width 4, aspect 2;
// at the left edge it spreads to the right only.
TEST(GaussBlur, PixelAspectHalvesTheVerticalWidth) {
  for (int cx : {20, 0}) {
    ImgBuffer* img =
        Make(3, 41, 31, [cx](int x, int y, int) { return x == cx && y == 15 ? 1.0f : 0.0f; });
    int borrowed = 0;
    ImgBuffer* out = GaussBlurImage(img, 1, &borrowed, 4, 2);
    EXPECT_EQ(borrowed, 0);
    int left = 99, right = -1, top = 99, bottom = -1;
    const std::vector<float> px = RowsF(out, Whole(out));
    for (int y = 0; y < 31; ++y)
      for (int x = 0; x < 41; ++x)
        if (px[3 * (41 * y + x)] != 0) {
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    EXPECT_EQ(left, std::max(cx - 12, 0));
    EXPECT_EQ(right, cx + 12);
    EXPECT_EQ(top, 15 - 6);
    EXPECT_EQ(bottom, 15 + 6);
    delete out;
  }
}

// The repeated edge keeps a constant constant up to the border, and the
// high-pass of a constant is mid-grey; both blurs, every kind, both paths.
TEST(GaussBlur, ConstantsStayConstantAndHighPassGivesMidGrey) {
  struct Case {
    int kind, is16Bit;
    double mid, tolerance;  // high-pass result on the float scale
  };
  // 16-bit: above 32768 by at most the units the 17 + 13 rounded-down
  // products lose.
  const Case cases[] = {{3, 1, 0.5, 1e-6},
                        {1, 1, 0.5, 30 / 65535.0},
                        {0, 0, 128 / 255.0, 1e-6},
                        {0, 1, 128 / 255.0, 1e-6}};
  BothPaths([&] {
    for (const Case& c : cases)
      for (bool rect : {false, true}) {
        SCOPED_TRACE(testing::Message()
                     << "kind " << c.kind << " is16Bit " << c.is16Bit << " rect " << rect);
        ImgBuffer* img =
            Make(c.kind, 23, 17, [](int, int, int ch) { return 0.3f + 0.2f * float(ch); });
        const RECT r = rect ? RECT{3, 2, 19, 15} : Whole(img);
        int borrowed = 1;
        ImgBuffer* blurred = rect ? GaussBlurRect(img, c.is16Bit, r, &borrowed, 2.5, 1.5)
                                  : GaussBlurImage(img, c.is16Bit, &borrowed, 2.5, 1.5);
        const std::vector<float> px = RowsF(blurred, r);
        for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], px[i % 3]) << i;
        EXPECT_NEAR(px[0], 0.3f, 3 / 255.0);
        delete blurred;
        borrowed = 1;
        ImgBuffer* hp = HighPassImage(img, c.is16Bit, &borrowed, 2.5, 1.5, r);
        EXPECT_NE(hp, img);
        EXPECT_EQ(borrowed, 0);
        for (float v : RowsF(hp, r)) {
          ASSERT_GE(v, c.mid - 1e-6);
          ASSERT_LE(v, c.mid + c.tolerance);
        }
        delete hp;
        delete img;
      }
  });
}

// In float up to rounding; in 16 bits both forms round every product down,
// so they may part by up to the taps of the two passes (11 + 9 here).
TEST(GaussBlur, RectOfTheWholeImageAgreesWithTheWholeImageBlur) {
  BothPaths([] {
    for (int kind : {0, 1, 3}) {
      SCOPED_TRACE(kind);
      ImgBuffer* img = Make(kind, 37, 29, Noise);
      int keep = 1;
      ImgBuffer* a = GaussBlurImage(img, 1, &keep, 1.7, 1.25);
      keep = 1;
      ImgBuffer* b = GaussBlurRect(img, 1, Whole(img), &keep, 1.7, 1.25);
      EXPECT_EQ(b->GetSource(), nullptr) << "no capsule around the whole image";
      const std::vector<float> fa = RowsF(a, Whole(a)), fb = RowsF(b, Whole(b));
      for (size_t i = 0; i < fa.size(); ++i)
        ASSERT_NEAR(fa[i], fb[i], kind == 3 ? 1e-6 : 20.0 / 65535) << i;
      delete a;
      delete b;
      delete img;
    }
  });
}

// A rectangle is blurred as if nothing lay outside it, and comes back in a
// capsule of the image's size with its alpha and metadata.
TEST(GaussBlur, RectRepeatsItsOwnEdgeAndKeepsAlphaAndMetadata) {
  for (int kind : {1, 3}) {
    SCOPED_TRACE(kind);
    ImgBuffer* img = Make(kind, 30, 20, [](int x, int, int) { return x < 10 ? 1.0f : 0.25f; });
    img->AllocAlpha(kAlphaPlane);
    std::vector<uint8_t> a(30);
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 30; ++x) a[x] = uint8_t(x + 10 * y);
      img->PutAlphaRow(0, y, 30, a.data());
    }
    img->MetaSet("k", "v");
    int borrowed = 0;
    ImgBuffer* out = GaussBlurRect(img, 1, RECT{10, 4, 25, 16}, &borrowed, 3, 1);
    RECT b;
    out->GetBounds(&b);
    EXPECT_EQ(out->Wid(), 30);
    EXPECT_EQ(b.left, 10);
    EXPECT_EQ(b.bottom, 16);
    EXPECT_STREQ(out->MetaFind("k"), "v");
    for (float v : RowsF(out, b)) ASSERT_NEAR(v, 0.25f, 19.0 / 65535);
    out->GetAlphaRow(10, 5, 15, a.data());
    for (int i = 0; i < 15; ++i) EXPECT_EQ(a[i], uint8_t(10 + i + 50));
    delete out;
  }
}

// Widths a script may set: not finite counts as 0 (a copy in float), huge
// ones stop at the image's larger side and still give the flat mean-ish
// image of an endless kernel.
TEST(GaussBlur, NonFiniteAndHugeWidths) {
  for (double width : {kNaN, kInf, -kInf, 1e300, 1e12}) {
    SCOPED_TRACE(width);
    ImgBuffer* img = Make(3, 9, 6, Noise);
    int keep = 1;
    ImgBuffer* out = GaussBlurImage(img, 1, &keep, width, 1);
    const std::vector<float> a = RowsF(img, Whole(img)), b = RowsF(out, Whole(out));
    for (size_t i = 0; i < a.size(); ++i) {
      if (!std::isfinite(width))
        ASSERT_EQ(a[i], b[i]);
      else
        ASSERT_TRUE(b[i] >= 0 && b[i] <= 1);
    }
    delete out;
    keep = 1;
    out = HighPassImage(img, 1, &keep, width, 1, Whole(img));
    EXPECT_EQ(out != img, std::isfinite(width) && width > 0)
        << "no high-pass below or without a width";
    if (out != img) delete out;
    delete img;
  }
}

// Float blurs against OpenCV's Gaussian filter: sigma = s / sqrt 2, the same
// radii, replicated borders.
TEST(GaussBlurOracle, FloatBlurMatchesOpenCv) {
  struct Case {
    double width, aspect;
  };
  const Case cases[] = {{1, 1}, {2.3, 1}, {4, 2}, {0.7, 0.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " / " << c.aspect);
    const int w = 53, h = 41;
    ImgBuffer* img = Make(3, w, h, Noise);
    cv::Mat src(h, w, CV_32FC3), dst;
    std::vector<float> px = RowsF(img, Whole(img));
    std::memcpy(src.data, px.data(), px.size() * sizeof(float));
    const double sv = c.width / c.aspect;
    const int r = int(std::nearbyint(3.1 * c.width)), rv = int(std::nearbyint(3.1 * sv));
    cv::GaussianBlur(src, dst, cv::Size(2 * r + 1, 2 * rv + 1), c.width / std::sqrt(2.0),
                     sv / std::sqrt(2.0), cv::BORDER_REPLICATE);
    int keep = 1;
    ImgBuffer* out = GaussBlurImage(img, 1, &keep, c.width, c.aspect);
    const std::vector<float> got = RowsF(out, Whole(out));
    const float* want = reinterpret_cast<const float*>(dst.data);
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(got[i], want[i], 1e-5) << i;
    keep = 1;
    ImgBuffer* rect = GaussBlurRect(img, 1, Whole(img), &keep, c.width, c.aspect);
    const std::vector<float> gotRect = RowsF(rect, Whole(rect));
    for (size_t i = 0; i < got.size(); ++i) ASSERT_NEAR(gotRect[i], want[i], 1e-5) << i;
    delete rect;
    delete out;
    delete img;
  }
}

TEST(GaussBlur, VectorPathsAreBitIdentical) {
  ImgBuffer* img = Make(1, 61, 23, Noise);
  std::vector<uint16_t> blur[2], hp[2];
  int i = 0;
  BothPaths([&] {
    int keep = 1;
    ImgBuffer* out = GaussBlurImage(img, 1, &keep, 2.2, 0.8);
    blur[i] = Rows16(out, Whole(out));
    delete out;
    keep = 1;
    out = HighPassImage(img, 1, &keep, 2.2, 0.8, RECT{4, 3, 50, 20});
    hp[i] = Rows16(out, Whole(out));
    delete out;
    ++i;
  });
  if (i == 2) {
    EXPECT_EQ(blur[0], blur[1]);
    EXPECT_EQ(hp[0], hp[1]);
  }
  delete img;
}

// The horizontal pass as the blur describes it, one tap at a time from a
// zero row (the input shifted right by r - j pixels, ends repeated), against
// the pass that keeps every tap of an output in a register: the same to the
// bit on both paths, through rows shorter than the kernel.
TEST(GaussBlur, FloatRowsMatchTheTapByTapBlend) {
  const struct {
    int w, r;
  } kCases[] = {{1, 0}, {1, 3}, {2, 6}, {7, 1}, {8, 3}, {9, 4}, {33, 6}, {40, 13}};
  BothPaths([&] {
    for (const auto& c : kCases) {
      std::vector<float> in(3 * size_t(c.w)), tapped(in.size(), 0.0f), held(in.size(), -1.0f);
      for (int x = 0; x < c.w; ++x)
        for (int k = 0; k < 3; ++k) in[3 * x + k] = Noise(x, c.r, k);
      const std::vector<float> kh = GaussFloatKernel(0.7 * c.r + 0.3, c.r);
      for (int j = 0; j <= 2 * c.r; ++j) FloatRowBlend(tapped.data(), in.data(), c.w, c.r - j, kh[j]);
      BlurFloatRow(in.data(), c.w, 3, kh.data(), c.r, held.data());
      EXPECT_EQ(0, std::memcmp(tapped.data(), held.data(), tapped.size() * sizeof(float)))
          << "w " << c.w << " r " << c.r;
    }
  });
}

// Two rows of the vertical pass at once against one at a time, to the
// bit, on both paths: lengths through the 16- and 8-wide loops and their
// tails, kernels of 1, 3 and 13 taps.
TEST(GaussBlur, ColumnPairsMatchSingleColumns) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> value(-1.0f, 2.0f);
  std::vector<std::vector<float>> rows(14, std::vector<float>(41));
  for (auto& row : rows)
    for (float& v : row) v = value(rng);
  std::vector<const float*> ptrs;
  for (const auto& row : rows) ptrs.push_back(row.data());
  BothPaths([&] {
    for (int taps : {1, 3, 13})
      for (int n : {1, 7, 8, 15, 16, 23, 41}) {
        const std::vector<float> kv = GaussFloatKernel(taps / 6.2, taps / 2);
        ASSERT_EQ(int(kv.size()), taps);
        std::vector<float> one0(n), one1(n), pair0(n, -9), pair1(n, -9);
        BlurFloatColumns(ptrs.data(), taps, kv.data(), n, one0.data());
        BlurFloatColumns(ptrs.data() + 1, taps, kv.data(), n, one1.data());
        BlurFloatColumnPair(ptrs.data(), taps, kv.data(), n, pair0.data(), pair1.data());
        EXPECT_EQ(pair0, one0) << taps << " taps, " << n;
        EXPECT_EQ(pair1, one1) << taps << " taps, " << n;
      }
  });
}

}  // namespace
