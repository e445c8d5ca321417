// Small scenes for the estimation tests: a camera on a path of look-at
// poses, points in a box in front of it, observations from the fixture's
// pinhole.
#pragma once

#include <cmath>
#include <vector>

#include "solver/tests/crankfixture.h"

constexpr double kPi = 3.14159265358979323846;

struct EstimScene {
  CrankFixture fx;
  int cam = -1;

  // nframe frames; frame j's eye at eyes[j] (or at eyes[0] + j·step),
  // looking at `target`.
  EstimScene(int nframe, double fovDeg, int width = 1920, int height = 1080) {
    cam = fx.AddCamera(nframe, fovDeg, width, height);
  }
  CrankObject* Obj() { return fx.crank.objTracks[cam]; }
  CrankCamera* Cam() { return Obj()->lensTrack; }
  void Pose(int j, const double* eye, const double* target) {
    fx.SetWorldPose(cam, j, CrankFixture::LookAt(eye, target));
  }
  // A grid of n points spread through a box around `centre`, not in a plane.
  void Points(int n, const double* centre, double size) {
    for (int i = 0; i < n; ++i) {
      const double p[3] = {centre[0] + size * std::sin(1.7 * i + 0.3),
                           centre[1] + size * std::cos(2.3 * i + 0.1),
                           centre[2] + size * std::sin(0.9 * i + 1.1) * 0.8};
      fx.AddTracker(cam, p);
    }
  }
};

inline double Norm(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

inline double Dist(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// The largest difference of two rotations' elements.
inline double RotDiff(const double* a, const double* b) {
  double d = 0;
  for (int k = 0; k < 9; ++k) d = std::fmax(d, std::fabs(a[k] - b[k]));
  return d;
}
