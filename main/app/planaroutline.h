// The outline makers the start-up installs for planar masks (the curve a
// roto spline draws through the same points, and a spline row's outline for
// the garbage mattes) and for GeoH garbage mattes (a spline row's scan-line
// crossings).
#pragma once

#include <vector>

#include "planar/zmask.h"

std::vector<ZPoint> RotoOutline(int n, const double* xy, const unsigned char* corners, double tolerance);

class QilI;
// A roto spline row's outline at the frame (frame coordinates, x scaled by
// the aspect), for the planar trackers' garbage mattes.
std::vector<ZPoint> RotoSplineOutline(QilI* scene, int spline, int frame, double tolerance);
std::vector<std::vector<double>> RotoCrossings(QilI* scene, int spline, int frame, double tolerance, int width,
                                               int height, double aspect);
