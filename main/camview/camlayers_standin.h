// Stand-ins for what the camera view's layers read from subsystems that are
// not built yet, each behind the interface its owner will fill:
//   - a roto spline's outline and its control points' positions (the
//     outline is the closed polygon through control points 2 and up, at the
//     frame; the real outline is the spline curve through them);
//   - the light position solve (it answers "none": the stored position is
//     used).
#pragma once

#include "core/tab.h"
#include "platform/win32.h"
#include "scene/datatypes.h"

class QilI;

// Control point i of the spline at the frame (the last key when the frame
// lies beyond its list); false when the spline has no such point.
bool SplineVertexUV(QilI* scene, int spline, int i, int frame, double* u, double* v);
// The outline at the frame as a closed polyline (the first point repeated
// at the end); empty with fewer than one outline vertex.
void SplineOutline(QilI* scene, int spline, int frame, double tolerance, Tab<Point>* out);

