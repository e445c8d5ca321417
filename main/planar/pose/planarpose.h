// The pose of a 3-D planar tracker's rectangle from its four image corners,
// and back. Pure functions of their arguments (ZCleanup3DPose also writes
// the developer debug log); callable from any thread.
//
// Corners are image coordinates (u, v) in [-1, 1] across the shot, in the
// order TL, TR, BL, BR, as eight doubles u0, v0, u1, v1, ... The pose works
// in square units: v divided by the shot's image aspect a (width over
// height), so a camera of horizontal field of view F has focal length
// 1 / tan(F / 2).
#pragma once

struct Transform;

// Camera space: x right, y down, depth along the view. The rectangle's
// orientation is R = Rz(roll) Ry(yaw) Rx(pitch); its columns are the width
// axis, the height axis and the normal.
struct PlanarPose {
  double x = 0;          // image u of the centre (its camera x at depth 1 / rscale)
  double y = 0;          // image v of the centre, square units
  double pitch = 0;      // radians, about the rectangle's own x axis
  double yaw = 0;        // radians, about y
  double roll = 0;       // radians, about the view axis
  double height = 0;     // camera units with the centre at depth 1 / rscale
  double recaspect = 1;  // width over height
  double rscale = 1;     // tan(F / 2); the focal length is 1 / rscale
};

// Result codes of PlanarPoseFromCorners.
enum : int {
  kPoseNone = 0,  // no valid pose (a fallback pose may be written)
  kPosePerspective = 1,
  kPoseParallel = -1,  // opposite sides parallel: no field of view, focal 1 used
};

// The pose whose corners are the given ones (the exact inverse of
// PlanarCornersFromPose for poses with |pitch|, |yaw| < pi/2 and every corner
// in front of the camera). A quad whose edge angle has no real focal length
// (a self-crossing one) gets a flat fallback pose and code 0; a degenerate
// edge leaves `out` untouched, code 0.
int PlanarPoseFromCorners(const double* corners, double a, PlanarPose* out);

// The rectangle's axes: width Ru, height Rv, normal Rn (three doubles each).
void PlanarPoseAxes(const PlanarPose& pose, double* ru, double* rv, double* rn);

// Homogeneous corner records (X, Y, W), W the corner's depth over the
// centre's, twelve doubles in corner order; `image` (eight doubles, may be
// null) the image corners X / W, Y / W, or X, Y where W is not positive.
void PlanarCornersFromPose(const PlanarPose& pose, double* records, double* image, double a);

// Rotation rows Ru, Rv, Rn; translation (x, y, 1 / rscale).
void PlanarPoseToTransform(const PlanarPose& pose, Transform* out);

// The image point of the pyramid's apex, drawn 0.35 times the square root
// of the rectangle's area behind the plane; `centre` (two doubles, may be
// null) gets the centre's image point (x, a y).
void PlanarPoseApex(const PlanarPose& pose, double* centre, double a, double* apex);

// True when the corners give a pose (code non-zero) with every corner in
// front of the camera.
bool PlanarPoseAcceptable(const double* corners, double a);

// Makes the corners admit an acceptable pose by moving corner k (0-3) as
// little as possible, within 0.2 (square units) of where it is; 1 when the
// corners are acceptable on return, 0 (corners unchanged) when no position
// that near is. Each step goes to the debug log.
int ZCleanup3DPose(double* corners, int k, double a);
