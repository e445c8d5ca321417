// Open chord-length cubic splines through 2-D and 3-D points, and the
// arc-length map of a flex path that resamples it evenly.
#pragma once

#include <vector>

#include "scene/types/datatypes.h"

class QilI;

// Points joined by three (or two) natural cubic splines over a parameter
// running from 0 at the first point to 1 at the last by cumulative chord
// length. Coincident neighbours are merged first: a zero chord would give
// two equal knots, which the spline set-up cannot take.
struct PointSpline3 {
  std::vector<double> t, p, d2;  // n knots; 3 interleaved doubles per knot
  void Fit(const std::vector<Vector>& points);
  int Count() const { return static_cast<int>(t.size()); }
  // Clamped to the end points outside [0, 1]; (0, 0, 0) without points.
  Vector Eval(double s) const;
};

struct PointSpline2 {
  std::vector<double> t, p, d2;  // 2 interleaved doubles per knot
  void Fit(const std::vector<Point>& points);
  int Count() const { return static_cast<int>(t.size()); }
  Point Eval(double s) const;
};

// Normalised arc length to path parameter over a flex's path (its solved
// points, else its seed points), sampled 24 chords a step.
class ArcLengthMap {
 public:
  ArcLengthMap(QilI* scene, int flex) : scene_(scene), flex_(flex) {}
  // The path's total length; 0 (nothing built) with fewer than two points.
  double Build();
  // The path point at normalised length s (Build returned more than 0).
  Vector PointAt(double s) const;
  double Length() const { return length_; }
  // The points the path was fitted through (0 or 1: nothing built).
  int PathPoints() const { return count_; }

 private:
  QilI* scene_;
  int flex_;
  PointSpline3 path_;
  double length_ = 0;
  int count_ = 0;
  std::vector<double> t_, len_, d2_;
};
