// Camera direction search: pose and field of view from nothing, the
// same answer at any thread count, and the refusals.
#include "solver/camsearch.h"

#include <gtest/gtest.h>

#include <cstring>

#include "solver/tests/estimscene.h"
#include "solver/tests/testpools.h"

namespace {

// A one-camera scene with a known answer: the pose is set, points are projected through it, and
// the pose is then zeroed, so a search has to rebuild it from the observations. The eye and true
// rotation are kept for comparison.
struct Generated : EstimScene {
  double eye[3];
  double truth[9];
  Generated(int n, double fov, const double* from) : EstimScene(1, fov) {
    std::memcpy(eye, from, sizeof eye);
    const double at[3] = {0.5, 0.2, -0.3};
    Pose(0, eye, at);
    Points(n, at, 3);
    fx.ProjectAll();
    // Must come after Pose has filled the rotation and before the clear below wipes it.
    std::memcpy(truth, Obj()->rot, sizeof truth);
    std::memset(Obj()->rot, 0, 9 * sizeof(double));
    std::memset(Obj()->pos, 0, 3 * sizeof(double));
  }
};

TEST(CamSearch, RecoversA40DegreeCameraAndItsFieldOfView) {
  const double eyes[][3] = {{6, -14, 5}, {-12, 3, -4}, {2, 9, 12}};
  for (const auto& e : eyes) {
    for (int solveFov : {0, 1}) {
      Generated s(12, 40, e);
      ASSERT_TRUE(Ch::SearchCamera(&s.fx.crank, s.cam, 0, solveFov)) << e[0] << " " << solveFov;
      EXPECT_LT(Dist(s.Obj()->pos, s.eye), 1e-3) << e[0];
      EXPECT_LT(RotDiff(s.Obj()->rot, s.truth), 1e-4) << e[0];
      // Turns focal times zoom back into a full angle: the product is 1/tan(fov/2), so about 2.747
      // gives 2 atan(0.364), which is 40 degrees.
      const double fov = 2 * std::atan(1 / (s.Cam()->focal * s.Cam()->zoom[0])) * 180 / kPi;
      EXPECT_NEAR(fov, 40, 1e-3) << e[0];
    }
  }
}

TEST(CamSearch, SamePoseAtAnyThreadCount) {
  const double e[3] = {6, -14, 5};
  double first[13];
  for (int threads : {0, 15}) {
    UsePool pool(threads);
    Generated s(10, 40, e);
    s.Cam()->zoom[0] = 1.1;  // the field of view solved from a wrong start
    ASSERT_TRUE(Ch::SearchCamera(&s.fx.crank, s.cam, 0, 1));
    double got[13];
    std::memcpy(got, s.Obj()->rot, 9 * sizeof(double));
    std::memcpy(got + 9, s.Obj()->pos, 3 * sizeof(double));
    got[12] = s.Cam()->zoom[0];
    // The run with 0 threads comes first and sets the reference that the 15-thread run must match
    // bit for bit.
    if (threads == 0)
      std::memcpy(first, got, sizeof got);
    else
      EXPECT_EQ(std::memcmp(first, got, sizeof got), 0);
  }
}

TEST(CamSearch, RefusesWithoutThreeUsableObservations) {
  const double e[3] = {6, -14, 5};
  struct Case {
    int seen;
  } cases[] = {{0}, {2}};
  for (const Case& c : cases) {
    Generated s(6, 40, e);
    // A zero in obs[2] takes an observation out of use, so the cases leave none and two of the
    // six.
    for (int i = c.seen; i < 6; ++i) s.Obj()->trk[i]->obs[2] = 0;
    EXPECT_FALSE(Ch::SearchCamera(&s.fx.crank, s.cam, 0, 0));
    // Still the zero from the constructor: a refused search leaves this coordinate unwritten.
    EXPECT_EQ(s.Obj()->pos[0], 0);
  }
  // Every point on one spot: no scale to search in.
  Generated one(5, 40, e);
  for (CrankTracker* t : one.Obj()->trk) std::memcpy(t->pos, one.Obj()->trk[0]->pos, 24);
  EXPECT_FALSE(Ch::SearchCamera(&one.fx.crank, one.cam, 0, 0));
}

TEST(CompareHuntResults, DirectionThenNarrowerFirst) {
  HuntResult a, b;
  a.dirID = 1;
  b.dirID = 2;
  EXPECT_LT(CompareHuntResults(&a, &b), 0);
  b.dirID = 1;
  // With equal dirID the larger scl sorts first, so a with 2 comes before b with 1.
  a.scl = 2;
  b.scl = 1;
  EXPECT_LT(CompareHuntResults(&a, &b), 0);
  EXPECT_GT(CompareHuntResults(&b, &a), 0);
  b.scl = 2;
  EXPECT_EQ(CompareHuntResults(&a, &b), 0);
}

}  // namespace
