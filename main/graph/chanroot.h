// The root of every channel tree and the fork nodes that list the rows of
// one scene table under it.
//
// The root has seven fixed children: 0 "Shots", 1 "Cameras & Objects",
// 2 the stereo pairs, 3 "Phases", 4 the active object's trackers,
// 5 "Lights", 6 "Meshes". A fork counts its table's rows on every call, so a
// tree sees rows made after it was built.
#pragma once

#include "graph/channel.h"

class ChannelRoot : public ChannelNode {
 public:
  // sortMode and selectedOnly: the editor's settings, fixed for the tree.
  ChannelRoot(GreditCore* context, int sortMode, int selectedOnly);
  void GetName(Str* out) override;
  int Flags() override;
  int NChild() override;
  ChannelNode* NewChild(int index) override;
  bool IsExposed(int view) override;
  void SetExposed(int view, bool on) override;

  int sortMode;
  int selectedOnly;
};

// Fork types: the child index under the root.
enum : int {
  kForkShots = 0,
  kForkObjects = 1,
  kForkStereo = 2,
  kForkPhases = 3,
  kForkTrackers = 4,
  kForkLights = 5,
  kForkMeshes = 6,
};

class ChannelFork : public ChannelNode {
 public:
  ChannelFork(GreditCore* context, int type);
  void GetName(Str* out) override;  // "???" for a type without a table
  int Flags() override;
  // Bound to its table node; a type without a table asserts.
  bool ScratchInfo(int* kind, int* a0, int* a1, int* a2) override;
  int NChild() override;
  ChannelNode* NewChild(int index) override;

  int type;
};

// The scene table a fork type lists, -1 for types 2, 4 and beyond 6.
int ForkTable(int type);
