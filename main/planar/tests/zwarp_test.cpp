// Rectifying warps: where the frame's corners sample, the cleared column
// groups, the perspective blend, planes without a scale, and the row-by-row
// score against the stored warp's at every thread count.
#include "planar/zwarp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <limits>

#include "core/globals.h"
#include "planar/tests/zpools.h"
#include "planar/zfom.h"

namespace {

constexpr double kFrameCorners[12] = {-1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1};

// A whole frame of srcwid x srchei as a 1- or 3-channel image holding the
// plane 10 x + 100 y (+ 1000 c) with a ripple when asked.
ZImage* Frame(int w, int h, int n, bool ripple) {
  ZImage* img = ZImageNew(w, h, n);
  img->srcwid = w, img->srchei = h, img->maxval = 1e10f, img->white = 1;
  for (int c = 0; c < n; ++c)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        img->Row(y, c)[x] = float(10 * x + 100 * y + 1000 * c) + (ripple ? 40 * std::sin(0.7f * x + 0.3f * y) : 0);
  return img;
}

ZSampler* SamplerOf(const ZImage* img) {
  ZSampler* s = ZMakeSampler(img);
  ZPickSampler(s);
  return s;
}

TEST(ZWarp, FrameCornersSampleThePixelEdges) {
  ZImage* frame = Frame(16, 8, 1, false);
  ZSampler* s = SamplerOf(frame);
  ZImage* out = ZWarp(nullptr, s, kFrameCorners, 0, 16, 8, ZRect{0, 0, 15, 7});
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->nchan, 2);
  EXPECT_EQ(out->maxval, 1e10f);
  // Column 0, row 0 sits at (-0.5, -0.5): in bounds, extrapolated.
  EXPECT_EQ(out->Row(0, 0)[0], 1.0f);
  EXPECT_EQ(out->Row(0, 1)[0], -5.0f - 50.0f);
  // The last column sits at x = 15.5: in bounds, the last column's value.
  EXPECT_EQ(out->Row(3, 0)[15], 1.0f);
  EXPECT_NEAR(out->Row(3, 1)[15], 150.0f + 100 * (-0.5f + 3 * 8.0f / 7), 1e-3);
  // A perspective warp with every w = 1 is the same image.
  ZImage* persp = ZWarp(nullptr, s, kFrameCorners, 1, 16, 8, ZRect{0, 0, 15, 7});
  EXPECT_EQ(std::memcmp(out->data, persp->data, sizeof(float) * out->lstride * out->hei), 0);
  ZImageFree(persp);
  ZImageFree(out);
  std::free(s);
  ZImageFree(frame);
}

// Where the blended w is exactly 0 the blended position is used unscaled.
TEST(ZWarp, ZeroDepthUsesTheUnscaledBlend) {
  ZImage* frame = Frame(16, 8, 1, false);
  ZSampler* s = SamplerOf(frame);
  double flat[12];
  std::memcpy(flat, kFrameCorners, sizeof flat);
  for (int k = 0; k < 4; ++k) flat[3 * k + 2] = 0;
  ZImage* a = ZWarp(nullptr, s, flat, 1, 16, 8, ZRect{0, 0, 15, 7});
  ZImage* b = ZWarp(nullptr, s, kFrameCorners, 0, 16, 8, ZRect{0, 0, 15, 7});
  EXPECT_EQ(std::memcmp(a->data, b->data, sizeof(float) * a->lstride * a->hei), 0);
  ZImageFree(a);
  ZImageFree(b);
  std::free(s);
  ZImageFree(frame);
}

// Columns 3 .. 12 of a 40-wide destination: the rest of their groups of
// eight is cleared in every channel, further columns and rows untouched.
TEST(ZWarp, ClearsTheEdgeGroupsOnly) {
  ZImage* frame = Frame(16, 8, 3, false);
  ZSampler* s = SamplerOf(frame);
  ZImage* dest = ZImageNew(40, 8, 4);
  for (int i = 0; i < dest->lstride * dest->hei; ++i) dest->data[i] = -3.0f;
  ASSERT_EQ(ZWarp(dest, s, kFrameCorners, 0, 40, 8, ZRect{3, 2, 12, 5}), dest);
  for (int y = 0; y < 8; ++y)
    for (int c = 0; c < 4; ++c)
      for (int x = 0; x < dest->cstride; ++x) {
        const float v = dest->Row(y, c)[x];
        const bool row = y >= 2 && y <= 5;
        if (row && x >= 3 && x <= 12) {
          EXPECT_NE(v, -3.0f);
        } else if (row && x < 16) {
          EXPECT_EQ(v, 0.0f) << x << "," << y << " c " << c;
        } else {
          EXPECT_EQ(v, -3.0f) << x << "," << y << " c " << c;
        }
      }
  ZImageFree(dest);
  std::free(s);
  ZImageFree(frame);
}

