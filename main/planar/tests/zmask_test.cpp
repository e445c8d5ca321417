// Coverage masks: outlines rasterised in plane units, through a corner quad
// and from roto outlines; the alpha plane as a mask; weight channels.
#include "planar/zmask.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "image/factory.h"
#include "image/imgbuffer.h"
#include "planar/tests/zpools.h"
#include "planar/zmask_pvt.h"

namespace {

const unsigned char kSharp[64] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                  1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
const double kUnitSquare[8] = {0, 0, 1, 0, 1, 1, 0, 1};

double Sum(const ZImage* m) {
  double s = 0;
  for (int y = 0; y < m->hei; ++y)
    for (int x = 0; x < m->wid; ++x) s += m->Row(y, 0)[x];
  return s;
}

bool SameSamples(const ZImage* a, const ZImage* b) {
  for (int y = 0; y < a->hei; ++y)
    for (int x = 0; x < a->cstride; ++x)
      if (a->Row(y, 0)[x] != b->Row(y, 0)[x]) return false;
  return true;
}

// Frame coordinate (-1 to 1) whose pixel coordinate is px in a side of n.
double FrameAt(double px, int n) { return (px + 0.5) / (0.5 * n) - 1; }

// The unit square through the corners of an axis-aligned rectangle with
// pixel edges x 2.25 .. 9.5, y 3 .. 7.75 in a 16 x 16 frame: sub-columns 9
// to 38 and sub-rows 12 to 31 at four sub-samples a pixel.
TEST(ZRenderQuadSpline, UnitSquareCoversTheRectangle) {
  const double x0 = FrameAt(2.25, 16), x1 = FrameAt(9.5, 16), y0 = FrameAt(3, 16), y1 = FrameAt(7.75, 16);
  for (int perspective : {0, 1}) {
    // With perspective every corner has w = 2: the same rectangle.
    const double wt = perspective ? 2 : 1;
    const double quad[12] = {x0 * wt, y0 * wt, wt, x1 * wt, y0 * wt, wt, x0 * wt, y1 * wt, wt, x1 * wt, y1 * wt, wt};
    ZImage* m = ZImageNew(16, 16, 1);
    m->srcwid = m->srchei = 16;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) m->Row(y, 0)[x] = 0.5f;  // sign 0 clears
    ZRenderQuadSpline(4, kUnitSquare, kSharp, 0, quad, perspective, 1.0, 2, m);
    const struct {
      int x, y;
      float v;
    } cases[] = {{5, 5, 1},  {3, 4, 1},      {8, 6, 1},     {5, 3, 1},     {2, 5, 0.75f}, {9, 5, 0.75f},
                 {5, 7, 0.75f}, {2, 7, 10.0f / 16}, {2, 3, 0.75f}, {1, 5, 0},     {10, 5, 0},    {5, 2, 0},
                 {5, 8, 0},  {0, 0, 0}};
    for (const auto& c : cases) EXPECT_EQ(m->Row(c.y, 0)[c.x], c.v) << c.x << ", " << c.y << " persp " << perspective;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const float v = 16 * m->Row(y, 0)[x];
        EXPECT_EQ(v, std::floor(v)) << x << ", " << y;
      }
    ZImageFree(m);
  }
}

// A mask placed in the frame by its origin: the same rectangle one pixel
// further left and up.
TEST(ZRenderQuadSpline, MaskOriginShiftsTheShape) {
  const double x0 = FrameAt(2.25, 16), x1 = FrameAt(9.5, 16), y0 = FrameAt(3, 16), y1 = FrameAt(7.75, 16);
  const double quad[12] = {x0, y0, 1, x1, y0, 1, x0, y1, 1, x1, y1, 1};
  ZImage* m = ZImageNew(16, 16, 1);
  m->srcwid = m->srchei = 16;
  m->xorg = m->yorg = 1;
  ZRenderQuadSpline(4, kUnitSquare, kSharp, 1, quad, 0, 1.0, 2, m);
  EXPECT_EQ(m->Row(4, 0)[0], 0.0f);
  EXPECT_EQ(m->Row(2, 0)[2], 1.0f);
  EXPECT_EQ(m->Row(4, 0)[1], 0.75f);
  EXPECT_EQ(m->Row(4, 0)[8], 0.75f);
  EXPECT_EQ(m->Row(4, 0)[9], 0.0f);
  ZImageFree(m);
}

