// Whether a mouse point is "on" a drawn line segment or a rectangle's
// outline, within the line hit tolerance (pixels).
#pragma once

#include "core/base/win32.h"

// The tolerance both tests use; the preferences set it when applied.
extern int gLineHitTolerance;

bool PointNearSegment(POINT a, POINT b, POINT p);
bool PointNearRectOutline(POINT p, const RECT& r);
