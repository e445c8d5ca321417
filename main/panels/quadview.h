// The view area ("QuadView"): the child of the main window that holds one
// window per pane of the current viewport layout: camera views, 3-D
// viewports, the graph editor, the tile view and the other pane kinds. Its
// panes sit between gutters 6 pixels wide (the top edge keeps a strip for
// the pane buttons). Main thread only.
#pragma once

#include "platform/win32.h"

class QilI;

// One pane: its type (ui/vumgr.h), where it is and where it returns to, as
// fractions of the view area, its window, its edges in pixels and the
// rectangle its window takes.
struct QuadPane {
  int type = 0;
  double place[4] = {0, 0, 1, 1};
  double home[4] = {0, 0, 1, 1};
  HWND window = nullptr;
  int split[4] = {0, 0, 0, 0};
  int frame[4] = {0, 0, 0, 0};
};

void RegisterQuadView();
LRESULT QuadViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Destroys the pane windows and makes them again from the layout named by
// the scene's layout name (the first layout when none has it); a scene
// without layouts gets the "Splash" layout.
void ReloadViewportLayouts(QilI* scene);
// Makes `name` the current layout and rebuilds the panes.
void ChangeViewLayout(QilI* scene, const char* name);
// The panes' edges and frames for a view area of w x h; their windows move.
void LayoutPanes(QilI* scene, int w, int h);
// The panes of the scene's view area (empty before it is made).
int QuadPaneCount(QilI* scene);
const QuadPane* QuadPaneAt(QilI* scene, int index);
