// The curve tools of the camera views while the flex panel is the active
// panel: a FlexOverlay draws a new curve point by point, drags control
// points and whole curves, inserts (Shift-click) and deletes points, removes
// keys, picks a flex's start or end point and runs a rough import on a
// clicked curve. Each finished operation leaves at most one undo step, an
// abandoned one none. Main thread only.
#pragma once

#include "camview/cammouseoverlay.h"
#include "core/base/win32.h"

class CamView;
class QilI;
class Thing;

// The flex panel's run-time settings the camera views act on.
struct FlexPanelState {
  int pickMode = 0;    // 0 none; -2 the next pick sets the start point, -3 the end point
  int roughArmed = 0;  // the next click on a curve runs a rough import
};
FlexPanelState& TheFlexPanelState();

// The selected flex (its result) and curve: from the selection's flex and
// curve rows; a curve's parent counts as the flex when only a curve is
// selected. -1 without.
int GetSelectedFlexCurve(QilI* scene, int* curve);

class FlexOverlay : public CamMouseOverlay {
 public:
  FlexOverlay(QilI* scene, HWND panel) : scene_(scene), panel_(panel) {}
  int OnMouse(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  const char* Name() override { return "FlexOverlay"; }

 private:
  QilI* scene_;
  HWND panel_;
};
void InstallFlexOverlay(QilI* scene, HWND panel);

// The overlay's body for a view record (tests drive views without windows).
int HandleFlexMouseInView(QilI* scene, CamView* view, UINT msg, WPARAM wParam, LPARAM lParam);

// Stores the picked item's position (a tracker, seed or extra point, or a
// point of a flex) in the selected flex's host coordinates as its start or
// end point, as the pick mode says, and ends the pick mode. Anything else
// changes nothing and leaves the mode armed.
void SetFlexEndFromPick(QilI* scene, Thing* item);

// Runs a rough import on the curve of a clicked item (the dialog asks for
// the tracker count and the key spacing); a message when it is no curve or
// no tracker is selected. Inside the caller's hold.
void RoughCurveImport(QilI* scene, Thing* clicked);
