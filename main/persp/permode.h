// A mouse mode of the perspective view. Modes are program-wide singletons
// shared by every view (so one mode drag runs at a time); the view calls
// them through these fourteen operations. Main thread only.
#pragma once

#include <cstdint>

class Perspect;

// Whether the Command key (reported as VK_MENU) is down.
int CommandKeyDown();
// Whether the view looks through a valid camera row that is a render
// camera (one whose shot has no footage), whose keys the modes may write.
bool LockedToRenderCamera(Perspect* view);

class PerspectMode {
 public:
  virtual const char* GetName() = 0;
  // Tells instances of one name apart (their command id); 0 for most.
  virtual int GetWhich() { return 0; }
  // Left-button drag: 1 accepted, 0 refused (no drag starts).
  virtual int ButtonDown(Perspect* view, int x, int y, int keyFlags);
  virtual int ButtonUp(Perspect* view, int x, int y, int keyFlags);
  virtual int Drag(Perspect* view, int x, int y, int keyFlags);
  virtual void Cancel(Perspect* view);
  virtual int HidesCursor() { return 0; }
  // Middle-button navigation, the same for every mode.
  virtual int NavigateDown(Perspect* view, int x, int y, int keyFlags);
  virtual int NavigateUp(Perspect* view);
  // Fills the start record of a navigation drag at the press point: the
  // view's camera, offset and lock, a fresh pivot, and the undo hold of a
  // locked render camera.
  void StartNavigation(Perspect* view, int x, int y);
  // One step of the navigation drag (perspnav.cpp): command is 1 while the
  // Command key is down. 1 when only the view changed, 2 when a locked
  // render camera was keyed.
  virtual int NavigateDrag(Perspect* view, int x, int y, int keyFlags, int command);
  virtual void NavigateCancel(Perspect* view);
  virtual int NavigateHidesCursor() { return 1; }
  // The view's stroke timers: 39 (a brush's steps) and 49 (its preview).
  virtual void Timer(Perspect* view, int id) {}
  // Non-zero when the mode used the wheel.
  virtual int Wheel(Perspect* view, int notches, int x, int y) { return 0; }

  int pressX = 0, pressY = 0;  // view pixels of the drag's press

  // The navigation drag's saved view, put back by NavigateCancel.
  int navPrevX = 0, navPrevY = 0;
  double navSavedLocation[12] = {};
  double navSavedOffset[2] = {};
  int navSavedLock = -1;
  double navPivot[3] = {};
  int navPivotValid = 0;
  int navStep = 0;
  double navStepSize = 1;           // world units per pixel
  double navToCamera[3] = {};       // unit vector from the pivot to the camera
  int navHoldOpen = 0;

 protected:
  ~PerspectMode() = default;
};
