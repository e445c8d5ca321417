// Shared by the mouse tools' files: one routed message and the handlers
// by file.
#pragma once

#include "core/base/win32.h"

class ChannelNode;
class ChannelRoot;
class Gredit;

struct ToolMsg {
  Gredit* e;
  UINT msg;
  WPARAM keys;  // MK_SHIFT, MK_CONTROL; the tip's Str for the tip request
  LPARAM point;
  int x, y;     // client, y downwards
  int command;  // the Command key
  bool Shift() const { return (keys & MK_SHIFT) != 0; }
  bool Control() const { return (keys & MK_CONTROL) != 0; }
};

// Undo holds of the tools: opened once, cancelled or accepted once.
void OpenToolHold(Gredit* e);
void ReopenToolHold(Gredit* e);
// Back to the hold's sub-start (the state at the press).
void RevertToolHold(Gredit* e);
void AcceptToolHold(Gredit* e, const char* label);
void CancelToolHold(Gredit* e);
// Leaves the drag mode, releases the mouse and shows the cursor.
void EndToolDrag(Gredit* e);
void CaptureToolDrag(Gredit* e, int mode, int x, int y, bool hide);
// More than 4 pixels from the down point in x or y.
bool PastThreshold(Gredit* e, int x, int y);
// A right press or the loss of capture: the hold cancelled, the band
// hidden, the cursor shown; a right press also releases the mouse.
void CancelToolDrag(const ToolMsg& m);
// A drag's left release: the hold accepted with the label, the drag ended.
void FinishToolDrag(Gredit* e, const char* label);
// A drag's messages to its move, release and cancel steps.
template <typename Move, typename Release, typename Cancel>
int ToolDrag(const ToolMsg& m, Move move, Release release, Cancel cancel) {
  switch (m.msg) {
    case WM_MOUSEMOVE:
      move();
      break;
    case WM_LBUTTONUP:
      release();
      break;
    case WM_RBUTTONDOWN:
    case WM_CAPTURECHANGED:
      cancel();
      break;
    default:
      break;
  }
  return 0;
}

// The node-list columns and areas (greditnodes.cpp).
int VisibleHandler(const ToolMsg& m, ChannelNode* node);
int LockHandler(const ToolMsg& m, ChannelNode* node);
int EnableHandler(const ToolMsg& m, ChannelNode* node);
int MasterDrawHandler(const ToolMsg& m, ChannelNode* node);
int MasterIncludeHandler(const ToolMsg& m, ChannelNode* node);
int ColorHandler(const ToolMsg& m, ChannelNode* tree, ChannelNode* node, int value);
int NameHandler(const ToolMsg& m, ChannelNode* node, int value);
int TimeWidgetHandler(const ToolMsg& m);
int ToolboxHandler(const ToolMsg& m);
int TrackRowTool(const ToolMsg& m);
int RowSelectDrag(const ToolMsg& m, bool tracks);
