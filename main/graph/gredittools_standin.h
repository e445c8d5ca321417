// Stand-ins for the graph editor's mouse tools and drags and key tools
// until they are built: the canvas tools, the drags but the channel zoom
// and pan, the other areas' handlers and the node list's other columns
// answer 0 and record the call; the current-time bar is never under the
// mouse and a number-zone double click records its call; no key
// selections load, the selected-key collection finds none, no key gains
// the keys that share its frame (the tracks-mode tooltip lists the keys it
// hits) and the time status line writes nothing. The key tools that
// commands call (delete, key types, exactify, the "Approximate Keys"
// dialog, the next-tracker step) only record their calls; exactify answers
// what a test scripts.
#pragma once

#include <vector>

#include "platform/win32.h"

class ChannelNode;
class Gredit;
class Str;

struct GreditToolCalls {
  int deleteSelKeys = 0, deleteAll = -1;  // the last call's argument
  int setKeyTypes = 0, linear = -1;
  int exactify = 0, exactifyAnswer = 0;  // the answer is the test's to set
  int approxDialog = 0;
  int stepTracker = 0, stepNext = -1, stepOrder = -1;
  // Run by every key tool after it counted, inside the caller's undo step.
  void (*work)(Gredit* editor) = nullptr;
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
bool GreditCheckTimeDrag(Gredit* editor, int x, int y);
void GreditEditNumZone(Gredit* editor, ChannelNode* node, int value);

// One selected key.
struct GreditSelKey {
  ChannelNode* node;
  int value, frame;
};
std::vector<GreditSelKey> GreditSelectedKeys(Gredit* editor, ChannelNode* root);
void GreditDeleteSelKeys(Gredit* editor, ChannelNode* root, int all);
void GreditSetSelKeyTypes(Gredit* editor, ChannelNode* root, int linear);
int GreditDoExactify(Gredit* editor, ChannelNode* root);
void GreditApproxKeysDialog(Gredit* editor);
void GreditStepToNextTracker(Gredit* editor, int next, int order);

void FetchGreditKeySelection(Gredit* editor, ChannelNode* root);
void GreditTimeStatusLine(Gredit* editor);
