// The outline makers the start-up installs for planar masks (the curve a
// roto spline draws through the same points) and for GeoH garbage mattes
// (a spline row's scan-line crossings).
#pragma once

#include <vector>

#include "planar/zmask.h"

std::vector<ZPoint> RotoOutline(int n, const double* xy, const unsigned char* corners, double tolerance);

class QilI;
std::vector<std::vector<double>> RotoCrossings(QilI* scene, int spline, int frame, double tolerance, int width,
                                               int height, double aspect);
