// Stand-in for the automatic coordinate-system assignment, whose search for
// an origin, axes and scale among the solved trackers is not built yet.
// Phases reach it only through these two names.
#pragma once

#include "platform/win32.h"
#include "scene/objaxs.h"

class Phase;

// The assignment's work object, bound to the phase it reads and writes
// through; no object and no frame are chosen until the assignment runs.
struct AutoCoordSys {
  explicit AutoCoordSys(Phase* phase) : phase(phase) {}
  // Frees the work buffers; the binding stays.
  void Free() {}

  Phase* phase;  // not owned
  ObjRef object{-1};
  int frame = -1;
};

// Assigns coordinates to the camera and its attached objects; 1 on
// success, 0 on failure. Anything but a camera is refused with the message
// box "Only permitted for cameras" on `owner`. Until the search is built a
// camera whose trackers (its own and its attached objects', as the phase
// sees them) carry no axis locks succeeds unchanged, and one that has some
// fails with a message box saying the assignment is not available; onlySelected
// is not looked at.
int AssignAutomaticCoords(AutoCoordSys* acs, const ObjRef& camera, HWND owner, int onlySelected);
