// Stand-ins for the graph editor: see the header.
#include "graph/editor/gredittools_standin.h"

GreditToolCalls& GreditToolStandIn() {
  static GreditToolCalls calls;
  return calls;
}

void GreditStepToNextTracker(Gredit*, int next, int order) {
  GreditToolCalls& c = GreditToolStandIn();
  ++c.stepTracker;
  c.stepNext = next;
  c.stepOrder = order;
}
