// Stand-ins for the channel nodes of lights and meshes, for the stereo
// pairs' group and for a shot's roto masks, until those node classes are
// built: each row is a node named after its row, without value channels or
// children; the stereo group and the roto masks are empty.
#pragma once

#include "graph/channel.h"

// A row of one table shown by its name (field 0).
class ChannelTableRow : public ChannelNode {
 public:
  ChannelTableRow(GreditCore* context, int table, int row);
  void GetName(Str* out) override;

  int table;
  int row;
};

class ChannelLight : public ChannelTableRow {
 public:
  ChannelLight(GreditCore* context, int light);
};

class ChannelMesh : public ChannelTableRow {
 public:
  ChannelMesh(GreditCore* context, int mesh);
  int MeshID() override { return row; }
};

class StereoFork : public ChannelNode {
 public:
  explicit StereoFork(GreditCore* context) : ChannelNode(context) {}
  void GetName(Str* out) override;
  int Flags() override { return kChanGroup; }
};

// "Roto Masks" of one shot.
class RotoFork : public ChannelNode {
 public:
  RotoFork(GreditCore* context, int shot) : ChannelNode(context), shot(shot) {}
  void GetName(Str* out) override;
  int Flags() override { return kChanGroup; }
  int GetShot() override { return shot; }
  int shot;
};