// Sign rules on a triangle over part of a mask.
TEST(ZRenderPlaneOutline, SignsAddCutAndSaturate) {
  const double tri[6] = {0.1, 0.1, 0.9, 0.3, 0.4, 0.85};
  ZImage* zero = ZImageNew(24, 20, 1);
  ZImage* m = ZImageNew(24, 20, 1);
  ZBox box = kZBoxEmpty;
  ZRenderPlaneOutline(3, tri, kSharp, -1, 2, m, 1.0, &box);
  EXPECT_TRUE(SameSamples(m, zero)) << "cutting from nothing";
  EXPECT_EQ(box.x0, kZBoxEmpty.x0) << "a cut reports no box";
  ZRenderPlaneOutline(3, tri, kSharp, 1, 2, m, 1.0, &box);
  ZImage* once = ZImageNew(24, 20, 1);
  ZRenderPlaneOutline(3, tri, kSharp, 0, 2, once, 1.0, nullptr);
  EXPECT_TRUE(SameSamples(m, once)) << "+1 on zeros is sign 0";
  EXPECT_GT(Sum(m), 50);
  ZRenderPlaneOutline(3, tri, kSharp, -1, 2, m, 1.0, &box);
  EXPECT_TRUE(SameSamples(m, zero)) << "the cut takes back what was added";
  ZRenderPlaneOutline(3, tri, kSharp, 1, 2, m, 1.0, &box);
  ZRenderPlaneOutline(3, tri, kSharp, 1, 2, m, 1.0, &box);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x) {
      const float o = once->Row(y, 0)[x];
      EXPECT_EQ(m->Row(y, 0)[x], std::min(2 * o, 1.0f)) << "adding twice saturates at " << x << ", " << y;
    }
  ZImageFree(zero);
  ZImageFree(m);
  ZImageFree(once);
}

// The box of sign 0 is emptied first and then holds exactly the covered
// pixels, whichever pool fills the rows; the masks agree bit for bit.
TEST(ZRenderPlaneOutline, BoxAndThreadsAgree) {
  // Sub-columns 20 .. 60 and sub-rows 20 .. 40 of a 20 x 20 mask; the last
  // sub-row takes the one sub-sample of the closing corner.
  const double rect[8] = {0.25, 0.25, 0.75, 0.25, 0.75, 0.5, 0.25, 0.5};
  ParallelPool* saved = ThePool;
  ZImage* first = nullptr;
  for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), TestPool(1), TestPool(15)}) {
    ZImage* m = ZImageNew(20, 20, 1);
    ZBox box = {0, 0, 19, 19};
    ThePool = pool;
    ZRenderPlaneOutline(4, rect, kSharp, 0, 2, m, 1.0, &box);
    ThePool = saved;
    EXPECT_EQ(box.x0, 5);
    EXPECT_EQ(box.y0, 5);
    EXPECT_EQ(box.x1, 15);
    EXPECT_EQ(box.y1, 10);
    EXPECT_EQ(m->Row(10, 0)[5], 1.0f / 16);
    EXPECT_EQ(m->Row(7, 0)[15], 0.25f);
    if (first) {
      EXPECT_TRUE(SameSamples(m, first));
      ZImageFree(m);
    } else {
      first = m;
    }
  }
  ThePool = saved;
  ZImageFree(first);
}

// Polygons about 100 pixels across: the mask sums to the area within 1 %.
TEST(ZRenderPlaneOutline, SumsToTheArea) {
  const int n = 128;
  for (int star : {0, 1}) {
    std::vector<double> pts;
    const int k = 14;
    for (int i = 0; i < k; ++i) {
      const double r = star && (i & 1) ? 35.0 : 50.0, t = 2 * M_PI * i / k + 0.1;
      pts.push_back((64 + r * std::cos(t)) / n);
      pts.push_back((64 + r * std::sin(t)) / n);
    }
    double area = 0;
    for (int i = 0; i < k; ++i) {
      const int j = (i + 1) % k;
      area += pts[2 * i] * pts[2 * j + 1] - pts[2 * j] * pts[2 * i + 1];
    }
    area = std::fabs(area) * 0.5 * n * n;
    ZImage* m = ZImageNew(n, n, 1);
    ZRenderPlaneOutline(k, pts.data(), kSharp, 0, 2, m, 1.0, nullptr);
    EXPECT_NEAR(Sum(m), area, 0.01 * area) << "star " << star;
    ZImageFree(m);
  }
}

