/*
 * Turns a vertex selection into a hole in the mesh and fills it, using the vertex and face
 * selections as the inputs of the deletion and triangulation steps.
 */
#include "mesh/meshrepair.h"

#include <vector>

#include "mesh/data/meshsel.h"
#include "mesh/triangulate.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

void SelectOnly(QilI* s, int mesh, const std::vector<int>& vertices) {
  ClearMeshVertexSelection(s, mesh);
  for (int v : vertices) SetMeshVertexSelected(s, mesh, v, true);
}

}  // namespace

void RemoveAndRepairMesh(QilI* s, int mesh, int frame, const Transform& view) {
  ClearMeshFaceSelection(s, mesh);
  const int flags = s->GetSafeCount(A_MESH, mesh, MeshF::VertexFlags);
  auto selected = [&](int v) { return v >= 0 && v < flags && s->GetInt(A_MESH, mesh, MeshF::VertexFlags, v) != 0; };
  std::vector<int> cut, rim;
  for (int i = 0, n = s->GetSafeCount(A_MESH, mesh, MeshF::Faces); i < n; ++i) {
    Face f;
    s->Get(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, i);
    if (!selected(f.v[0]) && !selected(f.v[1]) && !selected(f.v[2])) continue;
    SetMeshFaceSelected(s, mesh, i, true);
    // Both lists are gathered before the selection is rewritten; with only vertex 5 selected, face
    // (4, 5, 6) adds 5 to cut and 4 and 6 to rim.
    for (int v : f.v) (selected(v) ? cut : rim).push_back(v);
  }
  DeleteSelectedFaces(s, mesh);
  SelectOnly(s, mesh, rim);
  TriangulateMesh(s, mesh, frame, view);
  SelectOnly(s, mesh, cut);
}
