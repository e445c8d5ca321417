// The masked figure of merit and uniform lighting: scores of known pairs,
// "no score" without weight, the column groups the rectangle covers, the
// eight-wide and plain sums, and pooled against single-thread bits.
#include "planar/zfom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/base/globals.h"
#include "planar/tests/zpools.h"
#include "planar/zfom_pvt.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// A weighted image of `pic` picture channels with a pattern of detail and
// weights between 0.25 and 1.
ZImage* Weighted(int w, int h, int pic, float shift = 0) {
  ZImage* img = ZImageNew(w, h, pic + 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      img->Row(y, 0)[x] = 0.25f + 0.75f * float((x * 7 + y * 3) % 11) / 10.0f;
      for (int c = 1; c <= pic; ++c) img->Row(y, c)[x] = float((x * 13 + y * 29 + c * 5) % 97) + shift;
    }
  return img;
}

ZImage* Copy(const ZImage* src) {
  ZImage* img = ZImageNew(src->wid, src->hei, src->nchan);
  std::memcpy(img->data, src->data, sizeof(float) * src->lstride * src->hei);
  return img;
}

double SumSquaredWeights(const ZImage* img) {
  double s = 0;
  for (int y = 0; y < img->hei; ++y)
    for (int x = 0; x < img->wid; ++x) s += double(img->Row(y, 0)[x]) * img->Row(y, 0)[x];
  return s;
}

TEST(ZMaskFOM, KnownPairs) {
  for (int pic : {1, 3}) {
    SCOPED_TRACE(pic);
    const ZRect all{0, 0, 29, 16};
    ZImage* p = Weighted(30, 17, pic);
    ZImage* q = Copy(p);
    double W = -1;
    EXPECT_EQ(ZMaskFOM(p, q, all, &W), 0.0);
    EXPECT_NEAR(W, SumSquaredWeights(p), 1e-4 * W);
    // A difference of 6 in the last picture channel alone: 6 / pic.
    for (int y = 0; y < q->hei; ++y)
      for (int x = 0; x < q->wid; ++x) q->Row(y, pic)[x] += 6;
    const double one = ZMaskFOM(p, q, all, &W);
    EXPECT_NEAR(one, 6.0 / pic, 1e-5);
    // Doubling the difference doubles the score; halved weights keep it and quarter W.
    for (int y = 0; y < q->hei; ++y)
      for (int x = 0; x < q->wid; ++x) q->Row(y, pic)[x] += 6;
    EXPECT_NEAR(ZMaskFOM(p, q, all, nullptr), 2 * one, 1e-5);
    const double full = W;
    for (ZImage* img : {p, q})
      for (int y = 0; y < img->hei; ++y)
        for (int x = 0; x < img->wid; ++x) img->Row(y, 0)[x] *= 0.5f;
    EXPECT_NEAR(ZMaskFOM(p, q, all, &W), 2 * one, 1e-5);
    EXPECT_NEAR(W, full / 4, 1e-6 * full);
    ZImageFree(p);
    ZImageFree(q);
  }
}

// Without any covered weight there is no score, however large the
// differences: +infinity, never a number a real candidate could lose to.
TEST(ZMaskFOM, NoWeightIsNoScore) {
  ZImage* p = Weighted(20, 10, 1);
  ZImage* q = Weighted(20, 10, 1, 500);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) q->Row(y, 0)[x] = 0;
  double W = -1;
  EXPECT_EQ(ZMaskFOM(p, q, ZRect{0, 0, 19, 9}, &W), kInf);
  EXPECT_EQ(W, 0.0);
  EXPECT_EQ(ZParMaskFOM(p, q, ZRect{0, 0, 19, 9}, &W), kInf);
  // An empty rectangle scores 0 and leaves W alone.
  W = -1;
  EXPECT_EQ(ZMaskFOM(p, q, ZRect{3, 0, 3, 9}, &W), 0.0);
  EXPECT_EQ(ZParMaskFOM(p, q, ZRect{0, 4, 19, 4}, &W), 0.0);
  EXPECT_EQ(W, -1.0);
  ZImageFree(p);
  ZImageFree(q);
}

// The rectangle takes whole groups of eight columns: a difference in a
// column counts exactly when its group is touched.
TEST(ZMaskFOM, ColumnGroups) {
  struct Case {
    int x0, x1, col;
    bool counts;
  } cases[] = {{9, 12, 8, true}, {9, 12, 15, true}, {9, 12, 16, false}, {9, 12, 7, false},
               {16, 17, 23, true}, {0, 3, 7, true}, {0, 7, 8, false}};
  ZImage* p = Weighted(40, 4, 1);
  for (const Case& cs : cases) {
    ZImage* q = Copy(p);
    for (int y = 0; y < 4; ++y) q->Row(y, 1)[cs.col] += 50;
    const double s = ZMaskFOM(p, q, ZRect{cs.x0, 0, cs.x1, 3}, nullptr);
    EXPECT_EQ(s > 0, cs.counts) << cs.x0 << ".." << cs.x1 << " column " << cs.col;
    ZImageFree(q);
  }
  ZImageFree(p);
}

