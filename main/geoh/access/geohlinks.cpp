// GeoH hierarchy links, parented meshes, the mesh binding and the repairs
// of the open step.
#include <algorithm>
#include <vector>

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "core/base/str.h"
#include "geoh/access/geoh_pvt.h"
#include "geoh/access/geohfields.h"
#include "scene/qili.h"
#include "scene/ruid.h"

namespace geoh {

// Keeps the GeoH hierarchy and the ties between objects and meshes in the scene tables, storing
// GeoH links as unique ids and turning them into row numbers on use. A child's parent field and
// its entry in the parent's child list describe one link, so SetGeoHParent changes both. Id lists
// stay ascending and free of duplicates because lookups are binary searches. A mesh binding is the
// mesh's id plus its vertex and face counts, so a changed mesh can be told from the bound one.
// RepairGeoHRows first cuts loops in the parent links, then rebuilds child lists from them and
// drops bindings that do not fit.
int64_t ObjUid(Scene* db, int row) { return LongOr(db, 0, A_OBJ, row, ObjF::UniqueId); }
int64_t MeshUid(Scene* db, int row) { return LongOr(db, 0, A_MESH, row, MeshF::UniqueId); }
int ObjByUid(Scene* db, int64_t uid) {
  // An id of 0 means "no link" and gives -1 without a search.
  return uid ? FindRowByRuid(db, uid, A_OBJ, ObjF::UniqueId) : -1;
}
int MeshByUid(Scene* db, int64_t uid) {
  return uid ? FindRowByRuid(db, uid, A_MESH, MeshF::UniqueId) : -1;
}
// A camera row is one whose Host names the row itself; a row without the field reads -1 and so
// never matches.
bool IsCameraRow(Scene* db, int row) { return IntOr(db, -1, A_OBJ, row, ObjF::Host) == row; }
bool IsLockedRow(Scene* db, int row) { return IntOr(db, 0, A_OBJ, row, ObjF::GeoHLock) != 0; }
bool Backward(Scene* db) {
  return db->GetSafeType(A_SCENE, ScnF::GeoDirection) == DT_INT &&
         db->GetInt(A_SCENE, ScnF::GeoDirection) != 0;
}

// Lower-bound search: at receives the first position whose id is not below the wanted one, which
// is also where it would be inserted. In the list 3, 7, 9 the id 7 returns 1, while 8 returns -1
// with at = 2. The list must be ascending.
int FindSortedId(Scene* db, int table, int row, int field, int64_t id, int* at) {
  int lo = 0, hi = ListCount(db, table, row, field);
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (LongAt(db, table, row, field, mid) < id)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (at) *at = lo;
  return lo < ListCount(db, table, row, field) && LongAt(db, table, row, field, lo) == id ? lo : -1;
}

void InsertSortedId(Scene* db, int table, int row, int field, int64_t id) {
  // A field that holds no list is left alone, so a caller that needs the entry stored must create
  // the list first, as AddParentedMesh does.
  if (!IsList(db, table, row, field)) return;
  int at = 0;
  if (FindSortedId(db, table, row, field, id, &at) >= 0) return;
  // Insert opens a slot at the sorted position and Set then fills it; between the two calls the
  // list is not yet in order.
  db->Insert(1, table, row, field, at);
  db->Set(DT_LONG, &id, 8, table, row, field, at);
}

void RemoveSortedId(Scene* db, int table, int row, int field, int64_t id) {
  const int i = FindSortedId(db, table, row, field, id, nullptr);
  if (i >= 0) db->Delete(1, table, row, field, i);
}

int FindSortedInt(Scene* db, int table, int row, int field, int value, int* at) {
  int lo = 0, hi = ListCount(db, table, row, field);
  // The length is kept apart because hi shrinks during the search and the final test needs the
  // original end.
  const int n = hi;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (IntAt(db, table, row, field, mid) < value)
      lo = mid + 1;
    else
      hi = mid;
  }
  if (at) *at = lo;
  return lo < n && IntAt(db, table, row, field, lo) == value ? lo : -1;
}

}  // namespace geoh

using namespace geoh;

int ObjectAccess::GetGeoHParentRow(ObjRef o) {
  return ObjByUid(Db(), LongOr(Db(), 0, A_OBJ, o.row, ObjF::GeoHParent));
}

// The walk starts at o itself, so an object counts as its own ancestor. The step bound ends the
// walk even when the stored links form a loop.
bool ObjectAccess::IsGeoHAncestor(ObjRef ancestor, ObjRef o) {
  for (int p = o.row, steps = 0; p >= 0 && steps <= kGeoHMaxDepth;
       p = GetGeoHParentRow(ObjRef{p}), ++steps)
    if (p == ancestor.row) return true;
  return false;
}

