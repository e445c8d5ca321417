/*
 * Checks the mapping of pixel positions between a processed frame and the base frame it is taken
 * from, in both directions and in both remove and apply mode. A test fills a FetchSpec, mostly
 * through SpecFor, passes it to WarpMap::Setup and then queries the map; roiRect and workRect are
 * read only after PrepareRegions. Expected values come from hand-worked sizes, round trips, finite
 * differences and OpenCV's lens model. Further tests feed extreme settings and require either an
 * unusable map with empty regions or frames within the limits. The last ones compare the row forms
 * with the point forms bit for bit on both vector paths.
 */
#include "prep/warpmap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "lens/calimap.h"
#include "prep/tests/vectorpaths.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A remove-mode spec of a w x h frame with square pixels and the aspects a
// shot with these pads keeps (source aspect w/h, image aspect padded).
struct SpecFor {
  FetchSpec spec;
  // The pads are fractions of the unpadded side. For 1600 x 1000 with pads 0.1, 0.2, 0.3 and 0.05,
  // paddedAspect is 1.6 and outAspect is 1.6 * 1.4 / 1.25 = 1.792, the shape of the 2240 x 1250
  // padded frame.
  SpecFor(double w, double h, double l = 0, double t = 0, double r = 0, double b = 0) {
    spec.padLeft = l, spec.padTop = t, spec.padRight = r, spec.padBottom = b;
    spec.paddedAspect = w / h;
    spec.outAspect = w / h * (1 + l + r) / (1 + t + b);
  }
  // A reference into the spec, so a change made through it reaches a map only at the next Setup.
  FieldTransform& Stab() { return spec.transformA; }
};

// Compares the elements as they are: two matrices that differ only by a common factor, and so
// project alike, still fail here.
void ExpectMat(const WarpMat3& a, const double (&want)[9], double tol) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], want[i], tol) << "element " << i;
}

