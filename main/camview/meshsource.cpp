// Mesh rows for solid meshes: see the header.
#include "camview/meshsource.h"

#include <algorithm>
#include <memory>

#include "mesh/data/gmcache.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "platform/message.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/qili.h"

namespace {

// A missing list, one of another element type and an empty one all give null, so a non-null result
// has at least one element and Elem(0) may be read.
const ListHdr* ListOf(QilI* s, int mesh, int field, int type) {
  if (s->GetSafeType(A_MESH, mesh, field) != DT_LIS) return nullptr;
  const NodeHdr* n = s->GetNode(A_MESH, mesh, field);
  const ListHdr* l = static_cast<const ListHdr*>(n);
  if (!l || l->Elem_Type() != type || l->Count() <= 0) return nullptr;
  return l;
}

// Asked before reading a field that a row may lack, so that the default in SolidMeshSource stands.
bool HasDatum(QilI* s, int mesh, int field, int type) {
  return s->GetSafeType(A_MESH, mesh, field) == type;
}

// A face list found in range, remembered so that later loads (each pick of a
// view) need not scan it again: valid while the scene's drawing-cache entry,
// the list and the scene's revision are the same. Main thread only. Writes
// in an open hold or without undo records do not move the revision, so
// nothing is remembered or trusted then.
struct FaceCheck {
  const QilI* scene = nullptr;
  int mesh = -1;
  int64_t entry = 0;  // the entry's stamp
  int revision = 0;
  // Compared as an address and never read through, so an entry may outlive the list it names.
  const Face* faces = nullptr;
  // The vertex count belongs to the key because it is the upper bound the indices were checked
  // against.
  int count = 0, vertices = 0;
};
// Unused entries have a null scene and mesh -1, which match no real lookup.
FaceCheck gFaceChecks[16];
int gNextFaceCheck = 0;

bool Settled(const QilI* s) { return s->holding == 0 && s->mondoDepth == 0; }

bool FacesKnownGood(const QilI* s, int mesh, const GMCache* entry, const Face* faces, int count, int vertices) {
  // A load off the main thread passes a null entry and so returns before it touches the shared
  // table; RememberGoodFaces does the same.
  if (!entry || !Settled(s)) return false;
  for (const FaceCheck& c : gFaceChecks)
    if (c.scene == s && c.mesh == mesh && c.entry == entry->stamp && c.revision == s->revision && c.faces == faces &&
        c.count == count && c.vertices == vertices)
      return true;
  return false;
}

// A scene and mesh pair has one slot, so a newer check replaces the stale one. New pairs take
// slots in turn, the 17th overwriting the first; a lost entry costs another scan, not a wrong
// answer.
void RememberGoodFaces(const QilI* s, int mesh, const GMCache* entry, const Face* faces, int count, int vertices) {
  if (!entry || !Settled(s)) return;
  FaceCheck* slot = nullptr;
  for (FaceCheck& c : gFaceChecks)
    if (c.scene == s && c.mesh == mesh) slot = &c;
  if (!slot) slot = &gFaceChecks[gNextFaceCheck++ % 16];
  *slot = FaceCheck{s, mesh, entry->stamp, s->revision, faces, count, vertices};
}

}  // namespace

