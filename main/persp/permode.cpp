/*
 * Supplies the default mouse-mode behaviour: left-button calls that refuse the drag, and a
 * middle-button navigation drag that can be taken back. StartNavigation records the view as it
 * was, NavigateUp keeps the result and NavigateCancel restores the record. That record lives in
 * the mode object itself, so one drag must end before another starts.
 */
#include "persp/permode.h"

#include <cstring>

#include "persp/perspect.h"
#include "platform/keys.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {
constexpr int kControlFlag = 8;  // MK_CONTROL
}  // namespace

bool LockedToRenderCamera(Perspect* view) {
  // The row is checked before it is used, so a negative or outdated lockObject simply counts as
  // not locked.
  return view->lockObject >= 0 && view->lockObject < view->scene->GetSafeCount(A_OBJ) &&
         view->scene->IsRenderCamera(ObjRef{view->lockObject});
}

int CommandKeyDown() { return GetKeyState(VK_MENU) < 0 ? 1 : 0; }

int PerspectMode::ButtonDown(Perspect*, int, int, int) { return 0; }
int PerspectMode::ButtonUp(Perspect*, int, int, int) { return 0; }
int PerspectMode::Drag(Perspect*, int, int, int) { return 0; }
void PerspectMode::Cancel(Perspect*) {}

int PerspectMode::NavigateDown(Perspect* view, int x, int y, int keyFlags) {
  // With Maya-style navigation on, or not yet chosen, Control with the
  // middle button belongs to the view's time scrub.
  if ((keyFlags & kControlFlag) && PerspMayaNav() != 0) return 0;
  StartNavigation(view, x, y);
  return 1;
}

void PerspectMode::StartNavigation(Perspect* view, int x, int y) {
  navPrevX = x;
  navPrevY = y;
  std::memcpy(navSavedLocation, view->viewLocation, sizeof navSavedLocation);
  navSavedOffset[0] = view->offset2D[0];
  navSavedOffset[1] = view->offset2D[1];
  navSavedLock = view->lockObject;
  navPivot[0] = navPivot[1] = navPivot[2] = 0;
  navPivotValid = 0;
  navStep = 1;
  navStepSize = 1;
  // An undo hold is opened only when the drag can key a locked render camera; the flag tells
  // NavigateUp to accept it and NavigateCancel to roll it back.
  navHoldOpen = LockedToRenderCamera(view) ? 1 : 0;
  if (navHoldOpen) view->scene->Begin(QM_BEGIN_TAG);
}

int PerspectMode::NavigateUp(Perspect* view) {
  navPivotValid = 0;
  if (navHoldOpen) view->scene->Accept("Move render camera");
  navHoldOpen = 0;
  return 1;
}

void PerspectMode::NavigateCancel(Perspect* view) {
  std::memcpy(view->viewLocation, navSavedLocation, sizeof navSavedLocation);
  view->offset2D[0] = navSavedOffset[0];
  view->offset2D[1] = navSavedOffset[1];
  view->lockObject = navSavedLock;
  if (navHoldOpen) view->scene->Cancel();
  navHoldOpen = 0;
}
