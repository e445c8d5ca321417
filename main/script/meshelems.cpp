// A mesh's element lists, one face and one quad: each read and written in
// the scene at the access; vectors are shown in the script's axes.
#include <climits>
#include <cmath>
#include <cstring>

#include "mesh/data/meshgeom.h"
#include "mesh/data/meshsel.h"
#include "scene/types/datatypes.h"
#include "scene/types/fields.h"
#include "scene/handed.h"
#include "scene/nodetab.h"
#include "scene/qili.h"
#include "script/geomthings.h"
#include "script/listthing.h"
#include "script/meshthing_pvt.h"
#include "script/meshthings.h"
#include "script/tamsel.h"
#include "script/values.h"

namespace {

constexpr const char* kRange = "object index out of range";
constexpr const char* kNoCall = "Call, but not a function, or no member functions";
// -16777216 as a signed word. The cast is needed because 0xff000000 does not fit a positive
// int32_t, and a script that reads a new colour entry back sees that negative number.
constexpr int32_t kBlack = static_cast<int32_t>(0xff000000u);

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The one number argument of a call, rounded; false when there is not
// exactly one number.
bool OneIndex(Tab<TmsRef*>& args, int* out) {
  // The argument is evaluated first, so its kind is tested on the value it yields. A null argument
  // fails the same way as a wrong kind.
  TmsRef* v = args.Count() == 1 ? MeshValue(args[0]) : nullptr;
  if (!v || v->Kind() != kTmsNumber) return false;
  *out = TmsToInt(v->ToDouble());
  return true;
}

// "isSelected", "Select", "Unselect" and "ClearSelect" of the vertices or
// faces; false when the call is none of them.
bool SelectionCall(Tamsel* interp, int mesh, bool faces, const char* name, Tab<TmsRef*>& args, int at,
                   TmsRef** result) {
  QilI* s = interp->scene;
  *result = nullptr;
  // Tested ahead of the other three names because it takes no argument, which OneIndex would
  // refuse.
  if (Is(name, "ClearSelect") && args.Count() == 0) {
    if (faces) ClearMeshFaceSelection(s, mesh);
    else ClearMeshVertexSelection(s, mesh);
    return true;
  }
  const bool query = Is(name, "isSelected"), on = Is(name, "Select"), off = Is(name, "Unselect");
  int i = 0;
  // The name is tested before OneIndex, so the arguments of unrelated calls are not evaluated
  // here. A selection name with wrong arguments also gives false and ends up in the base class's
  // Call.
  if ((!query && !on && !off) || !OneIndex(args, &i)) return false;
  const int n = MeshListCount(s, mesh, faces ? MeshF::Faces : MeshF::Vertices);
  // A bad index still counts as a call that was taken: the error is reported here, and true keeps
  // the caller from passing the call on to the base class.
  if (i < 1 || i > n) {
    interp->ExecError(kRange, at);
    return true;
  }
  if (query) {
    const int field = faces ? MeshF::FaceFlags : MeshF::VertexFlags;
    int flag = 0;
    // The flag list can be missing or shorter than the element list. An element without a stored
    // flag reads as 0.
    if (s->GetSafeType(A_MESH, mesh, field) == DT_LIS && i - 1 < s->GetCount(A_MESH, mesh, field))
      flag = s->GetInt(A_MESH, mesh, field, i - 1);
    *result = NewDoubleThing(interp, at, flag);
  } else if (faces) {
    // With the query handled above, only Select and Unselect get here, so "on" alone tells them
    // apart.
    SetMeshFaceSelected(s, mesh, i - 1, on);
  } else {
    SetMeshVertexSelected(s, mesh, i - 1, on);
  }
  return true;
}

// The checks of an element write: index within 1 .. count + 1 and the
// value of the wanted kind; false after the error.
bool WriteFits(Tamsel* interp, int index, int count, TmsRef* v, int kind, const char* wrongKind, int line) {
  // One past the end is allowed, so a write can append: with 8 vertices, index 9 passes and goes
  // to slot 8, the slot OperatorNew would use. The range is tested before the kind, so one bad
  // write reports one error.
  if (index < 1 || index > count + 1) {
    interp->ExecError(kRange, line);
    return false;
  }
  // The callers' conversions rely on this test: GetComponents fills a buffer sized for the wanted
  // kind, two numbers for a point and three for a vector.
  if (!v || v->Kind() != kind) {
    interp->ExecError(wrongKind, line);
    return false;
  }
  return true;
}

// Stricter than WriteFits, since count + 1 has nothing to read. On an empty list every index is
// refused.
bool ReadFits(Tamsel* interp, int index, int count, int line) {
  if (index >= 1 && index <= count) return true;
  interp->ExecError(kRange, line);
  return false;
}

Face ReadFace(QilI* s, int mesh, int face) {
  Face f{0, {0, 0, 0}};
  // Without a face list, or with a negative index, the zeroed face is returned. Its corners then
  // show as vertex 1 in the script, because GetAttr adds one.
  if (s->GetSafeType(A_MESH, mesh, MeshF::Faces) == DT_LIS && face >= 0)
    s->Get(DT_FACE, &f, sizeof f, A_MESH, mesh, MeshF::Faces, face);
  return f;
}

// The bit of a "show" name, -1 for another name.
int ShowBit(const char* name) {
  // An edge may be named from either end. AB is bit 0, BC bit 1 and AC bit 2 of the face's flags.
  if (Is(name, "showAB") || Is(name, "showBA")) return 0;
  if (Is(name, "showBC") || Is(name, "showCB")) return 1;
  if (Is(name, "showAC") || Is(name, "showCA")) return 2;
  return -1;
}
// The result indexes Face::v. "vD" gives -1 here, and only the quad's GetAttr knows that name.
int CornerOf(const char* name) { return Is(name, "vA") ? 0 : Is(name, "vB") ? 1 : Is(name, "vC") ? 2 : -1; }

}  // namespace

