// Stand-ins for the graph editor's channel tree, key list and editor object,
// until they are built: the least the key clipboard needs of them. Channels
// keep their keys in memory; the scene's saved key selections are a list of
// channel paths with the selected frames.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "core/str.h"

class XmlNode;

class ChannelNode {
public:
  struct Key {
    double value;
    int type;
  };
  struct Channel {
    Str name;
    int rangeIndex = 0;
    uint32_t shownBits = 0;  // one bit per graph editor
    std::map<int, Key> keys;
  };

  Str name;
  uint8_t addressKind = 255;  // all four high bits set: no scene address
  int32_t address[3] = {};
  uint32_t shownBits = 0;  // editors that show channels of this node in their graph
  std::vector<Channel> channels;
  std::vector<std::unique_ptr<ChannelNode>> children;

  ChannelNode* AddChild(const char* childName);
  int AddChannel(const char* channelName, int rangeIndex);
  bool HasSceneAddress() const { return (addressKind & 0xF0) != 0xF0; }
  bool HasShownChannels(int editor) const { return (shownBits >> editor) & 1; }
  bool ChannelShown(int channel, int editor) const { return (channels[channel].shownBits >> editor) & 1; }
  int ChildCount() const { return static_cast<int>(children.size()); }
  ChannelNode* Child(int i) const { return children[i].get(); }
  int FindChannel(const char* channelName) const;  // -1 when none
  // Range indices fall into classes; the first is compatible with the
  // second when both are in one class or the first is in none. Stand-in
  // classes: each index 0-7 is its own class, the others are in none.
  static bool RangesCompatible(int first, int second);
};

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

struct Gredit {
  GreditScene* scene;
  int index;  // its shown-bit number
  int graff;  // graph mode when not 0
};

struct KeyListEntry {
  ChannelNode* node;
  int channel;
  std::vector<int> frames;
  std::vector<double> values;
  std::vector<int> types;
};

struct KeyList {
  std::vector<KeyListEntry> entries;

  // One entry per saved selection whose channel exists under root, with its
  // frames; values and types are filled in by FillKeys.
  void BuildFromSelection(const GreditScene* scene, ChannelNode* root);
  void FillKeys();
  void DeleteKeys();
  void Apply();  // sets every listed key on its channel
};
