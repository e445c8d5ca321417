// A square-on chart through an OpenCV camera (k1, k2, p1, p2), tracked at
// the projected intersections, for the oracle test and the benchmark; and
// the camera matrix of the undistorted output the plan implies.
#pragma once

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <memory>
#include <vector>

#include "lens/rectifygrid.h"

struct CvChart {
  int width = 1920, height = 1080;
  double f = 1400;
  double k1 = -0.12, k2 = 0.03, p1 = 0.0008, p2 = -0.0005;
  double cellOverDepth = 0.04;  // chart pitch / distance: one cell in ideal units
  int nx = 16, ny = 9;          // columns -nx..nx, rows -ny..ny

  cv::Mat K() const {
    return (cv::Mat_<double>(3, 3) << f, 0, (width - 1) / 2.0, 0, f, (height - 1) / 2.0, 0, 0, 1);
  }
  cv::Mat Dist() const { return (cv::Mat_<double>(1, 4) << k1, k2, p1, p2); }

  std::unique_ptr<RectifyGrid> Make() const {
    auto g = std::make_unique<RectifyGrid>(nullptr, 0, nullptr);
    const double aspect = static_cast<double>(width) / height;
    g->SetSource(width, height, aspect);
    g->plateWidth = g->newPlateWidth = 36;
    std::vector<cv::Point3d> world;
    for (int y = -ny; y <= ny; ++y)
      for (int x = -nx; x <= nx; ++x) world.emplace_back(x * cellOverDepth, y * cellOverDepth, 1.0);
    std::vector<cv::Point2d> px;
    cv::projectPoints(world, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), K(), Dist(), px);
    for (size_t i = 0; i < px.size(); ++i) {
      // OpenCV centres pixel i at i; ours at i + 0.5.
      const double u = (px[i].x + 0.5) / width * 2 - 1, v = (px[i].y + 0.5) / height * 2 - 1;
      g->AddPoint(std::rint(world[i].x / cellOverDepth), std::rint(world[i].y / cellOverDepth), u * aspect, v);
    }
    g->BuildMesh();
    return g;
  }

  // Output pixel o (edge based) lies at grid (o - pixelAtGrid0) / pixelsPerGrid,
  // which is ideal (x/z) = grid * cellOverDepth.
  cv::Mat OutputK(const RectifyGrid& g) const {
    const double fx = g.pixelsPerGrid[0] / cellOverDepth, fy = g.pixelsPerGrid[1] / cellOverDepth;
    return (cv::Mat_<double>(3, 3) << fx, 0, g.pixelAtGrid0[0] - 0.5, 0, fy, g.pixelAtGrid0[1] - 0.5, 0, 0, 1);
  }
};
