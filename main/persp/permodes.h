// The mouse-mode singletons every perspective view shares, and the mode
// registry: the fixed table of all 46 instances through which a saved mode
// is found again and the toolbar buttons learn which mode is active.
#pragma once

#include "persp/permode.h"

// The default mode: the left button navigates like the middle one.
class NavPMode : public PerspectMode {
 public:
  const char* GetName() override { return "Navigate"; }
  int ButtonDown(Perspect* view, int x, int y, int keyFlags) override { return NavigateDown(view, x, y, keyFlags); }
  int ButtonUp(Perspect* view, int, int, int) override { return NavigateUp(view); }
  int Drag(Perspect* view, int x, int y, int keyFlags) override { return NavigateDrag(view, x, y, keyFlags, CommandKeyDown()); }
  void Cancel(Perspect* view) override { NavigateCancel(view); }
  int HidesCursor() override { return 1; }
};

// Registry rows that other code switches to by name.
enum PerspectModeRow : int {
  kNavRow = 0,
  kFovRow = 1,
  kPlaceRow = 4,
  kCreateRow = 8,
  kScrubRow = 10,
  kZoomRow = 11,
  kPaintAlphaRow = 13,
  kPaintLoopRow = 14,
  kAddPairRow = 21,
  kPerspectModeCount = 46,
};

// The instance of a registry row (0 .. kPerspectModeCount - 1), else null.
PerspectMode* PerspectModeAt(int row);
// The last registry instance with this name and variant; null when none.
PerspectMode* FindPerspectMode(const char* name, int which);
// The registry row whose pressed-for commands include `command`; -1 none.
int PerspectModeRowOfCommand(int command);
// Puts a mode built on a higher floor in place of the registry's shell of
// the same name and variant (start-up wiring); false when there is none.
bool ReplacePerspectMode(PerspectMode* mode);
