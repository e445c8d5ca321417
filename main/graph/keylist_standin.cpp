// Stand-in for the key list: see the header.
#include "graph/keylist_standin.h"

#include <algorithm>

// The last number of a path is the channel and those before it are child indexes: {2, 0, 5} is
// channel 5 of child 0 of root's child 2, while {5} is a channel of root itself. Paths that no
// longer lead anywhere are dropped.
void KeyList::BuildFromSelection(const GreditScene* scene, ChannelNode* root) {
  entries.clear();
  for (const SavedKeySelection& sel : scene->keySelections) {
    if (sel.path.empty()) continue;
    ChannelNode* node = root;
    for (size_t i = 0; node && i + 1 < sel.path.size(); ++i)
      node = sel.path[i] >= 0 && sel.path[i] < node->NChild() ? node->Child(sel.path[i]) : nullptr;
    int channel = sel.path.back();
    if (!node || channel < 0 || channel >= node->NChannel()) continue;
    entries.push_back({node, channel, sel.frames, {}, {}});
  }
}

void KeyList::FillKeys() {
  for (KeyListEntry& e : entries) {
    e.values.assign(e.frames.size(), 0.0);
    e.types.assign(e.frames.size(), -1);
    if (e.frames.empty()) continue;
    // The frames need not be sorted, so the extremes are searched for. One fetch then covers the
    // entry's whole span, however wide the gaps are.
    const auto range = std::minmax_element(e.frames.begin(), e.frames.end());
    Tab<ChannelData*> curves;
    const int n = e.node->Fetch(*range.first, *range.second, &curves);
    for (int c = 0; c < n; ++c) {
      const ChannelData* d = curves[c];
      if (d->value != e.channel) continue;
      for (size_t i = 0; i < e.frames.size(); ++i) {
        const int k = e.frames[i] - d->firstFrame;
        if (k >= 0 && k < d->values.Count() && d->status[k] != 0) e.values[i] = d->values[k];
      }
    }
    FreeChannelData(&curves);
    for (size_t i = 0; i < e.frames.size(); ++i) e.types[i] = e.node->GetKeyType(e.channel, e.frames[i]);
  }
}

namespace {

// Each distinct node of the list once, in list order.
std::vector<ChannelNode*> Nodes(const std::vector<KeyListEntry>& entries) {
  std::vector<ChannelNode*> nodes;
  for (const KeyListEntry& e : entries)
    if (std::find(nodes.begin(), nodes.end(), e.node) == nodes.end()) nodes.push_back(e.node);
  return nodes;
}

}  // namespace

// The entries stay intact, so values read by FillKeys beforehand can be put back with Apply.
void KeyList::DeleteKeys() {
  const std::vector<ChannelNode*> nodes = Nodes(entries);
  for (ChannelNode* n : nodes) n->Precalculate();
  for (const KeyListEntry& e : entries)
    for (int frame : e.frames) e.node->DeleteKey(e.channel, frame);
  for (ChannelNode* n : nodes) n->Postcalculate();
}

// Needs values and types as long as frames, which is how FillKeys leaves them, because both are
// indexed without a check. A type of -1 sets the value and leaves the key type alone.
void KeyList::Apply() {
  const std::vector<ChannelNode*> nodes = Nodes(entries);
  for (ChannelNode* n : nodes) n->Precalculate();
  for (const KeyListEntry& e : entries)
    for (size_t i = 0; i < e.frames.size(); ++i) {
      e.node->SetValue(e.channel, e.frames[i], e.values[i]);
      if (e.types[i] >= 0) e.node->SetKeyType(e.channel, e.frames[i], e.types[i] == 1);
    }
  for (ChannelNode* n : nodes) n->Postcalculate();
}
