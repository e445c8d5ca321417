// Refreshing the 3-D position of a zero-weighted tracker over the scene as
// it is, or over a solver phase's view of it: the observations of every
// usable frame are gathered from the tracker's track and its object's and
// camera's solved (else seed) paths, undistorted through the camera's lens
// at the frame, solved by zwtsolve.h and written to the tracker: solved
// position and state, error and "gotFar". Stereo pairs are solved together
// as one point seen by both cameras.
#pragma once

#include "core/transform.h"
#include "scene/types/datatypes.h"
#include "scene/objaxs.h"

class QilI;
class QilScene;

// What the update reads and writes, by the names of a phase's accessors.
// The identity of a tracker (owner, camera, shot, aspect, VR mode, frame
// range) and its stereo opposite are read from the scene itself.
class ZwtAccess {
 public:
  virtual ~ZwtAccess() = default;
  virtual QilScene* Scene() = 0;
  virtual bool HasPath(ObjRef o) = 0;  // solved or seed
  virtual int GetTrackerPos2D(int t, int f, double* u, double* v) = 0;
  virtual bool GetPoseSolvedElseSeed(ObjRef o, int f, Transform* out) = 0;
  virtual double GetFOV(ObjRef camera, int f) = 0;  // radians, 0 when none
  virtual void GetLensAt(ObjRef camera, int f, LensParams* out) = 0;
  virtual bool HasWeightKeys(int t) = 0;
  virtual double GetTrackerWeightAt(int t, int f) = 0;
  virtual bool AnamorphicDistanceAnimated(ObjRef camera) = 0;
  virtual double GetAnamorphicDistanceAt(ObjRef camera, int f) = 0;
  virtual int GetWantFar(int t) = 0;
  virtual double GetWorldSize(ObjRef o) = 0;
  virtual int GetAxisLocks(int t) = 0;
  virtual Vector GetLockPos(int t) = 0;
  virtual int GetLink(int t) = 0;  // the linked tracker, -1 for none
  virtual bool IsSolved(int t) = 0;
  virtual Vector GetSolvedPos3D(int t) = 0;
  virtual void SetSolvedPos3D(int t, const Vector& pos, int state) = 0;
  virtual void SetTrackerError(int t, double error) = 0;
  virtual void SetGotFar(int t, int gotFar) = 0;
};

// Perspective, stereo or 360-VR by the tracker and its shot. An object
// without a solved or seed path leaves the tracker untouched. The writes are
// made under the scene's write lock.
void UpdateZWT(ZwtAccess* access, int tracker);
// The same over the scene's own records.
void UpdateZWT(QilI* scene, int tracker);
