/*
 * Checks the lens engine through its public results: the flags Init derives from a LensParams, the
 * inverse tables Setup prepares, and the point mapping of Distort and Undistort. A lens is built
 * by Classic or Advanced, bent in one or two fields, then handed to Init together with the image
 * aspect, which must come before any mapping. The mapping tests mostly push a point through
 * Distort and back through Undistort with the same zoom argument, so each direction checks the
 * other, while hand-worked radii pin down the behaviour near the turn of a barrel curve.
 */
#include "scene/lens/lenseng.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The curve is r (1 + k2 r^2 + k3 r^3 + k4 r^4), so the cubic term contributes r^4 to the
// distorted radius. Fields not set here keep their LensParams defaults.
LensParams Classic(double k2, double k3 = 0, double k4 = 0) {
  LensParams p;
  p.quadratic = k2;
  p.cubic = k3;
  p.quartic = k4;
  return p;
}

// Filling all 23 parameters with the model's own defaults gives a neutral lens, so a test that
// changes one parameter afterwards sees the effect of that one alone.
LensParams Advanced(int model) {
  LensParams p;
  p.type = model;
  for (int i = 0; i < 23; i++) p.params[i] = AdvLensParamDefault(model, i);
  return p;
}

TEST(LensEngineFlags, FollowTheLens) {
  LensParams centred = Classic(0);
  centred.center = {0.02, -0.01};
  LensParams eccentric = Classic(0);
  eccentric.eccentricityTerm = 0.8;
  LensParams squashed = Classic(0.1);
  squashed.squashSlope = 1.2;
  LensParams fisheyeBent = Advanced(10);
  fisheyeBent.params[1] = 0.03;
  LensParams radialBent = Advanced(2);
  radialBent.params[0] = 0.01;
  LensParams scaleOff = Advanced(4);
  scaleOff.params[3] = 1.1;
  // The cases show that the flags are independent: a changed eccentricity leaves the lens an
  // identity yet takes it off the simple path, and the neutral model 11 is simple without being an
  // identity.
  struct Case {
    const char* name;
    LensParams lens;
    int identity, advanced, simple, simpleCentered;
  } cases[] = {
      {"default", LensParams{}, 1, 0, 1, 1},
      {"quadratic", Classic(-0.05), 0, 0, 1, 1},
      {"centre only", centred, 0, 0, 1, 0},
      {"eccentricity only", eccentric, 1, 0, 0, 0},
      {"cubic", Classic(0.1, 0.02), 0, 0, 0, 0},
      {"squash slope", squashed, 0, 0, 0, 0},
      {"neutral radial", Advanced(2), 1, 1, 0, 0},
      {"bent radial", radialBent, 0, 1, 0, 0},
      {"scale off neutral", scaleOff, 0, 1, 0, 0},
      {"neutral fisheye", Advanced(11), 0, 1, 1, 0},
      {"bent fisheye", fisheyeBent, 0, 1, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    SolverLensEng e;
    SolverLensEng::Init(&e, k.lens, 1.5);
    EXPECT_EQ(e.identity, k.identity);
    EXPECT_EQ(IsDistorting(k.lens), !k.identity);
    EXPECT_EQ(e.advanced, k.advanced);
    EXPECT_EQ(e.simple, k.simple);
    EXPECT_EQ(e.simpleCentered, k.simpleCentered);
  }
}

// The non-zero parameter would show up in the output if an unknown type were taken for a real
// model. Exact comparison is right here because the point has to come back untouched, not merely
// close.
TEST(LensEngineFlags, UnknownModelsPassPointsUnchanged) {
  for (int model : {0, -3, 13, 1000}) {
    LensParams p;
    p.type = model;
    p.params[0] = 0.5;
    SolverLensEng e;
    SolverLensEng::Init(&e, p, 1.5);
    EXPECT_EQ(e.identity, 1) << model;
    double out[2];
    int valid = 0;
    e.Distort(&valid, 0.3, -0.4, 1.7, out);
    EXPECT_EQ(out[0], 0.3);
    EXPECT_EQ(out[1], -0.4);
    EXPECT_EQ(valid, 1);
    e.Undistort(&valid, 0.3, -0.4, 1.7, out);
    EXPECT_EQ(out[0], 0.3);
    EXPECT_EQ(out[1], -0.4);
  }
}

// With a negative eccentricity the engine keeps a second inverse whose quadratic has the opposite
// sign, and neither table carries the cubic. The first curve is r - 0.1 r^3 + 0.01 r^5, which
// gives about 1.582 at r = 2.1 and so just covers 1.05 * 1.5 = 1.575. The second never turns,
// hence no bound.
TEST(LensEngineClassic, NegativeEccentricityKeepsTwoTablesWithoutTheCubic) {
  LensParams p = Classic(-0.1, 0.05, 0.01);
  p.eccentricityTerm = -0.5;
  SolverLensEng e;
  SolverLensEng::Init(&e, p, 1.5);
  ASSERT_EQ(e.twoTables, 1);
  EXPECT_EQ(e.inverse.quadratic, -0.1);
  EXPECT_EQ(e.inverse.cubic, 0);
  EXPECT_EQ(e.inverse.quartic, 0.01);
  EXPECT_EQ(e.inverseNeg.quadratic, 0.1);
  EXPECT_EQ(e.inverseNeg.cubic, 0);
  EXPECT_NEAR(e.inverse.tableEnd, 2.1, 0.05);
  EXPECT_GE(e.inverse.outEnd, 1.575);
  EXPECT_EQ(e.inverseNeg.bounded, 0);
  EXPECT_NEAR(e.inverseNeg.tableEnd, 1.05 * std::sqrt(0.5), 1e-12);
  EXPECT_EQ(e.inverseNeg.limitSq, 1e10);
  // Re-preparing a changed lens drops the second table.
  e.lens.eccentricityTerm = 1;
  e.Setup();
  EXPECT_EQ(e.twoTables, 0);
  EXPECT_EQ(e.inverseNeg.count, 0);
  EXPECT_EQ(e.inverse.cubic, 0.05);
}

TEST(LensEngineClassic, UndistortInvertsDistort) {
  LensParams simple = Classic(-0.05);
  LensParams full = Classic(-0.12, 0.03, 0.01);
  full.center = {0.03, -0.02};
  LensParams squash = Classic(0.06, 0, -0.01);
  squash.squashSlope = 0.7;
  LensParams negEcc = Classic(-0.05, 0.02, 0.004);
  negEcc.eccentricityTerm = -0.4;
  LensParams zoom = Classic(-0.1, 0, 0.02);
  zoom.zoomAffects = 1;
  LensParams zoomSimple = Classic(0.15);
  zoomSimple.zoomAffects = 1;
  zoomSimple.center = {0.01, 0.01};
  const LensParams lenses[] = {simple, full, squash, negEcc, zoom, zoomSimple, Classic(0.2)};
  for (const LensParams& lens : lenses) {
    SolverLensEng e;
    SolverLensEng::Init(&e, lens, 1.778);
    // Steps of 0.25 are exact in binary, so the loops reach the image edge at 1 and test nine
    // positions along each axis.
    for (double x = -1; x <= 1; x += 0.25)
      for (double y = -1; y <= 1; y += 0.25) {
        SCOPED_TRACE(testing::Message() << lens.quadratic << ", " << lens.cubic << ", " << lens.quartic
                                        << " at " << x << ", " << y);
        double image[2], back[2];
        int valid = 0;
        e.Distort(&valid, x, y, 1.2, image);
        EXPECT_EQ(valid, 1);
        e.Undistort(&valid, image[0], image[1], 1.2, back);
        EXPECT_EQ(valid, 1);
        EXPECT_NEAR(back[0], x, 1e-9);
        EXPECT_NEAR(back[1], y, 1e-9);
      }
  }
}

TEST(LensEngineClassic, PointsBeyondTheTurnAreInvalid) {
  // A strong barrel turns at r = 1/sqrt(0.9) ~ 1.054 half-heights.
  struct Case {
    LensParams lens;
    double x, y;
    int valid;
  } cases[] = {
      {Classic(-0.3), 0.3, 0.2, 1},
      {Classic(-0.3), 0.9, 0.9, 0},
      {Classic(-0.3, 0.001), 0.3, 0.2, 1},
      {Classic(-0.3, 0.001), 0.9, 0.9, 0},
  };
  // At aspect 1.5 the point (0.9, 0.9) lies at radius sqrt(1.35^2 + 0.9^2) = 1.62, past the turn,
  // while (0.3, 0.2) lies at about 0.49. The tiny cubic hardly moves the turn but takes the lens
  // off the simple path, so both paths are held to the same answer.
  for (const Case& k : cases) {
    SolverLensEng e;
    SolverLensEng::Init(&e, k.lens, 1.5);
    double out[2];
    int valid = -1;
    e.Distort(&valid, k.x, k.y, 1, out);
    EXPECT_EQ(valid, k.valid) << k.lens.cubic << " at " << k.x << ", " << k.y;
  }
}

TEST(LensEngineClassic, AQuadraticBarrelAroundItsTurn) {
  // k2 = -0.1 on a square image: the undistorted radius turns at sqrt(10/3),
  // where the distorted one is 1.2172.
  struct Case {
    int zoom;
    double c;
  };
  // When zoom affects the lens, the curve applies to the radius divided by the zoom c and the
  // result is scaled back, so inputs and outputs below are multiplied by c.
  for (const Case& z : {Case{0, 1}, Case{1, 2}}) {
    LensParams lens = Classic(-0.1);
    lens.zoomAffects = z.zoom;
    SolverLensEng e;
    SolverLensEng::Init(&e, lens, 1);
    ASSERT_EQ(e.simple, 1);
    SCOPED_TRACE(z.zoom);
    struct Distorted {
      double u, x;
      int valid;
    };
    // At u = 3 the curve gives 3 * (1 - 0.1 * 9) = 0.3: the value is still computed past the turn,
    // but flagged invalid.
    for (const Distorted& d : {Distorted{3, 0.3, 0}, Distorted{1, 0.9, 1}, Distorted{0, 0, 1}}) {
      double out[2];
      int valid = -1;
      e.Distort(&valid, d.u * z.c, 0, z.c, out);
      EXPECT_NEAR(out[0], d.x * z.c, 1e-12) << d.u;
      EXPECT_EQ(out[1], 0);
      EXPECT_EQ(valid, d.valid) << d.u;
    }
    struct Undistorted {
      double r, back;
    };
    const double direction[2] = {0.6, -0.8};
    // A radius of 1.21 is just short of the peak 1.2172 and is expected to give the turn radius
    // itself, not the nearby root of about 1.71. For 1 the root is 1.15347, since 1.15347 - 0.1 *
    // 1.5347 = 1.
    for (const Undistorted& u : {Undistorted{1.21, std::sqrt(10.0 / 3)}, Undistorted{1, 1.15347}, Undistorted{0, 0}}) {
      double out[2];
      int valid = -1;
      e.Undistort(&valid, u.r * z.c * direction[0], u.r * z.c * direction[1], z.c, out);
      EXPECT_EQ(valid, 1);
      EXPECT_NEAR(out[0], u.back * z.c * direction[0], 1e-5) << u.r;
      EXPECT_NEAR(out[1], u.back * z.c * direction[1], 1e-5) << u.r;
    }
    // These radii stay well below the turn at 1.826, where the inverse must be accurate. Passing
    // null for the valid flag is allowed in both directions.
    for (double r = 0.05; r < 1.2; r += 0.05) {
      double image[2], back[2];
      e.Distort(nullptr, r * z.c * 0.6, r * z.c * 0.8, z.c, image);
      e.Undistort(nullptr, image[0], image[1], z.c, back);
      EXPECT_NEAR(back[0], r * z.c * 0.6, 1e-9) << r;
      EXPECT_NEAR(back[1], r * z.c * 0.8, 1e-9) << r;
    }
  }
}

}  // namespace
