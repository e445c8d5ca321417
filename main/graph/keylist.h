// Key lists: the graph editor's key tools work on a list of KeyRecords, one
// per value channel, each naming the tree node that shows the channel, its
// address, the ascending frames and, once read, the values and key types
// there. The lasting key selection is the scene's (the saved selections of
// SceneAccess, sorted by address), so selecting keys is undoable and
// survives a rebuild of the tree; a key list lives for one operation and
// points into that operation's tree.
//
// The records of one node stand together, ordered by channel (a node run);
// every operation keeps that order. Main thread only; the callers open the
// undo hold around anything that changes the scene.
#pragma once

#include <functional>

#include "core/base/tab.h"
#include "graph/chanctx.h"
#include "graph/channel.h"

struct KeySelectionHeader;

// One channel's keys.
struct KeyRecord {
  ChannelNode* node = nullptr;  // not owned
  KeyAddr address{};
  Tab<int> frames;     // ascending, no duplicates
  Tab<double> values;  // parallel to frames once read, else empty
  Tab<int> types;      // likewise; -1 no key at that frame
};
using KeyRecordList = Tab<KeyRecord*>;

// Calls work(first, end) for every node run of list[from ...].
using NodeRunWork = std::function<void(int first, int end)>;
void ForEachNodeRun(const KeyRecordList& list, int from, const NodeRunWork& work);

// The saved selection's header of an address and back.
KeySelectionHeader KeyHeaderOf(const KeyAddr& a);
KeyAddr KeyAddrOf(const KeySelectionHeader& h);

// The node showing the addressed item under root, or null.
ChannelNode* FindKeyAddressNode(GreditCore* editor, const KeyAddr& address, ChannelNode* root);
// One record per saved selection that resolves, in saved order, appended;
// frames filled, values and types empty.
void LoadKeySelections(GreditCore* editor, ChannelNode* root, KeyRecordList* list);
// Hands every saved selection to its node (and a tracker's also to its node
// under the active-tracker fork) for drawing.
void PushKeySelections(GreditCore* editor, ChannelNode* root);
// Changes the saved selection by the list: flags 4 (Shift) adds, 8 (Ctrl)
// removes, neither replaces; keepOnHit turns a plain click on an already
// selected key into an add.
void SelectKeys(GreditCore* editor, const KeyRecordList& list, int flags, int keepOnHit);
void FreeKeyRecords(KeyRecordList* list);
// The record's frames become the ascending union with `frames` (ascending).
void MergeKeyFrames(KeyRecord* record, const Tab<int>& frames);
// Every channel of a touched key group carries the union of the group's
// selected frames.
void SpreadOverKeyGroups(KeyRecordList* list);
// Drops the records of channels that are in a group without leading it.
void KeepGroupLeaders(KeyRecordList* list);
// Per channel of every touched group, the group's selected frames the
// channel itself does not have selected (appended to out; list unchanged).
void ListPartnerKeys(const KeyRecordList& list, KeyRecordList* out);
// Values and key types at every record's frames (0 and 0 without a value).
void ReadKeyValues(KeyRecordList* list);
// Every record's frames as keys with the stored values and types.
void WriteKeyValues(const KeyRecordList& list);
// Walks the node run list[first, end) as reading values does: frames in
// ascending order in short ranges (gaps below 4 frames), one sample of the
// node per range; visit gets each record frame k that has a sampled value.
using SampledKeyVisit = std::function<void(KeyRecord* record, int k, double value)>;
void ForEachSampledKey(const KeyRecordList& list, int first, int end, const SampledKeyVisit& visit);
// Deletes the key at every listed frame.
void DeleteRecordKeys(const KeyRecordList& list);

// The key operations on the saved selection, inside the caller's hold.
// Whole keys take every channel of a touched group; otherwise the partner
// channels keep their values and types. The selection is cleared either way.
void DeleteSelectedKeys(GreditCore* editor, ChannelNode* root, int whole);
// Type 0 smooth, 1 linear; the selection stays.
void SetSelectedKeysType(GreditCore* editor, ChannelNode* root, int type);
// Runs the tracker exactify at every selected tracker key of root's tree;
// the number of tracker channels met.
int ExactifySelectedTrackers(GreditCore* editor, ChannelNode* root);
// The list's labels, frames (in the shot's display numbering) and values on
// the status line; a text passing 128 characters shows nothing, an empty
// list clears the line.
void ShowKeyValuesStatus(GreditCore* editor, const KeyRecordList& list);
// The text ShowKeyValuesStatus shows; false when it would pass 128.
bool KeyValuesText(GreditCore* editor, const KeyRecordList& list, Str* out);
