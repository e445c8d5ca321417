// Gaussian kernels and the two separable filters, with OpenCV's separable
// filter as the oracle of the valid region.
#include "planar/zfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "planar/tests/zpools.h"

namespace {

// A w x h image of n channels with a smooth pattern and some detail.
ZImage* Pattern(int w, int h, int n) {
  ZImage* img = ZImageNew(w, h, n);
  img->maxval = img->white = 255;
  img->xorg = 10, img->yorg = 20, img->srcwid = 640, img->srchei = 480;
  for (int c = 0; c < n; ++c)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        img->Row(y, c)[x] = float(100 + 60 * std::sin(0.3 * x + c) * std::cos(0.2 * y) + ((x * 31 + y * 17) % 23));
  return img;
}

bool SameSamples(const ZImage* a, const ZImage* b) {
  return a->wid == b->wid && a->hei == b->hei && a->lstride == b->lstride &&
         std::memcmp(a->data, b->data, sizeof(float) * a->lstride * a->hei) == 0;
}

void ExpectZeroPadding(const ZImage* img) {
  for (int y = 0; y < img->hei; ++y)
    for (int c = 0; c < img->nchan; ++c)
      for (int x = img->wid; x < img->cstride; ++x) ASSERT_EQ(img->Row(y, c)[x], 0.0f);
}

TEST(GaussKernel, TrimsAndNormalises) {
  struct Case {
    double width;
    int hwid;
    std::vector<double> taps;  // leading taps, 1e-4
  } cases[] = {
      {1.0, 2, {0.5642, 0.2076, 0.0103}},
      {2.0, 5, {}},
      {0.4, 1, {}},  // 3.1 x 0.4 rounds to 1: never trimmed
      {0.16, 0, {1.0}},  // 3.1 x 0.16 rounds to 0
  };
  for (const Case& cs : cases) {
    int h = -1;
    float* k = GaussKernel(cs.width, &h);
    EXPECT_EQ(h, cs.hwid) << cs.width;
    double sum = k[0];
    for (int i = 1; i <= h; ++i) sum += 2.0 * k[i];
    EXPECT_NEAR(sum, 1.0, 1e-6) << cs.width;
    for (size_t i = 0; i < cs.taps.size(); ++i) EXPECT_NEAR(k[i], cs.taps[i], 1e-4) << cs.width << " " << i;
    if (h > 1) {
      EXPECT_GE(k[h], 0.000244140625f) << cs.width;
    }
    delete[] k;
  }
  int h = -1;
  float* k = GaussKernel(2.0, &h);
  EXPECT_NEAR(k[5], 0.00054, 0.00002);  // tap 5 survives the trim, tap 6 does not
  delete[] k;
}

// A scripted spread may be zero, negative or not a number: one tap of 1.
TEST(GaussKernel, UnusableWidthGivesTheIdentity) {
  for (double w : {0.0, -1.0, -0.0, std::numeric_limits<double>::quiet_NaN(),
                   std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    int h = -1;
    float* k = GaussKernel(w, &h);
    EXPECT_EQ(h, 0) << w;
    EXPECT_EQ(k[0], 1.0f) << w;
    delete[] k;
  }
}

// A scripted spread may also be enormous: such a kernel is flat, every tap
// falls below the trim level, and it ends at half width 1 (three taps of a
// third) as a width of 10^4 does, instead of overflowing the tap count or
// asking for gigabytes.
TEST(GaussKernel, HugeWidthEndsAsAFlatKernel) {
  for (double w : {1e4, 1e9, 1e300, std::numeric_limits<double>::max()}) {
    int h = -1;
    float* k = GaussKernel(w, &h);
    EXPECT_EQ(h, 1) << w;
    EXPECT_NEAR(k[0], 1.0 / 3, 1e-4) << w;
    EXPECT_NEAR(k[1], 1.0 / 3, 1e-4) << w;
    delete[] k;
  }
}

TEST(ZFilter, SizesOriginsAndRefusals) {
  ZImage* src = Pattern(40, 20, 1);
  float* kh = new float[4]{0.4f, 0.2f, 0.08f, 0.02f};
  float* kv = new float[3]{0.5f, 0.2f, 0.05f};
  ZImage* out = ZFilterI2I(src, kh, 3, kv, 2);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->wid, 34);
  EXPECT_EQ(out->hei, 16);
  EXPECT_EQ(out->xorg, 13);
  EXPECT_EQ(out->yorg, 22);
  EXPECT_EQ(out->srcwid, 640);
  EXPECT_EQ(out->srchei, 480);
  EXPECT_EQ(out->maxval, 255);
  EXPECT_EQ(out->white, 255);
  ExpectZeroPadding(out);
  ZImageFree(out);
  // One direction only.
  ZImage* h = ZFilterI2I(src, kh, 3, nullptr, 0);
  ZImage* v = ZFilterI2I(src, nullptr, 0, kv, 2);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(h->wid, 34);
  EXPECT_EQ(h->hei, 20);
  EXPECT_EQ(v->wid, 40);
  EXPECT_EQ(v->hei, 16);
  EXPECT_EQ(v->yorg, 22);
  ZImageFree(h);
  ZImageFree(v);
  // Nothing to do, nothing left, no source.
  EXPECT_EQ(ZFilterI2I(src, kh, 0, kv, 0), nullptr);
  EXPECT_EQ(ZFilterI2I(nullptr, kh, 3, kv, 2), nullptr);
  ZImage* thin = Pattern(6, 20, 1);
  EXPECT_EQ(ZFilterI2I(thin, kh, 3, kv, 2), nullptr);
  EXPECT_EQ(ZFilterRing(thin, kh, 3, kv, 2), nullptr);
  ZImageFree(thin);
  delete[] kh;
  delete[] kv;
  ZImageFree(src);
}

// The ring filter, the pooled filter at 1 and 15 threads and the caller
// alone give the same bits; OpenCV's separable filter agrees on the valid
// region.
TEST(ZFilter, RingPoolAndOracleAgree) {
  ParallelPool* saved = ThePool;
  const struct {
    int w, h, n;
    double sh, sv;
  } cases[] = {{31, 31, 1, 1.0, 2.0}, {31, 31, 3, 2.0, 1.0}, {25, 17, 1, 0.4, 1.3}};
  for (const auto& cs : cases) {
    SCOPED_TRACE(testing::Message() << cs.w << "x" << cs.h << " n " << cs.n);
    int hh, hv;
    float* kh = GaussKernel(cs.sh, &hh);
    float* kv = GaussKernel(cs.sv, &hv);
    ZImage* src = Pattern(cs.w, cs.h, cs.n);
    ThePool = nullptr;
    ZImage* alone = ZFilterI2I(src, kh, hh, kv, hv);
    ZImage* ring = ZFilterRing(src, kh, hh, kv, hv);
    ASSERT_NE(alone, nullptr);
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(SameSamples(alone, ring));
    EXPECT_EQ(ring->xorg, alone->xorg);
    EXPECT_EQ(ring->yorg, alone->yorg);
    ExpectZeroPadding(ring);
    for (ParallelPool* pool : {TestPool(1), TestPool(15)}) {
      ThePool = pool;
      ZImage* pooled = ZFilterI2I(src, kh, hh, kv, hv);
      ThePool = saved;
      ASSERT_NE(pooled, nullptr);
      EXPECT_TRUE(SameSamples(alone, pooled)) << pool->threads;
      ZImageFree(pooled);
    }
    cv::Mat kx(1, 2 * hh + 1, CV_32F), ky(1, 2 * hv + 1, CV_32F);
    for (int i = -hh; i <= hh; ++i) kx.at<float>(0, i + hh) = kh[std::abs(i)];
    for (int i = -hv; i <= hv; ++i) ky.at<float>(0, i + hv) = kv[std::abs(i)];
    for (int c = 0; c < cs.n; ++c) {
      cv::Mat in(cs.h, cs.w, CV_32F, src->Row(0, c), sizeof(float) * src->lstride), ref;
      cv::sepFilter2D(in, ref, CV_32F, kx, ky, cv::Point(-1, -1), 0, cv::BORDER_REFLECT);
      for (int y = 0; y < alone->hei; ++y)
        for (int x = 0; x < alone->wid; ++x) {
          float want = ref.at<float>(y + hv, x + hh), got = alone->Row(y, c)[x];
          ASSERT_NEAR(got, want, 1e-6 * std::fabs(want)) << x << "," << y << " c " << c;
        }
    }
    ZImageFree(alone);
    ZImageFree(ring);
    ZImageFree(src);
    delete[] kh;
    delete[] kv;
  }
  ThePool = saved;
}

}  // namespace
