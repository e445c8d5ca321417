// The graph editor's mouse tools: the node-list column handlers (visible,
// colour, lock, enable, master draw and include, name), the tool-box and
// time-bar toggles, tracker selection over list and track rows, and the
// canvas tools and their drags. The dispatcher (greditmouse.cpp) routes a
// message here by handler name; every routed call is noted in
// GreditLastHandler, so the routing can be checked apart from the effects.
// Main thread only.
#pragma once

#include "core/base/win32.h"

class ChannelNode;
class Gredit;

struct GreditHandlerCall {
  const char* name = nullptr;
  UINT msg = 0;
  int x = 0, y = 0;
  int value = -2;  // the list row's value; -2 for areas and drags
  int count = 0;
};
GreditHandlerCall& GreditLastHandler();

// The canvas tools ("CanvasSel" ...), the drags ("Drag1", "DragCanvasSel"
// ...) and the areas ("Toolbox", "TimeWidget"); 1 when a tip or cursor
// was set.
int GreditToolHandler(Gredit* editor, const char* name, UINT msg, WPARAM wParam, LPARAM point,
                      int x, int y, int alt);
// The node-list columns ("Color", "Lock", "Name" ...).
int GreditListHandler(Gredit* editor, const char* name, UINT msg, WPARAM wParam, LPARAM point,
                      ChannelNode* tree, int x, int y, int alt, ChannelNode* node, int value);

// Sets the parent's children from the anchor to index (both inclusive) to
// the state, extending the selection; anchor -1 runs from the nearest
// selected sibling (the nearer side, a tie to the one before), or from the
// first child when none is selected.
void SelectSiblingRange(ChannelNode* parent, int anchor, int index, bool state);
