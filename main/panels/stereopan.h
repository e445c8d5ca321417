// The stereo geometry panel: a floating window in which the user states how
// the two cameras of a stereo pair relate (six channels, each with a
// constraint mode, a lock-to value and a weight), picks the dominant camera,
// sees the relationship the solve produced and moves one or both cameras to
// obey the channels. Everything it edits lives on the left shot of the
// active shot's pair. Main thread only.
#pragma once

#include "core/base/win32.h"

class QilI;

constexpr int kStereoPanelTemplate = 204;

// The panel's state, kept for the rest of the program run and in its view
// state under the names in the comments.
struct StereoPanelState {
  int showMode = 0;  // "show_stereo_mode": 0 actual values, 1 actual minus commanded
  int makeKeys = 0;  // "make_keys": 1 shows and keys at the current frame, 0 at the shot's start
  int saveTo = 3;    // "save_to": bit 0 seed path, bit 1 solved path
  int liveUpdate = 0;  // "live_upd": 0 off, 1 left, 2 both, 3 right camera
  int showMore = 0;  // "show_more": the lower part is shown
};
StereoPanelState& TheStereoPanelState();

// Shot > Stereo Geometry and Window > Stereo Locking: closes the open panel,
// else opens it.
void ToggleStereoPanel(QilI* scene);
void StereoPanelRefresh(QilI* scene, HWND panel);
INT_PTR StereoPanelProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void RegisterStereoPanelTips();
