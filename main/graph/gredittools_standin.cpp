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


void FetchGreditKeySelection(Gredit*, ChannelNode*) {}
void GreditTimeStatusLine(Gredit*) {}

GreditHandlerCall& GreditLastHandler() {
  static GreditHandlerCall call;
  return call;
}

int GreditToolHandler(Gredit*, const char* name, UINT msg, WPARAM, LPARAM, int x, int y, int) {
  GreditHandlerCall& c = GreditLastHandler();
  c = GreditHandlerCall{name, msg, x, y, -2, c.count + 1};
  return 0;
}

int GreditListHandler(Gredit*, const char* name, UINT msg, WPARAM, LPARAM, ChannelNode*, int x,
                      int y, int, ChannelNode*, int value) {
  GreditHandlerCall& c = GreditLastHandler();
  c = GreditHandlerCall{name, msg, x, y, value, c.count + 1};
  return 0;
}

bool GreditCheckTimeDrag(Gredit*, int, int) { return false; }

void GreditEditNumZone(Gredit* editor, ChannelNode*, int value) {
  GreditHandlerCall& c = GreditLastHandler();
  c = GreditHandlerCall{"EditNumZone", WM_LBUTTONDBLCLK, 0, 0, value, c.count + 1};
}