TEST(WarpMapSizes, FramesOfBothModes) {
  struct Case {
    const char* name;
    int apply, subsample, w, h;
    double pads[4];
    // The requested output size; 0 leaves the size to the frame and its pads.
    int outH, outV;
    // In remove mode padPixels holds the four pad widths. In apply mode its last two are the far
    // edges of the base frame within the padded one, such as 160 + 1600 = 1760.
    int64_t base[2], padPixels[4], padded[2], out[2];
  };
  // In remove mode w x h is the base frame and the pads are added: 1600 + 160 + 480 = 2240. In
  // apply mode w x h is the padded input, so the base is 1920 / 1.2 = 1600 wide. A requested size
  // replaces the base in apply mode, while the output keeps the input's size; in remove mode it
  // sets the output, divided by the subsampling: 1280 / 2 = 640.
  const Case cases[] = {
      {"remove, four pads", 0, 1, 1600, 1000, {0.1, 0.2, 0.3, 0.05}, 0, 0,
       {1600, 1000}, {160, 200, 480, 50}, {2240, 1250}, {2240, 1250}},
      {"apply, padded input", 1, 1, 1920, 1080, {0.1, 0, 0.1, 0}, 0, 0,
       {1600, 1080}, {160, 0, 1760, 1080}, {1920, 1080}, {1920, 1080}},
      {"apply, output size", 1, 1, 1920, 1080, {0.1, 0, 0.1, 0}, 1000, 500,
       {1000, 500}, {100, 0, 1100, 500}, {1200, 500}, {1920, 1080}},
      {"remove, output size halved", 0, 2, 1600, 1000, {0, 0, 0, 0}, 1280, 720,
       {1600, 1000}, {0, 0, 0, 0}, {800, 500}, {640, 360}},
      {"subsample 4", 0, 4, 1600, 1000, {0, 0, 0, 0}, 0, 0, {1600, 1000}, {0, 0, 0, 0}, {400, 250}, {400, 250}},
      // Stored values the Rez tab never makes: the largest of 1, 2, 4 not above.
      {"subsample 8", 0, 8, 1600, 1000, {0, 0, 0, 0}, 0, 0, {1600, 1000}, {0, 0, 0, 0}, {400, 250}, {400, 250}},
      {"subsample 3", 0, 3, 1600, 1000, {0, 0, 0, 0}, 0, 0, {1600, 1000}, {0, 0, 0, 0}, {800, 500}, {800, 500}},
      {"subsample 0", 0, 0, 1600, 1000, {0, 0, 0, 0}, 0, 0, {1600, 1000}, {0, 0, 0, 0}, {1600, 1000}, {1600, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpecFor s(c.w, c.h, c.pads[0], c.pads[1], c.pads[2], c.pads[3]);
    s.spec.apply = c.apply;
    s.spec.subsample = c.subsample;
    s.spec.outHRes = c.outH, s.spec.outVRes = c.outV;
    WarpMap m;
    m.Setup(s.spec, 0, c.w, c.h, 0);
    ASSERT_TRUE(m.usable);
    EXPECT_EQ(m.baseWidth, c.base[0]);
    EXPECT_EQ(m.baseHeight, c.base[1]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.padPixels[i], c.padPixels[i]) << "pad " << i;
    EXPECT_EQ(m.paddedWidth, c.padded[0]);
    EXPECT_EQ(m.paddedHeight, c.padded[1]);
    EXPECT_EQ(m.outWidth, c.out[0]);
    EXPECT_EQ(m.outHeight, c.out[1]);
    // The shift is the base-2 logarithm of the subsampling, which for 1, 2 and 4 equals half of it
    // rounded down: 0, 1 and 2.
    EXPECT_EQ(m.subsampleShift, m.subsample / 2);
  }
}

TEST(WarpMapPoints, PaddedFrameMapsOntoTheBaseFrame) {
  SpecFor s(1600, 1000, 0.1, 0.2, 0.3, 0.05);
  WarpMap m;
  m.Setup(s.spec, 0, 1600, 1000, 0);
  struct Case {
    double x, y, bx, by;
  };
  // Centre column and left edge of the processed frame; the top edge.
  const Case cases[] = {{1119.5, 624.5, 959.5, 424.5}, {-0.5, 624.5, -160.5, 424.5}, {1119.5, -0.5, 959.5, -200.5}};
  for (const Case& c : cases) {
    double b[2], back[2];
    ASSERT_EQ(m.MapToSource(c.x, c.y, b), 1);
    EXPECT_NEAR(b[0], c.bx, 1e-9);
    EXPECT_NEAR(b[1], c.by, 1e-9);
    ASSERT_EQ(m.MapFromSource(b[0], b[1], back), 1);
    EXPECT_NEAR(back[0], c.x, 1e-9);
    EXPECT_NEAR(back[1], c.y, 1e-9);
  }
}

TEST(WarpMapPoints, IdentitySettingsChangeNothing) {
  SpecFor s(64, 48);
  WarpMap m;
  m.Setup(s.spec, 0, 64, 48, 0);
  ASSERT_TRUE(m.usable);
  EXPECT_TRUE(m.lensIsIdentity);
  ExpectMat(m.toSource, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 1e-12);
  for (int y = 0; y < 48; y += 7)
    for (int x = 0; x < 64; x += 9) {
      double b[2];
      ASSERT_EQ(m.MapToSource(x, y, b), 1);
      EXPECT_NEAR(b[0], x, 1e-9);
      EXPECT_NEAR(b[1], y, 1e-9);
    }
  const double p[2] = {0.3, -0.7};
  // Runs the point through different sets of stages in both directions. 15 and 14 differ only in
  // bit 0, the direction, and undo each other in the round-trip tests.
  for (int flags : {1, 2, 3, 12, 13, 14, 15}) {
    double q[2];
    ASSERT_EQ(m.MapPoint(flags, p, q), 1);
    EXPECT_NEAR(q[0], p[0], 1e-12) << flags;
    EXPECT_NEAR(q[1], p[1], 1e-12) << flags;
  }
}

// Actual and reference pan are both 0.2. Pegged, they cancel to a pan of 0; otherwise they add up
// to 0.4. Each case is compared with a map that has only that single pan, so the test needs no
// matrix written out.
TEST(WarpMapTransform, PegCancelsEqualAnglesAndFilterDoublesThem) {
  const double a = 0.2;
  struct Case {
    int pegged;
    double panOfP;  // the single pan the projective stage comes to
  };
  for (const Case& c : {Case{1, 0}, Case{0, 2 * a}}) {
    SpecFor s(1920, 1080);
    s.spec.stabFlags = 1;
    s.spec.stabBoth = c.pegged;
    s.Stab().actual[0] = s.Stab().reference[0] = a;
    WarpMap m;
    m.Setup(s.spec, 0, 1920, 1080, 0);
    SpecFor single(1920, 1080);
    single.spec.stabFlags = 1;
    single.Stab().actual[0] = c.panOfP;
    WarpMap want;
    want.Setup(single.spec, 0, 1920, 1080, 0);
    ExpectMat(m.P, want.P.m, 1e-12);
  }
}

TEST(WarpMapTransform, AdjustScaleEnlargesAboutTheCentre) {
  SpecFor s(1920, 1080);
  s.Stab().scale = 1.5;
  WarpMap m;
  m.Setup(s.spec, 0, 1920, 1080, 0);
  // P leads from the output to the source, hence the inverse: at scale 1.5 the output's edge at 1
  // reads the source at 0.667, which enlarges the picture.
  ExpectMat(m.P, {1 / 1.5, 0, 0, 0, 1 / 1.5, 0, 0, 0, 1}, 1e-12);
}

TEST(WarpMapTransform, AViewTurnedAwayHasNoSourceThere) {
  SpecFor s(200, 100);
  s.spec.stabFlags = 1;
  // The view spans 0.6 either side of its axis, so after the pan its rays lie between 0.7 and 1.9
  // radians from the source's axis. Those beyond pi / 2 = 1.571 point backwards and have no
  // source, while the others still have one; both counts must therefore be above zero.
  s.Stab().actual[0] = 1.3;  // pan past the half field of view
  s.Stab().fov = 1.2;
  WarpMap m;
  m.Setup(s.spec, 0, 200, 100, 0);
  double b[2];
  int without = 0, with = 0;
  for (int x = 0; x < 200; ++x) (m.MapToSource(x, 50, b) ? with : without)++;
  EXPECT_GT(without, 0);
  EXPECT_GT(with, 0);
  double box[4];
  // The bounds must stay finite and ordered although part of the view has no source.
  m.SourceBounds(box);
  EXPECT_TRUE(std::isfinite(box[0]) && box[0] < box[2]);
}

TEST(WarpMapQueries, RegionOfInterestRectangles) {
  struct Case {
    double cx, cy, hw, hh;
    int flags;
    // Left, top, right and bottom in output pixels, with right and bottom exclusive.
    int64_t rect[4];
    int empty;
  };
  // A centre c and half size h cover (c - h + 1) / 2 to (c + h + 1) / 2 of the side. For 0.9 and
  // 0.5 that is 0.7 to 1.2 of 1920, so 1344 up to the clip at 1920; for -0.9 vertically it is -0.2
  // to 0.3 of 1080, so 0 to 324. Bypass ignores the region and takes the whole frame.
  const Case cases[] = {
      {0, 0, 0.5, 0.5, 0, {480, 270, 1440, 810}, 0},
      {0, 0, 0, 1, 0, {960, 0, 960, 1080}, 1},
      {0, 0, 1, 1, 0, {0, 0, 1920, 1080}, 0},
      {0.9, -0.9, 0.5, 0.5, 0, {1344, 0, 1920, 324}, 0},  // clipped at the frame
      {5, 0, 0.5, 1, 0, {1920, 0, 1920, 1080}, 1},        // wholly outside
      {-1e300, 0, -0.5, 1, 0, {0, 0, 0, 1080}, 1},        // far off, inverted
      {0, 0, 0.1, 0.1, PREP_BYPASS, {0, 0, 1920, 1080}, 0},
  };
  for (const Case& c : cases) {
    SpecFor s(1920, 1080);
    s.spec.ROIcenter[0] = c.cx, s.spec.ROIcenter[1] = c.cy;
    s.spec.ROIsize[0] = c.hw, s.spec.ROIsize[1] = c.hh;
    WarpMap m;
    m.Setup(s.spec, 0, 1920, 1080, c.flags);
    SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy << " " << c.hw << "x" << c.hh);
    // PrepareRegions returns 1 when there is nothing to compute, yet roiRect must still hold the
    // clipped rectangle.
    EXPECT_EQ(m.PrepareRegions(), c.empty);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.roiRect[i], c.rect[i]) << i;
  }
}

