// Stand-ins for the graph editor's tools: see the header.
#include "graph/gredittools_standin.h"

#include "graph/gredit.h"
#include "platform/window.h"

// Stands in for the graph editor's tools by counting calls and keeping the latest arguments in two
// function-local statics, which callers reach by reference to read back or reset.
GreditToolCalls& GreditToolStandIn() {
  static GreditToolCalls calls;
  return calls;
}

void GreditApproxKeysDialog(Gredit*) { ++GreditToolStandIn().approxDialog; }

void GreditStepToNextTracker(Gredit*, int next, int order) {
  GreditToolCalls& c = GreditToolStandIn();
  ++c.stepTracker;
  c.stepNext = next;
  c.stepOrder = order;
}


GreditHandlerCall& GreditLastHandler() {
  static GreditHandlerCall call;
  return call;
}

int GreditToolHandler(Gredit*, const char* name, UINT msg, WPARAM, LPARAM, int x, int y, int) {
  GreditHandlerCall& c = GreditLastHandler();
  // The old count is read before the assignment replaces the whole record, so it carries on while
  // the other fields describe only the latest call. The name is kept as a pointer, so its text
  // must outlive the record.
  c = GreditHandlerCall{name, msg, x, y, -2, c.count + 1};
  return 0;
}

int GreditListHandler(Gredit*, const char* name, UINT msg, WPARAM, LPARAM, ChannelNode*, int x,
                      int y, int, ChannelNode*, int value) {
  GreditHandlerCall& c = GreditLastHandler();
  c = GreditHandlerCall{name, msg, x, y, value, c.count + 1};
  return 0;
}


void GreditEditNumZone(Gredit* editor, ChannelNode*, int value) {
  GreditHandlerCall& c = GreditLastHandler();
  c = GreditHandlerCall{"EditNumZone", WM_LBUTTONDBLCLK, 0, 0, value, c.count + 1};
}