int QilMeshElementListThing::Vertices() {
  return interp ? MeshListCount(interp->scene, owner, MeshF::Vertices) : 0;
}
// The list holds a row number and no pointer into the scene, so the row is checked again on each
// use.
bool QilMeshElementListThing::Valid() { return interp && MeshRowValid(interp->scene, owner); }

// ---------------------------------------------------------------- vertices

int QilMeshVtxListThing::ObjectCount() { return Vertices(); }

TmsRef* QilMeshVtxListThing::ObjectAt(int index, int at) {
  if (!ReadFits(interp, index, Vertices(), at)) return nullptr;
  Vector v{};
  // Script indices start at 1 and scene slots at 0, hence index - 1 at each scene access in these
  // lists.
  interp->scene->Get(DT_VECTOR, &v, sizeof v, A_MESH, owner, MeshF::Vertices, index - 1);
  return MeshVectorToScript(interp, v, at);
}

int QilMeshVtxListThing::SetObjectAt(int index, TmsRef* value, TmsRef* target) {
  TmsRef* v = MeshValue(value);
  // Valid comes first because WriteFits reports through interp. Errors go to the list's own line,
  // as this method is not given the line of the assignment.
  if (!Valid() || !WriteFits(interp, index, Vertices(), v, kTmsVector, "trying to assign non-vector to vertex", line))
    return 0;
  const Vector p = MeshVectorFromScript(interp, v);
  // Does not itself recompute the mesh's bounding box. A script that moves vertices calls "Update"
  // once after its loop.
  interp->scene->Set(DT_VECTOR, &p, sizeof p, A_MESH, owner, MeshF::Vertices, index - 1);
  return 1;
}

TmsRef* QilMeshVtxListThing::OperatorNew() {
  if (!Valid()) return TmsRef::OperatorNew();
  // Taken before the write, because Vertices() reads the live count. With 8 vertices the zero
  // vector goes to slot 8 and the script gets 9, the new vertex's index.
  const int n = Vertices();
  const Vector zero{0, 0, 0};
  interp->scene->Set(DT_VECTOR, &zero, sizeof zero, A_MESH, owner, MeshF::Vertices, n);
  return NewDoubleThing(interp, line, n + 1);
}

