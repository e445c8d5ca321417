// Poses of known shape for the planar tests.
#pragma once

#include "planar/pose/planarpose.h"

inline PlanarPose MakePose(double x, double y, double pitch, double yaw, double roll, double height,
                           double recaspect, double rscale) {
  PlanarPose p;
  p.x = x;
  p.y = y;
  p.pitch = pitch;
  p.yaw = yaw;
  p.roll = roll;
  p.height = height;
  p.recaspect = recaspect;
  p.rscale = rscale;
  return p;
}

// A rectangle turned on all three axes, in front of a 67-degree camera.
inline PlanarPose TiltedPose(double recaspect = 0.75) {
  return MakePose(0.05, -0.1, 0.15, -0.43, 0.07, 0.48, recaspect, 0.66);
}
