// Camera direction search: the pose of a free camera (or moving object) at
// a frame with no neighbour to copy from, and optionally its field of
// view, from the solved 3-D positions of its trackers and their
// observations, with no starting guess. Candidate cameras sit on a spiral
// around the point cloud; from each, the exact three-point pose is solved
// at each candidate field of view; every distinct solution is polished by
// damped Gauss-Newton steps over all observations; the best figure of
// merit per direction, and over the directions, is kept. Diagnostics go to
// the debug trace.
//
// Camera model: q = diag(scl, −scl, −1)·rot·(X − pos), image (q0/q2, q1/q2),
// both axes in half-width units (y divided by the aspect); scl = 1/tan of
// half the horizontal field of view.
#pragma once

#include "core/base/tab.h"
#include "solver/crank.h"

// One candidate camera.
struct HuntResult {
  double fom = 0;
  double scl = 0;
  double pos[3] = {0, 0, 0};  // in the search's centred, unit-radius frame
  double rot[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};  // world to camera, row by row
  int dirID = 0;  // index of its start
  int lim = 0;    // its scale is an end of the searched range
  int iter = -1;  // the three-point Newton iteration that converged; found when > 0
  int scaleIdx = 0;
};

// -1, 0, 1: dirID ascending, then scl descending (narrower view first).
int CompareHuntResults(const HuntResult* a, const HuntResult* b);

// The search context of one call.
struct Ch {
  Crank* crank = nullptr;
  int solveFov = 0;
  double aspect = 1, invAspect = 1;
  Tab<double> scales;
  Tab<int> limits;
  Tab<double> img;      // 2 per observation
  Tab<double> world;    // 3 per observation, later centred and scaled
  Tab<double> weights;
  int offPlane = 0;     // world points beyond 0.002 of the first three's plane
  double imgCentre[2] = {0, 0};
  double worldCentre[3] = {0, 0, 0};
  double radius = 0;
  Tab<HuntResult> starts;   // only pos set
  Tab<HuntResult> results;

  int Count() const { return weights.Count(); }

  // The search. On success writes the frame's pose (and, with solveFov,
  // the per-frame focal) and returns true; on failure writes nothing.
  static bool SearchCamera(Crank* crank, int obj, int j, int solveFov);
  // The weighted RMS image error of r (NaN without observations).
  double RMSErr(const HuntResult& r, int log) const;
  // The exact pose through the first three observations from r.pos at
  // r.scl: writes pos, rot and iter.
  void SolveThreePoint(HuntResult& r) const;
  // Damped Gauss-Newton over all observations; stores the final fom.
  void Polish(HuntResult& r, int withFov) const;
  // Moves observation `from` to index `to` when to < from.
  void MovePoint(int from, int to);
};