TmsRef* QilMeshVtxListThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (!Valid()) return TmsRef::Call(name, args, at);
  if (Is(name, "Update") && args.Count() == 0) {
    UpdateMeshBoundingBox(interp->scene, owner);
    return nullptr;
  }
  TmsRef* r = nullptr;
  // The result r stays null for Select, Unselect and a reported range error. Only isSelected fills
  // it.
  if (SelectionCall(interp, owner, false, name, args, at, &r)) return r;
  return TmsRef::Call(name, args, at);
}

// ---------------------------------------------------------------- colours

int QilMeshVtxColorListThing::ObjectCount() {
  // Counts the colours actually stored, unlike normals and texture coordinates, which report the
  // vertex count.
  return interp ? MeshListCount(interp->scene, owner, MeshF::VertexColors) : 0;
}

TmsRef* QilMeshVtxColorListThing::ObjectAt(int index, int at) {
  if (!ReadFits(interp, index, ObjectCount(), at)) return nullptr;
  // The word is handed out signed, so a colour whose top bit is set reads as a negative number.
  // MeshColorWord turns that number back into the same word on a write.
  return NewDoubleThing(interp, at, interp->scene->GetInt(A_MESH, owner, MeshF::VertexColors, index - 1));
}

int QilMeshVtxColorListThing::SetObjectAt(int index, TmsRef* value, TmsRef* target) {
  TmsRef* v = MeshValue(value);
  if (!Valid() || MeshListCount(interp->scene, owner, MeshF::VertexColors) < 0 ||
      interp->scene->GetSafeType(A_MESH, owner, MeshF::VertexColors) != DT_LIS)
    return TmsRef::SetObjectAt(index, value, target);
  // Reached only when the colour field is a list. Otherwise the assignment went to the base class
  // above and no list is created.
  if (!WriteFits(interp, index, ObjectCount(), v, kTmsNumber, "trying to assign non-number to vertex color", line))
    return 0;
  interp->scene->SetInt(MeshColorWord(v->ToDouble()), A_MESH, owner, MeshF::VertexColors, index - 1);
  return 1;
}

TmsRef* QilMeshVtxColorListThing::OperatorNew() {
  if (!Valid() || interp->scene->GetSafeType(A_MESH, owner, MeshF::VertexColors) != DT_LIS) return TmsRef::OperatorNew();
  const int n = ObjectCount();
  interp->scene->SetInt(kBlack, A_MESH, owner, MeshF::VertexColors, n);
  return NewDoubleThing(interp, line, n + 1);
}

TmsRef* QilMeshVtxColorListThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (Valid() && Is(name, "Clear") && args.Count() == 0) {
    // Deletes all n entries starting at slot 0. An empty list is left alone, and the call still
    // counts as handled.
    if (const int n = ObjectCount(); n > 0) interp->scene->Delete(n, A_MESH, owner, MeshF::VertexColors, 0);
    return nullptr;
  }
  return TmsRef::Call(name, args, at);
}

// ---------------------------------------------------------------- normals

int QilMeshNormListThing::ObjectCount() {
  // The stored length only decides between none and all: 8 vertices with any normals at all count
  // as 8. Indices therefore run in step with the vertex list.
  return interp && MeshListCount(interp->scene, owner, MeshF::Normals) > 0 ? Vertices() : 0;
}

TmsRef* QilMeshNormListThing::ObjectAt(int index, int at) {
  if (!ReadFits(interp, index, ObjectCount(), at)) return nullptr;
  Vector v{};
  interp->scene->Get(DT_VECTOR, &v, sizeof v, A_MESH, owner, MeshF::Normals, index - 1);
  return MeshVectorToScript(interp, v, at);
}

