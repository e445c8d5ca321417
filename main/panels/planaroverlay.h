// The planar panel's camera-view mouse overlay: creating a planar tracker
// by clicking its four corners, and reshaping the one selected planar
// tracker by the part under the mouse (camview/camplanar.h): moving it, its
// corners, rescaling, rotating, its reference point, its pyramid's apex and
// its search region; Shift right-clicks delete keys and a double click keys
// the corners. Each drag is one undo step (none when it never moved 5
// pixels). Main thread only.
#pragma once

#include "camview/cammouseoverlay.h"
#include "core/base/win32.h"

class CamView;
class QilI;

// Drag modes of the planar overlay (beside the camera view's own, which
// stay below 200).
enum : int {
  kPlanarCreate = 201,
  kPlanarMove = 401,
  kPlanarCorner = 402,
  kPlanarRescale = 403,
  kPlanarRotate = 404,
  kPlanarReference = 410,
  kPlanarApex = 411,
  kPlanarMoveSearch = 501,
  kPlanarSearchCorner = 502,
  kPlanarRescaleSearch = 503,
  kPlanarRotateSearch = 504,
};

// The planar panel's controls the overlay reads.
enum : int {
  kPlanarCreateButton = 1052,
  kPlanarMotionBox = 2150,
  kPlanarDetailBox = 2157,
  kPlanarLightingBox = 2156,
  kPlanarSearchU = 1045,
  kPlanarSearchV = 1047,
  kPlanarRotationSpin = 2153,
  kPlanarScaleSpin = 2154,
  kPlanarGainSpin = 1048,
  kPlanarBrightnessSpin = 1051,
  kPlanarSwatch = 1605,
};

// The drag in progress (one at a time in the program).
struct PlanarDragState {
  int mode = 0;
  int moved = 0;
  POINT down{0, 0};          // press, client pixels
  double press[2] = {0, 0};  // press, image coordinates
  double anchor[2] = {0, 0};
  int handle = -1;
  int clicks = 0;            // corners placed while creating; mask vertices committed
  double pressPlane[2] = {0, 0};  // press, plane coordinates (moving a whole mask)
  int tracker = -1;          // the tracker being created or reshaped
  int cursorHidden = 0;
  CamView* view = nullptr;
};
PlanarDragState& ThePlanarDrag();
// The drag's hold on the pointer: the view captures the mouse (the pointer
// hidden when asked) until the release, which shows it again.
void PlanarCaptureMouse(CamView* view, bool hide);
void PlanarHidePointer();
void PlanarReleaseMouse(CamView* view, bool releaseCapture);

// Handles one mouse message of the camera view: 0 not handled, 1 handled,
// 2 handled during a tracker move.
int PlanarOverlayMouse(QilI* scene, HWND panel, CamView* view, UINT msg, WPARAM wParam, LPARAM lParam);
// Starts creating a planar tracker at the client point (the first click).
void CreatePlanarTrackerAt(QilI* scene, CamView* view, HWND panel, POINT pt);

class PlanarOverlay : public CamMouseOverlay {
 public:
  PlanarOverlay(QilI* scene, HWND panel) : scene(scene), panel(panel) {}
  ~PlanarOverlay() override = default;
  int OnMouse(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
  const char* Name() override { return "PlanarOverlay"; }

  QilI* scene;
  HWND panel;
};

// Puts a new planar overlay of the panel into the scene's tool slot,
// deleting the one there.
void InstallPlanarOverlay(QilI* scene, HWND panel);
// Installs what the camera view asks of the planar floor: the search
// region, in-plane mask outlines and the C-key creation.
void InstallPlanarViewHooks();
