// Stand-ins for the graph editor's mouse tools and drags and key tools
// until they are built: the mouse answers 0 (but for the curve tooltips),
// the tracks-mode tooltip finds nothing, no key selections load, the
// selected-key collection finds none and the time status line writes
// nothing. The key tools that commands
// call (delete, key types, exactify, the "Approximate Keys" dialog, the
// next-tracker step) only record their calls; exactify answers what a test
// scripts.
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

int GreditMouseDispatch(Gredit* editor, UINT msg, WPARAM wParam, LPARAM lParam);
bool GreditTrackTipText(Gredit* editor, int x, int y, Str* out);
void FetchGreditKeySelection(Gredit* editor, ChannelNode* root);
void GreditTimeStatusLine(Gredit* editor);