// Every tap of the 3-Lanczos kernel (columns ix - 2 ... ix + 3 of the
// position quantised to 1/64) of every ROI pixel lies in the working
// rectangle, unless it lies outside the base frame.
TEST(WarpMapQueries, WorkingRectangleHoldsEveryKernelTap) {
  struct Case {
    double scale, rotation, distort, roi[4];
  };
  const Case cases[] = {{1.23, 0.1, 0, {0.1, 0.05, 0.4, 0.3}},
                        {0.91, -0.3, 0.05, {-0.2, 0.1, 0.35, 0.45}},
                        {1.07, 0.02, -0.04, {0.3, -0.25, 0.2, 0.2}}};
  for (const Case& c : cases) {
    SpecFor s(320, 200);
    s.Stab().scale = c.scale;
    s.Stab().rotation = c.rotation;
    s.spec.distort = c.distort;
    for (int i = 0; i < 2; ++i) s.spec.ROIcenter[i] = c.roi[i], s.spec.ROIsize[i] = c.roi[2 + i];
    WarpMap m;
    m.Setup(s.spec, 0, 320, 200, 0);
    ASSERT_EQ(m.PrepareRegions(), 0);
    // Starts inverted, so that the first mapped pixel sets all four sides.
    int64_t need[4] = {m.baseWidth, m.baseHeight, 0, 0};
    for (int64_t y = m.roiRect[1]; y < m.roiRect[3]; ++y)
      for (int64_t x = m.roiRect[0]; x < m.roiRect[2]; ++x) {
        double b[2];
        // A pixel without a source reads no taps and so asks nothing of the rectangle.
        if (!m.MapToSource(double(x), double(y), b)) continue;
        // Rounds to 1/64 first and takes the whole part after. For b = 10.995, 64 * b = 703.68
        // rounds to 704, which gives column 11 and taps 9 to 14; a plain floor would give 10 and
        // miss the last tap. The shift rounds negative positions downwards too.
        const int64_t ix = static_cast<int64_t>(std::nearbyint(64 * b[0])) >> 6;
        const int64_t iy = static_cast<int64_t>(std::nearbyint(64 * b[1])) >> 6;
        need[0] = std::min(need[0], ix - 2), need[1] = std::min(need[1], iy - 2);
        // The last tap is ix + 3; the rectangle's end is exclusive, hence + 4.
        need[2] = std::max(need[2], ix + 4), need[3] = std::max(need[3], iy + 4);
      }
    // Only containment is asked for, after clipping to the base frame: a larger working rectangle
    // passes, a smaller one does not.
    EXPECT_LE(m.workRect[0], std::max<int64_t>(need[0], 0));
    EXPECT_LE(m.workRect[1], std::max<int64_t>(need[1], 0));
    EXPECT_GE(m.workRect[2], std::min(need[2], m.baseWidth));
    EXPECT_GE(m.workRect[3], std::min(need[3], m.baseHeight));
  }
}

