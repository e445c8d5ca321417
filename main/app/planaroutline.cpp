// Planar masks' outlines from roto splines: see the header.
#include "app/planaroutline.h"

#include "roto/spline.h"

std::vector<ZPoint> RotoOutline(int n, const double* xy, const unsigned char* corners, double tolerance) {
  const scene::Spline spline(n, xy, corners, tolerance);
  std::vector<ZPoint> out;
  out.reserve(spline.Samples().size());
  for (const scene::UV& p : spline.Samples()) out.push_back({p.u, p.v});
  return out;
}
