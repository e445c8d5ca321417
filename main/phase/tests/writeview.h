// WriteView: the regular scene through a LeafPhase whose path, FOV and
// tracker setters write straight into the scene, for the tests of the
// routines that write a solve back through a phase (the phase that passes
// the regular scene through comes with the solve entry).
#pragma once

#include <map>
#include <set>
#include <vector>

#include "phase/leafphase.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

class WriteView : public LeafPhase {
 public:
  explicit WriteView(QilI* qi) : LeafPhase(qi), qi(qi) {}

  void SetPathKey(const ObjRef* o, int f, const HexKey* key, int flag) override {
    qi->SetObjPathKey(*o, f, key, flag);
    ++pathWrites;
  }
  void InterpolatePath(const ObjRef* o, int which, int flag) override {
    qi->InterpolateObjPath(*o, which, flag);
  }
  void SetSolvedFOVKey(const ObjRef* o, int f, int state, double fov) override {
    qi->SetObjSolvedFOV(*o, f, state, fov);
    fovKeys.push_back({f, state, fov});
  }
  void InterpolateFOV(const ObjRef* o) override { qi->InterpolateObjFOV(*o, 0, 0); }
  void ClearSelection() override { selected.clear(); }
  void SetSelected(const int* t, bool on) override {
    if (on) selected.insert(*t);
  }
  void SetSolvedPose(const ObjRef* o, int f, const Transform* pose, int state,
                     int keyFlags) override {
    solvedPoses[{o->row, f}] = *pose;
  }
  void SetRMSError(const ObjRef* o, double v) override { rms[o->row] = v; }
  void SetGotFar(const int* t, int v) override { gotFar[*t] = v; }
  void SetWeightKeys(const int* t, double factor) override { weightFactor[*t] = factor; }
  void SetSolvedPos3D(const int* t, const Vector* p, int state) override {
    solvedPos[*t] = *p;
    solvedState[*t] = state;
  }
  void SetTrackerError(const int* t, double v) override { trackerError[*t] = v; }
  void SetZWT(const int* t, int v) override { zwt[*t] = v; }
  void SetSolveBegin(const ObjRef*, int v) override { solveBegin = v; }
  void SetSolveEnd(const ObjRef*, int v) override { solveEnd = v; }
  int WantsSolveStep(int step, int) override { return steps.count(step) != 0; }
  void UpdateZWT(const int* t) override { updatedZWT.insert(*t); }

  QilI* qi;
  int pathWrites = 0;
  std::set<int> selected, updatedZWT;
  std::set<int> steps;  // the solve steps this view asks for
  std::map<std::pair<int, int>, Transform> solvedPoses;
  std::map<int, double> rms, weightFactor, trackerError;
  std::map<int, int> gotFar, solvedState, zwt;
  std::map<int, Vector> solvedPos;
  int solveBegin = -1, solveEnd = -1;
  struct FovKey {
    int frame, state;
    double fov;
  };
  std::vector<FovKey> fovKeys;
};
