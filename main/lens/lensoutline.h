// LensOutline: the outline of the region a lens solver calibrates: the shot's
// last roto spline at one frame, evaluated through its curves (tolerance
// 0.001) into a closed polygon of u, v points.
#pragma once
#include <vector>

class QilI;

class LensOutline {
public:
  // Closed polygon of n points (x, y pairs); fewer than one point gives an
  // outline of length 0.
  explicit LensOutline(std::vector<double> xy);
  bool Contains(double x, double y) const;
  double Length() const { return length; }
  // The point at arc length s from the first point (wrapping).
  void PointAt(double s, double* x, double* y) const;

  std::vector<double> xy;  // n + 1 points, the last repeating the first
  std::vector<double> cumulative;
  double length = 0.0;
};

// The outline of the shot's last roto spline at the frame, through the roto
// layers' outline hook; null when the shot has no spline with outline
// points, or no roto layers are installed to evaluate it.
LensOutline* ReadShotOutline(QilI* scene, int shot, int frame);
