// Stand-in for the graph editor until it is built: the next-tracker step
// only records its calls.
#pragma once

class Gredit;

struct GreditToolCalls {
  int stepTracker = 0, stepNext = -1, stepOrder = -1;
};
GreditToolCalls& GreditToolStandIn();

void GreditStepToNextTracker(Gredit* editor, int next, int order);
