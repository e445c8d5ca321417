// Camera-projected texture coordinates: a pinhole camera against OpenCV's
// projectPoints, straight ahead in ordinary and 360-VR shots, vertices on
// the camera plane, the mesh's own transform and scale, and the box.
#include "mesh/meshcameramap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <opencv2/calib3d.hpp>

#include "mesh/data/meshrow.h"
#include "mesh/tests/meshfixture.h"

namespace {

class MeshCameraMapTest : public MeshTest {
 protected:
  // The camera's seed pose: rows are its right, up and backward axes.
  void PoseCamera(const Transform& pose, double fovDegrees, double aspect) {
    OldTransformKey k{};
    k.xform = pose;
    k.state = 2;
    scene.SetObjPose(cam, 4, &k, kPathSeed);
    scene.SetObjSeedFOV(cam, 4, 2, fovDegrees * M_PI / 180);
    scene.SetDouble(aspect, A_SHOT, 0, ShotF::ImageAspect);
  }
  Point Tex(int m, int i) {
    Point p;
    scene.Get(DT_POINT, &p, sizeof p, A_MESH, m, MeshF::TexCoords, i);
    return p;
  }
};

TEST_F(MeshCameraMapTest, PinholeAgreesWithProjectPoints) {
  // A camera at (1, -2, 0.5) turned 30 degrees about z and tilted 10 down.
  const double a = 30 * M_PI / 180, b = -10 * M_PI / 180;
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  // Rotation about x by b, then about z by a (rows: images of the axes).
  const Transform pose{{ca, sa, 0, -sa * cb, ca * cb, sb, sa * sb, -ca * sb, cb, 1, -2, 0.5}};
  const double fov = 50, aspect = 1.5;
  PoseCamera(pose, fov, aspect);
  const std::vector<Vector> pts = {{0, 10, 0}, {3, 12, 2}, {-4, 8, -1}, {5, 20, 4}, {1, 30, -6}};
  const int m = MeshWith(pts);
  ObjRef c = cam;
  ApplyCameraMap(&scene, m, &c, 4);
  EXPECT_EQ(c.row, cam.row);

  // OpenCV looks along +z with y down: its camera axes are ours with y and
  // z negated; world to camera is the transpose of the pose's rows.
  cv::Matx33d R;
  const double flip[3] = {1, -1, -1};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R(i, j) = flip[i] * pose.m[3 * i + j];
  const cv::Vec3d t = -(R * cv::Vec3d(pose.m[9], pose.m[10], pose.m[11]));
  cv::Vec3d rvec;
  cv::Rodrigues(R, rvec);
  const double f = 1 / std::tan(fov * M_PI / 360);
  const cv::Matx33d K(0.5 * f, 0, 0.5, 0, -0.5 * aspect * f, 0.5, 0, 0, 1);
  std::vector<cv::Point3d> world;
  for (const Vector& p : pts) world.emplace_back(p.x, p.y, p.z);
  std::vector<cv::Point2d> image;
  cv::projectPoints(world, rvec, t, K, cv::noArray(), image);
  for (size_t i = 0; i < pts.size(); ++i) {
    const Point uv = Tex(m, static_cast<int>(i));
    EXPECT_NEAR(uv.x, image[i].x, 1e-12) << i;
    EXPECT_NEAR(uv.y, image[i].y, 1e-12) << i;
  }
  double box[4];
  GetCameraMapBounds(&scene, m, &c, 4, box);
  double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
  for (const cv::Point2d& p : image) {
    lo[0] = std::min(lo[0], p.x), lo[1] = std::min(lo[1], p.y);
    hi[0] = std::max(hi[0], p.x), hi[1] = std::max(hi[1], p.y);
  }
  EXPECT_NEAR(box[0], lo[0], 1e-12);
  EXPECT_NEAR(box[1], lo[1], 1e-12);
  EXPECT_NEAR(box[2], hi[0], 1e-12);
  EXPECT_NEAR(box[3], hi[1], 1e-12);
  // The stored bounds follow.
  Point low;
  scene.Get(DT_POINT, &low, sizeof low, A_MESH, m, MeshF::TexLow);
  EXPECT_NEAR(low.x, lo[0], 1e-12);
}

TEST_F(MeshCameraMapTest, StraightAheadIsTheCentreAlsoAt360Degrees) {
  // The default camera axes: looking along -z from (0, 0, 5).
  PoseCamera(Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5}}, 60, 1.7);
  for (int vr : {0, 1}) {
    scene.SetInt(vr, A_SHOT, 0, ShotF::VrMode);
    // The mesh is scaled and moved: (0, 0, -1.5) scaled by 2 and lifted
    // by 3 lies at the world origin, straight ahead; the plane of the
    // camera (z = 5) has no projection and maps to (0, 0).
    const int m = MeshWith({{0, 0, -1.5}, {1, 0, 1}});
    const Vector scale{1, 1, 2};
    scene.Set(DT_VECTOR, &scale, sizeof scale, A_MESH, m, MeshF::Scale);
    SetMeshWorldTransform(&scene, m, 4, Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 3}});
    ObjRef c = cam;
    ApplyCameraMap(&scene, m, &c, 4);
    EXPECT_NEAR(Tex(m, 0).x, 0.5, 1e-15) << vr;
    EXPECT_NEAR(Tex(m, 0).y, 0.5, 1e-15) << vr;
    if (!vr) {
      EXPECT_EQ(Tex(m, 1).x, 0);
      EXPECT_EQ(Tex(m, 1).y, 0);
    } else {
      // Due right on the horizon: a quarter turn on from the centre.
      EXPECT_NEAR(Tex(m, 1).x, 0.75, 1e-15);
      EXPECT_NEAR(Tex(m, 1).y, 0.5, 1e-15);
    }
  }
}

TEST_F(MeshCameraMapTest, EmptyMeshKeepsTheOpenBox) {
  PoseCamera(Transform{{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5}}, 60, 1.5);
  const int m = MeshWith({});
  ObjRef c = cam;
  double box[4] = {0, 0, 0, 0};
  GetCameraMapBounds(&scene, m, &c, 4, box);
  EXPECT_EQ(box[0], 1e30);
  EXPECT_EQ(box[1], 1e30);
  EXPECT_EQ(box[2], -1e30);
  EXPECT_EQ(box[3], -1e30);
  ApplyCameraMap(&scene, m, &c, 4);
  EXPECT_EQ(scene.GetSafeCount(A_MESH, m, MeshF::TexCoords), 0);
}

}  // namespace
