// The camera views' mouse drag. Only one drag runs at a time in all camera
// views together, so its state lives with the scene interface, next to the
// settings of the panels that change what a click in a camera view does.
// Main thread only.
#pragma once

#include <cstdint>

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
