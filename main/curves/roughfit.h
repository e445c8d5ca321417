// Rough curve import: keys a 2-D curve's control points every few frames
// with the plane projective map (homography) that carries the selected
// trackers of its camera from the current frame to each later frame, until
// the shot ends, an existing key is met or too few trackers remain. Main
// thread only, inside the caller's hold.
#pragma once

#include <vector>

#include "scene/types/datatypes.h"

class QilI;

// The map x' = (h0 x + h1 y + h2) / d, y' = (h3 x + h4 y + h5) / d with
// d = h6 x + h7 y + 1, fitted by least squares from pairs: four or more fit
// all eight values; three an affine map, two a map whose translation is the
// mean displacement, one a translation. False without pairs or when the
// fit fails.
bool FitRoughHomography(const std::vector<Point>& from, const std::vector<Point>& to, double h[8]);
// False, leaving *out alone, where the map has no finite image of p (its
// denominator vanishes there).
bool ApplyRoughHomography(const double h[8], Point p, Point* out);

struct RoughImportRun {
  int minTrackers = 1;  // pairs a step needs
  int step = 1;         // frames per key, negative backwards
};

// Keys the curve from the current frame on; re-derives its points and
// makes the last frame reached current, which it returns (-1 for a curve
// that does not exist).
int RunRoughImport(QilI* scene, int curve, const RoughImportRun& run);
// The selected trackers of the curve's camera (-1 none) in its list order.
void SelectedCameraTrackers(QilI* scene, int camera, std::vector<int>* out);
