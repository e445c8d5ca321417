// Stand-in: see geohobj_standin.h.
#include "geoh/geohobj_standin.h"

#include "scene/fields.h"
#include "scene/qili.h"

namespace {

bool HasIdList(QilI* s, int object) {
  return object >= 0 && object < s->GetSafeCount(A_OBJ) && s->GetSafeType(A_OBJ, object, ObjF::GeoHMeshes) == DT_LIS;
}

int64_t IdAt(QilI* s, int object, int i) {
  int64_t v = 0;
  s->Get(DT_LONG, &v, 8, A_OBJ, object, ObjF::GeoHMeshes, i);
  return v;
}

}  // namespace

void AddChildMesh(QilI* s, int object, int64_t meshId) {
  if (!HasIdList(s, object)) {
    if (object < 0 || object >= s->GetSafeCount(A_OBJ)) return;
    const int64_t zero = 0;
    s->NewList(DT_LONG, &zero, 8, A_OBJ, object, ObjF::GeoHMeshes);
  }
  const int n = s->GetCount(A_OBJ, object, ObjF::GeoHMeshes);
  int at = 0;
  while (at < n && IdAt(s, object, at) < meshId) ++at;
  if (at < n && IdAt(s, object, at) == meshId) return;
  s->Insert(1, A_OBJ, object, ObjF::GeoHMeshes, at);
  s->Set(DT_LONG, &meshId, 8, A_OBJ, object, ObjF::GeoHMeshes, at);
}

void RemoveChildMesh(QilI* s, int object, int64_t meshId) {
  if (!HasIdList(s, object)) return;
  for (int i = s->GetCount(A_OBJ, object, ObjF::GeoHMeshes) - 1; i >= 0; --i)
    if (IdAt(s, object, i) == meshId) s->Delete(1, A_OBJ, object, ObjF::GeoHMeshes, i);
}

int IsMeshDeformed(QilI*, int) { return 0; }
void DeformMeshVertices(QilI*, int, int, float*, int) {}
void DeformMeshVerticesD(QilI*, int, int, double*, int) {}