int QilMeshNormListThing::SetObjectAt(int index, TmsRef* value, TmsRef* target) {
  TmsRef* v = MeshValue(value);
  if (!Valid() || interp->scene->GetSafeType(A_MESH, owner, MeshF::Normals) != DT_LIS)
    return TmsRef::SetObjectAt(index, value, target);
  // An empty normal list counts as 0, so its first write has to use index 1. Once it holds an
  // entry, the vertex count sets the limit.
  if (!WriteFits(interp, index, ObjectCount(), v, kTmsVector, "trying to assign non-vector to vertex", line)) return 0;
  const Vector p = MeshVectorFromScript(interp, v);
  interp->scene->Set(DT_VECTOR, &p, sizeof p, A_MESH, owner, MeshF::Normals, index - 1);
  return 1;
}

// ---------------------------------------------------------------- texture coordinates

int QilMeshTexCoListThing::ObjectCount() {
  // Same rule as for normals: no stored coordinates gives 0, any at all gives the vertex count.
  return interp && MeshListCount(interp->scene, owner, MeshF::TexCoords) > 0 ? Vertices() : 0;
}

TmsRef* QilMeshTexCoListThing::ObjectAt(int index, int at) {
  if (!ReadFits(interp, index, ObjectCount(), at)) return nullptr;
  Point p{};
  interp->scene->Get(DT_POINT, &p, sizeof p, A_MESH, owner, MeshF::TexCoords, index - 1);
  const double uv[2] = {p.x, p.y};
  return NewPointThing(interp, uv, at);
}

int QilMeshTexCoListThing::SetObjectAt(int index, TmsRef* value, TmsRef* target) {
  TmsRef* v = MeshValue(value);
  if (!Valid() || interp->scene->GetSafeType(A_MESH, owner, MeshF::TexCoords) != DT_LIS)
    return TmsRef::SetObjectAt(index, value, target);
  if (!WriteFits(interp, index, ObjectCount(), v, kTmsPoint, "trying to assign non-point to point", line)) return 0;
  double uv[2] = {0, 0};
  v->GetComponents(uv);
  const Point p{uv[0], uv[1]};
  // The coordinates are stored as given, without the axis change that vectors get. The bounds are
  // recomputed by "Update", not here.
  interp->scene->Set(DT_POINT, &p, sizeof p, A_MESH, owner, MeshF::TexCoords, index - 1);
  return 1;
}

TmsRef* QilMeshTexCoListThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  if (Valid() && Is(name, "Update") && args.Count() == 0) {
    UpdateMeshTexCoordBounds(interp->scene, owner);
    return nullptr;
  }
  return TmsRef::Call(name, args, at);
}

// ---------------------------------------------------------------- faces

int QilMeshFaceListThing::ObjectCount() { return interp ? MeshListCount(interp->scene, owner, MeshF::Faces) : 0; }

TmsRef* QilMeshFaceListThing::ObjectAt(int index, int at) {
  if (!ReadFits(interp, index, ObjectCount(), at)) return nullptr;
  // The face object keeps the mesh row and the zero-based face number, not the face's data, so
  // later changes to the face show through it.
  return new QilMeshFaceThing(interp, at, owner, index - 1);
}

// Whole faces are not assigned here. A script changes a face through its attributes, in
// QilMeshFaceThing::SetAttr.
int QilMeshFaceListThing::SetObjectAt(int index, TmsRef* value, TmsRef* target) {
  return TmsRef::SetObjectAt(index, value, target);
}

TmsRef* QilMeshFaceListThing::OperatorNew() {
  if (!Valid() || interp->scene->GetSafeType(A_MESH, owner, MeshF::Faces) != DT_LIS) return TmsRef::OperatorNew();
  const int n = ObjectCount();
  const Face zero{0, {0, 0, 0}};
  interp->scene->Set(DT_FACE, &zero, sizeof zero, A_MESH, owner, MeshF::Faces, n);
  // Returns the new face itself, where the vertex and colour lists return an index, so the script
  // can set its corners at once. Until then all three corners read as 1.
  return new QilMeshFaceThing(interp, line, owner, n);
}

TmsRef* QilMeshFaceListThing::Call(const char* name, Tab<TmsRef*>& args, int at) {
  TmsRef* r = nullptr;
  if (Valid() && SelectionCall(interp, owner, true, name, args, at, &r)) return r;
  return TmsRef::Call(name, args, at);
}

