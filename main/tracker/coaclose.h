// "Coalesce closest in 3-D": merges the solved trackers of the active object
// whose solved positions lie closest together, pair after pair, while the
// closest pair is within a distance and up to a number of merges. Works in
// 3-D only, so it serves 360-VR shots too.
#pragma once

#include <vector>

#include "core/base/str.h"

class QilI;

struct CoalesceCandidate {
  int tracker = -1;
  int partner = -1;  // candidate number; -1 none, -2 absorbed
  int group = 3;     // 1 black spot, 2 white spot, 3 any other kind
  int colour = 0;
  double dist2 = 1e20;
  double pos[3] = {0, 0, 0};
};

class CoalesceClosestTool {
public:
  explicit CoalesceClosestTool(QilI* scene) : scene(scene) {}

  // Runs inside the caller's open undo hold; a trial (real false) writes
  // "Would merge away" into the result line. Returns the number of merges.
  int CoalesceClosest(bool real);

  QilI* scene;
  double maxdist = 0.00001;
  int maxmerge = 100;
  int igncolor = 0;
  Str result{"(no results yet)"};  // the dialog's result line
};

// The nearest compatible partner of each candidate of `work` (candidate
// numbers), judged on the candidates as they were before the pass; on the
// pool (quantum 1) when there is one and more than one entry.
void FindCoalescePartners(std::vector<CoalesceCandidate>* candidates, const std::vector<int>& work);
