// Stand-in for the graph editor's key list, until the key tools are built:
// the least the channel tree and the key clipboard need of it.
// The scene's saved key selections are a list of channel paths with the
// selected frames.
#pragma once

#include <vector>

#include "graph/chanctx.h"
#include "graph/channel.h"

struct KeyListEntry {
  ChannelNode* node;
  int channel;
  std::vector<int> frames;
  std::vector<double> values;
  std::vector<int> types;  // -1: the channel has no key types
};

struct KeyList {
  std::vector<KeyListEntry> entries;

  // One entry per saved selection whose channel exists under root, with its
  // frames; values and types are filled in by FillKeys.
  void BuildFromSelection(const GreditScene* scene, ChannelNode* root);
  void FillKeys();
  // Both run one edit batch per node, inside the caller's hold.
  void DeleteKeys();
  void Apply();  // sets every listed key on its channel
};
