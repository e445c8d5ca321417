// The view area ("QuadView"): the child of the main window that holds one
// window per pane of the current viewport layout: camera views, 3-D
// viewports, the graph editor, the tile view and the other pane kinds. Its
// panes sit between gutters 6 pixels wide (the top edge keeps a strip for
// the pane buttons: the type menu at the left, maximise at the right); the
// gutters drag, a right click restores the layout's home placements. Every
// edit is one undoable change of the preset store. Pixel sizes double on a
// double-resolution display. Main thread only.
#pragma once

#include "core/undo.h"
#include "core/base/win32.h"

class QilI;

// One pane: its type (ui/vumgr.h), where it is and where it returns to, as
// fractions of the view area, its window, its edges in pixels, the edges of
// the drag step being tried and the rectangle its window takes.
struct QuadPane {
  int type = 0;
  double place[4] = {0, 0, 1, 1};
  double home[4] = {0, 0, 1, 1};
  HWND window = nullptr;
  int split[4] = {0, 0, 0, 0};
  int work[4] = {0, 0, 0, 0};
  int frame[4] = {0, 0, 0, 0};
};

void RegisterQuadView();
LRESULT QuadViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Destroys the pane windows and makes them again from the layout named by
// the scene's layout name (the first layout when none has it, the name
// kept); a scene without layouts gets the "Splash" layout. A pane whose
// window class is not registered gets a placeholder labelled with its name.
void ReloadViewportLayouts(QilI* scene);
// Makes `name` the current layout and rebuilds the panes; a change of name
// writes a "ChangeView" usage record with the time spent in the old one.
void ChangeViewLayout(QilI* scene, const char* name);
// The panes' edges and frames for a view area of w x h; their windows move.
void LayoutPanes(QilI* scene, int w, int h);
// What a client point of the view area is on: 0 nothing, 1 a vertical
// gutter, 2 a horizontal one, 3 a crossing, 4 a pane's type-menu button,
// 5 its maximise button (then *pane is the pane).
int HitTestQuad(QilI* scene, int x, int y, int* pane);
// The layouts of a scene from an older version (scene settings): they
// replace the scene's layouts inside the reader's store transaction. 1 when
// the scene had some.
int InitViewportLayouts(QilI* scene);
// The panes of the scene's view area (empty before it is made).
int QuadPaneCount(QilI* scene);
const QuadPane* QuadPaneAt(QilI* scene, int index);

// The undo record that brackets every layout edit: undoing or redoing the
// edit ends by rebuilding the panes of the program's scene interface from
// the store. Holds no data.
class WFPUndoViewportLayout : public IUndo {
public:
  void Undo() override { Rebuild(); }
  void Redo() override { Rebuild(); }
  void GetName(Str* out) override;
  int64_t Size() override { return 8; }

private:
  static void Rebuild();
};
