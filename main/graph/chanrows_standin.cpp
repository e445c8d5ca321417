// Stand-ins for the table rows' channel nodes: see the header.
#include "graph/chanrows_standin.h"

#include "graph/chantkfork.h"
#include "scene/fields.h"
#include "scene/qili.h"

// Gives a table row a tree node that keeps only table and row and reads the name from the scene at
// each call; lights and meshes differ in the table they pass.
ChannelTableRow::ChannelTableRow(GreditCore* context, int table, int row)
    : ChannelNode(context), table(table), row(row) {}

void ChannelTableRow::GetName(Str* out) {
  out->Empty();
  if (scene->GetSafeType(table, row, 0) == DT_STR) scene->GetString(out, table, row, 0);
}

ChannelLight::ChannelLight(GreditCore* context, int light) : ChannelTableRow(context, A_LIGHT, light) {}
ChannelMesh::ChannelMesh(GreditCore* context, int mesh) : ChannelTableRow(context, A_MESH, mesh) {}
