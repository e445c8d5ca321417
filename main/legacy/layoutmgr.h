// The older build's "Viewport Layout Manager" (dialog 126): the layouts of
// the list in memory edited on a working copy, the panes of one shown on
// the "VuMgr" canvas, with the pane-type (127) and layout-name (128)
// prompts. OK takes the copy; Reset/Reload and Save All act on the list
// and its file at once. Main thread only.
#pragma once

#include "core/base/win32.h"
#include "legacy/layoutlist.h"

class QilI;

namespace legacy {

constexpr int kLayoutCanvas = 1188, kLayoutNames = 1123, kLayoutNameEdit = 1198;

// The state of one run, owned by OpenLayoutManager.
struct LayoutManagerRun {
  QilI* scene = nullptr;
  HWND dialog = nullptr, canvas = nullptr;
  LayoutEditor editor;
  HCURSOR savedCursor = nullptr;
};

// The menu command: runs dialog 126 on a copy of the list; 1 when it ended
// with OK (the list and the current layout then taken from the copy).
int OpenLayoutManager(QilI* scene, HWND parent);
INT_PTR LayoutManagerProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT LayoutCanvasProc(HWND canvas, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR PaneTypeProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
INT_PTR LayoutNameProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
// The canvas class "VuMgr" with LayoutCanvasProc.
void RegisterLayoutCanvas();

}  // namespace legacy
