// The roto tools of the camera views: while the roto panel is the active
// panel its RotoOverlay gets the views' mouse first. It selects splines and
// control points, drags points and whole splines (move, Control rotate,
// Alt or Command scale, both together), inserts and deletes points, removes
// keys, switches corners, draws new splines point by point, drags out boxes
// and circles, and applies a tracker's track to a control point. Each
// operation keeps one undo hold from press to release (placing: from the
// first click to the right click) and leaves at most one undo step. Main
// thread only.
#pragma once

#include "camview/cammouseoverlay.h"
#include "core/base/win32.h"

class CamView;
class QilI;

class RotoOverlay : public CamMouseOverlay {
 public:
  RotoOverlay(QilI* scene, HWND panel) : scene_(scene), panel_(panel) {}
  int OnMouse(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  const char* Name() override { return "RotoOverlay"; }

 private:
  QilI* scene_;
  HWND panel_;
};

// The overlay's body for a camera view window (lParam: the client position,
// signed x in the low and y in the high 16 bits); 1 when handled.
int HandleRotoMouse(QilI* scene, HWND panel, HWND view, UINT msg, WPARAM wParam, LPARAM lParam);
// The same for a view record (tests drive views without windows).
int HandleRotoMouseInView(QilI* scene, HWND panel, CamView* view, UINT msg, WPARAM wParam, LPARAM lParam);

// Puts a new RotoOverlay for the panel into the camera views' tool slot,
// deleting the one there.
void InstallRotoOverlay(QilI* scene, HWND panel);

// Applies the one selected tracker's track to the control point the last
// press hit (the hand edit's row and point): its relative motion (Yes) or
// its absolute position (No). 1 when it keyed, 0 when it did nothing (only
// a wrong tracker count is reported). Runs inside the caller's hold.
int ImportTrackerToCP(QilI* scene);
