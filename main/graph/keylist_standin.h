// Stand-ins for the graph editor's window record and key list, until they
// are built: the least the channel tree and the key clipboard need of them.
// The scene's saved key selections are a list of channel paths with the
// selected frames.
#pragma once

#include <vector>

#include "graph/channel.h"

class QilI;
class XmlNode;
class ErrorCurve;
class TkErrorCache;

// A saved key selection: the channel's path from the channel root (child
// indices, then the channel index) and its selected frames.
struct SavedKeySelection {
  std::vector<int> path;
  std::vector<int> frames;
};

// The part of the scene interface object the graph editors share.
struct GreditScene {
  XmlNode* keyClipboard = nullptr;  // one reference held
  std::vector<SavedKeySelection> keySelections;
  ~GreditScene();
};

// One graph editor window as its channel tree sees it.
struct Gredit {
  GreditScene* scene;
  int index;  // the view number: 0 the pane, 1 to 60 floating windows
  int graff;  // graph mode when not 0
  QilI* db = nullptr;
  int sortMode = 0;      // the tracker sort setting, 0 to 3
  int onlySelected = 0;  // list only the selected trackers
  // The window's error caches (owned by whoever made the record); a tree
  // that needs one while it is null computes without a cache.
  ErrorCurve* errorCurve = nullptr;
  TkErrorCache* trackerErrors = nullptr;
};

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
