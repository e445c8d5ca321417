// A rectilinear lens solver and OpenCV's description of the same camera:
// fx = fy = W / (2T), T = tan(lensfov / 2), k1 = quadratic / T^2,
// k2 = quartic / T^4, and the solver's output view as the new camera.
#pragma once

#include <opencv2/core.hpp>

#include <cmath>

#include "lens/lensmodel.h"
#include "lens/lenssolver.h"

struct CvLinearLens {
  int W = 192, H = 108;    // the shot
  int Wo = 160, Ho = 90;   // the output view
  double fov = 60 * 3.14159265358979323846 / 180, quadratic = -0.04, quartic = 0.006;
  double outfov = 56 * 3.14159265358979323846 / 180;

  void Setup(QmLensSolver* s) const {
    s->imageWidth = W;
    s->imageAspect = double(W) / H, s->invImageAspect = double(H) / W;
    s->lensfov = fov, s->quadratic = quadratic, s->quartic = quartic;
    s->doLens = 0;
    s->SetLensType(1, kLensRadial | kLensOptQuadratic | kLensOptQuartic);
    s->SetOutFov(outfov);
    s->SetOutAspect(double(Wo) / Ho);
  }
  double T() const { return std::tan(fov / 2); }
  cv::Mat K() const {
    const double f = W / (2 * T());
    return (cv::Mat_<double>(3, 3) << f, 0, W / 2.0 - 0.5, 0, f, H / 2.0 - 0.5, 0, 0, 1);
  }
  cv::Mat Dist() const { return (cv::Mat_<double>(1, 4) << quadratic / (T() * T()), quartic / std::pow(T(), 4), 0, 0); }
  cv::Mat OutputK() const {
    const double f = Wo / 2.0 / std::tan(outfov / 2);
    return (cv::Mat_<double>(3, 3) << f, 0, Wo / 2.0 - 0.5, 0, f, Ho / 2.0 - 0.5, 0, 0, 1);
  }
};
