// A perspective rectification against OpenCV's inverse-mapped perspective
// warp: corners made from a homography of the plane, bilinear sampling.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <opencv2/imgproc.hpp>

#include "planar/zwarp.h"

namespace {

TEST(ZWarpOracle, PerspectiveMatchesWarpPerspective) {
  const int W = 200, H = 120, wid = 61, hei = 47;
  // A smooth frame: its steepest slope bounds the effect of OpenCV's
  // 1/32-pixel weight step.
  ZImage* frame = ZImageNew(W, H, 1);
  frame->srcwid = W, frame->srchei = H;
  cv::Mat src(H, W, CV_32F);
  double slope = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const float v = float(100 + 50 * std::sin(0.05 * x) * std::cos(0.07 * y) + 0.3 * x);
      frame->Row(y, 0)[x] = v;
      src.at<float>(y, x) = v;
    }
  slope = 50 * 0.07 + 50 * 0.05 + 0.3;
  // Plane (s, t, 1) to homogeneous image (U, V, W): a tilted plane.
  const double h[3][3] = {{0.9, 0.25, -0.5}, {-0.15, 0.8, -0.4}, {0.3, 0.2, 1.0}};
  double corners[12];
  const double st[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 3; ++i) corners[3 * k + i] = h[i][0] * st[k][0] + h[i][1] * st[k][1] + h[i][2];
  ZSampler* s = ZMakeSampler(frame);
  ZPickSampler(s);
  ZImage* out = ZWarp(nullptr, s, corners, 1, wid, hei, ZRect{0, 0, wid - 1, hei - 1});
  ASSERT_NE(out, nullptr);
  // Rectified (c, r) to frame (x, y): A * h * B.
  const cv::Matx33d A(W * 0.5, 0, W * 0.5 - 0.5, 0, H * 0.5, H * 0.5 - 0.5, 0, 0, 1);
  const cv::Matx33d Hm(h[0][0], h[0][1], h[0][2], h[1][0], h[1][1], h[1][2], h[2][0], h[2][1], h[2][2]);
  const cv::Matx33d B(1.0 / (wid - 1), 0, 0, 0, 1.0 / (hei - 1), 0, 0, 0, 1);
  const cv::Matx33d M = A * Hm * B;
  cv::Mat ref;
  cv::warpPerspective(src, ref, cv::Mat(M), cv::Size(wid, hei), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP,
                      cv::BORDER_REPLICATE);
  int compared = 0;
  for (int r = 0; r < hei; ++r)
    for (int c = 0; c < wid; ++c) {
      const cv::Vec3d p = M * cv::Vec3d(c, r, 1);
      const double x = p[0] / p[2], y = p[1] / p[2];
      if (x < 1 || y < 1 || x > W - 2 || y > H - 2) continue;  // inside, away from edge rules
      ++compared;
      ASSERT_EQ(out->Row(r, 0)[c], 1.0f) << c << "," << r;
      ASSERT_NEAR(out->Row(r, 1)[c], ref.at<float>(r, c), slope / 32 + 1e-3) << c << "," << r;
    }
  EXPECT_GT(compared, wid * hei / 2);
  ZImageFree(out);
  std::free(s);
  ZImageFree(frame);
}

}  // namespace
