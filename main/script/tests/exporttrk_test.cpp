// An exporter run over a solved scene: a moving camera keyed at every frame
// of a 640 x 480 shot and eight solved trackers whose tracks are their own
// projections. What the exporter prints must agree with values this test
// works out from the same ground truth by its own route.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "scene/types/datatypes.h"
#include "script/tests/solvedscene.h"
#include "script/tests/scenescript.h"

namespace {

using namespace solvedscene;

constexpr int kFrames = 48, kTrackers = 8;

Mat3 Transposed(const Mat3& a) {
  Mat3 t{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) t[i][j] = a[j][i];
  return t;
}

// Angles (degrees, indexed by axis x, y, z) of M = R_i(a) R_j(b) R_k(c)
// for right-handed rotations of column vectors about the axes i, j, k.
std::array<double, 3> Angles(const Mat3& m, int i, int j, int k) {
  const double s = (j == (i + 1) % 3) ? 1 : -1;  // +1 for a cyclic order
  std::array<double, 3> out{};
  out[j] = std::atan2(s * m[i][k], std::hypot(m[i][i], m[i][j])) / kDeg;
  out[i] = std::atan2(-s * m[j][k], m[k][k]) / kDeg;
  out[k] = std::atan2(-s * m[i][j], m[i][i]) / kDeg;
  return out;
}

// The rotation orders the exporter's angles follow: order n is M = R_i R_j R_k.
constexpr int kOrders[4][3] = {{1, 0, 2}, {2, 1, 0}, {0, 1, 2}, {2, 0, 1}};

class ExportTrkTest : public SceneScriptTest {
 protected:
  void SetUp() override {
    SceneScriptTest::SetUp();
    ASSERT_TRUE(MakeSolvedScene(scene, kFrames, kTrackers, &truth));
  }

  Truth truth;
};

// The exporter: per rotation order and frame, the camera's line, then one
// line per tracker.
const char* const kExporter =
    "cam = Obj[1] for (ro = 0; ro < 4; ro++) rotOrder = ro for (frame = 0; frame < 48; frame++) "
    "printf(\"c %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\\n\", cam.x, cam.y, cam.z, cam.rx, cam.ry, "
    "cam.rz, cam.fov, cam.fl) "
    "for (i = 1; i <= #Trk; i++) t = Trk[i] "
    "printf(\"t %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g %.17g\\n\", t.wx, t.wy, "
    "t.wz, t.valid, t.u, t.v, t.pu, t.pv, t.inFront, t.seedu, t.seedv, t.frameError) "
    "end end end";

TEST_F(ExportTrkTest, AnExporterPrintsTheSolvedSceneAsTheGroundTruthGivesIt) {
  auto run = Run(kExporter);
  ASSERT_EQ(Reports(*run), "");
  // The script gets the output from a file: read what Run wrote.
  std::istringstream in(run->folder.Read(run->folder.dir + "/run-output.txt"));
  const double fl = kPlate / 2 / std::tan(kFov / 2);
  double worstError = 0;
  int lines = 0;
  for (int order = 0; order < 4; ++order) {
    for (int f = 0; f < kFrames; ++f) {
      const Camera& cam = truth.cams[f];
      std::string tag;
      double c[8];
      in >> tag;
      ASSERT_EQ(tag, "c") << order << " " << f;
      for (double& v : c) in >> v;
      ++lines;
      // Y up: (x, y, z) shows as (x, z, -y); a camera's rotation turns on
      // the world side only, so the column-vector matrix is (R W)^T.
      const double shown[3] = {cam.p[0], cam.p[2], -cam.p[1]};
      const Mat3 w{{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}};
      const auto& o = kOrders[order];
      const auto angles = Angles(Transposed(Mul(cam.r, w)), o[0], o[1], o[2]);
      for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(c[k], shown[k], 1e-9) << "position " << k << " order " << order << " frame " << f;
        EXPECT_NEAR(c[3 + k], angles[k], 1e-9) << "angle " << k << " order " << order << " frame " << f;
      }
      EXPECT_NEAR(c[6], 40, 1e-9);
      EXPECT_NEAR(c[7], fl, 1e-9);
      for (int t = 0; t < kTrackers; ++t) {
        double v[12];
        in >> tag;
        ASSERT_EQ(tag, "t") << order << " " << f << " " << t;
        for (double& x : v) in >> x;
        const auto& p = truth.points[t];
        double uv[2];
        Project(cam, p.data(), uv);
        // The track holds single precision: the printed u, v are the
        // stored ones, and the error is the distance from the exact
        // projection, in pixels of the 640 wide image.
        const double su = static_cast<float>(uv[0]), sv = static_cast<float>(uv[1]);
        const double dx = (su - uv[0]) * 0.5 * kWidth, dy = (sv - uv[1]) / kAspect * 0.5 * kWidth;
        const double expectedError = std::hypot(dx, dy);
        const double want[12] = {p[0], p[2], -p[1], 1, su, sv, uv[0], uv[1], 1, uv[0], uv[1], expectedError};
        for (int k = 0; k < 12; ++k) {
          const double tol = k == 11 ? 1e-6 : k >= 6 ? 1e-12 : k >= 4 ? 0 : 1e-12;
          EXPECT_NEAR(v[k], want[k], tol) << "tracker " << t << " value " << k << " frame " << f;
        }
        worstError = std::max(worstError, v[11]);
        ++lines;
      }
    }
  }
  EXPECT_EQ(lines, 4 * kFrames * (1 + kTrackers));
  // Only the track's single-precision storage separates it from the solve.
  EXPECT_LT(worstError, 1e-4);
  std::string rest;
  EXPECT_FALSE(in >> rest) << rest;
}

}  // namespace
