// Stand-ins for the channel tree and the key list: see the header.
#include "graph/keylist_standin.h"

#include <cstring>

#include "script/xmlnode.h"

ChannelNode* ChannelNode::AddChild(const char* childName) {
  children.push_back(std::make_unique<ChannelNode>());
  children.back()->name = childName;
  return children.back().get();
}

int ChannelNode::AddChannel(const char* channelName, int rangeIndex) {
  channels.emplace_back();
  channels.back().name = channelName;
  channels.back().rangeIndex = rangeIndex;
  return static_cast<int>(channels.size()) - 1;
}

int ChannelNode::FindChannel(const char* channelName) const {
  for (size_t i = 0; i < channels.size(); ++i)
    if (std::strcmp(channels[i].name.Text(), channelName) == 0) return static_cast<int>(i);
  return -1;
}

bool ChannelNode::RangesCompatible(int first, int second) {
  const bool inClass = first >= 0 && first < 8;
  return !inClass || first == second;
}

GreditScene::~GreditScene() {
  if (keyClipboard) keyClipboard->Release();
}

void KeyList::BuildFromSelection(const GreditScene* scene, ChannelNode* root) {
  entries.clear();
  for (const SavedKeySelection& sel : scene->keySelections) {
    if (sel.path.empty()) continue;
    ChannelNode* node = root;
    for (size_t i = 0; node && i + 1 < sel.path.size(); ++i)
      node = sel.path[i] >= 0 && sel.path[i] < node->ChildCount() ? node->Child(sel.path[i]) : nullptr;
    int channel = sel.path.back();
    if (!node || channel < 0 || channel >= static_cast<int>(node->channels.size())) continue;
    entries.push_back({node, channel, sel.frames, {}, {}});
  }
}

void KeyList::FillKeys() {
  for (KeyListEntry& e : entries) {
    e.values.assign(e.frames.size(), 0.0);
    e.types.assign(e.frames.size(), 0);
    const auto& keys = e.node->channels[e.channel].keys;
    for (size_t i = 0; i < e.frames.size(); ++i) {
      auto it = keys.find(e.frames[i]);
      if (it == keys.end()) continue;
      e.values[i] = it->second.value;
      e.types[i] = it->second.type;
    }
  }
}

void KeyList::DeleteKeys() {
  for (const KeyListEntry& e : entries)
    for (int frame : e.frames) e.node->channels[e.channel].keys.erase(frame);
}

void KeyList::Apply() {
  for (const KeyListEntry& e : entries)
    for (size_t i = 0; i < e.frames.size(); ++i) e.node->channels[e.channel].keys[e.frames[i]] = {e.values[i], e.types[i]};
}