// Links o under parent, or unlinks it when parent.row is negative. Cameras are refused on either
// side, and so is a parent that lies below o: with C under B under A, putting A under C walks C,
// B, A and is turned down. Nothing has been written at that point.
bool ObjectAccess::SetGeoHParent(ObjRef o, ObjRef parent) {
  Scene* db = Db();
  if (IsCameraRow(db, o.row) ||
      (parent.row >= 0 && (IsCameraRow(db, parent.row) || IsGeoHAncestor(o, parent)))) {
    ReportLocked();
    return false;
  }
  // The old parent is found through the field that is overwritten below, so its child list must be
  // updated first.
  const int old = GetGeoHParentRow(o);
  if (old >= 0) RemoveGeoHChild(ObjRef{old}, o);
  int64_t parentUid = 0;
  if (parent.row >= 0) {
    AddGeoHChild(parent, o);
    parentUid = ObjUid(db, parent.row);
  }
  db->Set(DT_LONG, &parentUid, 8, A_OBJ, o.row, ObjF::GeoHParent);
  return true;
}

// Edits just the parent's list; the child's own parent field is written by SetGeoHParent.
void ObjectAccess::AddGeoHChild(ObjRef parent, ObjRef child) {
  InsertSortedId(Db(), A_OBJ, parent.row, ObjF::GeoHChildren, ObjUid(Db(), child.row));
}
void ObjectAccess::RemoveGeoHChild(ObjRef parent, ObjRef child) {
  RemoveSortedId(Db(), A_OBJ, parent.row, ObjF::GeoHChildren, ObjUid(Db(), child.row));
}
void ObjectAccess::AddParentedMesh(ObjRef o, int mesh) {
  Scene* db = Db();
  if (o.row < 0 || o.row >= db->GetSafeCount(A_OBJ)) return;
  if (!IsList(db, A_OBJ, o.row, ObjF::GeoHMeshes)) NewEmptyIdList(o, ObjF::GeoHMeshes);
  InsertSortedId(db, A_OBJ, o.row, ObjF::GeoHMeshes, MeshUid(db, mesh));
}
void ObjectAccess::RemoveParentedMesh(ObjRef o, int mesh) {
  RemoveSortedId(Db(), A_OBJ, o.row, ObjF::GeoHMeshes, MeshUid(Db(), mesh));
}
// Gives -1 for an index outside the list.
int ObjectAccess::GetParentedMesh(ObjRef o, int i) {
  Scene* db = Db();
  if (i < 0 || i >= ListCount(db, A_OBJ, o.row, ObjF::GeoHMeshes)) return -1;
  return MeshByUid(db, LongAt(db, A_OBJ, o.row, ObjF::GeoHMeshes, i));
}

void ObjectAccess::NewEmptyIdList(ObjRef o, int field) {
  const int64_t none = 0;
  Db()->NewList(DT_LONG, &none, 8, A_OBJ, o.row, field);
}

// Records the mesh's id and its present vertex and face counts, the three values GeoHMeshMatches
// compares later. A negative mesh stores zeros, which unbinds the object.
void ObjectAccess::SetGeoHMesh(ObjRef o, int mesh) {
  Scene* db = Db();
  const int64_t uid = mesh >= 0 ? MeshUid(db, mesh) : 0;
  db->Set(DT_LONG, &uid, 8, A_OBJ, o.row, ObjF::GeoHMeshId);
  db->SetInt(mesh >= 0 ? ListCount(db, A_MESH, mesh, MeshF::Vertices) : 0, A_OBJ, o.row,
             ObjF::GeoHMeshVertexCount);
  db->SetInt(mesh >= 0 ? ListCount(db, A_MESH, mesh, MeshF::Faces) : 0, A_OBJ, o.row,
             ObjF::GeoHMeshFaceCount);
}

int ObjectAccess::GeoHMeshMatches(ObjRef o, int mesh) {
  Scene* db = Db();
  if (mesh < 0) return 0;
  const int r = o.row;
  // An object without weights, vertices or faces has nothing that indexes into a mesh, so it fits
  // whichever mesh is given.
  if (ListCount(db, A_OBJ, r, ObjF::GeoHWeights) == 0 &&
      ListCount(db, A_OBJ, r, ObjF::GeoHVertices) == 0 &&
      ListCount(db, A_OBJ, r, ObjF::GeoHFaces) == 0)
    return 1;
  // The same mesh with other counts does not match: bound at 100 vertices and now holding 101, it
  // gives 0, since the stored indices may no longer mean the same vertices.
  return LongOr(db, 0, A_OBJ, r, ObjF::GeoHMeshId) == MeshUid(db, mesh) &&
         IntOr(db, 0, A_OBJ, r, ObjF::GeoHMeshVertexCount) ==
             ListCount(db, A_MESH, mesh, MeshF::Vertices) &&
         IntOr(db, 0, A_OBJ, r, ObjF::GeoHMeshFaceCount) ==
             ListCount(db, A_MESH, mesh, MeshF::Faces);
}