// A plane under 2 pixels has no scale: no image, no score.
TEST(ZWarp, PlanesUnderTwoPixels) {
  ZImage* frame = Frame(16, 8, 1, false);
  ZSampler* s = SamplerOf(frame);
  ZImage* ref = ZImageNew(16, 8, 2);
  ZImage* scratch = ZImageNew(16, 16, 2);
  const int sizes[][2] = {{1, 8}, {16, 1}, {1, 1}, {0, 8}, {-4, 8}};
  for (const auto& sz : sizes) {
    EXPECT_EQ(ZWarp(nullptr, s, kFrameCorners, 0, sz[0], sz[1], ZRect{0, 0, 0, 0}), nullptr) << sz[0] << "x" << sz[1];
    EXPECT_EQ(ZWarpSerial(nullptr, s, kFrameCorners, 0, sz[0], sz[1], ZRect{0, 0, 0, 0}), nullptr);
    double W = -1;
    EXPECT_EQ(ZParWarpFOM(ref, scratch, s, kFrameCorners, 0, sz[0], sz[1], ZRect{0, 0, 0, 0}, &W),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(W, 0.0);
    EXPECT_EQ(ZWarpFOM(ref, scratch, s, kFrameCorners, 0, sz[0], sz[1], 0, ZRect{0, 0, 3, 3}, nullptr),
              std::numeric_limits<double>::infinity());
  }
  ZImageFree(scratch);
  ZImageFree(ref);
  std::free(s);
  ZImageFree(frame);
}

// The row-by-row score equals the stored warp scored by the pooled figure
// of merit, bit for bit, on no pool and pools of 1 and 15 threads; a
// reference that nothing covers gives no score.
TEST(ZParWarpFOM, EqualsWarpThenMaskScore) {
  ParallelPool* saved = ThePool;
  const double quad[12] = {-0.6, -0.5, 1.1, 0.7, -0.6, 0.9, -0.5, 0.6, 1.0, 0.55, 0.7, 1.2};
  for (int n : {1, 3}) {
    ZImage* frame = Frame(160, 90, n, true);
    ZSampler* s = SamplerOf(frame);
    ZImage* ref = ZWarp(nullptr, s, kFrameCorners, 1, 83, 41, ZRect{0, 0, 82, 40});
    for (int y = 0; y < ref->hei; ++y)
      for (int x = 0; x < ref->wid; ++x) ref->Row(y, 0)[x] = (x * 3 + y) % 7 == 0 ? 0.0f : 0.75f;
    ZImage* scratch = ZImageNew(83, 16, ref->nchan);
    for (int is3D : {0, 1}) {
      const ZRect r{4, 2, 77, 38};
      for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), TestPool(1), TestPool(15)}) {
        ThePool = pool;
        ZImage* warped = ZWarp(nullptr, s, quad, is3D, 83, 41, r);
        double W1, W2;
        const double want = ZParMaskFOM(ref, warped, r, &W1);
        const double got = ZParWarpFOM(ref, scratch, s, quad, is3D, 83, 41, r, &W2);
        ThePool = saved;
        EXPECT_TRUE(std::isfinite(want));
        EXPECT_GT(want, 0);
        EXPECT_EQ(got, want) << n << " " << is3D;
        EXPECT_EQ(W2, W1);
        // The serial forms: the same image, and the same score from one scratch row.
        ZImage* serial = ZWarpSerial(nullptr, s, quad, is3D, 83, 41, r);
        EXPECT_EQ(std::memcmp(serial->data, warped->data, sizeof(float) * warped->lstride * warped->hei), 0);
        for (int y = 0; y < scratch->hei; ++y)
          for (int c = 0; c < scratch->nchan; ++c) std::fill_n(scratch->Row(y, c), scratch->cstride, -3.0f);
        double W3;
        EXPECT_EQ(ZWarpFOM(ref, scratch, s, quad, is3D, 83, 41, 5, r, &W3), want);
        EXPECT_EQ(W3, W1);
        for (int y = 0; y < scratch->hei; ++y) {
          if (y == 5) continue;
          EXPECT_EQ(scratch->Row(y, 0)[10], -3.0f) << y;
        }
        ZImageFree(serial);
        ZImageFree(warped);
      }
    }
    // Nothing of the reference weighs: no score.
    for (int y = 0; y < ref->hei; ++y)
      for (int x = 0; x < ref->wid; ++x) ref->Row(y, 0)[x] = 0;
    EXPECT_EQ(ZParWarpFOM(ref, scratch, s, quad, 0, 83, 41, ZRect{0, 0, 82, 40}, nullptr),
              std::numeric_limits<double>::infinity());
    double W = -1;
    EXPECT_EQ(ZWarpFOM(ref, scratch, s, quad, 0, 83, 41, 0, ZRect{0, 0, 82, 40}, &W),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(W, 0.0);
    // An empty rectangle scores 0 without sampling or writing W.
    W = -1;
    EXPECT_EQ(ZWarpFOM(ref, scratch, s, quad, 0, 83, 41, 0, ZRect{7, 0, 7, 40}, &W), 0.0);
    EXPECT_EQ(W, -1.0);
    ZImageFree(scratch);
    ZImageFree(ref);
    std::free(s);
    ZImageFree(frame);
  }
  ThePool = saved;
}

}  // namespace