// Plain and eight-wide sums, one thread and the pool at 1 and 15 threads:
// the same bits.
TEST(ZMaskFOM, PathsAndThreadsAgree) {
  ParallelPool* saved = ThePool;
  for (int pic : {1, 3}) {
    ZImage* p = Weighted(203, 77, pic);
    ZImage* q = Weighted(203, 77, pic, 0.37f);
    for (int y = 0; y < q->hei; ++y)
      for (int x = 0; x < q->wid; ++x) q->Row(y, 0)[x] = 1.0f - 0.5f * p->Row(y, 0)[x];
    const ZRect r{5, 3, 190, 70};
    zfom_pvt::UsePlain = true;
    double W0;
    const double plain = ZMaskFOM(p, q, r, &W0);
    zfom_pvt::UsePlain = false;
    double W1;
    EXPECT_EQ(ZMaskFOM(p, q, r, &W1), plain) << pic;
    EXPECT_EQ(W1, W0);
    for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), TestPool(1), TestPool(15)}) {
      ThePool = pool;
      double W2;
      const double pooled = ZParMaskFOM(p, q, r, &W2);
      ThePool = saved;
      EXPECT_EQ(pooled, plain) << pic;
      EXPECT_EQ(W2, W0);
    }
    ZImageFree(p);
    ZImageFree(q);
  }
  ThePool = saved;
}

TEST(ZUniformLighting, RecoversAnOffset) {
  ParallelPool* saved = ThePool;
  for (int pic : {1, 3}) {
    for (ParallelPool* pool : {static_cast<ParallelPool*>(nullptr), TestPool(15)}) {
      SCOPED_TRACE(testing::Message() << pic << " pool " << (pool != nullptr));
      ZImage* ref = Weighted(37, 21, pic);
      ZImage* a = Copy(ref);
      // Channel c darker by 4c; some pixels carry no weight and wild values.
      for (int y = 0; y < a->hei; ++y)
        for (int x = 0; x < a->wid; ++x) {
          for (int c = 1; c <= pic; ++c) a->Row(y, c)[x] -= 4.0f * c;
          if ((x + y) % 5 == 0) a->Row(y, 0)[x] = 0, a->Row(y, 1)[x] = 9000;
        }
      ZImage* before = Copy(a);
      ThePool = pool;
      ZUniformLighting(a, ref, ZRect{0, 0, 36, 20}, 1);
      ThePool = saved;
      for (int y = 0; y < a->hei; ++y)
        for (int x = 0; x < a->wid; ++x) {
          ASSERT_EQ(a->Row(y, 0)[x], before->Row(y, 0)[x]);
          for (int c = 1; c <= pic; ++c) ASSERT_EQ(a->Row(y, c)[x], before->Row(y, c)[x] + 4.0f * c) << x << "," << y;
        }
      ZImageFree(before);
      ZImageFree(a);
      ZImageFree(ref);
    }
  }
  ThePool = saved;
}

// Columns widen to groups of four; rows stay in the rectangle; no weight or
// an empty rectangle changes nothing.
TEST(ZUniformLighting, CoveredColumnsAndNoWeight) {
  ZImage* ref = Weighted(24, 6, 1, 10);
  ZImage* a = Weighted(24, 6, 1);
  ZUniformLighting(a, ref, ZRect{5, 1, 9, 3}, 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 24; ++x) {
      const bool shifted = y >= 1 && y <= 3 && x >= 4 && x <= 11;
      const float base = float((x * 13 + y * 29 + 5) % 97);
      ASSERT_EQ(a->Row(y, 1)[x], shifted ? base + 10 : base) << x << "," << y;
    }
  ZImage* b = Weighted(24, 6, 1);
  for (int x = 0; x < 24; ++x) b->Row(2, 0)[x] = 0;
  ZImage* keep = Copy(b);
  ZUniformLighting(b, ref, ZRect{0, 2, 23, 2}, 0);
  ZUniformLighting(b, ref, ZRect{4, 0, 4, 5}, 0);
  EXPECT_EQ(std::memcmp(b->data, keep->data, sizeof(float) * b->lstride * b->hei), 0);
  ZImageFree(keep);
  ZImageFree(b);
  ZImageFree(a);
  ZImageFree(ref);
}

}  // namespace
