// Axis modes and pose conversions: the one place that defines how the
// internal frame (right-handed, Z up) is shown in the scene's axis mode, and
// how a pose (position, then tilt, pan, roll in radians) becomes a Transform
// and back.
//
// Axis mode (scene setting 4): 0 Z up (internal, no change), 1 Y up, 2 Y up
// left-handed; -1 asks for the scene's setting. Any other value is a broken
// invariant: readers of scene files and scripts refuse it where they read it
// (ValidAxisMode), so these functions only assert.
//
// Only positions change with the axis mode; angles are taken and returned as
// they are. Rotation rules (row vectors, row i = image of local axis i):
// a moving object is Ry(roll)·Rx(tilt)·Rz(pan); a camera is
// Rz(roll)·Rx(tilt)·Ry(pan) built Y up and then carried to Z up, so at zero
// angles it looks along internal +Y with +Z up. Angles come back in
// (-pi, pi]; they invert the builders for tilt strictly inside ±90°.
//
// Pure functions, no allocation; Handedness is a plain value on the stack.
#pragma once

#include <cstdint>

#include "core/transform.h"

class Scene;

struct Handedness {
  int32_t axisMode = 0;       // the mode used
  int32_t isCamera = 0;       // selects the camera rotation rules
  int32_t requestedMode = 0;  // as asked, -1 for the scene's
  Transform toInternal;       // axis-mode coordinates to internal ones
  Transform toDisplay;        // internal to axis-mode (inverse of toInternal)
  Transform zUpToYUp;         // rows (1,0,0), (0,0,-1), (0,1,0)
  Transform yUpToZUp;         // rows (1,0,0), (0,0,1), (0,-1,0)

  void Init(Scene* scene, int camera, int mode);
};

// Fills whichever output is non-null for the mode (-1: the scene's setting)
// and returns the mode used. Translations are zero.
int32_t GetAxisModeTransform(Scene* scene, Transform* toInternal, Transform* toDisplay, int mode);

// With angles: writes the rotation, keeps the translation. With a position:
// writes the translation as position·toInternal, keeps the rotation.
void PoseToMatrix(const Handedness* h, Transform* xform, const double* position,
                  const double* angles);
// Either output may be null. Position = translation·toDisplay.
void MatrixToPose(const Handedness* h, const Transform* xform, double* position, double* angles);

// The same with a Handedness for (scene, isCamera, mode) set up on the stack.
void AxisPoseToMatrix(Scene* scene, Transform* xform, int isCamera, const double* position,
                      const double* angles, int mode);
void AxisMatrixToPose(Scene* scene, const Transform* xform, int isCamera, double* position,
                      double* angles, int mode);

// The guard for axis modes read from outside (scene files, scripts): a mode
// outside 0..2 becomes 0 and the user is told where it came from. Returns the
// mode to use.
int ValidAxisMode(int mode, const char* where);
