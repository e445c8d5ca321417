// The mesh's member functions: one dispatcher, each name with its argument
// count and kinds, tried in a fixed order; a call that fits none falls
// through to "Call, but not a function, or no member functions". This file
// holds the element access, selection and editing members and the order;
// the numbering maps and edges, rays and links, and files are in their
// neighbours (meshmapcalls.cpp, meshraycalls.cpp, meshfilecalls.cpp).
#include <cmath>
#include <cstring>
#include <vector>

#include "mesh/data/gmcache.h"
#include "mesh/meshedges.h"
#include "mesh/data/meshgeom.h"
#include "mesh/meshprim.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "mesh/meshsubdiv.h"
#include "mesh/meshvtxdel.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/meshcalls_pvt.h"
#include "script/meshthing_pvt.h"
#include "script/meshthings.h"
#include "script/sceneitems.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr const char* kVtxRange = "vertex index out of range";
constexpr const char* kFaceRange = "face index out of range";

// Element i of a list field; `fallback` when the field holds no list, the
// list's default past its end.
template <typename T>
T Element(QilI* s, int mesh, int type, int field, int i, T fallback) {
  T v = fallback;
  const ListHdr* list = MeshList(s, mesh, field);
  if (list && !MeshListRead(list, type, &v, sizeof v, i)) s->Get(type, &v, sizeof v, A_MESH, mesh, field, i);
  return v;
}
int Flag(QilI* s, int mesh, int field, int i) {
  const ListHdr* list = MeshList(s, mesh, field);
  int32_t v = 0;
  if (list && i < list->Count() && !MeshListRead(list, DT_INT, &v, sizeof v, i)) v = s->GetInt(A_MESH, mesh, field, i);
  return v;
}

// Element reads: one argument with a value, read as a number.
bool Getters(MeshCall& m, TmsRef** out) {
  static const char* const kNames[] = {"GetVtx", "GetVtxNormal", "GetVtxTexCo", "GetVtxColor", "GetVtxSelect",
                                       "GetFace", "GetFaceShow", "GetFaceSelect"};
  if (m.c.n != 1 || std::strncmp(m.c.name, "Get", 3) != 0) return false;
  int which = -1;
  for (int k = 0; k < 8 && which < 0; ++k)
    if (std::strcmp(m.c.name + 3, kNames[k] + 3) == 0) which = k;
  if (which < 0 || !m.c.At(0)) return false;
  QilI* s = m.s;
  const int i = m.c.Int(0);
  const bool face = which >= 5;
  // The list that bounds the index, reached once: it is also the one the
  // vertex read copies from.
  const ListHdr* counted = MeshList(s, m.mesh, face ? MeshF::Faces : MeshF::Vertices);
  if (i < 1 || !counted || i > counted->Count()) {
    m.Error(face ? kFaceRange : kVtxRange);
    return true;
  }
  const int e = i - 1;
  switch (which) {
    case 0: {
      Vector v{};
      if (!MeshListRead(counted, DT_VECTOR, &v, sizeof v, e))
        s->Get(DT_VECTOR, &v, sizeof v, A_MESH, m.mesh, MeshF::Vertices, e);
      *out = MeshVectorToScript(m.interp, v, m.at);
      break;
    }
    case 1:
      *out = MeshVectorToScript(m.interp, Element(s, m.mesh, DT_VECTOR, MeshF::Normals, e, Vector{0, 0, 1}), m.at);
      break;
    case 2: {
      const Point p = Element(s, m.mesh, DT_POINT, MeshF::TexCoords, e, Point{0, 0});
      const double uv[2] = {p.x, p.y};
      *out = NewPointThing(m.interp, uv, m.at);
      break;
    }
    case 3:
      *out = m.Num(Element(s, m.mesh, DT_INT, MeshF::VertexColors, e, static_cast<int32_t>(0xff000000u)));
      break;
    case 4: *out = m.Num(Flag(s, m.mesh, MeshF::VertexFlags, e)); break;
    case 5: {
      const Face f = Element(s, m.mesh, DT_FACE, MeshF::Faces, e, Face{0, {0, 0, 0}});
      const double v[3] = {f.v[0] + 1.0, f.v[1] + 1.0, f.v[2] + 1.0};
      *out = NewVectorThing(m.interp, v, m.at);
      break;
    }
    case 6: *out = m.Num(Element(s, m.mesh, DT_FACE, MeshF::Faces, e, Face{0, {0, 0, 0}}).flags); break;
    default: *out = m.Num(Flag(s, m.mesh, MeshF::FaceFlags, e)); break;
  }
  return true;
}