int ObjectAccess::GetGeoHMesh(ObjRef o) {
  const int mesh = MeshByUid(Db(), LongOr(Db(), 0, A_OBJ, o.row, ObjF::GeoHMeshId));
  return mesh >= 0 && GeoHMeshMatches(o, mesh) ? mesh : -1;
}

// Moves the binding of o and its descendants from oldMesh to newMesh and returns how many objects
// were rebound. It compares against the live counts of oldMesh, so call it while that mesh still
// has the contents the objects were bound to.
int ObjectAccess::RebindGeoHMesh(ObjRef o, int oldMesh, int newMesh) {
  std::vector<int> todo{o.row};
  int n = 0;
  // Breadth first with a bound, so a parent loop made behind the links'
  // back cannot go on for ever.
  for (size_t i = 0; i < todo.size() && i < size_t(kGeoHMaxDepth) * 64; ++i) {
    const ObjRef r{todo[i]};
    if (GeoHMeshMatches(r, oldMesh)) {
      SetGeoHMesh(r, newMesh);
      ++n;
    }
    // Children are queued even when their parent did not match, since each object carries its own
    // binding.
    ForEachGeoHChild(Db(), r.row, [&](int c) { todo.push_back(c); });
  }
  return n;
}

// The object's own binding wins. Otherwise the walk goes from o up through its parents and takes
// the first shown mesh; within one object that is the lowest id, as the lists are sorted. The
// holder is set to the row that supplied the mesh, or -1.
int ObjectAccess::FindGeoHMesh(ObjRef o, int* holder) {
  const int bound = GetGeoHMesh(o);
  if (bound >= 0) {
    *holder = o.row;
    return bound;
  }
  Scene* db = Db();
  for (int p = o.row, steps = 0; p >= 0 && steps <= kGeoHMaxDepth;
       p = GetGeoHParentRow(ObjRef{p}), ++steps) {
    for (int i = 0, n = ListCount(db, A_OBJ, p, ObjF::GeoHMeshes); i < n; ++i) {
      const int m = MeshByUid(db, LongAt(db, A_OBJ, p, ObjF::GeoHMeshes, i));
      if (m >= 0 && IntOr(db, 0, A_MESH, m, MeshF::Show)) {
        *holder = p;
        return m;
      }
    }
  }
  *holder = -1;
  return -1;
}

namespace {

int MeshParentObject(QilI* scene, int mesh) {
  if (mesh < 0 || mesh >= scene->GetSafeCount(A_MESH)) return -1;
  const int o = IntOr(scene, -1, A_MESH, mesh, MeshF::Parent);
  // Guards against a row past the end of the object table; a negative stored value passes through,
  // and callers test for below zero.
  return o < scene->GetSafeCount(A_OBJ) ? o : -1;
}

}  // namespace

// A mesh counts as deformed when its parent object has at least one direct GeoH child without
// meshes of its own. Children that carry meshes do not count, and deeper levels are not looked at.
int MeshAccess::IsDeformed(QilI* scene, int mesh) {
  const int o = MeshParentObject(scene, mesh);
  if (o < 0) return 0;
  for (int i = 0, n = ListCount(scene, A_OBJ, o, ObjF::GeoHChildren); i < n; ++i) {
    const int c = ObjByUid(scene, LongAt(scene, A_OBJ, o, ObjF::GeoHChildren, i));
    if (c >= 0 && ListCount(scene, A_OBJ, c, ObjF::GeoHMeshes) == 0) return 1;
  }
  return 0;
}

int MeshAccess::IsGeoHMesh(QilI* scene, int mesh) {
  const int o = MeshParentObject(scene, mesh);
  if (o >= 0 && IntOr(scene, 0, A_OBJ, o, ObjF::SolverMode) == kGeoHSolverMode) return 1;
  return IsDeformed(scene, mesh);
}

// --- the open step ---

namespace {

void LogRepair(const char* what, Scene* db, int row) {
  Str name, line;
  if (db->GetSafeType(A_OBJ, row, ObjF::Name) == DT_STR)
    db->GetString(&name, A_OBJ, row, ObjF::Name);
  line.Printf("GeoH: %s of object %d \"%s\"\n", what, row, name.Text());
  if (TheErrorLog) ErrorLog::Log(TheErrorLog, line.Text());
}

// Whether an int list is strictly ascending within [0, limit).
bool AscendingInRange(Scene* db, int row, int field, int limit) {
  // Starting at -1 lets one comparison reject negative values as well as repeats. With limit 5,
  // the list 0, 2, 4 passes, while 0, 2, 2 and 0, 5 fail.
  int prev = -1;
  for (int i = 0, n = ListCount(db, A_OBJ, row, field); i < n; ++i) {
    const int v = IntAt(db, A_OBJ, row, field, i);
    if (v <= prev || v >= limit) return false;
    prev = v;
  }
  return true;
}

}  // namespace

