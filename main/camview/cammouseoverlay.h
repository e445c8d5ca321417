// Mouse overlays of the camera views: objects offered a camera view's mouse
// messages before the view handles them. The scene interface holds two
// slots, asked in this order: the script overlay (a script's pick) and the
// tool overlay (the flex, roto and planar tools). The first non-zero answer
// consumes the message. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

class CamMouseOverlay {
 public:
  virtual ~CamMouseOverlay() = default;
  // Non-zero when the message was consumed.
  virtual int OnMouse(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual const char* Name() = 0;

  // Set when the overlay goes with its scene interface: it then calls back
  // into nothing (no script end functions) while it is deleted.
  int silenced = 0;
};

// Window message posted to the main window to refresh all views later (its
// window procedure knows it as WMU_UPDATEALLVIEWS).
constexpr UINT WMU_DEFERREDREFRESH = 3876;

// Offers the message to the script overlay, then to the tool overlay.
int DispatchCamMouseOverlays(QilI* scene, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Puts an overlay into the script slot (deleting the one there, whose
// destructor may call back into the slot) or empties it (null).
void SetScriptCamOverlay(QilI* scene, CamMouseOverlay* overlay);
// Puts an overlay into the tool slot (deleting the one there) or empties it.
void SetToolCamOverlay(QilI* scene, CamMouseOverlay* overlay);
// Empties the script slot without deleting what was there.
CamMouseOverlay* TakeScriptCamOverlay(QilI* scene);
