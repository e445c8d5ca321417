// Stand-ins for the graph editor's tools: see the header.
#include "graph/gredittools_standin.h"

#include "graph/gredit.h"
#include "platform/window.h"

GreditToolCalls& GreditToolStandIn() {
  static GreditToolCalls calls;
  return calls;
}

namespace {
void Work(Gredit* editor) {
  if (GreditToolStandIn().work) GreditToolStandIn().work(editor);
}
}  // namespace

std::vector<GreditSelKey> GreditSelectedKeys(Gredit*, ChannelNode*) { return {}; }

void GreditDeleteSelKeys(Gredit* editor, ChannelNode*, int all) {
  ++GreditToolStandIn().deleteSelKeys;
  GreditToolStandIn().deleteAll = all;
  Work(editor);
}

void GreditSetSelKeyTypes(Gredit* editor, ChannelNode*, int linear) {
  ++GreditToolStandIn().setKeyTypes;
  GreditToolStandIn().linear = linear;
  Work(editor);
}

int GreditDoExactify(Gredit* editor, ChannelNode*) {
  ++GreditToolStandIn().exactify;
  Work(editor);
  return GreditToolStandIn().exactifyAnswer;
}

void GreditApproxKeysDialog(Gredit*) { ++GreditToolStandIn().approxDialog; }

void GreditStepToNextTracker(Gredit*, int next, int order) {
  GreditToolCalls& c = GreditToolStandIn();
  ++c.stepTracker;
  c.stepNext = next;
  c.stepOrder = order;
}

int GreditMouseDispatch(Gredit* editor, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != kGreditTipText || !editor->graff || !wParam) return 0;
  const int x = static_cast<int16_t>(LOWORD(lParam)), y = static_cast<int16_t>(HIWORD(lParam));
  const int gy = editor->clientH - 1 - y;
  const RECT& c = editor->canvas;
  if (x < c.left || x >= c.right || gy < c.bottom || gy >= c.top) return 0;
  return editor->CurveTipText(x, y, reinterpret_cast<Str*>(wParam)) ? 1 : 0;
}

bool GreditTrackTipText(Gredit*, int, int, Str*) { return false; }
void FetchGreditKeySelection(Gredit*, ChannelNode*) {}
void GreditTimeStatusLine(Gredit*) {}
