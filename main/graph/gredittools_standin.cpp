// Stand-ins for the graph editor's tools: see the header.
#include "graph/gredittools_standin.h"

#include "graph/gredit.h"
#include "platform/window.h"

void BuildGreditToolbars(Gredit*) {}

void GreditCommand(Gredit* editor, WPARAM) { RedrawWindow(editor->hwnd, nullptr, nullptr, 0x181); }

int GreditMouseDispatch(Gredit* editor, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kGreditTipText || !editor->graff || !wParam) return 0;
  const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
  const int gy = editor->clientH - 1 - y;
  const RECT& c = editor->canvas;
  if (x < c.left || x >= c.right || gy < c.bottom || gy >= c.top) return 0;
  return editor->CurveTipText(x, y, reinterpret_cast<Str*>(wParam)) ? 1 : 0;
}

void DrawGreditTracks(Gredit*, ChannelNode*) {}
bool GreditTrackTipText(Gredit*, int, int, Str*) { return false; }
void DrawGreditTimeWidget(Gredit*) {}
void SyncGreditToolbars(Gredit*) {}
void FetchGreditKeySelection(Gredit*, ChannelNode*) {}
void GreditTimeStatusLine(Gredit*) {}
