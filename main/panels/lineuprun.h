// The lens panel's "Align!": Align Scene over the examined object's
// checklines, with the panel's start grid, the program's own question dialog
// and the views refreshed after each move.
#pragma once

#include "scene/objaxs.h"

class QilI;

struct LineupRequest {
  ObjRef object{-1};
  int frame = -1;
  double tiltStep = 0, panStep = 0, rollStep = 0;  // start-orientation grid, degrees
  int offerEach = 0;  // Control held: each solution is offered in turn
};

// 1 when a placement was accepted.
int RunLineup(QilI* scene, const LineupRequest& request);
