// The play bar under the views (template 188, texts under dialog 112):
// rewind, back to key, frame back, the frame field, play/stop, frame
// forward, forward to key, to the end, the playback direction and the two
// view resets. Its commands go to the action dispatcher. The tracking
// panels carry the same transport buttons (not 1065, 1066 and 1069) and set
// them up with UpdatePlayBar. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

enum : int {
  IDD_PLAYBAR = 188,
  IDD_PLAYBAR_TEXTS = 112,  // the play bar's id for translations and notes
  IDC_PB_REWIND = 1055,
  IDC_PB_BACK = 1060,
  IDC_PB_FORWARD = 1063,
  IDC_PB_TOEND = 1064,
  IDC_PB_RESETTBAR = 1066,
  IDC_PB_FRAME = 1067,
  IDC_PB_FILL = 1069,
  IDC_PB_BACKTOKEY = 1071,
  IDC_PB_TOKEY = 1075,
};

// The play bar's dialog procedure; the creation parameter is the scene
// interface.
INT_PTR PlayBarProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam);

// Sets up the transport buttons of `window` (flag 1 the play bar, which
// also gets the direction and view buttons; 0 a tracking panel): icons,
// the play button's states and press notice, the frame field reporting
// only when editing ends, and the tooltips of "playbar" with their keys.
void UpdatePlayBar(QilI* scene, HWND window, int flag);
// The transport icons alone on the six frame buttons of `window` (1055,
// 1060, 1063, 1064, 1071, 1075), for dialogs that step frames themselves;
// their captions stay their accessible names.
void GiveTransportIcons(HWND window);