TEST(WarpMapQueries, AViewOfOnlyWhatLiesPastTheFrameHasNothingToCompute) {
  for (double pan : {0.5, -0.5}) {
    for (double tilt : {0.0, 0.5}) {
      SpecFor s(640, 480);
      s.spec.stabFlags = 1;
      s.Stab().actual[0] = pan;
      s.Stab().actual[1] = tilt;
      // Half the field of view is 0.15, so with a pan of 0.5 the nearest ray is 0.35 off the
      // source's axis, past the frame's edge at 0.15. The rays still point forwards, so this is a
      // different case from a view turned away.
      s.Stab().fov = 0.3;
      WarpMap m;
      m.Setup(s.spec, 0, 640, 480, 0);
      ASSERT_TRUE(m.usable);
      EXPECT_EQ(m.PrepareRegions(), 1) << pan << " " << tilt;
      // Even an empty working rectangle must not be inverted, so that its width and height never
      // come out negative.
      EXPECT_LE(m.workRect[0], m.workRect[2]);
      EXPECT_LE(m.workRect[1], m.workRect[3]);
    }
  }
}

// The input is the padded frame, so the base is 1920 / 1.2 = 1600 wide. The lens distortion must
// not make the working rectangle smaller than that base.
TEST(WarpMapQueries, ApplyModeWithTheWholeFrameWorksOnTheWholeBase) {
  SpecFor s(1920, 1080, 0.1, 0, 0.1, 0);
  s.spec.apply = 1;
  s.spec.distort = 0.05;
  WarpMap m;
  m.Setup(s.spec, 0, 1920, 1080, 0);
  ASSERT_EQ(m.PrepareRegions(), 0);
  const int64_t whole[4] = {0, 0, 1600, 1080};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.workRect[i], whole[i]);
}

TEST(WarpMapQueries, BaseFrameExtentOfAZoom) {
  for (double scale : {1.2, 0.8}) {
    SpecFor s(1920, 1080);
    s.Stab().scale = scale;
    WarpMap m;
    m.Setup(s.spec, 0, 1920, 1080, 0);
    double inner[4], box[4], zoom;
    m.BaseFrameExtent(inner, box, &zoom);
    // At scale 1.2 the base frame's edges land at 1.2 in the output, outside the view, and zoom is
    // 1 / 1.2 = 0.833. Nothing is rotated, so the inner rectangle and the bounding box coincide.
    const double want[4] = {-scale, -scale, scale, scale};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(inner[i], want[i], 1e-9) << scale;
      EXPECT_NEAR(box[i], want[i], 1e-9) << scale;
    }
    EXPECT_NEAR(zoom, 1 / scale, 1e-9);
  }
}

TEST(WarpMapQueries, ReferencePointOfAnUnstabilisedMap) {
  SpecFor s(1920, 1080);
  s.Stab().fov = 1.1;
  WarpMap m;
  m.Setup(s.spec, 0, 1920, 1080, 0);
  double p[2], dPan[2], dTilt[2];
  m.ReferencePoint(p, dPan, dTilt);
  // t is the tangent of half the field of view, 0.613, and belongs to half the frame's width. A
  // small pan thus moves the point by 1 / t = 1.631 per radian. Half the height belongs to t / a,
  // so a tilt moves it by a / t = 2.900.
  const double t = std::tan(0.55), a = 1920.0 / 1080;
  EXPECT_NEAR(p[0], 0, 1e-12);
  EXPECT_NEAR(p[1], 0, 1e-12);
  EXPECT_NEAR(dPan[0], -1 / t, 1e-12);
  EXPECT_NEAR(dPan[1], 0, 1e-12);
  EXPECT_NEAR(dTilt[0], 0, 1e-12);
  EXPECT_NEAR(dTilt[1], a / t, 1e-12);
}

// The derivatives against finite differences: with only a shift of the
// view, a pan of e is a shift of Delta U by e, and a tilt of e a shift of
// Delta V by -e.
TEST(WarpMapQueries, ReferencePointDerivativesFollowThePoint) {
  const double h = 1e-7;
  for (int axis : {0, 1}) {
    SpecFor s(1920, 1080);
    s.Stab().motion[axis] = 0.15;
    WarpMap a;
    a.Setup(s.spec, 0, 1920, 1080, 0);
    // A tilt runs against Delta V, so its step is negative while the quotient below still divides
    // by +h. Map a was set up before this change and keeps the old shift.
    s.Stab().motion[axis] += axis == 0 ? h : -h;
    WarpMap b;
    b.Setup(s.spec, 0, 1920, 1080, 0);
    double pa[2], pb[2], d[2][2];
    a.ReferencePoint(pa, d[0], d[1]);
    // Null pointers are allowed where the derivatives are not wanted.
    b.ReferencePoint(pb, nullptr, nullptr);
    // Makes sure that the point is off the centre, where a derivative that ignored the point's own
    // position would show.
    EXPECT_NE(pa[axis], 0);
    for (int i = 0; i < 2; ++i) EXPECT_NEAR((pb[i] - pa[i]) / h, d[axis][i], 1e-5) << axis << " " << i;
  }
}

