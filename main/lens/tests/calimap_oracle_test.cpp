// OpenCV's radial model as the outside oracle of the maps: a lens file that
// samples the k1-k3 curve undistorts as cv::undistortPoints does, and an
// undistort image map made by cv::initUndistortRectifyMap distorts as
// cv::projectPoints does. The camera has fx = fy = H / 2 and its centre at
// ((W - 1) / 2, (H - 1) / 2), so its normalised coordinates are the maps'
// (a x, y) and its radii the maps' radii.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include "image/factory.h"
#include "image/imgbuffer.h"
#include "lens/calimap.h"
#include "lens/calimapcache.h"
#include "lens/imagemapcali.h"
#include "lens/lensfilewriter.h"
#include "testing/testutil.h"

namespace {

constexpr double k1 = -0.12, k2 = 0.03, k3 = -0.002;

struct Camera {
  int W, H;
  cv::Matx33d K() const { return {H / 2.0, 0, (W - 1) / 2.0, 0, H / 2.0, (H - 1) / 2.0, 0, 0, 1}; }
  cv::Mat D() const { return (cv::Mat_<double>(1, 5) << k1, k2, 0, 0, k3); }
  double Aspect() const { return double(W) / H; }
  // Pixel (centres at integers) to the maps' normalised coordinates, and back.
  cv::Point2d Norm(cv::Point2d p) const { return {(p.x + 0.5) * 2 / W - 1, (p.y + 0.5) * 2 / H - 1}; }
  cv::Point2d Pixel(double x, double y) const { return {(x + 1) / 2 * W - 0.5, (y + 1) / 2 * H - 0.5}; }
};

double RadialOut(double r) {
  const double r2 = r * r;
  return r * (1 + r2 * (k1 + r2 * (k2 + r2 * k3)));
}

// Pixel positions over the image, corners and edges included.
std::vector<cv::Point2d> Grid(const Camera& cam, double margin) {
  std::vector<cv::Point2d> pts;
  for (int j = 0; j <= 12; ++j)
    for (int i = 0; i <= 16; ++i)
      pts.push_back({margin + i * (cam.W - 1 - 2 * margin) / 16.0, margin + j * (cam.H - 1 - 2 * margin) / 12.0});
  return pts;
}

TEST(MapsAgainstOpenCV, ALensFileOfTheCurveUndistortsAsUndistortPoints) {
  const Camera cam{1920, 1080};
  const double a = cam.Aspect();
  LensFileWriter lens(LensFileLayout::kMaster, "OpenCV k1-k3");
  for (int i = 0; i * 0.005 <= 2 * std::sqrt(a * a + 1); ++i)
    if (!lens.Sample(i * 0.005, RadialOut(i * 0.005))) break;
  const std::string path = TestFolder() + "/opencv.lni";
  Str error;
  ASSERT_TRUE(lens.Write(path.c_str(), &error)) << error.Text();
  CaliMap* map = LoadCaliMap(path.c_str());
  ASSERT_NE(map, nullptr);

  const std::vector<cv::Point2d> distorted = Grid(cam, 0);
  std::vector<cv::Point2d> ideal;
  cv::undistortPoints(distorted, ideal, cam.K(), cam.D(), cv::noArray(), cam.K(),
                      cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 200, 1e-14));
  double worst = 0;
  for (size_t i = 0; i < distorted.size(); ++i) {
    const cv::Point2d n = cam.Norm(distorted[i]);
    int ok = 0;
    double x, y;
    map->UndistortPoint(&ok, n.x, n.y, a, &x, &y);
    ASSERT_EQ(ok, 1) << distorted[i];
    const cv::Point2d p = cam.Pixel(x, y);
    worst = std::fmax(worst, std::hypot(p.x - ideal[i].x, p.y - ideal[i].y));
  }
  EXPECT_LT(worst, 1e-3);  // pixels
  delete map;
}

TEST(MapsAgainstOpenCV, AnUndistortImageMapDistortsAsProjectPoints) {
  const Camera cam{960, 540};
  cv::Mat mapX, mapY;
  cv::initUndistortRectifyMap(cam.K(), cam.D(), cv::noArray(), cam.K(), cv::Size(cam.W, cam.H), CV_32FC1, mapX,
                              mapY);
  // The undistort layout: at each ideal pixel the distorted position as
  // (u, v) = ((x + 1) / 2, (1 - y) / 2).
  ImgBuffer* image = NewGenericFloat(cam.W, cam.H, nullptr, 1, 1.0f);
  std::vector<float> row(3 * static_cast<size_t>(cam.W));
  for (int j = 0; j < cam.H; ++j) {
    for (int i = 0; i < cam.W; ++i) {
      row[3 * i] = (mapX.at<float>(j, i) + 0.5f) / cam.W;
      row[3 * i + 1] = 1 - (mapY.at<float>(j, i) + 0.5f) / cam.H;
      row[3 * i + 2] = 0;
    }
    image->PutRowFloat(0, j, cam.W, row.data());
  }
  ImageMapCali map;
  ASSERT_TRUE(map.SetImage(ImageMapCali::kUndistort, image));
  delete image;

  const std::vector<cv::Point2d> ideal = Grid(cam, 1);
  std::vector<cv::Point3d> rays;
  for (const cv::Point2d& p : ideal)
    rays.push_back({(p.x - (cam.W - 1) / 2.0) / (cam.H / 2.0), (p.y - (cam.H - 1) / 2.0) / (cam.H / 2.0), 1});
  std::vector<cv::Point2d> projected;
  cv::projectPoints(rays, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), cam.K(), cam.D(), projected);
  double worst = 0;
  for (size_t i = 0; i < ideal.size(); ++i) {
    const cv::Point2d n = cam.Norm(ideal[i]);
    int ok = 0;
    double x, y;
    map.DistortPoint(&ok, n.x, n.y, cam.Aspect(), &x, &y);
    const cv::Point2d p = cam.Pixel(x, y);
    worst = std::fmax(worst, std::hypot(p.x - projected[i].x, p.y - projected[i].y));
  }
  EXPECT_LT(worst, 0.01);  // pixels
}

}  // namespace
