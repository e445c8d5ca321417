// The planar automatic mask: what it keeps for unchanged, changed and
// partly changed planes, when it does not apply, its spread level and the
// in-place filter.
#include "planar/zautomask.h"

#include <gtest/gtest.h>

#include <cmath>

#include "planar/planarrun.h"
#include "planar/zfilter.h"
#include "planar/tests/planartrackscene.h"

namespace {

class PlanarAutoMask : public PlanarTrackScene {
 protected:
  // A tracker keyed at frames 5 (the main frame) and 9 on the same
  // rectangle, tracked from 9 into 10.
  int Keyed() {
    const int t = Rect2D(0, 5, 60, 40, 260, 140);
    const double uv[8] = {U(60), V(40), U(260), V(40), U(60), V(140), U(260), V(140)};
    KeyQuad(t, 9, uv);
    scene.SetInt(5, A_TRACKER, t, TrkF::PlanarMainFrame);
    scene.SetInt(1, A_TRACKER, t, TrkF::PlanarAutoMask);
    return t;
  }
  ZImage* Mask(int t, int frame) {
    PlanarRun run;
    EXPECT_TRUE(run.Init(&scene, t));
    return ZMakeAutoMask(&run, frame, 100, 50);
  }
  static double Sum(const ZImage* m) {
    double s = 0;
    for (int y = 0; y < m->hei; ++y)
      for (int x = 0; x < m->wid; ++x) s += m->Row(y, 0)[x];
    return s;
  }
};

TEST_F(PlanarAutoMask, KeepsWhatLooksTheSame) {
  struct Case {
    const char* what;
    std::function<double(int, double, double)> grey;
    double keptFraction;  // of the pattern
  };
  const Case cases[] = {
      {"identical frames", [](int, double x, double y) { return PlanarBlobs(x, y); }, 1.0},
      {"everything changed", [](int f, double x, double y) { return f == 5 ? 20.0 : 200.0; }, 0.0},
  };
  for (const Case& c : cases) {
    shot.grey = c.grey;
    const int t = Keyed();
    ZImage* m = Mask(t, 10);
    ASSERT_NE(m, nullptr) << c.what;
    EXPECT_EQ(m->wid, 100);
    EXPECT_EQ(m->nchan, 1);
    EXPECT_NEAR(Sum(m) / (100 * 50), c.keptFraction, 1e-9) << c.what;
    ZImageFree(m);
  }
}

TEST_F(PlanarAutoMask, DropsAChangedPatchWithAMargin) {
  // A bright square appears in the right half of the plane after frame 5.
  shot.grey = [](int f, double x, double y) {
    return f > 5 && x >= 200 && x < 240 && y >= 70 && y < 110 ? 250.0 : PlanarBlobs(x, y);
  };
  const int t = Keyed();
  ZImage* m = Mask(t, 10);
  ASSERT_NE(m, nullptr);
  // The patch is plane columns 70..90 and rows 15..35 of 100 x 50.
  EXPECT_EQ(m->Row(25, 0)[80], 0.0f) << "inside the patch";
  EXPECT_EQ(m->Row(25, 0)[68], 0.0f) << "within the spread of its edge";
  EXPECT_EQ(m->Row(25, 0)[20], 1.0f) << "far from it";
  EXPECT_EQ(m->Row(5, 0)[5], 1.0f);
  ZImageFree(m);
}

TEST_F(PlanarAutoMask, DoesNotApply) {
  shot.grey = [](int, double x, double y) { return PlanarBlobs(x, y); };
  const int t = Keyed();
  EXPECT_EQ(Mask(t, 5), nullptr) << "the source frame is the main frame";
  scene.SetInt(-1, A_TRACKER, t, TrkF::PlanarMainFrame);
  EXPECT_EQ(Mask(t, 10), nullptr) << "no main frame";
  const int lone = Planar(0);
  scene.SetInt(0, A_TRACKER, lone, TrkF::PlanarMainFrame);
  EXPECT_EQ(Mask(lone, 10), nullptr) << "nothing to track from";
}

TEST(PlanarAutoMaskLevel, TailOfTheSpreadKernel) {
  int e = 0;
  float* g = GaussKernel(2.0, &e);
  EXPECT_EQ(e, 5);
  double tail2 = 0;
  for (int j = 2; j <= e; ++j) tail2 += g[j];
  EXPECT_FLOAT_EQ(ZTailLevel(g, e, 2.0), (float)tail2) << "s = 2 for 200 x 100 at spread 0.02";
  double tail3 = tail2 - g[2];
  EXPECT_FLOAT_EQ(ZTailLevel(g, e, 2.5), (float)(tail2 + (tail3 - tail2) * 0.5));
  EXPECT_EQ(ZTailLevel(g, e, 7.0), 0.0f) << "past the kernel";
  EXPECT_EQ(ZTailLevel(g, -1, 1.0), 0.0f);
  delete[] g;
}

TEST(PlanarAutoMaskFilter, RepeatsTheEdgesInPlace) {
  ZImage* x = ZImageNew(5, 3, 1);
  ZImage* s = ZImageNew(5, 3, 1);
  for (int y = 0; y < 3; ++y)
    for (int i = 0; i < 5; ++i) x->Row(y, 0)[i] = i == 0 ? 1.0f : 0.0f;
  const float k[2] = {0.5f, 0.25f};
  ZFilterPIPR(x, k, 1, k, 1, s);
  // Horizontally 0.75 at column 0 (its left neighbour repeats it), 0.25 at
  // column 1; vertically a constant column keeps its sum 1.0 x that.
  EXPECT_FLOAT_EQ(x->Row(0, 0)[0], 0.75f);
  EXPECT_FLOAT_EQ(x->Row(1, 0)[1], 0.25f);
  EXPECT_FLOAT_EQ(x->Row(2, 0)[2], 0.0f);
  EXPECT_EQ(x->Row(1, 0)[5], 0.0f) << "padding zeroed";
  ZImageFree(x);
  ZImageFree(s);
}

}  // namespace
