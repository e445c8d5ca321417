// The mesh's numbering-map and edge members: repeated and unique vertex,
// normal and texture numberings, the original numbers of an imported mesh,
// and edge snapshots in any of those numberings. Lists handed out are
// 1-based (a stored -1 reads 0).
#include <cstring>
#include <string>
#include <vector>

#include "geoh/meshmaps.h"
#include "mesh/meshedges.h"
#include "mesh/data/meshgeom.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/intlistthing.h"
#include "script/meshcalls_pvt.h"
#include "script/meshthing_pvt.h"
#include "script/meshthings.h"
#include "script/tamsel.h"

namespace {

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The kind a name ends in ("...VertexMap", "...NormalMap", ...), -1 none.
int KindAfter(const char* name, const char* prefix, const char* suffix) {
  const size_t p = std::strlen(prefix), n = std::strlen(name), x = std::strlen(suffix);
  // The length test refuses an empty middle and keeps prefix and suffix from overlapping.
  // "ToUniqueVertexMap" has 17 letters, less 8 for "ToUnique" and 3 for "Map", which leaves
  // "Vertex".
  if (n <= p + x || std::strncmp(name, prefix, p) != 0 || std::strcmp(name + n - x, suffix) != 0) return -1;
  const std::string middle(name + p, n - p - x);
  return middle == "Vertex" ? kMapVertex : middle == "Normal" ? kMapNormal : middle == "Texture" ? kMapTexture : -1;
}

// Indexed by kind, so the entries must stay in the numeric order of the kMap constants.
const int kOriginalField[kMapKinds] = {MeshF::SourceVertices, MeshF::SourceNormals, MeshF::SourceTexCoords};

bool OriginalPresent(QilI* s, int mesh, int kind) {
  switch (kind) {
    case kMapVertex: return HasMeshOriginalVertexNumbers(s, mesh);
    case kMapNormal: return HasMeshOriginalNormalNumbers(s, mesh);
    default: return HasMeshOriginalTexCoordNumbers(s, mesh);
  }
}

TmsRef* IntList(MeshCall& m, const int32_t* values, int count) {
  static const int32_t kNone = 0;
  // A missing map becomes an empty list: kNone only supplies a valid address, and the count is 0.
  return NewQilIntListThing(m.interp, values ? values : &kNone, values ? count : 0, m.at);
}

bool Edges(MeshCall& m, TmsRef** out) {
  const char* n = m.c.name;
  const bool shown = std::strncmp(n, "Shown", 5) == 0;
  const char* rest = shown ? n + 5 : n;
  const bool plain = Is(rest, "Edges"), unique = Is(rest, "UniqueEdges"), original = Is(rest, "OriginalEdges");
  if (m.c.n != 0 || (!plain && !unique && !original)) return false;
  // Plain edges use the mesh's own vertex numbers: no map, and the vertex count as the range.
  const int32_t* map = nullptr;
  int count = m.Vertices();
  if (!plain) {
    MeshNumberMaps maps;
    if (unique) GetMeshUniqueMaps(m.s, m.mesh, &maps, 0);
    else GetMeshOriginalMaps(m.s, m.mesh, &maps, 0);
    map = maps.to[kMapVertex];
    // With a map, the range is the count of distinct numbers, not of vertices. A missing map
    // leaves 0.
    count = map ? maps.fromCount[kMapVertex] : 0;
  }
  auto* edges = new QilMEdgeThing(m.interp, m.at, 0, 0);
  CollectMeshEdges(m.s, m.mesh, shown, map, count, &edges->firstEdge, &edges->records);
  *out = edges;
  return true;
}

}  // namespace

