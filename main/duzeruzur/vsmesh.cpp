// Mesh rows copied on the main thread: see the header.
#include "duzeruzur/vsmesh.h"

#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "platform/message.h"
#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

struct ReadCall {
  QilI* scene;
  int mesh;
  int frame;
  int flags;
  DuzeRuzurMesh* out;
};

// Finds a list field's elements and their count. A field that is not a list, an empty list or one
// whose first element has another type gives null and a count of 0, so callers can loop on the
// count without testing the pointer.
template <class T>
const T* ListElems(QilI* s, int mesh, int field, int type, int* count) {
  *count = 0;
  if (s->GetSafeType(A_MESH, mesh, field) != DT_LIS) return nullptr;
  *count = s->GetCount(A_MESH, mesh, field);
  if (*count <= 0 || s->GetSafeType(A_MESH, mesh, field, 0) != type) {
    *count = 0;
    return nullptr;
  }
  return static_cast<const T*>(s->GetElemPtr(type, sizeof(T), A_MESH, mesh, field, 0));
}

// Needs out->vertexCount already set, since it checks the indices against it: with 4 vertices, the
// face (0, 2, 4) is counted as dropped.
void CopyFaces(QilI* s, int mesh, DuzeRuzurMesh* out) {
  int n = 0;
  const Face* faces = ListElems<Face>(s, mesh, MeshF::Faces, DT_FACE, &n);
  const int nv = out->vertexCount;
  out->faces.reserve(n);
  for (int i = 0; i < n; ++i) {
    const Face& f = faces[i];
    if (f.v[0] < 0 || f.v[0] >= nv || f.v[1] < 0 || f.v[1] >= nv || f.v[2] < 0 || f.v[2] >= nv)
      ++out->droppedFaces;
    else
      out->faces.push_back(f);
  }
}

// A list shorter than the vertices leaves the other vertices at (0, 0).
void CopyTexCoords(QilI* s, int mesh, DuzeRuzurMesh* out) {
  int n = 0;
  const Point* t = ListElems<Point>(s, mesh, MeshF::TexCoords, DT_POINT, &n);
  // Sized by the vertices rather than the list, so vertex i has its pair at 2i; coordinates past
  // the last vertex are ignored.
  out->texCoords.assign(2 * static_cast<size_t>(out->vertexCount), 0.0);
  for (int i = 0; i < n && i < out->vertexCount; ++i) {
    out->texCoords[2 * i] = t[i].x;
    out->texCoords[2 * i + 1] = t[i].y;
  }
}

// Returns 0 just for a row outside the table. A hidden mesh, one without faces or one without a
// drawing cache still returns 1, with the display flags filled and no geometry.
LRESULT ReadOnMainThread(void* data) {
  const ReadCall& c = *static_cast<ReadCall*>(data);
  QilI* s = c.scene;
  DuzeRuzurMesh* out = c.out;
  *out = DuzeRuzurMesh{};
  if (c.mesh < 0 || c.mesh >= s->GetSafeCount(A_MESH)) return 0;
  out->show = s->GetSafeType(A_MESH, c.mesh, MeshF::Show) == DT_INT ? s->GetInt(A_MESH, c.mesh, MeshF::Show) : 0;
  out->backFace = s->GetSafeType(A_MESH, c.mesh, MeshF::BackFace) == DT_INT ? s->GetInt(A_MESH, c.mesh, MeshF::BackFace) : 0;
  out->invertNormal =
      s->GetSafeType(A_MESH, c.mesh, MeshF::InvertNormals) == DT_INT ? s->GetInt(A_MESH, c.mesh, MeshF::InvertNormals) : 0;
  int faceRecords = 0;
  ListElems<Face>(s, c.mesh, MeshF::Faces, DT_FACE, &faceRecords);
  if ((!out->show && !(c.flags & kReadHidden)) || faceRecords == 0) return 1;
  GMCache* g = GetGMCache(s, c.mesh, c.frame);
  if (!g) return 1;
  // vertexCount is read after this update, and CopyFaces and CopyTexCoords depend on it.
  g->UpdateVertices(0);
  out->vertexCount = g->vertexCount;
  out->positions.resize(3 * static_cast<size_t>(g->vertexCount));
  for (int i = 0; i < g->vertexCount; ++i) g->GetVertex(i, &out->positions[3 * static_cast<size_t>(i)]);
  CopyFaces(s, c.mesh, out);
  if (c.flags & kReadTexCoords) CopyTexCoords(s, c.mesh, out);
  GetMeshWorldTransform(s, c.mesh, c.frame, &out->world);
  return 1;
}

}  // namespace

bool ReadDuzeRuzurMesh(QilI* scene, int mesh, int frame, int flags, DuzeRuzurMesh* out) {
  // The record lives on this stack frame, which works because the call waits for its result.
  ReadCall call{scene, mesh, frame, flags, out};
  return CallOnMainThread(ReadOnMainThread, &call) != 0;
}