// Combines pads, lens, turn and zoom, so that a stage inverted wrongly or undone in the wrong
// order shows up. The third case has no lens, which separates its errors from those of the
// projective stage.
TEST(WarpMapPoints, AllStagesThereAndBack) {
  struct Case {
    double pads[4], distort, quartic, pan, tilt, roll, scale;
  };
  const Case cases[] = {{{0.1, 0.2, 0.3, 0.05}, 0.04, -0.01, 0.05, -0.03, 0.02, 1.1},
                        {{0, 0, 0, 0}, -0.06, 0.01, -0.1, 0.02, -0.05, 1.15},
                        {{0.2, 0, 0, 0.1}, 0, 0, 0.02, 0.02, 0.3, 1.3}};
  for (const Case& c : cases) {
    SpecFor s(1600, 1000, c.pads[0], c.pads[1], c.pads[2], c.pads[3]);
    s.spec.distort = c.distort;
    s.spec.quartic = c.quartic;
    s.spec.stabFlags = 1;
    s.Stab().actual[0] = c.pan, s.Stab().actual[1] = c.tilt, s.Stab().actual[2] = c.roll;
    s.Stab().scale = c.scale;
    WarpMap m;
    m.Setup(s.spec, 0, 1600, 1000, 0);
    for (double u = -0.9; u <= 0.9; u += 0.3)
      for (double v = -0.9; v <= 0.9; v += 0.3) {
        const double p[2] = {u, v};
        double b[2], q[2];
        // All stages towards the source, then the same stages back. Both calls must report
        // success, as a failed one leaves no position worth comparing.
        ASSERT_EQ(m.MapPoint(15, p, b), 1);
        ASSERT_EQ(m.MapPoint(14, b, q), 1) << u << "," << v << " -> " << b[0] << "," << b[1] << " case " << (&c - cases);
        EXPECT_NEAR(q[0], u, 1e-9);
        EXPECT_NEAR(q[1], v, 1e-9);
      }
  }
}

TEST(WarpMapPoints, SubsampledFramesStillAddressFullResolutionPixels) {
  SpecFor s(1600, 1000);
  s.spec.subsample = 4;
  WarpMap m;
  m.Setup(s.spec, 0, 1600, 1000, 0);
  double b[2];
  ASSERT_EQ(m.MapToSource(0, 0, b), 1);
  // Output pixel x covers four base pixels and maps to their centre: (0 + 0.5) * 4 - 0.5 = 1.5,
  // and for the last column (399 + 0.5) * 4 - 0.5 = 1597.5.
  EXPECT_NEAR(b[0], 1.5, 1e-9);  // the centre of base pixels 0 to 3
  EXPECT_NEAR(b[1], 1.5, 1e-9);
  ASSERT_EQ(m.MapToSource(399, 249, b), 1);
  EXPECT_NEAR(b[0], 1597.5, 1e-9);
  EXPECT_NEAR(b[1], 997.5, 1e-9);
}

// A preset map in millimetres: one padded-normalised unit of height in
// millimetres of the back plate; the map holds two references on it (as the
// preset and as the lens) and gives both back.
TEST(WarpMapLens, PresetInMillimetresAndItsReferences) {
  auto* preset = new NullLensCali;
  preset->mm = 1;
  preset->AddRef();  // the spec's
  {
    SpecFor s(1600, 1000, 0.1, 0, 0.1, 0);
    s.spec.lensMap = preset;
    s.spec.rawBackPlateWidth = 36;
    {
      WarpMap m;
      m.Setup(s.spec, 0, 1600, 1000, 0);
      ASSERT_TRUE(m.usable);
      // One reference of the test's, taken for the spec, and two of the map's. Without the map's
      // own, releasing the preset elsewhere could leave the map with a dangling pointer.
      EXPECT_EQ(preset->RefCount(), 3);
      EXPECT_EQ(m.lensMap, preset);
      EXPECT_FALSE(m.lensIsIdentity);  // a preset always resamples
      // The pads widen the 36 mm plate to 36 * 1.2 = 43.2 mm. Half of that over the padded aspect
      // is half the height in millimetres, the length of one normalised unit.
      EXPECT_NEAR(m.lensUnit, 36 * 0.5 * 1.2 / m.paddedAspect, 1e-12);
      EXPECT_NEAR(m.lensUnit * m.lensUnitInv, 1, 1e-15);
      const double p[2] = {0.4, -0.3};
      double q[2], back[2];
      ASSERT_EQ(m.MapPoint(15, p, q), 1);
      ASSERT_EQ(m.MapPoint(14, q, back), 1);
      EXPECT_NEAR(back[0], p[0], 1e-12);
      EXPECT_NEAR(back[1], p[1], 1e-12);
      m.Setup(s.spec, 0, 1600, 1000, 0);  // a second set-up gives the first references back
      EXPECT_EQ(preset->RefCount(), 3);
    }
    // The inner scope has ended, so the map's destructor must have returned both of its
    // references.
    EXPECT_EQ(preset->RefCount(), 1);
    s.spec.lensMap = nullptr;
  }
  preset->Release();
}

