// The key clipboard of the graph editors: keys copied, cut and pasted
// through an XML tree that the scene interface object keeps, so every graph
// editor shares it (the system clipboard is not used).
//
//   <ClipboardKeys>
//     <ClipChan name="node/channel">
//       <ClipKey frame="12" value="0.10000000000000001" keytype="1" rangeIndex="3"/>
#pragma once

#include "graph/keylist.h"

// Replaces the clipboard with the keys of the scene's saved key selection
// under root (in graph mode only the channels shown in this editor's
// graph). With cut, the copied keys and all saved key selections are then
// deleted. Values are written with 17 significant digits, so a paste gives
// back exactly the value that was copied.
void CopyKeysToClipboard(GreditCore* editor, ChannelNode* root, bool cut);
// Reads the clipboard into a key list: into root's channel `target`, or with
// a negative target onto the channels of the copied names. True when the
// whole clipboard could be read (and, with apply, the keys were set); a
// failed paste changes nothing.
bool PasteKeysFromClipboard(GreditCore* editor, ChannelNode* root, int target, bool apply);
