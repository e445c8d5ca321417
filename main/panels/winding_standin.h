// Stand-in for the geometry kit's polygon routines until they are built: the
// plain winding number of a closed polygon about a point.
#pragma once

#include "platform/win32.h"

// Non-zero when the closed polygon (the last point joins the first) winds
// around (x, y); its sign is the direction.
int PolygonWindingNumber(const POINT* points, int count, double x, double y);