// The lens stage of a classic lens against OpenCV's radial model: a camera
// with fx = fy = H / 2 sees the padded-normalised point (x, y) as the ray
// (a x, y, 1), and k1, k2 are the quadratic and quartic terms.
TEST(WarpMapPoints, LensStageProjectsAsOpenCV) {
  const int W = 1920, H = 1080;
  const double k1 = -0.08, k2 = 0.012, a = double(W) / H;
  SpecFor s(W, H);
  s.spec.distort = k1;
  s.spec.quartic = k2;
  WarpMap m;
  m.Setup(s.spec, 0, W, H, 0);
  ASSERT_FALSE(m.lensIsIdentity);
  std::vector<cv::Point3d> rays;
  std::vector<cv::Point2d> ideal;
  for (double y = -1; y <= 1.001; y += 0.25)
    for (double x = -1; x <= 1.001; x += 0.2) {
      ideal.push_back({x, y});
      rays.push_back({a * x, y, 1});
    }
  // The principal point is at (W - 1) / 2 because pixel centres lie at whole numbers.
  const cv::Matx33d K(H / 2.0, 0, (W - 1) / 2.0, 0, H / 2.0, (H - 1) / 2.0, 0, 0, 1);
  const cv::Mat D = (cv::Mat_<double>(1, 5) << k1, k2, 0, 0, 0);
  std::vector<cv::Point2d> pixels;
  cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, D, pixels);
  for (size_t i = 0; i < ideal.size(); ++i) {
    const double in[2] = {ideal[i].x, ideal[i].y};
    double out[2];
    // The projective stage is left out, as the OpenCV camera has neither rotation nor translation.
    ASSERT_EQ(m.MapPoint(MAP_TO_SOURCE | MAP_LENS | MAP_PADDING, in, out), 1);
    // Turns a pixel into a normalised position: -0.5, the frame's left edge, becomes -1, and W -
    // 0.5 becomes 1.
    EXPECT_NEAR(out[0], (2 * pixels[i].x + 1) / W - 1, 1e-6) << ideal[i];
    EXPECT_NEAR(out[1], (2 * pixels[i].y + 1) / H - 1, 1e-6) << ideal[i];
  }
}

TEST(WarpMapVR, PresentWithoutRotationKeepsEveryPixel) {
  SpecFor s(400, 200);
  s.spec.vrmode = 1;
  WarpMap m;
  m.Setup(s.spec, 0, 400, 200, 0);
  for (int y = 0; y < 200; y += 13)
    for (int x = 0; x < 400; x += 17) {
      double b[2], back[2];
      ASSERT_EQ(m.MapToSource(x, y, b), 1);
      EXPECT_NEAR(b[0], x, 1e-9);
      EXPECT_NEAR(b[1], y, 1e-9);
      ASSERT_EQ(m.MapFromSource(b[0], b[1], back), 1);
      EXPECT_NEAR(back[0], x, 1e-9);
      EXPECT_NEAR(back[1], y, 1e-9);
    }
}

TEST(WarpMapVR, PlanarViewSeesOnlyWhatIsInFront) {
  SpecFor s(400, 200);
  s.spec.vrmode = 2;
  s.spec.stabFlags = 1;
  s.Stab().actual[0] = 0.4;
  WarpMap m;
  m.Setup(s.spec, 0, 400, 200, 0);
  // The view centre's direction, and the opposite side of the sphere.
  double c[2], back[2];
  // (199.5, 99.5) is the exact centre of the 400 x 200 frame, between pixels.
  m.VRMapToSource(199.5, 99.5, c);
  ASSERT_EQ(m.VRMapFromSource(c[0], c[1], back), 1);
  EXPECT_NEAR(back[0], 199.5, 1e-9);
  EXPECT_NEAR(back[1], 99.5, 1e-9);
  // The source's 400 columns span the full turn, so 200 columns on is the opposite direction; fmod
  // wraps it back into the frame. The pan alone leaves the view centre on the middle row, so the
  // row can stay.
  const double opposite = std::fmod(c[0] + 200, 400);
  EXPECT_EQ(m.VRMapFromSource(opposite, c[1], back), 0);
  const double in[2] = {(2 * opposite + 1) / 400 - 1, (2 * c[1] + 1) / 200 - 1};
  // The same direction through the point form, in normalised coordinates and without
  // MAP_TO_SOURCE. When it fails it must also set the result to zero instead of leaving the old
  // contents.
  EXPECT_EQ(m.MapPoint(MAP_PROJECTIVE, in, back), 0);
  EXPECT_EQ(back[0], 0);
  EXPECT_EQ(back[1], 0);
}

// Settings no shot should carry make a map that answers nothing, instead of
// sizing a frame of billions of pixels.
TEST(WarpMapHostile, UnusableSettingsGiveEmptyRegions) {
  struct Case {
    const char* name;
    int64_t w, h;
    double pad, aspect, roi, fov;
    int outH, modes;  // bit 0 remove mode, bit 1 apply mode
  };
  // The limits hold for each side and for the area: 20000 x 20000 is 4e8 pixels, above 2^28 =
  // 268435456, though each side is allowed. With pads of 0.7 a width of 20000 grows to 20000 * 2.4
  // = 48000 in remove mode, but in apply mode the base shrinks, so only the first mode is tested.
  const Case cases[] = {
      {"side over 32768", 40000, 100, 0, 1, 0, 0.8, 0, 3},
      {"over 2^28 pixels", 20000, 20000, 0, 1, 0, 0.8, 0, 3},
      {"padded over 32768", 20000, 100, 0.7, 1, 0, 0.8, 0, 1},  // apply: the input is the padded frame
      {"huge pad", 1000, 1000, 1e300, 1, 0, 0.8, 0, 3},
      {"NaN pad", 1000, 1000, kNaN, 1, 0, 0.8, 0, 3},
      {"infinite pad", 1000, 1000, kInf, 1, 0, 0.8, 0, 3},
      {"NaN aspect", 1000, 1000, 0, kNaN, 0, 0.8, 0, 3},
      {"infinite aspect", 1000, 1000, 0, kInf, 0, 0.8, 0, 3},
      {"NaN ROI", 1000, 1000, 0, 1, kNaN, 0.8, 0, 3},
      {"zero field of view", 1000, 1000, 0, 1, 0, 0, 0, 3},
      {"field of view pi", 1000, 1000, 0, 1, 0, kPi, 0, 3},
      {"NaN field of view", 1000, 1000, 0, 1, 0, kNaN, 0, 3},
      {"output over 32768", 1000, 1000, 0, 1, 0, 0.8, 1 << 30, 3},
      {"negative output", 1000, 1000, 0, 1, 0, 0.8, -64, 3},
      {"zero size", 0, 1000, 0, 1, 0, 0.8, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int apply : {0, 1}) {
      if (!(c.modes & (1 << apply))) continue;
      SpecFor s(1000, 1000, c.pad, 0, c.pad, 0);
      s.spec.apply = apply;
      // Overwrites the aspects that SpecFor derived from the pads: a NaN or infinite pad would
      // spoil them too, and the case would no longer test the pad alone.
      s.spec.paddedAspect = s.spec.outAspect = c.aspect;
      s.spec.ROIcenter[0] = c.roi;
      s.spec.outHRes = s.spec.outVRes = c.outH;
      s.Stab().fov = c.fov;
      WarpMap m;
      m.Setup(s.spec, 0, c.w, c.h, 0);
      EXPECT_FALSE(m.usable) << apply;
      // Must be callable on an unusable map, where it reports empty and leaves both rectangles
      // zero.
      EXPECT_EQ(m.PrepareRegions(), 1);
      for (int i = 0; i < 4; ++i) EXPECT_EQ(m.workRect[i] | m.roiRect[i], 0);
      double b[2];
      EXPECT_EQ(m.MapToSource(0, 0, b), 0);
    }
  }
}

