// Plane to image and back through a corner quad, and the rectified size,
// with OpenCV's homography as the oracle of the 3-D form.
#include "planar/pose/cornermap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>

#include "planar/pose/planarpose.h"
#include "planar/tests/synthetic.h"

namespace {

TEST(CornerMap, UnitQuadIsTheIdentity) {
  // Three numbers per corner, x, y and weight, in the order TL, TR, BL, BR. The point is off the
  // diagonal, so swapped axes would show.
  const double unit[12] = {0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1};
  const double st[2] = {0.8, 0.3};
  double uv[2], back[2];
  ZPlaneToImage(st, unit, 0, uv);
  EXPECT_NEAR(uv[0], 0.8, 1e-15);
  EXPECT_NEAR(uv[1], 0.3, 1e-15);
  ZImageToPlane(st, unit, 0, back);
  EXPECT_NEAR(back[0], 0.8, 1e-9);
  EXPECT_NEAR(back[1], 0.3, 1e-9);
}

TEST(CornerMap, HomogeneousWeights) {
  const double st[2] = {0.25, 0.6};
  // Each record of half has weight 2, so the mapped point is halved: 0.25 / 2 = 0.125 and 0.6 / 2
  // = 0.3. With weights of 0 there is nothing to divide by, and the result must be the origin.
  double half[12] = {0, 0, 2, 1, 0, 2, 0, 1, 2, 1, 1, 2},
         zero[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  double uv[2];
  ZPlaneToImage(st, half, 1, uv);
  EXPECT_DOUBLE_EQ(uv[0], 0.125);
  EXPECT_DOUBLE_EQ(uv[1], 0.3);
  ZPlaneToImage(st, zero, 1, uv);
  EXPECT_EQ(uv[0], 0);
  EXPECT_EQ(uv[1], 0);
}

TEST(CornerMap, ThreeDQuadIsTheHomographyOfItsCorners) {
  // Corners exact in float, as getPerspectiveTransform takes them; the
  // records come from the pose of these corners.
  const double a = 16.0 / 9;
  const double uv[8] = {-0.375, -0.25, 0.4375, -0.3125, -0.5, 0.375, 0.5625, 0.4375};
  PlanarPose p;
  ASSERT_EQ(PlanarPoseFromCorners(uv, a, &p), kPosePerspective);
  double rec[12];
  PlanarCornersFromPose(p, rec, nullptr, a);
  std::vector<cv::Point2f> unit = {{0, 0}, {1, 0}, {0, 1}, {1, 1}}, img;
  for (int c = 0; c < 4; ++c)
    img.emplace_back(static_cast<float>(uv[2 * c]), static_cast<float>(uv[2 * c + 1]));
  const cv::Mat H = cv::getPerspectiveTransform(unit, img, cv::DECOMP_SVD);
  // Values below 0 and above 1 lie outside the quad, where the mapping must go on as the same
  // homography.
  for (double s : {-0.3, 0.0, 0.2, 0.5, 0.9, 1.4})
    for (double t : {-0.2, 0.1, 0.5, 0.75, 1.0, 1.3}) {
      const double st[2] = {s, t};
      double got[2], back[2];
      ZPlaneToImage(st, rec, 1, got);
      // The scale of a homography is arbitrary, so the comparison is made on image points, after
      // dividing by w.
      const double w = H.at<double>(2, 0) * s + H.at<double>(2, 1) * t + H.at<double>(2, 2);
      EXPECT_NEAR(got[0],
                  (H.at<double>(0, 0) * s + H.at<double>(0, 1) * t + H.at<double>(0, 2)) / w, 1e-9);
      EXPECT_NEAR(got[1],
                  (H.at<double>(1, 0) * s + H.at<double>(1, 1) * t + H.at<double>(1, 2)) / w, 1e-9);
      ZImageToPlane(got, rec, 1, back);
      EXPECT_NEAR(back[0], s, 1e-9) << s << "," << t;
      EXPECT_NEAR(back[1], t, 1e-9) << s << "," << t;
    }
}

TEST(CornerMap, CornersMapToTheUnitSquaresCorners) {
  double rec[12];
  PlanarCornersFromPose(TiltedPose(), rec, nullptr, 1.5);
  for (int c = 0; c < 4; ++c) {
    const double uv[2] = {rec[3 * c] / rec[3 * c + 2], rec[3 * c + 1] / rec[3 * c + 2]};
    double st[2];
    ZImageToPlane(uv, rec, 1, st);
    // Bit 0 of c is the column and bit 1 the row: corner 2, BL, must give (0, 1).
    EXPECT_NEAR(st[0], c & 1, 1e-9) << c;
    EXPECT_NEAR(st[1], c >> 1, 1e-9) << c;
  }
}

TEST(CornerMap, WarpSize) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    int width, height;
    double aspect;
    double corners[12];
    int is3D, wantW, wantH;
  };
  // A side is its length in pixels plus 1, rounded: the whole frame spans 2 units, which is 1920
  // pixels, giving 1921. At 4:3 the PAL width is measured as 576 * 4 / 3 = 768. The corner with
  // weight 0 moves to (0, 0), so the top and right edges shrink to 353.6 pixels and the bottom and
  // left ones, 500 long, decide the size. Overlong sides stop at kMaxWarpSide, while a NaN gives 1
  // by 1.
  const Case cases[] = {
      {"whole square-pixel frame",
       1920,
       1080,
       1920.0 / 1080,
       {-1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1},
       0,
       1921,
       1081},
      {"4:3 PAL frame measured 768 wide",
       720,
       576,
       4.0 / 3,
       {-1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1},
       0,
       769,
       577},
      // Right edge 538.5 px (200 x 500); 539.5 rounds to even.
      {"longer of each edge pair",
       1000,
       1000,
       1,
       {-0.5, -0.5, 1, 0.5, -0.5, 1, -0.5, 0.5, 1, 0.1, 0.5, 1},
       0,
       501,
       540},
      {"a point",
       1920,
       1080,
       16.0 / 9,
       {0.2, 0.1, 1, 0.2, 0.1, 1, 0.2, 0.1, 1, 0.2, 0.1, 1},
       0,
       1,
       1},
      {"a corner near the horizon",
       1920,
       1080,
       16.0 / 9,
       {-0.5, -0.5, 1, 0.5, -0.5, 1e-9, -0.5, 0.5, 1, 0.5, 0.5, 1},
       1,
       kMaxWarpSide,
       kMaxWarpSide},
      {"a corner at the horizon maps to the origin",
       1000,
       1000,
       1,
       {-0.5, -0.5, 1, 0.5, -0.5, 0, -0.5, 0.5, 1, 0.5, 0.5, 1},
       1,
       501,
       501},
      {"a non-finite corner",
       1920,
       1080,
       16.0 / 9,
       {nan, -0.5, 1, 0.5, -0.5, 1, -0.5, 0.5, 1, 0.5, 0.5, 1},
       0,
       1,
       1},
      {"a huge 2-D quad",
       1920,
       1080,
       16.0 / 9,
       {-1e6, -1, 1, 1e6, -1, 1, -1e6, 1, 1, 1e6, 1, 1},
       0,
       kMaxWarpSide,
       1081},
  };
  for (const Case& c : cases) {
    // Neither is a valid size, so an output left unwritten fails the test; the call must return 1
    // even for the point and the non-finite quad.
    int w = -7, h = -7;
    EXPECT_EQ(ZWarpSize(c.width, c.height, c.corners, c.is3D, &w, &h, c.aspect, 1.0), 1);
    EXPECT_EQ(w, c.wantW) << c.what;
    EXPECT_EQ(h, c.wantH) << c.what;
  }
}

}  // namespace
