// The graph editor's canvas tools: key selection and value drags (this
// file's), the time-shift, add, delete, isolate and deglitch tools
// (greditslide.cpp) and the hit tests they share. Main thread only.
#pragma once

#include "graph/keylist.h"
#include "core/base/win32.h"

class ChannelNode;
class Gredit;
struct ToolMsg;

// The canvas tools and their drags by handler name.
int CanvasToolHandler(const ToolMsg& m, const char* name);

// The drawn keys of the visited subtree whose points lie inside the
// rectangle (canvas pixels, y upwards, both ends inclusive) over the
// frames first .. last; one record per channel, appended.
void KeysInRect(Gredit* e, ChannelNode* root, const RECT& rect, int first, int last, KeyRecordList* out);
// Every frame whose curve point lies inside the rectangle, likewise.
void CurveFramesInRect(Gredit* e, ChannelNode* root, const RECT& rect, int first, int last, KeyRecordList* out);
// The graphs-mode band between the drag's down point and (x, y) and the
// frames its keys may lie at.
void BandRect(Gredit* e, int x, int y, RECT* rect, int* first, int* last);
double BelowCanvasTop(Gredit* e, int y);
// The slide, add, delete, isolate and deglitch tools (greditslide.cpp).
int SlideToolsHandler(const ToolMsg& m, const char* name);
// Selects the trackers of the active object whose curves pass under the
// client point; nothing changes when no curve is there.
void IsolateTrackersAt(Gredit* e, int x, int y);
// The keys of the track rows inside a rectangle (x client, y from the
// canvas top), or every frame of each row taken (allFrames); appended.
void TrackKeysInRect(Gredit* e, ChannelNode* root, double x0, double y0, double x1, double y1,
                     KeyRecordList* out, int allFrames);
// The keys in the hit rectangle of a client point (y downwards): graphs
// mode the drawn keys, tracks mode the track keys spread over key groups.
void KeysAtPoint(Gredit* e, ChannelNode* root, int x, int y, KeyRecordList* out);
// A release without a move: the keys at the release point selected with
// its Shift and Control and the click rule.
void ClickSelectAt(const ToolMsg& m);
// The release of a key drag: a click's selection without a move, the
// status line cleared, the hold accepted ("Select keys" without a move).
void FinishKeyDrag(const ToolMsg& m, const char* movedLabel);
// The keys inside the band between the drag's down point and (x, y).
void KeysInBand(Gredit* e, ChannelNode* root, int x, int y, KeyRecordList* out);

// "Set Key Value(s)" over the selected keys (greditvalue.cpp); nothing
// opens without a selected key that has a value.
void SetSelectedKeyValues(Gredit* e);
// The same for one channel at a frame (the number zone's double click).
void SetKeyValueAtFrame(Gredit* e, ChannelNode* node, int channel, int frame);