// Settings drawn from the awkward ends of their ranges: a usable map keeps
// its frames within the limits and its rectangles within its frames.
TEST(WarpMapHostile, RegionsStayInsideTheirFrames) {
  // The fixed seed makes a failing draw repeat on the next run. Taking remainders of the raw
  // numbers keeps it the same across standard libraries, which the library's distributions would
  // not.
  std::mt19937 rng(20261228);
  const double values[] = {0, 1e-300, 0.001, 0.3, 1, 1.7, 7, 1e6, 1e300, -0.5, kNaN, kInf, -kInf};
  auto pick = [&]() { return values[rng() % (sizeof values / sizeof values[0])]; };
  // The last two are the largest side allowed and one more than it.
  const int64_t sizes[] = {1, 2, 3, 640, 1920, 32768, 32769};
  for (int i = 0; i < 4000; ++i) {
    FetchSpec spec;
    spec.apply = rng() % 2;
    // From -1 to 8, so values other than 1, 2 and 4 occur too.
    spec.subsample = static_cast<int>(rng() % 10) - 1;
    spec.padLeft = pick(), spec.padTop = pick(), spec.padRight = pick(), spec.padBottom = pick();
    spec.paddedAspect = pick(), spec.outAspect = pick();
    spec.ROIcenter[0] = pick(), spec.ROIsize[0] = pick(), spec.ROIsize[1] = pick();
    spec.transformA.fov = pick();
    spec.transformA.scale = pick();
    spec.vrmode = static_cast<int>(rng() % 4);
    if (rng() % 4 == 0) spec.distort = pick(), spec.quartic = rng() % 2 ? pick() : 0;
    if (rng() % 3 == 0) spec.outHRes = static_cast<int>(sizes[rng() % 7]), spec.outVRes = static_cast<int>(sizes[rng() % 7]);
    const int64_t w = sizes[rng() % 7], h = sizes[rng() % 7];
    WarpMap m;
    m.Setup(spec, 0, w, h, static_cast<int>(rng() % 2));
    const int empty = m.PrepareRegions();
    if (!m.usable) {
      // An unusable map must always report empty, since callers can then skip it without looking
      // at usable.
      EXPECT_EQ(empty, 1);
      continue;
    }
    for (int64_t side : {m.baseWidth, m.baseHeight, m.paddedWidth, m.paddedHeight, m.outWidth, m.outHeight}) {
      EXPECT_GE(side, 1);
      EXPECT_LE(side, kMaxWarpSide);
    }
    // The rectangles are checked only when there is something to compute; the working one must
    // then hold at least one pixel.
    if (empty) continue;
    EXPECT_LE(0, m.roiRect[0]);
    EXPECT_LE(m.roiRect[2], m.outWidth);
    EXPECT_LE(m.roiRect[3], m.outHeight);
    EXPECT_LE(0, m.workRect[0]);
    EXPECT_LT(m.workRect[0], m.workRect[2]);
    EXPECT_LE(m.workRect[2], m.baseWidth);
    EXPECT_LT(m.workRect[1], m.workRect[3]);
    EXPECT_LE(m.workRect[3], m.baseHeight);
  }
}

TEST(WarpMapHostile, AZeroZoomMakesNoUsableMatrix) {
  SpecFor s(100, 100);
  // The projective matrix contains 1 / scale, which has no finite value here.
  s.Stab().scale = 0;
  WarpMap m;
  m.Setup(s.spec, 0, 100, 100, 0);
  EXPECT_FALSE(m.usable);
  EXPECT_EQ(m.PrepareRegions(), 1);
}

}  // namespace

