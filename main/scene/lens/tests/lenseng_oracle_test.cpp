// The lens engine against OpenCV's radial and fisheye models. The classic
// lens: with fx = fy = H/2 at the image centre, k1 the quadratic and k2 the
// quartic term, the engine's distorted points are OpenCV's projected pixels.
// The advanced models work in half-diagonal units hd with the vertical axis
// turned up.
#include <gtest/gtest.h>

#include <cmath>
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

constexpr double kW = 1920, kH = 1080, kA = kW / kH;

cv::Point2d Pixel(const double p[2]) { return {(p[0] + 1) / 2 * kW, (p[1] + 1) / 2 * kH}; }

cv::Matx33d Camera(double fx, double fy, double cx, double cy) { return {fx, 0, cx, 0, fy, cy, 0, 0, 1}; }

std::vector<cv::Point2d> Grid() {
  std::vector<cv::Point2d> g;
  for (double x = -0.9; x <= 0.91; x += 0.3)
    for (double y = -0.9; y <= 0.91; y += 0.3) g.push_back({x, y});
  return g;
}

// The undistortion to convergence rather than OpenCV's default 5 steps.
std::vector<cv::Point2d> Undistort(const std::vector<cv::Point2d>& pixels, const cv::Matx33d& K,
                                   const std::vector<double>& dist, const cv::Matx33d& P) {
  std::vector<cv::Point2d> out;
  cv::undistortPoints(pixels, out, K, dist, cv::noArray(), P,
                      cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 2000, 1e-13));
  return out;
}

// Models 2, 3, 5 (closed distort) and 6, 7, 8 (closed undistort) with the
// terms OpenCV shares: k1 to k3 the radial terms, p1 = -V2, p2 = U2; the
// anamorphic ones with CX = CY, no rotation and unit axis scales, where the
// squeeze q widens fx to q·hd.
TEST(LensEngineOracle, AdvancedRadialModelsAsOpenCV) {
  const double d = std::sqrt(kA * kA + 1), hd = kH / 2 * d, q = 1.2;
  const double hc = 0.03, vc = -0.02;
  struct Case {
    int model;
    std::vector<double> dist;  // k1, k2, p1, p2, k3
  } cases[] = {
      {2, {0.05, 0.003, 0.02, 0.01, 0}},   {6, {-0.04, 0.002, -0.01, 0.015, 0}},
      {3, {0.04, -0.003, 0, 0, 0.0005}},   {5, {-0.05, 0.004, 0, 0, -0.0003}},
      {7, {0.03, 0.002, 0, 0, -0.0002}},   {8, {-0.045, 0.003, 0, 0, 0.0004}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.model);
    LensParams p;
    p.type = k.model;
    p.squeeze = q;
    for (int i = 0; i < 23; i++) p.params[i] = AdvLensParamDefault(k.model, i);
    const bool radial = k.model == 2 || k.model == 6;
    if (radial) {
      p.params[0] = k.dist[0], p.params[3] = k.dist[1], p.params[2] = -k.dist[2], p.params[1] = k.dist[3];
    } else {
      // K02, K04 and K06 of each axis (the x and y coefficients coincide).
      const bool merged = k.model == 5 || k.model == 8;
      for (int axis = 0; axis < (merged ? 1 : 2); axis++) {
        p.params[9 * axis] = k.dist[0];
        p.params[9 * axis + 2] = k.dist[1];
        p.params[9 * axis + 5] = k.dist[4];
      }
    }
    const int c = AdvLensCenterParam(k.model);
    p.params[c] = hc;
    p.params[c + 1] = vc;
    SolverLensEng e;
    SolverLensEng::Init(&e, p, kA);
    const double s = radial ? 1 : q;
    const cv::Matx33d K = Camera(s * hd, hd, kW / 2 * (1 + hc), kH / 2 * (1 + vc));
    const cv::Matx33d K0 = Camera(s * hd, hd, kW / 2, kH / 2);
    const bool closedDistorts = k.model <= 5;
    // The closed direction as projectPoints of the normalised input.
    std::vector<cv::Point3d> rays;
    for (const cv::Point2d& g : Grid()) {
      const double x = closedDistorts ? g.x : g.x - hc, y = closedDistorts ? g.y : g.y - vc;
      rays.push_back({x * kA / d / s, y / d, 1});
    }
    std::vector<cv::Point2d> projected;
    cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), closedDistorts ? K : K0, k.dist, projected);
    // The Newton direction as OpenCV's iterated undistortion.
    std::vector<cv::Point2d> inputs;
    for (const cv::Point2d& g : Grid()) {
      const double pt[2] = {g.x, g.y};
      inputs.push_back(Pixel(pt));
    }
    const std::vector<cv::Point2d> undone =
        closedDistorts ? Undistort(inputs, K, k.dist, K0) : Undistort(inputs, K0, k.dist, K);
    const std::vector<cv::Point2d> grid = Grid();
    for (size_t i = 0; i < grid.size(); i++) {
      SCOPED_TRACE(testing::Message() << "at " << grid[i].x << ", " << grid[i].y);
      double closed[2], newton[2];
      int valid = 0;
      (e.*(closedDistorts ? e.distort : e.undistort))(&valid, grid[i].x, grid[i].y, 1, closed);
      EXPECT_EQ(valid, 1);
      (e.*(closedDistorts ? e.undistort : e.distort))(&valid, grid[i].x, grid[i].y, 1, newton);
      EXPECT_EQ(valid, 1);
      EXPECT_NEAR(Pixel(closed).x, projected[i].x, 1e-9);
      EXPECT_NEAR(Pixel(closed).y, projected[i].y, 1e-9);
      EXPECT_NEAR(Pixel(newton).x, undone[i].x, 1e-9);
      EXPECT_NEAR(Pixel(newton).y, undone[i].y, 1e-9);
    }
  }
}

// The equidistant fisheye without polynomial terms is OpenCV's fisheye
// projection with D = 0 and f = hd / Scale.
TEST(LensEngineOracle, EquidistantFisheyeAsOpenCV) {
  const double d = std::sqrt(kA * kA + 1), hd = kH / 2 * d, focal = 0.8;
  for (double scale : {1.0, 1.25, 0.7}) {
    LensParams p;
    p.type = 10;
    for (int i = 0; i < 23; i++) p.params[i] = AdvLensParamDefault(10, i);
    p.params[4] = scale;
    p.params[6] = -0.02;
    p.params[7] = 0.04;
    SolverLensEng e;
    SolverLensEng::Init(&e, p, kA);
    std::vector<cv::Point3d> rays;
    for (const cv::Point2d& g : Grid()) rays.push_back({g.x / focal, g.y / (focal * kA), 1});
    std::vector<cv::Point2d> pixels;
    const cv::Matx33d K = Camera(hd / scale, hd / scale, kW / 2 * (1 - 0.02), kH / 2 * (1 + 0.04));
    cv::fisheye::projectPoints(rays, pixels, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K, cv::Vec4d(0, 0, 0, 0));
    const std::vector<cv::Point2d> grid = Grid();
    for (size_t i = 0; i < grid.size(); i++) {
      double out[2];
      e.Distort(nullptr, grid[i].x, grid[i].y, focal, out);
      SCOPED_TRACE(testing::Message() << scale << " at " << grid[i].x << ", " << grid[i].y);
      EXPECT_NEAR(Pixel(out).x, pixels[i].x, 1e-9);
      EXPECT_NEAR(Pixel(out).y, pixels[i].y, 1e-9);
    }
  }
}

}  // namespace

