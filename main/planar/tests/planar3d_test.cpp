// A planar tracker's rectangle in space and the move to an image position.
#include <cmath>

#include "core/transform.h"
#include "planar/pose/planarpose.h"
#include "planar/tests/planarscene.h"
#include "planar/tests/synthetic.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr double kA = 16.0 / 9;

class PlanarSpace : public PlanarScene {
 protected:
  // A 3-D tracker whose corners at f are those of the pose (keyed and
  // written as homogeneous records).
  void PutPose(int t, int f, const PlanarPose& p) {
    double uv[8];
    PutPlanarPose(scene, t, f, p, kA, uv);
  }
  // Works from the keyed corners, not the records, and expects a perspective quad: a rectangle
  // seen frontally would give kPoseParallel and fail here. EXPECT is used because ASSERT needs a
  // void function.
  PlanarPose PoseOfKeys(int t, int f) {
    double uv[8];
    for (int c = 0; c < 4; ++c) {
      const Point k = scene.GetPlanarCornerKey(c, t, f);
      uv[2 * c] = k.x;
      uv[2 * c + 1] = k.y;
    }
    PlanarPose p;
    EXPECT_EQ(PlanarPoseFromCorners(uv, kA, &p), kPosePerspective);
    return p;
  }
};

TEST_F(PlanarSpace, StoredWidthGivesTheWorldSize) {
  const int t = Planar(1);
  PutPose(t, 0, TiltedPose(2));
  struct Case {
    double stored, width, height;
  };
  // The sign of the stored number tells which side it measures: -2 is a width of 2, so with aspect
  // 2 the height is 1, and 3 is a height of 3, so the width is 6.
  for (Case c : {Case{-2, 2, 1}, Case{3, 6, 3}}) {
    scene.SetDouble(c.stored, A_TRACKER, t, TrkF::Planar3DHeight);
    Transform x;
    double fov = 0, w = 0, h = 0;
    ASSERT_EQ(scene.GetPlanar3DPose(t, 0, 1, &x, &fov, &w, &h), 1);
    EXPECT_NEAR(w, c.width, 1e-12);
    EXPECT_NEAR(h, c.height, 1e-12);
    EXPECT_NEAR(fov, 2 * std::atan(0.66), 1e-12);
    // Camera terms: the pose's centre scaled to the world size, y and depth
    // turned into the stored camera axes.
    const double k = c.height / 0.48;
    // For a height of 1, k is 2.083, so x is 0.104 and the depth, 1 / 0.66 scaled by k, is 3.157
    // with its sign turned.
    EXPECT_NEAR(x.m[9], 0.05 * k, 1e-12);
    EXPECT_NEAR(x.m[10], 0.1 * k, 1e-12);
    EXPECT_NEAR(x.m[11], -k / 0.66, 1e-12);
  }
}

