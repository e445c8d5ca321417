/*
 * Copies out a mesh's triangles, folding a neighbour that shares the diagonal into a quad.
 */
#include "interchange/filmbox_standin.h"

#include "scene/types/fields.h"
#include "scene/qili.h"

void GetMeshQuadFaces(QilI* s, int mesh, std::vector<Face>* out) {
  out->clear();
  const int n = s->GetSafeType(A_MESH, mesh, MeshF::Faces) == DT_LIS ? s->GetSafeCount(A_MESH, mesh, MeshF::Faces) : 0;
  const Face* f = n > 0 ? static_cast<const Face*>(s->GetElemPtr(DT_FACE, sizeof(Face), A_MESH, mesh, MeshF::Faces, 0))
                        : nullptr;
  for (int i = 0; i < n; ++i) {
    Face face = f[i];
    face.flags = 0;
    // Triangles (4, 5, 6) and (4, 6, 7) become one record with flags ~7 = -8.
    if (i + 1 < n && f[i + 1].v[0] == f[i].v[0] && f[i + 1].v[1] == f[i].v[2]) {
      face.flags = ~f[i + 1].v[2];
      ++i;
    }
    out->push_back(face);
  }
}
