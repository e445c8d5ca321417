// Stand-ins for the graph editor's mouse tools and drags, key tools,
// commands, button strips, tracks mode and time widget until they are
// built: commands only redraw, the strips stay empty, the mouse answers 0
// (but for the curve tooltips), and the tracks, the time widget and the
// strip states draw nothing; no key selections load and the time status
// line writes nothing.
#pragma once

#include "platform/win32.h"

class ChannelNode;
class Gredit;
class Str;

void BuildGreditToolbars(Gredit* editor);
void GreditCommand(Gredit* editor, WPARAM wParam);
int GreditMouseDispatch(Gredit* editor, UINT msg, WPARAM wParam, LPARAM lParam);
void DrawGreditTracks(Gredit* editor, ChannelNode* root);
bool GreditTrackTipText(Gredit* editor, int x, int y, Str* out);
void DrawGreditTimeWidget(Gredit* editor);
void SyncGreditToolbars(Gredit* editor);
void FetchGreditKeySelection(Gredit* editor, ChannelNode* root);
void GreditTimeStatusLine(Gredit* editor);