TEST_F(PlanarSpace, WorldAndObjectTermsFollowTheCamera) {
  const int t = Planar(1);
  PutPose(t, 0, TiltedPose(2));
  scene.SetDouble(1, A_TRACKER, t, TrkF::Planar3DHeight);
  Transform inCam, inWorld, inObj;
  // The third argument picks the frame of reference: 1 for the camera, 0 for the world, 2 for the
  // tracker's object.
  ASSERT_EQ(scene.GetPlanar3DPose(t, 0, 1, &inCam, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(scene.GetPlanar3DPose(t, 0, 0, &inWorld, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(scene.GetPlanar3DPose(t, 0, 2, &inObj, nullptr, nullptr, nullptr), 1);
  OldTransformKey pose;
  scene.GetObjPose(cam, 0, &pose, kPathSolvedElseSeed);
  Transform want;
  XformMul(&want, &inCam, &pose.xform);
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(inWorld.m[i], want.m[i], 1e-12) << i;
  // The tracker's object is the camera: relative to it is camera terms.
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(inObj.m[i], inCam.m[i], 1e-9) << i;
}

TEST_F(PlanarSpace, NoPoseWhereItCannotBeFormed) {
  const int t = Planar(1);
  PutPose(t, 0, TiltedPose(2));
  scene.SetDouble(1, A_TRACKER, t, TrkF::Planar3DHeight);
  EXPECT_EQ(scene.GetPlanar3DPose(t, 5, 1, nullptr, nullptr, nullptr, nullptr),
            0);  // not tracked there
  scene.SetInt(1, A_TRACKER, t, TrkF::IsFar);
  EXPECT_EQ(scene.GetPlanar3DPose(t, 0, 1, nullptr, nullptr, nullptr, nullptr), 0);
  // Put back before the next change, so that the 2-D motion alone accounts for the last 0.
  scene.SetInt(0, A_TRACKER, t, TrkF::IsFar);
  scene.SetInt(0, A_TRACKER, t, TrkF::PlanarMotion);  // 2-D
  EXPECT_EQ(scene.GetPlanar3DPose(t, 0, 1, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(PlanarSpace, FieldOfViewAndAspect) {
  const int t = Planar(1);
  PutPose(t, 0, TiltedPose(2));
  PutPose(t, 7, TiltedPose(1.5));
  // Nonzero starts show that a failed call writes 0 to both outputs.
  double fov = 9, aspect = 9;
  EXPECT_EQ(scene.GetPlanarFOVAspect(t, 0, &fov, &aspect, kA),
            0);  // nothing known at the main frame
  EXPECT_EQ(fov, 0);
  EXPECT_EQ(aspect, 0);
  // Frame 7 has its own pose with aspect 1.5, yet the answer is the 2 of frame 0; GetPlanarAspect
  // below does read frame 7.
  EXPECT_EQ(scene.GetPlanarFOVAspect(t, 7, &fov, &aspect, kA),
            1);  // elsewhere: the main frame's pose
  EXPECT_NEAR(fov, 2 * std::atan(0.66), 1e-12);
  EXPECT_NEAR(aspect, 2, 1e-12);
  EXPECT_NEAR(scene.GetPlanarAspect(t, 7), 1.5, 1e-12);
  EXPECT_NEAR(scene.GetPlanarMainAspect(t), 2, 1e-12);

  const int flat = Planar(0);
  const double q[8] = {-0.3, -0.1, 0.3, -0.1, -0.3, 0.1, 0.3, 0.1};
  KeyQuad(flat, 0, q);
  // Width 0.6 over height 0.2 / a in square units: 0.6 / 0.1125 = 5.33.
  EXPECT_NEAR(scene.GetPlanarAspect(flat, 0), 0.6 / (0.2 / kA), 1e-12);
}

TEST_F(PlanarSpace, MovingA3DTrackerShiftsItsPose) {
  const int t = Planar(1);
  const PlanarPose p = TiltedPose(0.75);
  PutPose(t, 0, p);
  // Frame 4 has no key of its own, so the pose of frame 0 is carried there with a new centre;
  // angles, size and focal length must stay.
  ASSERT_EQ(scene.MovePlanarTo(t, 4, 0.3, 0.2, false), 1);
  const PlanarPose q = PoseOfKeys(t, 4);
  EXPECT_NEAR(q.x, 0.3, 1e-12);
  EXPECT_NEAR(q.y, 0.2 / kA, 1e-12);
  EXPECT_NEAR(q.pitch, p.pitch, 1e-12);
  EXPECT_NEAR(q.yaw, p.yaw, 1e-12);
  EXPECT_NEAR(q.roll, p.roll, 1e-12);
  EXPECT_NEAR(q.height, p.height, 1e-12);
  EXPECT_NEAR(q.recaspect, p.recaspect, 1e-12);
  EXPECT_NEAR(q.rscale, p.rscale, 1e-12);
  for (int c = 0; c < 4; ++c) EXPECT_FALSE(scene.IsPlanarSearchKeyed(c, t, 4));
}

TEST_F(PlanarSpace, MovingA2DTrackerShiftsItsCorners) {
  const int t = Planar(0);
  // BR breaks the rectangle, so a shape rebuilt from a box would not match the plain shift
  // expected below.
  const double q[8] = {-0.3, -0.1, 0.3, -0.1, -0.3, 0.1, 0.3, 0.2};
  KeyQuad(t, 0, q);
  // The move takes this reference point to the target: TL goes from (-0.3, -0.1) to (0.1, 0.4), so
  // each corner shifts by (0.4, 0.5).
  scene.SetPlanarCenter(t, Point{0, 0});  // the TL corner
  ASSERT_EQ(scene.MovePlanarTo(t, 3, 0.1, 0.4, false), 1);
  for (int c = 0; c < 4; ++c) {
    EXPECT_NEAR(scene.GetPlanarCornerKey(c, t, 3).x, q[2 * c] + 0.4, 1e-15) << c;
    EXPECT_NEAR(scene.GetPlanarCornerKey(c, t, 3).y, q[2 * c + 1] + 0.5, 1e-15) << c;
  }
  EXPECT_EQ(scene.MovePlanarTo(Planar(0), 3, 0, 0, false), 0);  // nothing to move from
}

TEST_F(PlanarSpace, TheSearchFlagKeysOnlyTheSearchCorners) {
  const int t = Planar(1);
  PutPose(t, 0, TiltedPose(0.75));
  scene.SetSearchSize(t, 0, 0.1, 0.2);
  double uv[8];
  scene.GetPlanarCorners(t, 0, nullptr, nullptr, uv);
  ASSERT_EQ(scene.MovePlanarTo(t, 0, 0.25, -0.05, true), 1);
  EXPECT_EQ(KeyFrames(t), std::vector<int>{0});
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(scene.GetPlanarCornerKey(c, t, 0).x, uv[2 * c]);  // untouched
    EXPECT_TRUE(scene.IsPlanarSearchKeyed(c, t, 0));
  }
  double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i < 2; ++i) {
      // The target less the pose's centre, (0.05, -0.1) in square units, is a shift of 0.2 in u
      // and about 0.128 in v. It is added equally to the four corners, whereas moving the pose
      // would divide it by each corner's W.
      const double shifted = uv[2 * c + i] + (i == 0 ? 0.25 - 0.05 : -0.05 - kA * -0.1);
      lo[i] = std::fmin(lo[i], shifted);
      hi[i] = std::fmax(hi[i], shifted);
    }
  // The search box is the bounds of the shifted corners, widened on each side by half the search
  // size: 0.05 and 0.1.
  EXPECT_NEAR(scene.GetPlanarSearchKey(0, t, 0).x, lo[0] - 0.05, 1e-12);
  EXPECT_NEAR(scene.GetPlanarSearchKey(0, t, 0).y, lo[1] - 0.1, 1e-12);
  EXPECT_NEAR(scene.GetPlanarSearchKey(3, t, 0).x, hi[0] + 0.05, 1e-12);
  EXPECT_NEAR(scene.GetPlanarSearchKey(3, t, 0).y, hi[1] + 0.1, 1e-12);
  EXPECT_NEAR(scene.GetPlanarSearchKey(1, t, 0).x, hi[0] + 0.05, 1e-12);
  EXPECT_NEAR(scene.GetPlanarSearchKey(2, t, 0).y, hi[1] + 0.1, 1e-12);
}

}  // namespace
