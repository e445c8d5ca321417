// What the perspective view's mouse reaches on the panels' floor above the
// view; start-up installs these. Unset: the keyboard focus stays where it
// is, and no flex end is ever waiting for a pick.
#pragma once

#include "core/base/win32.h"

class QilI;
class Thing;

struct PerspPanelHooks {
  // Moves the keyboard focus to the view for a button press.
  void (*grabFocus)(HWND window, UINT msg) = nullptr;
  // While the flex panel waits for a start or end point and a flex is
  // selected: the clicked item (null: nothing) becomes that end when it is
  // a point, and true; false when nothing waits.
  bool (*pickFlexEnd)(QilI* scene, Thing* item) = nullptr;
};
extern PerspPanelHooks ThePerspPanelHooks;
