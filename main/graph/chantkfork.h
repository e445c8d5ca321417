// The group nodes that list trackers: ActTrackerFork (child 4 of every root)
// lists the active object's trackers in display order, or only the selected
// ones, with five summary curves of its own; TrackerFork lists one object's
// trackers in stored order. The lists are taken when the node is made.
#pragma once

#include "graph/channel.h"

// Summary values of the active object's trackers.
enum : int {
  kTfNormal = 0,  // usable, not far trackers tracked at the frame and the next
  kTfFar = 1,
  kTfSolved = 2,
  kTfRmsError = 3,
  kTfMaxError = 4,
  kTfChannels = 5,
};

class ActTrackerFork : public ChannelNode {
 public:
  ActTrackerFork(GreditCore* context, int sortMode, int selectedOnly);

  void GetName(Str* out) override;
  int Flags() override { return kChanGroup; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override { return trackers.Count(); }
  ChannelNode* NewChild(int index) override;
  int TkIdx(int tracker) override;
  int GetShot() override;
  int NChannel() override { return kTfChannels; }
  void ChannelName(int value, Str* out) override;
  bool IsChannelPresent(int value) override;
  int GetChannelColorIndex(int value) override;
  int GetChannelRangeIndex(int value) override;
  int GetChannelOffsetIndex(int value) override;
  int DefaultChannelDrawn() override { return 0; }
  bool IsTrackUsed(int) override { return false; }
  int Fetch(int firstFrame, int lastFrame, Tab<ChannelData*>* out) override;

  Tab<int> trackers;  // display order
  int sortMode;
  int selectedOnly;
  bool hasSolvedPath = false;
};

class TrackerFork : public ChannelNode {
 public:
  TrackerFork(GreditCore* context, int objectRow);

  void GetName(Str* out) override;  // the object's name and " Trackers"
  int Flags() override { return kChanGroup | kChanNoExposeSel; }
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override { return trackers.Count(); }
  ChannelNode* NewChild(int index) override;
  int TkIdx(int tracker) override;

  int objectRow;
  Tab<int> trackers;  // stored order
};

// The index of tracker in list, -1 none; list[tracker] is tried first.
int TrackerListIndex(const Tab<int>& list, int tracker);
