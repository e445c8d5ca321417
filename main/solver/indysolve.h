// The individual-tracker solve: trackers of objects in solver mode 9 are
// points of their own, each placed at every moment by triangulating it from
// the already-solved cameras that see it then. A tracker is tied to its
// counterparts on other cameras by its link (the opposite tracker). Cameras
// need not run in step: a Crystal Sync camera's time offset, and a Loosely
// Synced one's rate too, are found by a bounded minimiser of the
// reprojection error, against the reference camera (the first Sync Locked
// one). Results go back through the phase only.
#pragma once

#include <cstdint>
#include <vector>

#include "solver/solverlenseng.h"

class Phase;
struct Crank;
struct IndyCamera;

struct IndyTracker {
  int row = -1;
  IndyCamera* cam = nullptr;
  int link = -1;  // the opposite tracker's row when it is on another mode-9 object
  // Per frame of the camera.
  std::vector<double> uv;
  std::vector<uint8_t> seen;
  std::vector<double> X;
  std::vector<uint8_t> solved;
  double err = 0, wsum = 0;  // squared weighted residuals and squared weights
};

struct IndyCamera {
  int camRow = -1, shotRow = -1;
  int first = 0, count = 0;
  double aspect = 1, invAspect = 1;
  SolverLensEng lens;
  double rate = 24, bias = 0, invRate = 1 / 24.0;
  int sync = 0;  // 0 Sync Locked, 1 Crystal Sync, 2 Loosely Synced
  double weight = 1;
  int width = 1920;
  // Per frame: camera-to-world rotation, centre, field of view (radians),
  // anamorphic distance, whether it has a pose.
  std::vector<double> rot, centre, fov, anam;
  std::vector<uint8_t> posed;
  // The current sample.
  int valid = 0;
  int frame = -1;  // the frame when in step with the reference, else -1
  double R[9] = {}, C[3] = {}, f = 1, d = 0;
  double s = 0;  // the interpolation point (frame index plus fraction)
  std::vector<IndyTracker*> trackers;
};

struct IndyGroup {
  int key = -1;
  std::vector<IndyTracker*> members;
};

class IndySolve {
 public:
  IndySolve() = default;
  ~IndySolve();
  IndySolve(const IndySolve&) = delete;
  IndySolve& operator=(const IndySolve&) = delete;

  void Setup(Crank* crank, Phase* phase);
  // Groups, synchronises and writes back; the RMS error in hpix (half the
  // image width a unit, as every solver error), -1 with nothing written
  // when there is no camera or no group of two or more trackers.
  double Solve(Crank* crank, int* stop);
  // Triangulates every group at every sample; the sum of squared weighted
  // residuals, the squared weights added to *weightSum.
  double Evaluate(double* weightSum);

  std::vector<IndyCamera*> cams;  // the reference camera first once solving
  std::vector<IndyGroup> groups;
  std::vector<int> leftOut;  // tracker rows in no group

 private:
  void Sample(double T);
  bool ImagePosition(const IndyTracker* t, double* uv) const;
  Phase* phase_ = nullptr;
};

// The solve as the post-solve steps call it.
double SolveIndividualTrackers(Crank* crank);
