// The classic lens against OpenCV's radial model: with fx = fy = H/2 at the
// image centre, k1 the quadratic and k2 the quartic term, the engine's
// distorted points are OpenCV's projected pixels.
#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <vector>

#include "scene/lens/lenseng.h"

namespace {

TEST(LensEngineOracle, ClassicDistortsAsProjectPoints) {
  const double W = 1920, H = 1080, a = W / H;
  const struct {
    double k2, k4;
  } lenses[] = {{-0.08, 0.004}, {0.05, -0.002}, {-0.15, 0.02}, {0.12, 0}};
  for (const auto& l : lenses) {
    LensParams p;
    p.quadratic = l.k2;
    p.quartic = l.k4;
    SolverLensEng e;
    SolverLensEng::Init(&e, p, a);
    std::vector<cv::Point3d> rays;
    std::vector<cv::Point2d> ideal;
    for (double x = -1; x <= 1.001; x += 0.125)
      for (double y = -1; y <= 1.001; y += 0.125) {
        ideal.push_back({x, y});
        rays.push_back({a * x, y, 1});  // half-heights on the unit plane
      }
    const cv::Matx33d K(H / 2, 0, W / 2, 0, H / 2, H / 2, 0, 0, 1);
    const std::vector<double> dist = {l.k2, l.k4, 0, 0, 0};
    std::vector<cv::Point2d> pixels;
    cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, dist, pixels);
    for (size_t i = 0; i < ideal.size(); i++) {
      double out[2];
      e.Distort(nullptr, ideal[i].x, ideal[i].y, 1.5, out);
      SCOPED_TRACE(testing::Message() << l.k2 << ", " << l.k4 << " at " << ideal[i].x << ", " << ideal[i].y);
      EXPECT_NEAR((out[0] + 1) / 2 * W, pixels[i].x, 1e-9);
      EXPECT_NEAR((out[1] + 1) / 2 * H, pixels[i].y, 1e-9);
    }
  }
}

}  // namespace
