// CrankFixture: a Crank filled directly, without a scene or a phase, for the
// tests of the routines that work on a set-up Crank (the solver core above
// all). It builds cameras with their solve frames and lens, moving objects,
// poses, trackers with 3-D positions and observations, with the same
// allocation and invariants as Crank::Setup, and the Crank's destructor
// releases it all.
//
//   CrankFixture fx;
//   int cam = fx.AddCamera(/*nframe=*/20, /*fovDeg=*/50);
//   fx.SetCameraPose(cam, j, xf);              // per frame, marks camValid
//   int t = fx.AddTracker(cam, {0, 5, 0});
//   fx.ProjectAll();                           // observations from the poses
#pragma once

#include "solver/crank.h"

class CrankFixture {
 public:
  CrankFixture();
  ~CrankFixture() = default;
  CrankFixture(const CrankFixture&) = delete;
  CrankFixture& operator=(const CrankFixture&) = delete;

  // A camera (its own object at the next object index) with nframe solve
  // frames numbered first, first + 1, ..., a fixed FOV (lens mode 1, lens
  // valid everywhere), the image size and aspect width / height. Returns
  // the object index of its own object.
  int AddCamera(int nframe, double fovDeg = 60, int width = 1920, int height = 1080,
                int firstFrame = 0);
  // A moving object on camera object `camObj`, kind OBJ_ON_CAM or OBJ_IN_WLD.
  int AddObject(int camObj, int kind = OBJ_ON_CAM);
  // Sets the world pose of object `obj` at solve frame j and marks it valid.
  void SetWorldPose(int obj, int j, const CrankXform& world);
  // A camera pose looking from `eye` at `target` (world +z up).
  static CrankXform LookAt(const double* eye, const double* target);
  // A tracker of object `obj` at `pos` (in the object's frame; world for a
  // camera's trackers), solved, unlocked, weight-less until observed.
  int AddTracker(int obj, const double* pos, bool isFar = false);
  void Observe(int obj, int trk, int j, double u, double v, double weight = 1);
  // Observes every tracker at every valid frame where it lies in front of the
  // camera and inside the image, by the pinhole of ProjectPoint.
  void ProjectAll();
  // The fixture's distortion-free pinhole: camera coordinates c = rot·(x - pos);
  // u = f·cx / -cz, v = -f·aspect·cy / -cz with f = focal·zoom[j]. False
  // behind the camera.
  bool ProjectPoint(int obj, const double* world, int j, double* u, double* v) const;
  // Adds a lens channel to the camera of object `camObj`: kind and keys
  // (frame numbers and values) as the phase would report them.
  LensChannel* AddLensChannel(int camObj, int param, int kind, const int* keyFrames,
                              const double* values, int keyCount);

  Crank crank;
  int stop = 0;
};
