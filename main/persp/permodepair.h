// "Add Stereo 2nd": looking through the stereo partner of the active
// object, a click clones the one selected tracker into the partner camera at
// the clicked point, pairs the two as opposites, tracks the new one at the
// frame and lets the drag slide it into place with a fine gain (Shift
// coarser, Control finer). Main thread only.
#pragma once

#include "persp/permode.h"

// The refusal sound of the mode; the display's beep unless a test puts its
// own in.
extern void (*ThePerspPairAlert)();

class AddPairMode : public PerspectMode {
 public:
  const char* GetName() override { return "Add Stereo 2nd"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override;
  int Drag(Perspect* view, int x, int y, int keyFlags) override;
  int ButtonUp(Perspect* view, int x, int y, int keyFlags) override;
  void Cancel(Perspect* view) override;
  int HidesCursor() override { return 1; }

  int newTracker = -1;
  double pos[2] = {0, 0};  // the new tracker's key at the anchor (pressX, pressY)
  double gain = 0.25;
};
