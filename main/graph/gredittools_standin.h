// Stand-ins for the graph editor's key-selection and key-time tools until
// they are built: the canvas and tracks tools (but zoom), the key drags,
// the tool-box and time-widget toggles and the node list's other columns
// answer 0 and record the call; a number-zone double click records its
// call; no key gains the keys that share its frame (the tracks-mode tooltip
// lists the keys it hits). The "Approximate Keys" dialog and the
// next-tracker step only record their calls.
#pragma once

#include "platform/win32.h"

class ChannelNode;
class Gredit;
class Str;

struct GreditToolCalls {
  int approxDialog = 0;
  int stepTracker = 0, stepNext = -1, stepOrder = -1;
};
GreditToolCalls& GreditToolStandIn();

// The mouse tools by name ("CanvasSel", "YardNoKey", "Drag8", "TimeSlider",
// "Name", ...): record the call, answer 0.
struct GreditHandlerCall {
  const char* name = nullptr;
  UINT msg = 0;
  int x = 0, y = 0;
  int value = -2;  // the list row's value; -2 for areas and drags
  int count = 0;
};
GreditHandlerCall& GreditLastHandler();
int GreditToolHandler(Gredit* editor, const char* name, UINT msg, WPARAM wParam, LPARAM point,
                      int x, int y, int alt);
int GreditListHandler(Gredit* editor, const char* name, UINT msg, WPARAM wParam, LPARAM point,
                      ChannelNode* tree, int x, int y, int alt, ChannelNode* node, int value);
void GreditEditNumZone(Gredit* editor, ChannelNode* node, int value);

void GreditApproxKeysDialog(Gredit* editor);
void GreditStepToNextTracker(Gredit* editor, int next, int order);
