// What the camera view's layers read of a roto spline: its control points'
// absolute positions at a frame (through the roto accessor) and its outline
// curve (through the roto hooks the roto layers install).
#pragma once

#include "core/base/tab.h"
#include "scene/types/datatypes.h"

class QilI;

// Control point i of the spline at the frame (centre, handle, outline
// vertices in the image); false when the spline has no such point.
bool SplineVertexUV(QilI* scene, int spline, int i, int frame, double* u, double* v);
// The outline at the frame as a closed polyline (the first point repeated
// at the end), sampled to the tolerance; empty for an outline of no vertex
// or without the roto hooks. With params, each point's outline parameter
// (vertex number and fraction, rising along the polyline).
void SplineOutline(QilI* scene, int spline, int frame, double tolerance, Tab<Point>* out,
                   Tab<double>* params = nullptr);
