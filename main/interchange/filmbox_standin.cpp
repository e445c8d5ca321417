#include "interchange/filmbox_standin.h"

#include "interchange/filmbox.h"
#include "interchange/filmbox_pvt.h"
#include "scene/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"

void ExportFbxRigAttribute(FbxExportContext*, int, FbxNode*) {}
void ExportFbxSkinsAndPivots(FbxExportContext*) {}

void NestFbxGeoHNodes(FbxExportContext* ctx) {
  QilI* s = ctx->scene;
  for (int row = 0, n = static_cast<int>(ctx->objectNodes.size()); row < n; ++row) {
    const int64_t parentId =
        s->GetSafeType(A_OBJ, row, ObjF::GeoHParent) == DT_LONG
            ? *static_cast<int64_t*>(s->GetDatumPtr(DT_LONG, 8, A_OBJ, row, ObjF::GeoHParent))
            : 0;
    if (!parentId) continue;
    const int parent = FindRowByRuid(s, parentId, A_OBJ, ObjF::UniqueId);
    // A member whose node or whose parent's node was not written stays
    // under the root: nothing links through a missing node.
    if (parent < 0 || parent >= n || !ctx->objectNodes[row] || !ctx->objectNodes[parent]) continue;
    ctx->objectNodes[parent]->AddChild(ctx->objectNodes[row]);
  }
}

void GetMeshQuadFaces(QilI* s, int mesh, std::vector<Face>* out) {
  out->clear();
  const int n = s->GetSafeType(A_MESH, mesh, MeshF::Faces) == DT_LIS ? s->GetSafeCount(A_MESH, mesh, MeshF::Faces) : 0;
  const Face* f = n > 0 ? static_cast<const Face*>(s->GetElemPtr(DT_FACE, sizeof(Face), A_MESH, mesh, MeshF::Faces, 0))
                        : nullptr;
  for (int i = 0; i < n; ++i) {
    Face face = f[i];
    face.flags = 0;
    if (i + 1 < n && f[i + 1].v[0] == f[i].v[0] && f[i + 1].v[1] == f[i].v[2]) {
      face.flags = ~f[i + 1].v[2];
      ++i;
    }
    out->push_back(face);
  }
}