bool ObjectAccess::GeoHListsValid(ObjRef o) {
  Scene* db = Db();
  const int r = o.row;
  const int nv = ListCount(db, A_OBJ, r, ObjF::GeoHVertices);
  const int nw = ListCount(db, A_OBJ, r, ObjF::GeoHWeights);
  // Weights are optional, but when present there must be one for each listed vertex.
  if (nw != 0 && nw != nv) return false;
  // The limit is the count stored with the binding, not the live mesh. An unbound object has limit
  // 0, so a non-empty list fails there.
  if (!AscendingInRange(db, r, ObjF::GeoHVertices,
                        IntOr(db, 0, A_OBJ, r, ObjF::GeoHMeshVertexCount)))
    return false;
  return AscendingInRange(db, r, ObjF::GeoHFaces, IntOr(db, 0, A_OBJ, r, ObjF::GeoHMeshFaceCount));
}

// Returns the number of rows changed. The order matters: parent links are the source for the child
// lists, so they must be free of loops before the lists are compared with them.
int ObjectAccess::RepairGeoHRows() {
  Scene* db = Db();
  const int n = db->GetSafeCount(A_OBJ);
  std::vector<char> repaired(n, 0);
  // Parent links: a walk up that comes back to a row of its own walk, or
  // goes deeper than any hierarchy can, is cut at the row it is on.
  std::vector<int> walkOf(n, -1);
  for (int r = 0; r < n; ++r) {
    if (db->GetSafeType(A_OBJ, r) != DT_NOD) continue;
    int depth = 0;
    for (int p = r; p >= 0; ++depth) {
      walkOf[p] = r;
      const int up = GetGeoHParentRow(ObjRef{p});
      if (up < 0) break;
      // With parents 0 to 1, 1 to 2 and 2 to 0, the walk from row 0 reaches row 2, sees that row 0
      // carries this walk's mark, and clears the link of row 2. Rows 0 and 1 keep their parents.
      if (walkOf[up] == r || depth >= kGeoHMaxDepth) {
        const int64_t none = 0;
        db->Set(DT_LONG, &none, 8, A_OBJ, p, ObjF::GeoHParent);
        LogRepair("a cyclic GeoH parent link was cleared", db, p);
        repaired[p] = 1;
        break;
      }
      // A mark from an earlier row means loops further up were already cut, so the walk can stop.
      if (walkOf[up] >= 0 && walkOf[up] < r) break;  // joined a chain already walked
      p = up;
    }
  }
  // Child lists mirror the parent links, ascending; an entry that names no
  // child of the row (a cycle, a missing row, a copy) goes.
  std::vector<std::vector<int64_t>> kids(n);
  for (int r = 0; r < n; ++r) {
    const int p = db->GetSafeType(A_OBJ, r) == DT_NOD ? GetGeoHParentRow(ObjRef{r}) : -1;
    if (p >= 0) kids[p].push_back(ObjUid(db, r));
  }
  for (int r = 0; r < n; ++r) {
    if (!IsList(db, A_OBJ, r, ObjF::GeoHChildren)) continue;
    // Sorted by id, as the binary search in FindSortedId requires.
    std::sort(kids[r].begin(), kids[r].end());
    const int have = db->GetCount(A_OBJ, r, ObjF::GeoHChildren);
    // Comparing first leaves correct lists unwritten and keeps them out of the log and the count.
    bool same = have == static_cast<int>(kids[r].size());
    for (int i = 0; same && i < have; ++i)
      same = LongAt(db, A_OBJ, r, ObjF::GeoHChildren, i) == kids[r][i];
    if (same) continue;
    if (have) db->Delete(have, A_OBJ, r, ObjF::GeoHChildren, 0);
    for (size_t i = 0; i < kids[r].size(); ++i)
      db->Set(DT_LONG, &kids[r][i], 8, A_OBJ, r, ObjF::GeoHChildren, static_cast<int>(i));
    LogRepair("the GeoH child list was rebuilt from the parent links", db, r);
    repaired[r] = 1;
  }
  // Vertex, weight and face lists that do not fit their binding index
  // beyond the mesh: unbind.
  for (int r = 0; r < n; ++r) {
    if (db->GetSafeType(A_OBJ, r) != DT_NOD || GeoHListsValid(ObjRef{r})) continue;
    ResetGeoHBinding(ObjRef{r});
    LogRepair("vertex lists that do not fit the bound mesh were dropped", db, r);
    repaired[r] = 1;
  }
  // Flags rather than a running counter, so a row repaired in several steps counts once.
  return static_cast<int>(std::count(repaired.begin(), repaired.end(), 1));
}
