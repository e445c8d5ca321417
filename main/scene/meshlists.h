// The geometry lists of a mesh row (table 4): field, element type and size,
// and the default element of each, in the order binary mesh files keep them.
#pragma once

struct MeshGeometryList {
  int field;
  int type;  // DT_ code of the elements
  int len;   // bytes per element
  const void* def;
};
constexpr int kMeshGeometryListCount = 8;
extern const MeshGeometryList kMeshGeometryLists[kMeshGeometryListCount];