// Outlines off the mask or broken: nothing outside [0, 1], no crossings
// where the outline misses the rows, spans cut at the mask's sides.
TEST(ZRenderPlaneOutline, OutlinesOffTheMask) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  const struct {
    const char* what;
    std::vector<double> pts;
    double sum;  // -1: only in range
  } cases[] = {
      {"above", {0.1, -0.9, 0.9, -0.9, 0.5, -0.1}, 0},
      {"below", {0.1, 1.2, 0.9, 1.2, 0.5, 1.9}, 0},
      {"one point", {0.5, 0.5}, 0},
      {"wider than the mask", {-3, 0.25, 4, 0.25, 4, 0.5, -3, 0.5}, 8 * 4},
      {"huge", {-1e300, -1e300, 1e300, 0.5, 0.2, 1e300}, -1},
      {"not finite", {nan, 0.2, 0.9, inf, 0.1, 0.9, 0.5, 0.1}, -1},
  };
  for (const auto& c : cases) {
    ZImage* m = ZImageNew(8, 16, 1);
    ZRenderPlaneOutline((int)c.pts.size() / 2, c.pts.data(), kSharp, 0, 2, m, 1.0, nullptr);
    for (int y = 0; y < m->hei; ++y)
      for (int x = 0; x < m->cstride; ++x) {
        const float v = m->Row(y, 0)[x];
        ASSERT_TRUE(v >= 0 && v <= 1 && (x < m->wid || v == 0)) << c.what << " " << x << ", " << y;
      }
    if (c.sum >= 0) {
      EXPECT_DOUBLE_EQ(Sum(m), c.sum) << c.what;
    }
    ZImageFree(m);
  }
}

std::vector<double> SeenByMaker;
double SeenTolerance;
std::vector<ZPoint> RecordingMaker(int n, const double* xy, const unsigned char*, double tolerance) {
  SeenByMaker.assign(xy, xy + 2 * n);
  SeenTolerance = tolerance;
  std::vector<ZPoint> out;
  for (int i = 0; i <= n; ++i) out.push_back({xy[2 * (i % n)], xy[2 * (i % n) + 1]});
  return out;
}

// The installed outline maker shapes the curve at the plane's aspect: it
// sees y over the aspect, and its outline comes back in plane units.
TEST(ZRenderPlaneOutline, OutlineMakerSeesTheAspect) {
  const double rect[8] = {0.25, 0.25, 0.75, 0.25, 0.75, 0.5, 0.25, 0.5};
  ZImage* plain = ZImageNew(20, 20, 1);
  ZRenderPlaneOutline(4, rect, kSharp, 0, 2, plain, 2.0, nullptr);
  ZSetOutlineMaker(&RecordingMaker);
  ZImage* m = ZImageNew(20, 20, 1);
  ZRenderPlaneOutline(4, rect, kSharp, 0, 2, m, 2.0, nullptr);
  ZSetOutlineMaker(nullptr);
  ASSERT_EQ(SeenByMaker.size(), 8u);
  EXPECT_EQ(SeenByMaker[1], 0.125);
  EXPECT_EQ(SeenByMaker[5], 0.25);
  EXPECT_EQ(SeenTolerance, 0.001);
  EXPECT_TRUE(SameSamples(m, plain));
  ZImageFree(plain);
  ZImageFree(m);
}

// A roto outline (x scaled by the frame aspect) cuts its area out of a
// full mask placed in a frame of aspect 2.
TEST(ZRenderRotoSpline, CutsItsArea) {
  ZImage* m = ZImageNew(16, 8, 1);
  m->srcwid = 32, m->srchei = 16, m->xorg = 8, m->yorg = 4;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) m->Row(y, 0)[x] = 1;
  // Frame pixels 11.5 .. 19.5 across, 5.5 .. 9.5 down: mask columns 3.5 ..
  // 11.5, rows 1.5 .. 5.5.
  const double a = 2, l = FrameAt(11.5, 32) * a, r = FrameAt(19.5, 32) * a, t = FrameAt(5.5, 16),
               b = FrameAt(9.5, 16);
  const std::vector<ZPoint> outline = {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}};
  ZRenderRotoSpline(outline, 2, m, a);
  const struct {
    int x, y;
    float v;
  } cases[] = {{6, 3, 0}, {4, 2, 0}, {11, 3, 0.25f}, {11, 5, 0.625f}, {3, 3, 0.5f}, {6, 1, 0.5f}, {2, 3, 1}, {12, 3, 1}, {6, 0, 1}, {6, 6, 1}};
  for (const auto& c : cases) EXPECT_EQ(m->Row(c.y, 0)[c.x], c.v) << c.x << ", " << c.y;
  ZImageFree(m);
}

