// Stand-in for the roto layers until roto splines are built: a spline's
// layer is the closed polygon through its control points 2 and up at the
// frame (the real outline is the spline curve through them), and a spline
// without control points is the full-frame rectangle a new camera gets.
#pragma once

#include <vector>

class QilI;

class RotoLayer {
 public:
  // The layer of spline row `spline` at `frame`.
  RotoLayer(QilI* scene, int spline, int frame);
  // (u, v) in the spline's own coordinates: u scaled by the image aspect.
  bool Contains(double u, double v) const;
  // Along the line v: the u ranges [from, to) that Contains answers true
  // for, in increasing order; an unbounded end is +-1e30.
  void RowSpans(double v, std::vector<std::pair<double, double>>* out) const;

 private:
  bool fullFrame = false;
  bool invert = false;
  std::vector<double> xy;  // closed: the first point repeated at the end
  double minU = 1e30, maxU = -1e30, minV = 1e30, maxV = -1e30;
};
