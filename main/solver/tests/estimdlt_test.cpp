// Camera resection by direct linear transform: the tracker minimum, the
// sign, the refined pose, far trackers, the tripod hold and the bounded
// refinement.
#include "solver/estimdlt.h"

#include <gtest/gtest.h>

#include "core/matrix.h"
#include "solver/tests/estimscene.h"

namespace {

// One frame seen from `eye` towards the origin, with n points about it.
struct Shot : EstimScene {
  double eye[3] = {3, -12, 4};
  // The points are projected from the exact pose, so eye and the stored rotation are the answers
  // the tests compare with.
  Shot(int n, double fov = 45) : EstimScene(1, fov) {
    const double at[3] = {0, 0, 0};
    Pose(0, eye, at);
    const double centre[3] = {0, 0, 0};
    Points(n, centre, 2);
    fx.ProjectAll();
  }
};

TEST(EstimDLT, SixTrackersAreEnoughFiveAreNot) {
  for (int n : {5, 6, 7}) {
    // The 3 by 4 matrix has 11 unknowns up to scale and a tracker gives two equations: 5 trackers
    // give 10, 6 give 12.
    Shot s(n);
    Matrix P;
    EXPECT_EQ(EstimDLT(&s.fx.crank, s.cam, 0, P), n >= 6) << n;
  }
}

TEST(EstimDLT, LastTrackerLiesInFront) {
  Shot s(8);
  Matrix P;
  ASSERT_TRUE(EstimDLT(&s.fx.crank, s.cam, 0, P));
  const double* X = s.Obj()->trk[7]->pos;
  // The linear solution is fixed only up to its sign. The third row times (X, 1) is the depth, and
  // it must come out positive for the last tracker.
  EXPECT_GT(P.At(2, 0) * X[0] + P.At(2, 1) * X[1] + P.At(2, 2) * X[2] + P.At(2, 3), 0);
}

TEST(RefineDLT, RecoversPoseAndFocal) {
  for (double fov : {30.0, 45.0, 80.0}) {
    Shot s(12, fov);
    double truthRot[9];
    std::memcpy(truthRot, s.Obj()->rot, sizeof truthRot);
    Matrix P;
    ASSERT_TRUE(EstimDLT(&s.fx.crank, s.cam, 0, P));
    double focal, rot[9], pos[3];
    RefineDLT(&s.fx.crank, P, s.cam, 0, &focal, rot, pos);
    EXPECT_NEAR(focal, s.Cam()->focal, 1e-3 * s.Cam()->focal) << fov;
    EXPECT_LT(RotDiff(rot, truthRot), 1e-4) << fov;
    // For a camera, pos is its centre in the world, not the translation column of the matrix.
    EXPECT_LT(Dist(pos, s.eye), 1e-3) << fov;
  }
}

TEST(DLTStep, FarTrackersDoNotMoveTheTranslation) {
  Shot s(10);
  for (CrankTracker* t : s.Obj()->trk) t->isFar = 1;
  Matrix P;
  ASSERT_TRUE(EstimDLT(&s.fx.crank, s.cam, 0, P));
  // Nine rotation values, three of translation at 9 to 11, then two more parameters. This start is
  // well off the true pose, so the residuals are not zero.
  double c[14] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.3, 0.2, 5, 2, -3.5};
  double step[14];
  bool ok = false;
  DLTStep(&s.fx.crank, c, step, s.cam, 0, &ok);
  ASSERT_TRUE(ok);
  // A far tracker is only a direction, so the translation has no effect on its image and its step
  // must vanish.
  for (int k = 9; k < 12; ++k) EXPECT_NEAR(step[k], 0, 1e-12) << k;
}

TEST(DLTStep, TripodHoldsTheTranslation) {
  Shot s(10);
  s.Obj()->rotOnly = 1;
  double c[14] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0.3, 0.2, 5, 2, -3.5};
  double free[14], held[14];
  s.Obj()->rotOnly = 0;
  const double fomFree = DLTStep(&s.fx.crank, c, free, s.cam, 0);
  s.Obj()->rotOnly = 1;
  const double fomHeld = DLTStep(&s.fx.crank, c, held, s.cam, 0);
  // Three more rows with zero residual: the same norm, a smaller move.
  EXPECT_DOUBLE_EQ(fomFree, fomHeld);
  double a = 0, b = 0;
  for (int k = 9; k < 12; ++k) {
    a += free[k] * free[k];
    b += held[k] * held[k];
  }
  // The hold works through added rows in the least-squares system, so it shrinks the translation
  // step without forcing it to zero; hence a comparison between the two.
  EXPECT_LT(b, a);
}

TEST(RefineDLT, StopRequestKeepsTheLinearCamera) {
  // Noisy observations: the refinement moves the focal off the linear
  // solution's, unless a stop is asked for.
  double focal[2];
  for (int stop : {0, 2}) {
    Shot s(12);
    // An error that varies by tracker can't be absorbed by the camera, so the linear and the
    // refined solutions differ.
    for (CrankTracker* t : s.Obj()->trk) t->obs[0] += 0.002f * std::sin(7.0 * t->row);
    Matrix P;
    ASSERT_TRUE(EstimDLT(&s.fx.crank, s.cam, 0, P));
    // The linear focal is the length of the first row's rotation part over that of the third,
    // which cancels the matrix's free scale.
    const double linear = std::sqrt(P.At(0, 0) * P.At(0, 0) + P.At(0, 1) * P.At(0, 1) +
                                    P.At(0, 2) * P.At(0, 2)) /
                          std::sqrt(P.At(2, 0) * P.At(2, 0) + P.At(2, 1) * P.At(2, 1) +
                                    P.At(2, 2) * P.At(2, 2));
    // Set after EstimDLT, so the request is first seen by the refinement.
    s.fx.stop = stop;
    double rot[9], pos[3];
    RefineDLT(&s.fx.crank, P, s.cam, 0, &focal[stop / 2], rot, pos);
    if (stop)
      EXPECT_DOUBLE_EQ(focal[1], linear);
    else
      EXPECT_NE(focal[0], linear);
  }
}

TEST(RefineDLT, EndsWhenAStepCannotBeSolved) {
  Shot s(10);
  Matrix P;
  ASSERT_TRUE(EstimDLT(&s.fx.crank, s.cam, 0, P));
  // Placed after the linear solve, so P itself is sound and only the refinement meets the NaN.
  s.Obj()->trk[3]->obs[0] = NAN;  // every later system fails
  double focal = -1, rot[9], pos[3];
  RefineDLT(&s.fx.crank, P, s.cam, 0, &focal, rot, pos);
  EXPECT_TRUE(std::isfinite(focal));
  // Starts as true so that the check below proves the failed step cleared it.
  bool ok = true;
  double c[14] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5, 2, -3.5}, step[14];
  EXPECT_EQ(DLTStep(&s.fx.crank, c, step, s.cam, 0, &ok), 0);
  EXPECT_FALSE(ok);
}

}  // namespace
