// What the image view's painting and mouse handling share: the mouse modes
// and the camera's trackers as the view places them.
#pragma once

#include "core/base/tab.h"
#include "core/base/win32.h"

class PrepUI;

enum : int {
  kPrepMouseIdle = 0,
  kPrepMouseMoveRoi = 1,
  kPrepMouseSizeRoi = 2,
  kPrepMousePoi = 3,
  kPrepMouseCheckLine = 4,
  kPrepMouseLasso = 8,
  kPrepMouseScrub = 55,
};

// Planes of ToView.
enum : int { kPlanePadded = 0, kPlaneFinal = 1, kPlaneSource = 2 };

struct PrepViewTracker {
  int row;
  double pos[2];  // padded plane
};

// The trackers of the shot's camera that have a position at the whole
// frame, each list in the camera's order. A shot without a camera has none.
void CollectViewTrackers(PrepUI* ui, int frame, Tab<PrepViewTracker>* selected, Tab<PrepViewTracker>* unselected);

// The pipeline flags the view paints with: PREP_BYPASS while the "Enable"
// toggle bypasses, PREP_PADDED while the padded plane is shown.
int PrepViewFlags(PrepUI* ui);
void PaintPrepView(PrepUI* ui, HWND window);
