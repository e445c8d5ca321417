// The 360-VR relative pose figure of merit and its per-ray error.
#include <gtest/gtest.h>

#include <cmath>

#include "solver/vrpartials.h"
#include "solver/vrrelpose.h"

namespace {

// Pairs seen by two cameras of the pose (head, alt, angles): points X given
// in the (z, x, y) axis order of the first camera.
VRRelPoseData Pairs(const double* pose, int far) {
  VRRelPoseData data;
  const double h = pose[1], a = pose[2];
  const double T[3] = {std::cos(h) * std::cos(a), std::sin(h) * std::cos(a), std::sin(a)};
  const double th = pose[3], ps = pose[4], ph = pose[5];
  const double ct = std::cos(th), st = std::sin(th), cp = std::cos(ps), sp = std::sin(ps);
  const double cf = std::cos(ph), sf = std::sin(ph);
  const double R[9] = {ct * cp, ct * sp, -st, sf * st * cp - cf * sp, sf * st * sp + cf * cp,
                       sf * ct, cf * st * cp + sf * sp, cf * st * sp - sf * cp, cf * ct};
  const double X[6][3] = {{4, 1, 0.5}, {-3, 2, 1}, {1, -5, -0.5}, {2, 2, 3}, {-1, -2, -2}, {6, 0, 1}};
  for (int i = 0; i < 6; ++i) {
    const bool isFar = i < far;
    double q[3];
    for (int r = 0; r < 3; ++r) {
      const double e0 = X[i][0] - (isFar ? 0 : T[0]), e1 = X[i][1] - (isFar ? 0 : T[1]),
                   e2 = X[i][2] - (isFar ? 0 : T[2]);
      q[r] = R[r] * e0 + R[3 + r] * e1 + R[6 + r] * e2;  // Rᵀ·(X − T)
    }
    const double c1[3] = {X[i][1], X[i][2], X[i][0]}, c2[3] = {q[1], q[2], q[0]};
    double xy[2];
    VREquirect(c1, xy);
    data.t1st.insert(data.t1st.end(), xy, xy + 2);
    VREquirect(c2, xy);
    data.t2nd.insert(data.t2nd.end(), xy, xy + 2);
    data.isFar.push_back(isFar);
  }
  return data;
}

TEST(VRRelPose, TheTruePoseScoresZero) {
  const double pose[6] = {0, 0.4, 0.2, 0.1, -0.3, 0.2};
  for (int far : {0, 2}) {
    SCOPED_TRACE(far);
    VRRelPoseData data = Pairs(pose, far);
    EXPECT_NEAR(EvalRelPoseVR(&data, pose, 0), 0, 1e-9);
    // The near points come back in the first camera's (x, y, z).
    EXPECT_NEAR(data.pts[3 * 5 + 2], 6, 1e-6);
    double off[6] = {0, 0.5, 0.2, 0.1, -0.3, 0.2};
    EXPECT_GT(EvalRelPoseVR(&data, off, 0), 1e-3);
  }
  VRRelPoseData none;
  EXPECT_EQ(EvalRelPoseVR(&none, pose, 0), HUGE_VAL);
}

TEST(VRRelPose, RayAngleError) {
  const double d[3] = {0, 0, -1};
  struct Case {
    double p[3], want;
  } cases[] = {{{0, 0, -2}, 0},
               {{1, 0, -1}, 0.5},
               {{0, 1, 0}, 1},   // at right angles: behind counts
               {{0, 0, 3}, 1},
               {{0, 0, 0}, 1}};
  for (const Case& c : cases) EXPECT_NEAR(RayAngleError(c.p, d), c.want, 1e-12);
}

// Parallel rays of a near pair meet at the middle of the baseline; opposite
// rays of a Far pair give the full error twice.
TEST(VRRelPose, DegeneratePairs) {
  const double pose[6] = {0, 0, 0, 0, 0, 0};  // T = (1, 0, 0) in (z, x, y): +z
  VRRelPoseData data;
  data.t1st = {0.5, 0};
  data.t2nd = {0.5, 0};
  data.isFar = {0};
  EvalRelPoseVR(&data, pose, 0);
  EXPECT_NEAR(data.pts[0], 0, 1e-12);
  EXPECT_NEAR(data.pts[1], 0, 1e-12);
  EXPECT_NEAR(data.pts[2], 0.5, 1e-12);
  data.t2nd = {-0.5, 0};
  data.isFar = {1};
  // (The rays' rounding leaves a tiny sum, at right angles to both.)
  EXPECT_NEAR(EvalRelPoseVR(&data, pose, 0), std::sqrt(2.0), 1e-12);
}

}  // namespace