TmsRef* QilMeshFaceThing::GetAttr(const char* name, int at) {
  // The mesh may have gone since the face object was made, so the row is checked at each access.
  if (!interp || !interp->CheckRow(A_MESH, row, at)) return nullptr;
  const Face f = ReadFace(interp->scene, row, second);
  // Stored corners start at 0 and the script's at 1: a stored 4 reads 5, and a stored -1 reads 0.
  if (const int k = CornerOf(name); k >= 0) return NewDoubleThing(interp, at, f.v[k] + 1.0);
  if (const int b = ShowBit(name); b >= 0) return NewDoubleThing(interp, at, (f.flags >> b) & 1);
  interp->ExecError("No such attribute", at);
  return nullptr;
}

int QilMeshFaceThing::SetAttr(const char* name, TmsRef* value, TmsRef* target) {
  if (!interp || !interp->CheckRow(A_MESH, row, line)) return 0;
  QilI* s = interp->scene;
  if (s->GetSafeType(A_MESH, row, MeshF::Faces) != DT_LIS || second < 0) return 0;
  const int k = CornerOf(name), b = ShowBit(name);
  // An unknown name returns 0 without raising an error here, unlike GetAttr.
  if (k < 0 && b < 0) return 0;
  TmsRef* v = MeshValue(value);
  // A missing value counts as 0, which clears a show flag or stores corner -1.
  const double x = v ? v->ToDouble() : 0;
  // The scene stores a face as one record, so the whole face is read, changed in one place and
  // written back. The other corners and flags keep their values.
  Face f = ReadFace(s, row, second);
  // Unchecked against the vertex count: the mesh's consumers skip faces
  // that name a vertex it does not have.
  if (k >= 0) f.v[k] = MeshIndexFromScript(x);
  else if (TmsToInt(x) != 0) f.flags |= 1 << b;
  else f.flags &= ~(1 << b);
  s->Set(DT_FACE, &f, sizeof f, A_MESH, row, MeshF::Faces, second);
  return 1;
}

// ---------------------------------------------------------------- quads

double QilMeshQuadThing::Compare(TmsRef* other) {
  auto* o = dynamic_cast<QilMeshQuadThing*>(other);
  // Only equality is answered: 0 for the same four numbers, 1 for anything else, including a null
  // or an object of another type.
  return o && o->code == code && o->row == row && o->second == second && o->third == third ? 0 : 1;
}

TmsRef* QilMeshQuadThing::GetAttr(const char* name, int at) {
  // A quad object carries its numbers itself: the inherited row, second and third hold the first
  // three corners, and nothing is read from the scene.
  const int v[3] = {row, second, third};
  if (const int k = CornerOf(name); k >= 0) return NewDoubleThing(interp, at, v[k] + 1.0);
  // A negative code is the fourth corner, already counted from 1: -5 gives vD 5. Zero or more
  // means there is no fourth corner, and vD reads 0. The negation is done in double, where the
  // lowest integer cannot overflow.
  if (Is(name, "vD")) return NewDoubleThing(interp, at, code < 0 ? -static_cast<double>(code) : 0);
  if (const int b = ShowBit(name); b >= 0) return NewDoubleThing(interp, at, (code >> b) & 1);
  Tamsel::ExecError(interp, "No such attribute", at);
  return nullptr;
}

TmsRef* QilMeshQuadListThing::Clone() {
  auto* copy = new QilMeshQuadListThing(interp, line);
  copy->records = records;
  return copy;
}

TmsRef* QilMeshQuadListThing::ObjectAt(int index, int at) {
  if (index < 1 || index > ObjectCount()) {
    Tamsel::ExecError(interp, kRange, at);
    return nullptr;
  }
  const Face& f = records[index - 1];
  // The record's flags become the quad's code, which GetAttr reads either as show bits or as the
  // fourth corner.
  return new QilMeshQuadThing(interp, at, f.flags, f.v[0], f.v[1], f.v[2]);
}

// ---------------------------------------------------------------- shared


