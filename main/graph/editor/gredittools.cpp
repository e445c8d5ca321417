// The mouse tools' routing by handler name and the undo holds and capture
// the tools' drags share.
#include "graph/editor/gredittools.h"

#include <cstdlib>
#include <cstring>

#include "graph/editor/gredit.h"
#include "graph/editor/gredittools_pvt.h"
#include "graph/editor/greditpick.h"
#include "platform/cursor.h"
#include "platform/window.h"
#include "scene/qili.h"
#include "ui/viewrefresh.h"

// One record for the whole program, built on first use. It keeps the latest routed call, while
// count goes on rising from call to call.
GreditHandlerCall& GreditLastHandler() {
  static GreditHandlerCall call;
  return call;
}

void OpenToolHold(Gredit* e) { ReopenToolHold(e); }

// toolHold stands for one outstanding Begin. An open hold is cancelled first, which drops its
// changes, so holds never stack up.
void ReopenToolHold(Gredit* e) {
  if (e->toolHold) e->db->Cancel();
  e->db->Begin(QM_BEGIN_TAG);
  e->toolHold = true;
}

void RevertToolHold(Gredit* e) {
  // The hold stays open after the revert, so a drag can apply its next step from the state at the
  // press.
  if (e->toolHold) e->db->RevertToSubStart();
}

void AcceptToolHold(Gredit* e, const char* label) {
  if (!e->toolHold) return;
  e->toolHold = false;
  e->db->Accept(label);
}

void CancelToolHold(Gredit* e) {
  if (!e->toolHold) return;
  e->toolHold = false;
  e->db->Cancel();
}

void EndToolDrag(Gredit* e) {
  // Cleared first: releasing the capture sends WM_CAPTURECHANGED.
  e->dragMode = 0;
  e->boxActive = false;
  if (GetCapture() == e->hwnd) ReleaseCapture();
  // ShowCursor moves a system-wide display count rather than setting a state, so cursorHidden
  // pairs one hide with one show.
  if (e->cursorHidden) {
    ShowCursor(TRUE);
    e->cursorHidden = false;
  }
}

void CaptureToolDrag(Gredit* e, int mode, int x, int y, bool hide) {
  e->dragMode = mode;
  e->dragStartPoint = POINT{x, y};
  e->dragMoved = false;
  SetCapture(e->hwnd);
  if (hide && !e->cursorHidden) {
    ShowCursor(FALSE);
    e->cursorHidden = true;
  }
}

bool PastThreshold(Gredit* e, int x, int y) {
  // A press at x = 100 is still a click at 104 and becomes a drag at 105.
  return std::abs(x - e->dragStartPoint.x) > 4 || std::abs(y - e->dragStartPoint.y) > 4;
}

void CancelToolDrag(const ToolMsg& m) {
  Gredit* e = m.e;
  CancelToolHold(e);
  e->boxActive = false;
  // On WM_CAPTURECHANGED the capture has already gone, so there is nothing to release and showing
  // the cursor is enough.
  if (m.msg == WM_RBUTTONDOWN) {
    EndToolDrag(e);
  } else if (e->cursorHidden) {
    ShowCursor(TRUE);
    e->cursorHidden = false;
  }
  UpdateAllViews(e->db, 0);
}

void FinishToolDrag(Gredit* e, const char* label) {
  // Accepted before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once, and a
  // cancel step run from it must find no open hold.
  AcceptToolHold(e, label);
  EndToolDrag(e);
  UpdateAllViews(e->db, 0);
}

namespace {

void Note(const char* name, UINT msg, int x, int y, int value) {
  GreditHandlerCall& c = GreditLastHandler();
  // The right side is built in full before the assignment, so the old count is read before it is
  // overwritten.
  c = GreditHandlerCall{name, msg, x, y, value, c.count + 1};
}

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

int GreditToolHandler(Gredit* editor, const char* name, UINT msg, WPARAM wParam, LPARAM point,
                      int x, int y, int alt) {
  Note(name, msg, x, y, -2);
  const ToolMsg m{editor, msg, wParam, point, x, y, alt};
  if (Is(name, "Toolbox")) return ToolboxHandler(m);
  if (Is(name, "TimeWidget")) return TimeWidgetHandler(m);
  if (Is(name, "Drag1")) return RowSelectDrag(m, false);
  if (Is(name, "DragYardNoKey")) return RowSelectDrag(m, true);
  if (Is(name, "YardNoKey")) return TrackRowTool(m);
  // A name not matched above goes on to the canvas tools, whereas GreditListHandler returns 0 for
  // an unmatched name. Both have noted the call by then.
  return CanvasToolHandler(m, name);
}

int GreditListHandler(Gredit* editor, const char* name, UINT msg, WPARAM wParam, LPARAM point,
                      ChannelNode* tree, int x, int y, int alt, ChannelNode* node, int value) {
  Note(name, msg, x, y, value);
  const ToolMsg m{editor, msg, wParam, point, x, y, alt};
  if (Is(name, "Color")) return ColorHandler(m, tree, node, value);
  if (Is(name, "Visible")) return VisibleHandler(m, node);
  if (Is(name, "Lock")) return LockHandler(m, node);
  if (Is(name, "Enable")) return EnableHandler(m, node);
  if (Is(name, "MasterDraw")) return MasterDrawHandler(m, node);
  if (Is(name, "MasterInclude")) return MasterIncludeHandler(m, node);
  if (Is(name, "Name")) return NameHandler(m, node, value);
  return 0;
}
