/*
 * Splits a transform into position and angles, and rebuilds one using the same index order.
 */
#include "solver/axispose_standin.h"

#include "scene/objaxs.h"
#include "scene/thing.h"

void TransformToAxisPose(QilI* scene, const Transform& xform, bool camera, double pos[3],
                         double angles[3]) {
  ShowAxes(scene, &xform.m[9], pos);
  // The call takes tilt before pan, hence index 1 before 0.
  AnglesFromPose(camera, xform, &angles[1], &angles[0], &angles[2]);
}

void AxisPoseToTransform(QilI* scene, const double pos[3], const double angles[3], bool camera,
                         Transform* out) {
  PoseFromAngles(camera, angles[1], angles[0], angles[2], out);
  // Comes last, so the pose call cannot overwrite the position.
  StoreAxes(scene, pos, &out->m[9]);
}
