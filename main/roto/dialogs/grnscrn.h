// The "Screen Keying Control" dialog: edits the active shot's key settings,
// finds the key colour, and sets the run-time display flags of the key
// (checkerboard opacity, mask, eyedropper). Modeless, one at a time.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int IDD_GRNSCRN = 161;
enum : int {
  IDC_GS_ENABLE = 1493,
  IDC_GS_SWATCH = 1494,
  IDC_GS_AUTO = 1495,
  IDC_GS_RESET = 1497,
  IDC_GS_LUMA = 1499,
  IDC_GS_CHROMA = 1501,
  IDC_GS_HUE = 1503,
  IDC_GS_TOLERANCE = 1505,
  IDC_GS_RADIUS = 1507,
  IDC_GS_COVERAGE = 1509,
  IDC_GS_MASK = 2410,
  IDC_GS_OVERLAY = 2411,
  IDC_GS_EYEDROPPER = 2412,
};

// The menu command: closes an open dialog; otherwise sets the active shot
// up for keying when its keying is off (one undo step) and opens it.
void OpenGreenScreenDialog(QilI* scene);
INT_PTR GreenScreenDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// Loads every control from the active shot and the run-time flags.
void RefreshGreenScreenDialog(QilI* scene, HWND dialog);
// The camera view's click with the eyedropper on: the key set from the
// frame's colour at the image point (x, y) (-1..1, y down), one step; the
// eyedropper goes off. False (nothing done) with it off or off the image.
bool PickKeyColor(QilI* scene, int shot, double x, double y);

// The run-time state of keying: not saved with the scene.
struct GreenScreenRunState {
  HWND dialog = nullptr;
  HWND tooltips = nullptr;
  int showMask = 0;
  int eyedropper = 0;
  int controlInDrag = 0;
  bool holdOpen = false;
};
GreenScreenRunState& TheGreenScreenState();