// A 6 x 4 frame whose alpha is 40 x + 10 y + 5 (with 255 at (5, 3) and 0
// at (0, 0)).
ImgBuffer* AlphaFrame(bool withAlpha) {
  ImgBuffer* f = NewGeneric24(6, 4, nullptr, 1);
  if (!withAlpha) return f;
  f->AllocAlpha(kAlphaPlane);
  for (int y = 0; y < 4; ++y) {
    uint8_t a[6];
    for (int x = 0; x < 6; ++x) a[x] = (uint8_t)(40 * x + 10 * y + 5);
    a[0] = y == 0 ? 0 : a[0];
    if (y == 3) a[5] = 255;
    f->PutAlphaRow(0, y, 6, a);
  }
  return f;
}

TEST(ZAlphaMask, PolarityAndPlacement) {
  ImgBuffer* f = AlphaFrame(true);
  ParallelPool* saved = ThePool;
  const struct {
    int polarity;
    float at00, at53;
  } cases[] = {{1, 0, 1}, {2, 1, 0}, {0, 0, 1}};
  for (const auto& c : cases)
    for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), TestPool(15)}) {
      ThePool = pool;
      ZImage* m = ZAlphaMask(f, ZRect{0, 0, 6, 4}, c.polarity);
      ThePool = saved;
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->Row(0, 0)[0], c.at00) << c.polarity;
      EXPECT_EQ(m->Row(3, 0)[5], c.at53) << c.polarity;
      const float a21 = (40 * 2 + 10 + 5) * (1.0f / 255);
      EXPECT_EQ(m->Row(1, 0)[2], c.polarity == 2 ? (255 - 95) * (1.0f / 255) : a21);
      for (int y = 0; y < 4; ++y)
        for (int x = 6; x < m->cstride; ++x) EXPECT_EQ(m->Row(y, 0)[x], 0.0f);
      ZImageFree(m);
    }
  ZImage* part = ZAlphaMask(f, ZRect{2, 1, 5, 4}, 1);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->wid, 3);
  EXPECT_EQ(part->hei, 3);
  EXPECT_EQ(part->xorg, 2);
  EXPECT_EQ(part->yorg, 1);
  EXPECT_EQ(part->srcwid, 6);
  EXPECT_EQ(part->srchei, 4);
  EXPECT_EQ(part->maxval, 1.0f);
  EXPECT_EQ(part->Row(0, 0)[0], (40 * 2 + 10 + 5) * (1.0f / 255));
  ZImageFree(part);
  EXPECT_EQ(ZAlphaMask(f, ZRect{4, 0, 7, 4}, 1), nullptr) << "past the frame";
  delete f;
  ImgBuffer* bare = AlphaFrame(false);
  EXPECT_EQ(ZAlphaMask(bare, ZRect{0, 0, 6, 4}, 1), nullptr);
  delete bare;
}

// A 6 x 4 picture of nchan channels: channel c holds 100 c + x + 6 y.
ZImage* Picture(int nchan) {
  ZImage* img = ZImageNew(6, 4, nchan);
  for (int y = 0; y < 4; ++y)
    for (int c = 0; c < nchan; ++c)
      for (int x = 0; x < 6; ++x) img->Row(y, c)[x] = float(100 * c + x + 6 * y);
  img->white = 255, img->maxval = 300, img->xorg = 7, img->yorg = 9, img->srcwid = 60, img->srchei = 40;
  return img;
}