// Element writes: an index and a value of the setter's kind. A store past a
// list's end pads it with the list's default element.
bool Setters(MeshCall& m) {
  struct Setter {
    const char* name;
    bool face;
    int extra;  // how far past the end the index may go: 1 appends, 0 not
    int kind;
    const char* wrongKind;
  };
  static const Setter kSetters[] = {
      {"SetVtx", false, 1, kTmsVector, "trying to assign non-vector to vertex"},
      {"SetVtxNormal", false, 1, kTmsVector, "trying to assign non-vector to vertex"},
      {"SetVtxTexCo", false, 1, kTmsPoint, "trying to assign non-poitn to vertex"},
      {"SetVtxColor", false, 1, kTmsNumber, "trying to assign non-number to vertex color"},
      {"SetVtxSelect", false, 0, kTmsNumber, "trying to assign non-number to vertex selection"},
      {"SetFace", true, 1, kTmsVector, "trying to assign non-vector to face"},
      {"SetFaceShow", true, 0, kTmsNumber, "trying to assign non-number to face flags"},
      {"SetFaceSelect", true, 0, kTmsNumber, "trying to assign non-number to face select"},
  };
  int which = -1;
  for (int k = 0; k < 8; ++k)
    if (m.c.Is(kSetters[k].name, 2) && m.c.At(0) && m.c.At(1)) which = k;
  if (which < 0) return false;
  const Setter& w = kSetters[which];
  QilI* s = m.s;
  const int i = m.c.Int(0), e = i - 1;
  TmsRef* v = m.c.At(1);
  if (i < 1 || i > (w.face ? m.Faces() : m.Vertices()) + w.extra) {
    m.Error(w.face ? kFaceRange : kVtxRange);
    return true;
  }
  if (v->Kind() != w.kind) {
    m.Error(w.wrongKind);
    return true;
  }
  const int fieldOf[] = {MeshF::Vertices, MeshF::Normals, MeshF::TexCoords, MeshF::VertexColors, MeshF::VertexFlags,
                         MeshF::Faces, MeshF::Faces, MeshF::FaceFlags};
  if (s->GetSafeType(A_MESH, m.mesh, fieldOf[which]) != DT_LIS && which != 4 && which != 7) return true;
  switch (which) {
    case 0:
    case 1: {
      const Vector p = MeshVectorFromScript(m.interp, v);
      s->Set(DT_VECTOR, &p, sizeof p, A_MESH, m.mesh, fieldOf[which], e);
      break;
    }
    case 2: {
      double uv[2] = {0, 0};
      v->GetComponents(uv);
      const Point p{uv[0], uv[1]};
      s->Set(DT_POINT, &p, sizeof p, A_MESH, m.mesh, MeshF::TexCoords, e);
      break;
    }
    case 3: s->SetInt(MeshColorWord(std::nearbyint(v->ToDouble())), A_MESH, m.mesh, MeshF::VertexColors, e); break;
    case 4: SetMeshVertexSelected(s, m.mesh, e, TmsToInt(v->ToDouble()) != 0); break;
    case 5: {
      double x[3] = {0, 0, 0};
      v->GetComponents(x);
      Face f = Element(s, m.mesh, DT_FACE, MeshF::Faces, e, Face{0, {0, 0, 0}});
      // Unchecked against the vertex count: the mesh's consumers skip faces
      // naming vertices it does not have.
      for (int k = 0; k < 3; ++k) f.v[k] = MeshIndexFromScript(x[k]);
      s->Set(DT_FACE, &f, sizeof f, A_MESH, m.mesh, MeshF::Faces, e);
      break;
    }
    case 6: {
      Face f = Element(s, m.mesh, DT_FACE, MeshF::Faces, e, Face{0, {0, 0, 0}});
      f.flags = TmsToInt(v->ToDouble());
      s->Set(DT_FACE, &f, sizeof f, A_MESH, m.mesh, MeshF::Faces, e);
      break;
    }
    default: SetMeshFaceSelected(s, m.mesh, e, TmsToInt(v->ToDouble()) != 0); break;
  }
  return true;
}

