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
#include <malloc.h>  // M_PERTURB: new memory that is not zeros

#include "core/cpufeatures.h"
#include "core/base/globals.h"
#include "planar/tests/zpools.h"
#include "planar/zfom.h"
#include "planar/zfom_pvt.h"
#include "planar/zsampler_pvt.h"
#include "planar/zwarp_pvt.h"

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

// A new plane the warp covers whole or in part: every column past the last
// is 0 and nothing outside the rectangle is left unset, even where new
// memory holds other values.
TEST(ZWarp, ANewPlaneIsZeroWhereverTheWarpDoesNotWrite) {
  ZImage* frame = Frame(16, 8, 3, false);
  ZSampler* s = SamplerOf(frame);
  const struct {
    ZRect rect;
  } cases[] = {{{0, 0, 20, 6}}, {{2, 1, 12, 5}}};
  for (const auto& c : cases) {
    // New memory full of bytes that are not zeros.
    mallopt(M_PERTURB, 0x5a);
    ZImage* out = ZWarp(nullptr, s, kFrameCorners, 0, 21, 7, c.rect);
    mallopt(M_PERTURB, 0);
    ASSERT_NE(out, nullptr);
    for (int y = 0; y < 7; ++y)
      for (int ch = 0; ch < 4; ++ch)
        for (int x = 0; x < out->cstride; ++x) {
          const bool written = y >= c.rect.y0 && y <= c.rect.y1 && x >= c.rect.x0 && x <= c.rect.x1;
          if (!written) {
            EXPECT_EQ(out->Row(y, ch)[x], 0.0f) << x << "," << y << " c " << ch;
          }
        }
    ZImageFree(out);
  }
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

// Chunked rows on 15 threads, a pattern small enough to stay on its caller
// and one tall enough for chunks of several rows, each score the serial
// score bit for bit.
TEST(ZParWarpFOM, ChunkedRowsKeepTheSerialScore) {
  ParallelPool* saved = ThePool;
  const double quad[12] = {-0.6, -0.5, 1.1, 0.7, -0.6, 0.9, -0.5, 0.6, 1.0, 0.55, 0.7, 1.2};
  ZImage* frame = Frame(160, 120, 1, true);
  ZSampler* s = SamplerOf(frame);
  struct Size {
    int w, h;
  };
  for (const Size& z : {Size{20, 12}, Size{48, 43}, Size{70, 97}, Size{33, 161}}) {
    ZImage* ref = ZWarp(nullptr, s, kFrameCorners, 1, z.w, z.h, ZRect{0, 0, z.w - 1, z.h - 1});
    ZImage* scratch = ZImageNew(z.w, 16, ref->nchan);
    const ZRect r{1, 2, z.w - 2, z.h - 1};
    for (int is3D : {0, 1}) {
      const double want = ZWarpFOM(ref, scratch, s, quad, is3D, z.w, z.h, 0, r, nullptr);
      ThePool = TestPool(15);
      const double got = ZParWarpFOM(ref, scratch, s, quad, is3D, z.w, z.h, r, nullptr);
      ThePool = saved;
      EXPECT_TRUE(std::isfinite(want));
      EXPECT_EQ(got, want) << z.w << " x " << z.h << " 3d " << is3D;
    }
    ZImageFree(scratch);
    ZImageFree(ref);
  }
  std::free(s);
  ZImageFree(frame);
}

// The eight-wide positions equal the plain ones for every column of a block:
// perspective and flat blends, a depth that reaches zero inside the block
// (the unscaled blend), block starts off the groups of eight.
TEST(ZWarpPositions, EightWideEqualsPlain) {
  using zwarp_pvt::Positions;
  const Positions cases[] = {
      {{-0.4f, -0.35f, 1.0f}, {0.75f, -0.05f, 0.05f}, {-0.02f, 0.75f, -0.02f}, {0.05f, 0.05f, 0.01f},
       1.0f / 389, 960, 540, 959.5f, 539.5f, 1},
      {{-0.4f, -0.35f, 1.0f}, {0.75f, -0.05f, 0.05f}, {-0.02f, 0.75f, -0.02f}, {0.05f, 0.05f, 0.01f},
       1.0f / 389, 960, 540, 959.5f, 539.5f, 0},
      // w = 0.5 - s: zero at s = 0.5, column 10 of 21.
      {{-1, -1, 0.5f}, {2, 0, -1}, {0, 2, 0}, {0, 0, 0}, 1.0f / 20, 8, 4, 7.5f, 3.5f, 1},
      {{3e-3f, -7.0f, -2.0f}, {-1e-3f, 14.0f, 4.0f}, {0.3f, 0.1f, 1.5f}, {-0.6f, 0.2f, -3.0f},
       1.0f / 7, 1e3f, 10, 999.5f, 9.5f, 1},
  };
  for (const Positions& p : cases)
    for (int c0 : {0, 5, 64, 131})
      for (int n : {64, 1, 19})
        for (float t : {0.0f, 0.37f, 1.0f}) {
          ZPointBlock a, b;
          zwarp_pvt::PositionsPlain(p, c0, n, t, &a);
          zwarp_pvt::PositionsAvx(p, c0, n, t, &b);
          EXPECT_EQ(std::memcmp(a.x, b.x, n * sizeof(float)), 0)
              << c0 << " " << n << " " << t << " 3d " << p.is3D;
          EXPECT_EQ(std::memcmp(a.y, b.y, n * sizeof(float)), 0)
              << c0 << " " << n << " " << t << " 3d " << p.is3D;
        }
}

// The benchmark's warp score (its quad into a 390 x 335 pattern, a smaller
// frame) with every vector stage on equals the plain stages' score bit for
// bit, flat and perspective, grey and colour, on no pool and 1 and 15
// threads.
TEST(ZParWarpFOM, VectorStagesKeepTheScore) {
  ParallelPool* saved = ThePool;
  const uint16_t features = ProcessorFeatures();
  const double quad[12] = {-0.4, -0.35, 1.0, 0.35, -0.4, 1.05, -0.42, 0.4, 0.98, 0.38, 0.45, 1.02};
  constexpr int kPW = 390, kPH = 335;
  for (int n : {1, 3}) {
    ZImage* frame = Frame(480, 270, n, true);
    ZSampler* s = SamplerOf(frame);
    ZImage* ref = ZWarp(nullptr, s, kFrameCorners, 1, kPW, kPH, ZRect{0, 0, kPW - 1, kPH - 1});
    for (int y = 0; y < ref->hei; ++y)
      for (int x = 0; x < ref->wid; ++x) ref->Row(y, 0)[x] = (x + 2 * y) % 5 == 0 ? 0.25f : 1.0f;
    ZImage* scratch = ZImageNew(kPW, 16, ref->nchan);
    for (int is3D : {0, 1})
      for (const ZRect& r : {ZRect{0, 0, kPW - 1, kPH - 1}, ZRect{3, 1, 200, 300}}) {
        ThePool = nullptr;
        ProcessorFeatures() = 0;
        zfom_pvt::UsePlain = zwarp_pvt::UsePlain = true;
        double W0;
        const double plain = ZParWarpFOM(ref, scratch, s, quad, is3D, kPW, kPH, r, &W0);
        ProcessorFeatures() = features;
        zfom_pvt::UsePlain = zwarp_pvt::UsePlain = false;
        EXPECT_TRUE(std::isfinite(plain));
        for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), TestPool(1), TestPool(15)}) {
          ThePool = pool;
          double W1;
          const double got = ZParWarpFOM(ref, scratch, s, quad, is3D, kPW, kPH, r, &W1);
          ThePool = saved;
          EXPECT_EQ(got, plain) << n << " " << is3D << " " << r.x0;
          EXPECT_EQ(W1, W0);
        }
      }
    ZImageFree(scratch);
    ZImageFree(ref);
    std::free(s);
    ZImageFree(frame);
  }
  ThePool = saved;
}

