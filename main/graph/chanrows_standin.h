// Stand-ins for the channel nodes of lights and meshes until those node
// classes are built: each row is a node named after its row, without value
// channels or children.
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
