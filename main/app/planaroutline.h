// The outline maker the start-up installs for planar masks: the curve a roto
// spline draws through the same points.
#pragma once

#include <vector>

#include "planar/zmask.h"

std::vector<ZPoint> RotoOutline(int n, const double* xy, const unsigned char* corners, double tolerance);