// Selections, deletions, clearing, bounds, subdivision, copies and quads.
bool Editing(MeshCall& m, TmsRef** out) {
  QilI* s = m.s;
  const int mesh = m.mesh;
  if (m.c.Is("NSelectVtx", 0) || m.c.Is("NSelectFace", 0)) {
    *out = m.Num(MeshListCount(s, mesh, m.c.Is("NSelectVtx", 0) ? MeshF::SelVertices : MeshF::SelFaces));
    return true;
  }
  const bool selVtx = m.c.Is("SelectedVtx", 1), selFace = m.c.Is("SelectedFace", 1);
  if ((selVtx || selFace) && m.c.At(0)) {
    const int field = selVtx ? MeshF::SelVertices : MeshF::SelFaces;
    const int i = m.c.Int(0);
    if (i < 1 || i > MeshListCount(s, mesh, field)) m.Error(selVtx ? "selected vtx index out of range" : "selected face index out of range");
    else *out = m.Num(s->GetInt(A_MESH, mesh, field, i - 1) + 1.0);
    return true;
  }
  if (m.c.Is("DeleteFace", 1) && m.c.At(0)) {
    const int i = m.c.Int(0);
    if (i < 1 || i > m.Faces()) m.Error(kFaceRange);
    else DeleteMeshFace(s, mesh, i - 1);
    return true;
  }
  if (m.c.n != 0) return false;
  const char* n = m.c.name;
  auto is = [n](const char* want) { return std::strcmp(n, want) == 0; };
  if (is("ClearVtxSelect")) ClearMeshVertexSelection(s, mesh);
  else if (is("ClearFaceSelect")) ClearMeshFaceSelection(s, mesh);
  else if (is("SelectFacesFromVertices")) SelectFacesOfSelectedVertices(s, mesh);
  else if (is("DeleteSelectedFaces")) DeleteSelectedFaces(s, mesh);
  else if (is("DeleteSelectedVertices")) DeleteSelectedMeshVertices(s, mesh);
  else if (is("DeleteUnusedVertices")) DeleteUnusedMeshVertices(s, mesh);
  else if (is("ClearMeshGeometry")) ClearMeshGeometry(s, mesh);
  else if (is("ClearVtxColor")) ClearMeshVertexColors(s, mesh);
  else if (is("ClearVtxNormals")) ClearMeshNormals(s, mesh);
  else if (is("ClearVtxTexCo")) ClearMeshTexCoords(s, mesh);
  else if (is("UpdateVtxs")) {
    UpdateMeshBoundingBox(s, mesh);
    FlushMeshGLCaches(s);
  } else if (is("UpdateTexCos")) UpdateMeshTexCoordBounds(s, mesh);
  else if (is("SubdivideEdges")) SubdivideMeshEdges(s, mesh);
  else if (is("SubdivideFacets")) SubdivideMeshFacets(s, mesh);
  else if (is("Regenerate")) {
    const int type = s->GetSafeType(A_MESH, mesh, MeshF::PrimType) == DT_INT ? s->GetInt(A_MESH, mesh, MeshF::PrimType) : -1;
    if (type >= 0) GenerateMeshPrimitive(s, mesh, type, 0);
  } else if (is("Quads")) {
    auto* quads = new QilMeshQuadListThing(m.interp, m.at);
    GetMeshFacesWithQuads(s, mesh, &quads->records);
    *out = quads;
  } else return false;
  return true;
}

}  // namespace

int MeshCall::Vertices() const { return MeshListCount(s, mesh, MeshF::Vertices); }
int MeshCall::Faces() const { return MeshListCount(s, mesh, MeshF::Faces); }
TmsRef* MeshCall::Num(double v) const { return NewDoubleThing(interp, at, v); }
void MeshCall::Error(const char* message) const { interp->ExecError(message, at); }

TmsRef* QilMeshThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  // A worker's call (a cancellable call) reaches the scene on its own thread.
  if (OnOtherThread()) return OnSceneThread([&] { return Call(name, args, at); });
  QilI* s = interp ? interp->scene : nullptr;
  if (!MeshRowValid(s, row)) return QilItemThing::Call(name, args, at);
  const CallArgs c{args, args.Count(), name};
  MeshCall m{interp, s, row, interp->CurrentFrame(), at, line, c};
  TmsRef* out = nullptr;
  // Clone takes any arguments and comes first.
  if (std::strcmp(name, "Clone") == 0) return new QilMeshThing(interp, at, CloneMesh(s, row));
  if (Getters(m, &out) || Setters(m) || Editing(m, &out) || MeshRayCalls(m, &out) || MeshMapCalls(m, &out) ||
      MeshFileCalls(m, &out))
    return out;
  return QilItemThing::Call(name, args, at);
}
