/*
 * Checks a mesh's geometry in two layers. CheckMeshRow fetches the seven lists of a row, confirms
 * the element type of each, and packs their pointers and counts into a view; CheckMeshGeometry
 * then tests the view alone, so callers without a scene row can use it too. Both stop at the first
 * problem and describe it in the caller's string, which is left alone on success.
 */
#include "scene/meshrowcheck.h"

#include "core/base/str.h"
#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/scene.h"

namespace {

// Strict ascent also rules out duplicates: with limit 10, the list 2, 5, 5 fails with "follows",
// and 2, 12 fails on range. An empty list passes without `list` being read, so it may be null.
bool Ascending(const int32_t* list, int n, int limit, const char* what, Str* why) {
  for (int i = 0; i < n; ++i) {
    if (list[i] < 0 || list[i] >= limit) {
      why->Printf("selected %s %d of %d", what, list[i], limit);
      return false;
    }
    if (i > 0 && list[i] <= list[i - 1]) {
      why->Printf("selected %s %d follows %d", what, list[i], list[i - 1]);
      return false;
    }
  }
  return true;
}

// The list at the field, or null when the slot holds none; false when it
// is a list of another element type.
bool ListOf(Scene* db, int mesh, int field, int type, const ListHdr** out, Str* why) {
  *out = nullptr;
  // An absent list is no error: `out` stays null and later counts as zero elements.
  const int t = db->GetSafeType(A_MESH, mesh, field);
  if (t == DT_NUL) return true;
  const NodeHdr* n = db->GetNode(A_MESH, mesh, field);
  if (t != DT_LIS || !n || n->Type() != DT_LIS) {
    why->Printf("field %d is not a list", field);
    return false;
  }
  auto* l = static_cast<const ListHdr*>(n);
  if (l->Elem_Type() != type) {
    why->Printf("field %d is a list of type %d where type %d belongs", field, l->Elem_Type(), type);
    return false;
  }
  *out = l;
  return true;
}

int CountOf(const ListHdr* l) { return l ? l->Count() : 0; }
template <typename T>
const T* ElemsOf(const ListHdr* l) {
  // Elem(0) fails its index check on an empty list, so that case gives null instead.
  return l && l->Count() > 0 ? reinterpret_cast<const T*>(l->Elem(0)) : nullptr;
}

}  // namespace

bool CheckMeshGeometry(const MeshGeometryView& m, Str* why) {
  const int nv = m.vertexCount;
  if (nv > kMaxMeshVertices) {
    why->Printf("%d vertices, more than %d", nv, kMaxMeshVertices);
    return false;
  }
  for (int f = 0; f < m.faceCount; ++f) {
    for (int k = 0; k < 3; ++k) {
      const int v = m.faces[f].v[k];
      // With no vertices every index fails, so a mesh with faces must have vertices.
      if (v >= 0 && v < nv) continue;
      why->Printf("face %d names vertex %d of %d", f, v, nv);
      return false;
    }
  }
  const struct {
    int count;
    const char* what;
  } perVertex[] = {{m.normalCount, "normals"}, {m.texCoordCount, "texture coordinates"}, {m.colorCount, "vertex colours"}};
  for (const auto& p : perVertex) {
    // Zero means the mesh lacks that attribute; otherwise the count must match exactly. For 8
    // vertices, 0 or 8 normals pass and 7 do not.
    if (p.count == 0 || p.count == nv) continue;
    why->Printf("%d %s for %d vertices", p.count, p.what, nv);
    return false;
  }
  return Ascending(m.selVertices, m.selVertexCount, nv, "vertex", why) &&
         Ascending(m.selFaces, m.selFaceCount, m.faceCount, "face", why);
}

bool CheckMeshRow(Scene* db, int mesh, Str* why) {
  const ListHdr *vtx, *faces, *normals, *tex, *colors, *selV, *selF;
  Str problem;
  // The chain stops at the first bad list and leaves the later pointers unset, so they may be read
  // only when `ok` is true.
  bool ok = ListOf(db, mesh, MeshF::Vertices, DT_VECTOR, &vtx, &problem) &&
            ListOf(db, mesh, MeshF::Faces, DT_FACE, &faces, &problem) &&
            ListOf(db, mesh, MeshF::Normals, DT_VECTOR, &normals, &problem) &&
            ListOf(db, mesh, MeshF::TexCoords, DT_POINT, &tex, &problem) &&
            ListOf(db, mesh, MeshF::VertexColors, DT_INT, &colors, &problem) &&
            ListOf(db, mesh, MeshF::SelVertices, DT_INT, &selV, &problem) &&
            ListOf(db, mesh, MeshF::SelFaces, DT_INT, &selF, &problem);
  if (ok) {
    MeshGeometryView v;
    v.vertexCount = CountOf(vtx);
    v.faces = ElemsOf<Face>(faces);
    v.faceCount = CountOf(faces);
    v.normalCount = CountOf(normals);
    v.texCoordCount = CountOf(tex);
    v.colorCount = CountOf(colors);
    v.selVertices = ElemsOf<int32_t>(selV);
    v.selVertexCount = CountOf(selV);
    v.selFaces = ElemsOf<int32_t>(selF);
    v.selFaceCount = CountOf(selF);
    ok = CheckMeshGeometry(v, &problem);
  }
  // The problem is built in its own string so that the row number can go in front, as in "mesh 3:
  // face 7 names vertex 12 of 10".
  if (!ok) why->Printf("mesh %d: %s", mesh, problem.Text());
  return ok;
}