TEST(ZApplyAlphaMask, WeightsThePicture) {
  ImgBuffer* f = AlphaFrame(true);
  ZImage* alpha = ZAlphaMask(f, ZRect{0, 0, 6, 4}, 2);
  for (int nchan : {1, 3}) {
    ZImage* img = Picture(nchan);
    ZImage* out = ZApplyAlphaMask(img, f, ZRect{0, 0, 6, 4}, 2);  // frees img
    ASSERT_EQ(out->nchan, nchan + 1);
    EXPECT_EQ(out->white, 255);
    EXPECT_EQ(out->maxval, 300);
    EXPECT_EQ(out->xorg, 7);
    EXPECT_EQ(out->srchei, 40);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(out->Row(y, 0)[x], alpha->Row(y, 0)[x]);
        for (int c = 0; c < nchan; ++c) EXPECT_EQ(out->Row(y, c + 1)[x], float(100 * c + x + 6 * y));
      }
    ZImageFree(out);
  }
  for (int nchan : {2, 4}) {
    ZImage* img = Picture(nchan);
    ZImage* out = ZApplyAlphaMask(img, f, ZRect{0, 0, 6, 4}, 2);
    ASSERT_EQ(out, img);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(out->Row(y, 0)[x], float(x + 6 * y) * alpha->Row(y, 0)[x]);
        EXPECT_EQ(out->Row(y, 1)[x], float(100 + x + 6 * y));
      }
    ZImageFree(out);
  }
  ImgBuffer* bare = AlphaFrame(false);
  ZImage* img = Picture(3);
  EXPECT_EQ(ZApplyAlphaMask(img, bare, ZRect{0, 0, 6, 4}, 2), img);
  EXPECT_EQ(img->nchan, 3);
  EXPECT_EQ(ZApplyAlphaMask(img, nullptr, ZRect{0, 0, 6, 4}, 2), img);
  EXPECT_EQ(ZApplyAlphaMask(nullptr, f, ZRect{0, 0, 6, 4}, 2), nullptr);
  ZImageFree(img);
  ZImageFree(alpha);
  delete bare;
  delete f;
}

// Pictures and masks that do not fit together stop with the failed check.
TEST(ZWeightChannelDeathTest, MismatchesFailTheChecks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ZImage* pic = Picture(3);
  ZImage* two = Picture(2);
  ZImage* mask = ZImageNew(6, 4, 1);
  ZImage* wide = ZImageNew(7, 4, 1);
  ZImage* tall = ZImageNew(6, 5, 1);
  EXPECT_DEATH(ZAddWeightChannel(pic, wide), "w == zmsk->wid && h == zmsk->hei");
  EXPECT_DEATH(ZAddWeightChannel(pic, tall), "w == zmsk->wid && h == zmsk->hei");
  EXPECT_DEATH(ZAddWeightChannel(two, mask), "nc == 1 \\|\\| nc == 3");
  EXPECT_DEATH(ZAddWeightChannel(pic, two), "zmsk->nchan == 1");
  EXPECT_DEATH(ZMultiplyWeight(two, tall), "wid == zsrc->wid && hei == zsrc->hei");
  for (ZImage* img : {pic, two, mask, wide, tall}) ZImageFree(img);
}

// The eight-wide fill and alpha conversion against their plain twins: the
// same bits, over spans and rows with tails of every length.
TEST(ZMaskPaths, EightWideEqualsPlain) {
  std::vector<double> star;
  for (int i = 0; i < 18; ++i) {
    const double r = (i & 1) ? 0.2 : 0.48, t = 2 * M_PI * i / 18;
    star.push_back(0.5 + r * std::cos(t));
    star.push_back(0.5 + 0.9 * r * std::sin(t));
  }
  ImgBuffer* f = NewGeneric24(77, 9, nullptr, 1);
  f->AllocAlpha(kAlphaPlane);
  for (int y = 0; y < 9; ++y) {
    uint8_t a[77];
    for (int x = 0; x < 77; ++x) a[x] = (uint8_t)(37 * x + 91 * y);
    f->PutAlphaRow(0, y, 77, a);
  }
  ZImage* out[2][4] = {};
  for (int plain : {0, 1}) {
    zmask_pvt::UsePlain = plain != 0;
    out[plain][0] = ZImageNew(131, 97, 1);
    ZRenderPlaneOutline(18, star.data(), kSharp, 0, 2, out[plain][0], 1.0, nullptr);
    out[plain][1] = ZImageNew(131, 97, 1);
    ZRenderPlaneOutline(18, star.data(), kSharp, 0, 1, out[plain][1], 1.0, nullptr);
    out[plain][2] = ZAlphaMask(f, ZRect{0, 0, 77, 9}, 1);
    out[plain][3] = ZAlphaMask(f, ZRect{3, 1, 77, 9}, 2);
  }
  zmask_pvt::UsePlain = false;
  for (int k = 0; k < 4; ++k) {
    EXPECT_TRUE(SameSamples(out[0][k], out[1][k])) << k;
    ZImageFree(out[0][k]);
    ZImageFree(out[1][k]);
  }
  delete f;
}

}  // namespace