bool MeshMapCalls(MeshCall& m, TmsRef** out) {
  QilI* s = m.s;
  const int mesh = m.mesh;
  const char* n = m.c.name;
  const int nv = m.Vertices();
  if (m.c.n == 0) {
    if (Is(n, "RepeatedVertexLoops")) {
      const int32_t* ring = nullptr;
      GetMeshRepeatMap(s, mesh, 0, &ring, nullptr, nullptr);
      *out = IntList(m, ring, nv);
      return true;
    }
    if (Is(n, "UpdateVertexMaps")) {
      MeshNumberMaps maps;
      GetMeshUniqueMaps(s, mesh, &maps, 1);
      // The repeat map is refreshed along with the unique maps. The 1 passed here and above is
      // what sets these calls apart from the plain lookups, which pass 0.
      GetMeshRepeatMap(s, mesh, 1, nullptr, nullptr, nullptr);
      return true;
    }
    if (Is(n, "UpdateOriginalMaps")) {
      MeshNumberMaps maps;
      GetMeshOriginalMaps(s, mesh, &maps, 1);
      return true;
    }
    for (const char* dir : {"To", "From"}) {
      const bool to = dir[0] == 'T';
      for (const char* which : {"Unique", "Original"}) {
        // The two loops form ToUnique, ToOriginal, FromUnique and FromOriginal. KindAfter then
        // reads the kind between that prefix and "Map".
        const std::string prefix = std::string(dir) + which;
        const int kind = KindAfter(n, prefix.c_str(), "Map");
        if (kind < 0) continue;
        const bool unique = which[0] == 'U';
        if (!unique && to && !OriginalPresent(s, mesh, kind)) return true;  // nothing
        MeshNumberMaps maps;
        if (unique) GetMeshUniqueMaps(s, mesh, &maps, 0);
        else GetMeshOriginalMaps(s, mesh, &maps, 0);
        // A map that does not exist gives the script no result instead of an empty list. The
        // lengths differ by direction: with 8 vertices and 6 unique ones, "To" lists 8 numbers and
        // "From" lists 6.
        if (to && (!maps.to[kind] || (unique && maps.fromCount[kind] == 0))) return true;
        if (!to && (!maps.from[kind] || maps.fromCount[kind] == 0)) return true;
        *out = to ? IntList(m, maps.to[kind], maps.vertexCount) : IntList(m, maps.from[kind], maps.fromCount[kind]);
        return true;
      }
    }
    if (Is(n, "ClearOriginalNumbers")) ClearMeshOriginalNumbers(s, mesh);
    else if (Is(n, "ClearOriginalVertexNumbers")) ClearMeshOriginalVertexNumbers(s, mesh);
    else if (Is(n, "ClearOriginalNormalNumbers")) ClearMeshOriginalNormalNumbers(s, mesh);
    else if (Is(n, "ClearOriginalTextureNumbers")) ClearMeshOriginalTexCoordNumbers(s, mesh);
    else if (Is(n, "EdgeAccumulator")) {
      auto* accum = new QilMEdAccumThing(m.interp, m.at);
      // Counted in 64 bits, since three edges per face can pass the int range: 800 million faces
      // make 2.4 billion. The request is then capped at kMaxEdges.
      const int64_t edges = 3LL * m.Faces();
      if (!accum->accum.Reset(nv, edges > MEdAccum::kMaxEdges ? MEdAccum::kMaxEdges : static_cast<int>(edges))) {
        // The accumulator has not been handed out yet, so it is released here before the error is
        // reported.
        accum->Release();
        m.Error("the mesh is too large for an edge accumulator");
        return true;
      }
      *out = accum;
    } else return Edges(m, out);
    return true;
  }
  // The original number of one vertex, and setting it.
  const int get = KindAfter(n, "Original", "");
  // "SetOriginalVertex" does not start with "Original", so a name matches at most one of the two.
  const int set = KindAfter(n, "SetOriginal", "");
  if (get >= 0 && m.c.n == 1 && m.c.At(0)) {
    const int i = m.c.Int(0);
    // -1 means no number is available: the mesh has none of this kind, or the index is out of
    // range. A stored -1 reads 0, so the two cases stay distinct.
    const bool ok = OriginalPresent(s, mesh, get) && i >= 1 && i <= nv;
    *out = m.Num(ok ? s->GetInt(A_MESH, mesh, kOriginalField[get], i - 1) + 1.0 : -1);
    return true;
  }
  if (set >= 0 && m.c.n == 2 && m.c.At(0) && m.c.At(1)) {
    const int i = m.c.Int(0);
    // A bad index or a mesh without original numbers changes nothing and raises no error, yet the
    // call still counts as taken.
    if (OriginalPresent(s, mesh, set) && i >= 1 && i <= nv) {
      // The cached maps keep the old number until UpdateOriginalMaps.
      s->SetInt(MeshIndexFromScript(m.c.At(1)->ToDouble()), A_MESH, mesh, kOriginalField[set], i - 1);
    }
    return true;
  }
  return false;
}
