// The camera views' mouse drag. Only one drag runs at a time in all camera
// views together, so its state lives with the scene interface, next to the
// settings of the panels that change what a click in a camera view does.
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/tab.h"
#include "core/base/win32.h"
#include "scene/types/datatypes.h"

struct CamDragState {
  int mouseMode = 0;       // the drag running (camview/cammouse.h); 0 idle
  int dragMoved = 0;       // the drag went past its dead zone (offsets, zoom)
  POINT lastMouse{0, 0};   // reference point in client pixels
  POINT downMouse{0, 0};   // press point; during a lasso, the last point added
  double downPan[2] = {0, 0};
  Tab<Point> lassoPts;     // the lasso polygon in normalised image coordinates
  // The polygon of the last lasso that selected (two points or more), kept
  // after its release for the tools that work within it.
  Tab<Point> lastLasso;
  int dragIndex = 0;       // checkline part being dragged
  int dragStarted = 0;     // a tracker or checkline drag passed its dead zone
  int offsetDragActive = 0;
  int64_t noteRuid = 0;    // the unique id of the note last pressed on
  Point noteStart{0, 0};   // its location at the press
  int cursorHidden = 0;    // the drag hid the cursor
  HWND view = nullptr;     // the camera view window the drag runs in
  // What the panels ask a click to do instead of the usual.
  int mattePickPending = 0;  // keying: take the screen colour
  int coordPickMode = 0;     // coordinate panel: pick a tracker
  int lightRayMode = 0;      // light panel: aim a ray at a tracker
  int showBlips = 0;         // feature panel: blips are clickable
};

// The last lasso as x y pairs, not closed; empty when none was drawn.
inline std::vector<double> LastLassoXY(const CamDragState& drag) {
  std::vector<double> xy;
  for (int i = 0; i < drag.lastLasso.Count(); ++i) {
    xy.push_back(drag.lastLasso[i].x);
    xy.push_back(drag.lastLasso[i].y);
  }
  return xy;
}