namespace {

// Slot i of a table; null when the node is no table or i lies outside it.
NodeHdr* Child(NodeHdr* node, int i) {
  // Accepting a null node lets lookups be nested, as MeshList does, with one null test at the end.
  if (!node || node->Type() != DT_NOD) return nullptr;
  auto* table = static_cast<NodeTab*>(node);
  return i >= 0 && i < table->Count() ? table->Slot(i) : nullptr;
}

}  // namespace

bool MeshRowValid(QilI* s, int mesh) {
  // The mesh table's own count, without a walk of the scene's path.
  NodeHdr* table = s ? Child(s->root, A_MESH) : nullptr;
  if (!table || mesh < 0) return false;
  // The table can be a node table or a list, and both have a count. Any other type counts as 0,
  // which makes every row invalid.
  const int n = table->Type() == DT_NOD   ? static_cast<NodeTab*>(table)->Count()
                : table->Type() == DT_LIS ? static_cast<ListHdr*>(table)->Count()
                                          : 0;
  return mesh < n;
}

ListHdr* MeshList(QilI* s, int mesh, int field) {
  // Element reads are the hot path of exporters: one walk down the tree,
  // where the scene's safe type and count would each walk it again.
  NodeHdr* node = s ? Child(Child(s->root, A_MESH), mesh) : nullptr;
  node = Child(node, field);
  // The scene's own list, not a copy. Null stands for a missing mesh, a missing field and a field
  // of another type alike.
  return node && node->Type() == DT_LIS ? static_cast<ListHdr*>(node) : nullptr;
}

int MeshListCount(QilI* s, int mesh, int field) {
  const ListHdr* list = MeshList(s, mesh, field);
  // A missing list and an empty one both give 0. Callers that must tell them apart, such as the
  // writers above, ask GetSafeType as well.
  return list ? list->Count() : 0;
}

bool MeshListRead(const ListHdr* list, int type, void* out, int len, int i) {
  // The list must not be null. Type and length have to match exactly, as the bytes are copied
  // unconverted, and on false the output is untouched.
  if (i < 0 || i >= list->Count() || list->Elem_Type() != type || list->Elem_Len() != len) return false;
  std::memcpy(out, list->Elem(i), len);
  return true;
}

TmsRef* MeshVectorToScript(Tamsel* interp, const Vector& v, int line) {
  // Without the attribute lookup by name: every vertex read of an
  // exporter's loop comes this way.
  double p[3] = {v.x, v.y, v.z};
  interp->VectorToScript(p);
  return NewVectorThing(interp, p, line);
}

Vector MeshVectorFromScript(Tamsel* interp, TmsRef* v) {
  double p[3] = {0, 0, 0};
  v->GetComponents(p);
  // The reverse of MeshVectorToScript, done in place. Every vector written to the scene by a
  // script's assignment passes here, so a value read and written back keeps its axes.
  interp->VectorFromScript(p, 0);
  return Vector{p[0], p[1], p[2]};
}

int32_t MeshColorWord(double value) {
  if (!std::isfinite(value)) return 0;
  const double t = std::trunc(value);
  // Values in the signed range convert directly. Beyond it the cast would be undefined, so the
  // rest is wrapped modulo 2^32 first: 4278190080 becomes -16777216, the same word as kBlack.
  if (t >= INT32_MIN && t <= INT32_MAX) return static_cast<int32_t>(t);
  double m = std::fmod(t, 4294967296.0);
  // fmod keeps the sign of its first operand, so negative remainders are lifted into range:
  // -4294967295 becomes 1.
  if (m < 0) m += 4294967296.0;
  return static_cast<int32_t>(static_cast<uint32_t>(m));
}

TmsRef* MeshValue(TmsRef* v) { return v ? v->Evaluate() : nullptr; }

int32_t MeshIndexFromScript(double value) {
  const int n = TmsToInt(value);
  // The lowest integer is kept as it is, since subtracting one would overflow. Otherwise 5 becomes
  // 4, and 0 becomes -1.
  return n == INT32_MIN ? INT32_MIN : n - 1;
}