// The one-pass row equals the positions then the plain sampler stages bit
// for bit and writes only columns x0 .. x1: grey and weighted sources;
// quads inside, over every edge (clamped corners, out-of-bounds weights),
// through zero depth and with positions that are not finite; rows of one
// column, part groups and several blocks, starts off the groups of eight.
TEST(ZWarpFusedRow, EqualsPositionsThenPlainSampler) {
  if (!(ProcessorFeatures() & PF_AVX2)) GTEST_SKIP() << "no AVX2";
  using zwarp_pvt::Positions;
  const Positions quads[] = {
      {{-0.8f, -0.7f, 1.0f}, {1.5f, 0.1f, 0.05f}, {0.05f, 1.4f, -0.02f}, {0.05f, 0.05f, 0.01f}, 1.0f / 130, 18.5f, 11.5f, 18, 11, 1},
      {{-1.6f, -1.5f, 1.0f}, {3.2f, 0.2f, 0.0f}, {0.1f, 3.1f, 0.0f}, {0.0f, 0.0f, 0.0f}, 1.0f / 130, 18.5f, 11.5f, 18, 11, 0},
      {{-1, -1, 0.5f}, {2, 0, -1}, {0, 2, 0}, {0, 0, 0}, 1.0f / 20, 18.5f, 11.5f, 18, 11, 1},
      {{-0.5f, -0.5f, 1.0f}, {INFINITY, 0.5f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0, 0, 0}, 1.0f / 64, 18.5f, 11.5f, 18, 11, 0},
  };
  struct Span {
    int x0, x1;
  };
  const Span spans[] = {{0, 0}, {0, 7}, {3, 70}, {5, 130}, {64, 64}};
  for (int nchin : {1, 2}) {
    ZImage* frame = Frame(37, 23, nchin, true);
    if (nchin == 2)
      for (int y = 0; y < frame->hei; ++y)
        for (int x = 0; x < frame->wid; ++x) frame->Row(y, 0)[x] = float((x * 7 + y * 3) % 11) / 10;
    ZSampler* s = SamplerOf(frame);
    ASSERT_TRUE(zwarp_pvt::FusedRowFits(s));
    ZImage* want = ZImageNew(131, 1, 2);
    ZImage* got = ZImageNew(131, 1, 2);
    const size_t bytes = sizeof(float) * want->lstride;
    for (const Positions& p : quads)
      for (const Span& span : spans)
        for (float t : {0.0f, 0.45f, 1.0f}) {
          std::fill(want->data, want->data + want->lstride, 12345.0f);
          std::fill(got->data, got->data + got->lstride, 12345.0f);
          for (int c0 = span.x0; c0 <= span.x1; c0 += ZPointBlock::kMax) {
            ZPointBlock pts;
            pts.n = std::min(ZPointBlock::kMax, span.x1 - c0 + 1);
            zwarp_pvt::PositionsPlain(p, c0, pts.n, t, &pts);
            zsampler_pvt::SampleWith(zsampler_pvt::Paths{false, false}, s, &pts, want, c0);
          }
          zwarp_pvt::FusedRowAvx2(p, s, span.x0, span.x1, t, got, 0);
          EXPECT_EQ(std::memcmp(want->data, got->data, bytes), 0)
              << "channels " << nchin << " 3d " << p.is3D << " dS.u " << p.dS.u << " x0 " << span.x0 << " x1 "
              << span.x1 << " t " << t;
        }
    ZImageFree(want);
    ZImageFree(got);
    std::free(s);
    ZImageFree(frame);
  }
  // Views it does not serve: colour and packed.
  ZImage* colour = Frame(16, 8, 3, false);
  ZSampler* s3 = SamplerOf(colour);
  ZSampler* packed = ZMakePackedSampler(colour);
  EXPECT_FALSE(zwarp_pvt::FusedRowFits(s3));
  EXPECT_FALSE(zwarp_pvt::FusedRowFits(packed));
  std::free(s3);
  std::free(packed);
  ZImageFree(colour);
}

