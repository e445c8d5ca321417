// What the mesh-file fuzz targets check after a read: every face names
// vertices the mesh holds, and every per-vertex list is empty or one per
// vertex.
#pragma once

#include <cstdlib>

#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace fuzzinput {

inline void CheckMeshRow(QilI* scene, int row) {
  const int vertices = scene->GetSafeCount(A_MESH, row, MeshF::Vertices);
  for (int field : {MeshF::Normals, MeshF::TexCoords, MeshF::SourceVertices, MeshF::SourceNormals, MeshF::SourceTexCoords}) {
    const int n = scene->GetSafeCount(A_MESH, row, field);
    if (n != 0 && n != vertices) std::abort();
  }
  for (int i = 0, n = scene->GetSafeCount(A_MESH, row, MeshF::Faces); i < n; ++i) {
    Face f;
    scene->Get(DT_FACE, &f, sizeof f, A_MESH, row, MeshF::Faces, i);
    for (int v : f.v)
      if (v < 0 || v >= vertices) std::abort();
  }
}

}  // namespace fuzzinput