namespace {

// The point form with a missing source as NaN, as the row forms give it.
void PointForm(const WarpMap& m, bool fromSource, double x, double y, double out[2]) {
  const int ok = fromSource ? m.MapFromSource(x, y, out) : m.MapToSource(x, y, out);
  if (!ok) out[0] = out[1] = kNaN;
}

bool SameBits(double a, double b) {
  // Any two NaNs count as equal, whatever their bits. Comparing the bytes otherwise also tells 0.0
  // from -0.0, which == would not.
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// Rows of any length and start, on both vector paths, give exactly the
// point forms' positions: the warp runs take them instead.
TEST(WarpMapPoints, RowFormsGiveThePointFormsBitForBit) {
  struct Case {
    const char* name;
    int apply;
    double distort, rotation, scale, pan, lensScale;
    double millimetres = 0;  // a preset map in millimetres on a sensor this wide
  };
  const Case cases[] = {
      {"turn and zoom", 0, 0, 0.035, 1.01, 0, 1},
      {"lens with pads", 0, 0.05, 0, 1, 0, 1},
      {"scaled lens", 0, 0.05, 0.1, 1, 0, 1.07},
      {"lens in millimetres", 0, 0, 0.1, 1, 0, 1.07, 23.7},
      {"view turned away", 0, 0, 0, 1, 1.3, 1},
      {"lens, view turned away", 0, 0.05, 0, 1, 1.3, 1},
      {"apply, turned", 1, 0, 0.3, 0.9, 0, 1},
      {"apply with a lens", 1, -0.04, 0.1, 1, 0, 1},
      {"unusable", 0, 0, 0, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both sides are odd, so no row of the frame divides evenly into vector steps.
    SpecFor s(211, 97, 0.05, 0.05, 0.05, 0.05);
    s.spec.apply = c.apply;
    s.spec.distort = c.distort;
    s.spec.scale = c.lensScale;
    CaliMap* preset = nullptr;
    if (c.millimetres > 0) {
      preset = new QuadLensCali(kCaliMapDefaultRadius, 3e-4);
      preset->mm = 1;
      preset->AddRef();
      s.spec.lensMap = preset;
      s.spec.rawBackPlateWidth = c.millimetres;
    }
    s.Stab().rotation = c.rotation;
    s.Stab().scale = c.scale;
    // As in the test of the view turned away, a pan of 1.3 with a half field of 0.6 leaves part of
    // the row without a source.
    if (c.pan != 0) s.spec.stabFlags = 1, s.Stab().actual[0] = c.pan, s.Stab().fov = 1.2;
    WarpMap m;
    m.Setup(s.spec, 0, 211, 97, 0);
    // The map is set up once, outside, so both paths start from the same numbers. A failed ASSERT
    // leaves only this lambda; BothPaths still goes on and restores the flags.
    BothPaths([&] {
      int nans = 0;
      for (int y : {-3, 0, 41, 96})
        for (int x0 : {-5, 0, 7})
          for (int n : {1, 3, 4, 13, 240}) {
            // Lengths of 1 and 3 are shorter than a vector of four doubles, 4 fills one, 13 leaves
            // a remainder, and 240 runs past the frame's right edge.
            std::vector<double> row(2 * size_t(n));
            if (c.apply)
              m.MapRowFromSource(x0, y, n, row.data());
            else
              m.MapRowToSource(x0, y, n, row.data());
            for (int i = 0; i < n; ++i) {
              double want[2];
              PointForm(m, c.apply != 0, x0 + i, y, want);
              nans += std::isnan(want[0]);
              ASSERT_TRUE(SameBits(row[2 * i], want[0]) && SameBits(row[2 * i + 1], want[1]))
                  << "pixel (" << x0 + i << ", " << y << ") of a row of " << n;
            }
          }
      // The turned-away view and the unusable map include pixels without a
      // source; the others have a source everywhere.
      const bool someMissing = c.pan != 0 || c.scale == 0;
      // Guards the test itself: it shows that the cases meant to have missing sources do produce
      // NaN, and that the others compare real positions throughout.
      EXPECT_EQ(nans > 0, someMissing);
    });
    if (preset) preset->Release();  // the map holds its own reference
  }
}

// A frame two pixels wide has a unit step between its normalised columns:
// the source-side row must still add the centre to each column.
TEST(WarpMapPoints, RowFromSourceOfATwoPixelFrameGivesThePointForm) {
  SpecFor s(2, 97, 0, 0, 0, 0);
  s.spec.apply = 1;
  s.Stab().rotation = 0.3;
  s.Stab().scale = 0.9;
  WarpMap m;
  m.Setup(s.spec, 0, 2, 97, 0);
  ASSERT_TRUE(m.usable);
  // Half of a width of 2 is 1, so the step between columns is exactly 1 and the columns lie at
  // -0.5 and 0.5. These two checks make sure that the frame still has the unit step together with
  // a centre other than zero; otherwise a row that left out the centre would go unnoticed.
  ASSERT_EQ(m.halfExtentInv[0], 1);
  ASSERT_NE(m.centreInv[0], 0);
  BothPaths([&] {
    for (int y : {0, 41})
      for (int n : {4, 9}) {
        std::vector<double> row(2 * size_t(n));
        // The rows run past the two columns of the frame, so that whole vectors are filled, with
        // one column left over at 9.
        m.MapRowFromSource(0, y, n, row.data());
        for (int i = 0; i < n; ++i) {
          double want[2];
          PointForm(m, true, i, y, want);
          ASSERT_TRUE(SameBits(row[2 * i], want[0]) && SameBits(row[2 * i + 1], want[1]))
              << "pixel (" << i << ", " << y << ") of a row of " << n;
        }
      }
  });
}