// Several quads scored at once give each quad's own score bit for bit, on
// no pool and on 1 and 15 threads: flat and perspective, a quad off the
// frame (no score), a part rectangle; a plane without a scale scores none.
TEST(ZParWarpFOMs, EachQuadAsAlone) {
  ParallelPool* saved = ThePool;
  constexpr int kPW = 61, kPH = 37;
  ZImage* frame = Frame(96, 64, 1, true);
  ZSampler* s = SamplerOf(frame);
  ZImage* ref = ZWarp(nullptr, s, kFrameCorners, 1, kPW, kPH, ZRect{0, 0, kPW - 1, kPH - 1});
  for (int y = 0; y < ref->hei; ++y)
    for (int x = 0; x < ref->wid; ++x) ref->Row(y, 0)[x] = (x + 2 * y) % 5 == 0 ? 0.25f : 1.0f;
  ZImage* scratch = ZImageNew(kPW, 15, ref->nchan);
  const double quads[4][12] = {{-0.4, -0.35, 1.0, 0.35, -0.4, 1.05, -0.42, 0.4, 0.98, 0.38, 0.45, 1.02},
                               {-0.5, -0.5, 1, 0.5, -0.45, 1, -0.5, 0.5, 1, 0.55, 0.5, 1},
                               {5, 5, 1, 6, 5, 1, 5, 6, 1, 6, 6, 1},
                               {-0.3, -0.3, 1, 0.3, -0.3, 1, -0.3, 0.3, 1, 0.3, 0.3, 1}};
  for (int is3D : {0, 1})
    for (const ZRect& r : {ZRect{0, 0, kPW - 1, kPH - 1}, ZRect{3, 1, 40, 30}})
      for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), TestPool(1), TestPool(15)}) {
        ThePool = pool;
        double got[4];
        ZParWarpFOMs(ref, scratch, s, quads, 4, is3D, kPW, kPH, r, got);
        for (int k = 0; k < 4; ++k)
          EXPECT_EQ(got[k], ZParWarpFOM(ref, scratch, s, quads[k], is3D, kPW, kPH, r, nullptr))
              << "quad " << k << " 3d " << is3D << " x0 " << r.x0;
        EXPECT_FALSE(std::isfinite(got[2]));
        ZParWarpFOMs(ref, scratch, s, quads, 4, is3D, 1, kPH, r, got);
        for (int k = 0; k < 4; ++k) EXPECT_FALSE(std::isfinite(got[k]));
      }
  ThePool = saved;
  ZImageFree(scratch);
  ZImageFree(ref);
  std::free(s);
  ZImageFree(frame);
}

// A score goes to the pool from 2048 pixels, and only when each thread can
// have a scratch row; with no pool it stays on its caller.
TEST(ZScorePool, PixelAndScratchThresholds) {
  ParallelPool* saved = ThePool;
  ThePool = TestPool(15);
  struct Case {
    int64_t pixels;
    int scratchRows;
    bool pooled;
  };
  const Case cases[] = {{2047, 15, false}, {2048, 15, true}, {2048, 14, false}, {1 << 20, 16, true}, {0, 15, false}};
  for (const Case& c : cases)
    EXPECT_EQ(ZScorePool(c.pixels, c.scratchRows), c.pooled ? ThePool : nullptr) << c.pixels << " " << c.scratchRows;
  ThePool = nullptr;
  EXPECT_EQ(ZScorePool(1 << 20, 15), nullptr);
  ThePool = saved;
}

}  // namespace
