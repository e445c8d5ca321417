// Stand-in for the alignment of a scene to its lines ("Align!") until the
// line-up solver is built: the request is kept, nothing is aligned.
#pragma once

#include "scene/objaxs.h"

class QilI;

struct LineupRequest {
  ObjRef object{-1};
  int frame = -1;
  double tiltStep = 0, panStep = 0, rollStep = 0;  // start-orientation grid, degrees
  int offerEach = 0;  // Control held: each solution is offered in turn
};

// Records the request; answers 0 (nothing aligned).
int RunLineup(QilI* scene, const LineupRequest& request);
// The last request and how many were made, for tests.
const LineupRequest& LastLineupRequest();
int LineupRequestCount();
