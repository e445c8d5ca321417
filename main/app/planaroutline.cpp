// Planar masks' outlines from roto splines: see the header.
#include "app/planaroutline.h"

#include "roto/spline.h"

namespace {

// Copies the samples in order, so the outline stays valid after the spline is gone.
std::vector<ZPoint> SamplesOf(const scene::Spline& spline) {
  std::vector<ZPoint> out;
  out.reserve(spline.Samples().size());
  for (const scene::UV& p : spline.Samples()) out.push_back({p.u, p.v});
  return out;
}

}  // namespace

// The temporary spline lives until SamplesOf has returned its copy.
std::vector<ZPoint> RotoOutline(int n, const double* xy, const unsigned char* corners, double tolerance) {
  return SamplesOf(scene::Spline(n, xy, corners, tolerance));
}

std::vector<ZPoint> RotoSplineOutline(QilI* scene, int spline, int frame, double tolerance) {
  return SamplesOf(scene::Spline(scene, spline, frame, tolerance));
}

// Crossings come from the spline itself, not through SamplesOf; the size and aspect matter only to
// that call, the tolerance only to building the spline.
std::vector<std::vector<double>> RotoCrossings(QilI* scene, int spline, int frame, double tolerance, int width,
                                               int height, double aspect) {
  return scene::Spline(scene, spline, frame, tolerance).ScanlineCrossings(width, height, aspect);
}