// False just for a row outside the table, with *out left at its defaults; a mesh without vertices
// or faces loads as true with zero counts. Unless bad faces were dropped, out->faces points into
// the scene's own list, so it must not be used after that list changes.
bool LoadSolidMesh(QilI* s, int mesh, int frame, SolidMeshSource* out, bool copyVertices) {
  *out = SolidMeshSource{};
  if (mesh < 0 || mesh >= s->GetCount(A_MESH)) return false;
  if (HasDatum(s, mesh, MeshF::Scale, DT_VECTOR)) {
    Vector v;
    s->Get(DT_VECTOR, &v, sizeof v, A_MESH, mesh, MeshF::Scale);
    out->scale[0] = v.x, out->scale[1] = v.y, out->scale[2] = v.z;
  }
  // The two corners are taken together or not at all, so a stored end is never paired with a
  // default one.
  if (HasDatum(s, mesh, MeshF::BoxLow, DT_VECTOR) && HasDatum(s, mesh, MeshF::BoxHigh, DT_VECTOR)) {
    Vector lo, hi;
    s->Get(DT_VECTOR, &lo, sizeof lo, A_MESH, mesh, MeshF::BoxLow);
    s->Get(DT_VECTOR, &hi, sizeof hi, A_MESH, mesh, MeshF::BoxHigh);
    out->boxLow[0] = lo.x, out->boxLow[1] = lo.y, out->boxLow[2] = lo.z;
    out->boxHigh[0] = hi.x, out->boxHigh[1] = hi.y, out->boxHigh[2] = hi.z;
  }
  const GMCache* entry = nullptr;  // the scene's own entry, on the main thread
  if (ListOf(s, mesh, MeshF::Vertices, DT_VECTOR)) {
    std::unique_ptr<GMCache> own;
    GMCache* c = nullptr;
    // The scene's entry is used on the main thread alone. Other threads build a private one that
    // is destroyed at the end of this block, which is why its vertices are always copied.
    if (IsMainThread()) {
      c = GetGMCache(s, mesh, frame);
    } else {
      own = std::make_unique<GMCache>(s, mesh, frame);
      c = own.get();
    }
    // Comes before the count, the flags and the vertex arrays are read from the entry.
    c->UpdateVertices(0);
    if (!own) entry = c;
    out->vertexCount = c->vertexCount;
    out->deformed = (c->flags & kGMDeformed) != 0;
    // Lends the entry's array instead of copying it. At most one of the two pointers is set,
    // doubles before floats, and out->vertices stays empty.
    if (!copyVertices && !own && (c->verticesD || c->verticesF)) {
      out->cacheVerticesD = c->verticesD;
      out->cacheVerticesF = c->verticesD ? nullptr : c->verticesF;
    } else {
      out->vertices.resize(3 * static_cast<size_t>(out->vertexCount));
      for (int i = 0; i < out->vertexCount; ++i) c->GetVertex(i, &out->vertices[3 * static_cast<size_t>(i)]);
    }
  }
  if (const ListHdr* l = ListOf(s, mesh, MeshF::Faces, DT_FACE)) {
    const Face* faces = reinterpret_cast<const Face*>(l->Elem(0));
    const int n = l->Count(), nv = out->vertexCount;
    auto bad = [nv](const Face& f) {
      // Valid indices are 0 to nv - 1; with no vertices nv is 0 and every face is bad.
      return f.v[0] < 0 || f.v[0] >= nv || f.v[1] < 0 || f.v[1] >= nv || f.v[2] < 0 || f.v[2] >= nv;
    };
    // A remembered check skips the scan. Later code indexes the vertex arrays with these values
    // directly, so no face gets past here unchecked.
    if (FacesKnownGood(s, mesh, entry, faces, n, nv) || std::none_of(faces, faces + n, bad)) {
      RememberGoodFaces(s, mesh, entry, faces, n, nv);
      out->faces = faces;
      out->faceCount = n;
    } else {
      // The good faces keep their order but are renumbered: if face 2 of 5 is bad, faceCount is 4,
      // droppedFaces is 1 and the scene's face 3 becomes face 2.
      for (int i = 0; i < n; ++i) {
        if (bad(faces[i])) ++out->droppedFaces;
        else out->checkedFaces.push_back(faces[i]);
      }
      // Taken after the last push_back, as growing the vector could move its storage.
      out->faces = out->checkedFaces.data();
      out->faceCount = static_cast<int>(out->checkedFaces.size());
    }
  }
  if (const ListHdr* l = ListOf(s, mesh, MeshF::VertexColors, DT_INT)) {
    // Colours are used only when there is exactly one per vertex, so a vertex index is valid for
    // them too.
    if (l->Count() == out->vertexCount) out->vertexColors = l->Elem(0);
  }
  out->backFace = s->GetInt(A_MESH, mesh, MeshF::BackFace);
  out->invertNormal = s->GetInt(A_MESH, mesh, MeshF::InvertNormals);
  if (HasDatum(s, mesh, MeshF::ShowVertices, DT_INT))
    out->showVertices = s->GetInt(A_MESH, mesh, MeshF::ShowVertices);
  if (HasDatum(s, mesh, MeshF::Opacity, DT_DBL))
    out->opacity = s->GetDouble(A_MESH, mesh, MeshF::Opacity);
  // An illuminated mesh shows its illumination at the frame.
  out->displayColor = static_cast<uint32_t>(GetMeshDisplayColor(s, mesh, frame)) & 0xFFFFFF;
  out->selected = IsMeshSelected(s, mesh);
  GetMeshWorldTransform(s, mesh, frame, &out->world);
  Str cache;
  if (s->GetSafeType(A_MESH, mesh, MeshF::VertexCache) == DT_STR) {
    s->GetString(&cache, A_MESH, mesh, MeshF::VertexCache);
    // Makes CamMeshBoxMayHit measure the loaded vertices instead of relying on the stored box.
    out->hasVertexCache = cache.Len() > 0;
  }
  return true;
}

// On false, lo and hi are left unwritten. No scale is applied here, unlike the stored box, which
// CamMeshBoxMayHit scales itself.
bool SolidMeshCacheBox(const SolidMeshSource& m, double lo[3], double hi[3]) {
  if (m.vertexCount <= 0) return false;
  auto at = [&m](int i, int a) { return m.Coord(i, a); };
  // Starting from vertex 0 rather than from zeros keeps the origin out of a box that does not
  // contain it.
  for (int a = 0; a < 3; ++a) lo[a] = hi[a] = at(0, a);
  for (int i = 1; i < m.vertexCount; ++i) {
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], at(i, a));
      hi[a] = std::max(hi[a], at(i, a));
    }
  }
  return true;
}

// Answers for a row without loading the mesh, which is enough for ordering meshes before they are
// drawn.
bool SolidMeshSelected(QilI* s, int mesh) { return IsMeshSelected(s, mesh); }
