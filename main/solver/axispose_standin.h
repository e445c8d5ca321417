// Stand-in for the solver's axis-mode pose conversion until the solver
// driver is built: a transform as a position and three angles in the
// scene's axis mode, and back. Angles are (pan, tilt, roll) in radians of
// the path entries; the axis mode maps the position only.
#pragma once

#include "core/transform.h"

class QilI;

void TransformToAxisPose(QilI* scene, const Transform& xform, bool camera, double pos[3],
                         double angles[3]);
void AxisPoseToTransform(QilI* scene, const double pos[3], const double angles[3], bool camera,
                         Transform* out);
