/*
 * Keeps the selection of whole meshes in one scene list, and that of vertices and faces in a
 * number list and flags on each mesh. Vertices and faces go through the same two helpers, which
 * are given field numbers and change list and flags together. Code that asks about one item reads
 * its flag; code that visits the selection walks the list. Deleting one face also renumbers the
 * face selection. The centre of the selected vertices is summed from the drawing cache, on the
 * pool when there is one.
 */
#include "mesh/data/meshsel.h"

#include <vector>

#include "core/base/globals.h"
#include "core/parallel.h"
#include "mesh/data/gmcache.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "tracker/access/trackeraxs.h"

namespace {

constexpr int kMeshThingKind = 4;

int SelAt(QilI* s, int i) { return s->GetInt(A_SCENE, ScnF::MultiSelection, i); }
int SelCount(QilI* s) { return s->GetSafeCount(A_SCENE, ScnF::MultiSelection); }

// Has to run before the first insert or write. A list that is already there is left alone, so its
// entries survive.
void EnsureSelectionList(QilI* s) {
  if (s->GetSafeType(A_SCENE, ScnF::MultiSelection) == DT_LIS) return;
  const int32_t none = -1;
  s->NewList(DT_INT, &none, 4, A_SCENE, ScnF::MultiSelection);
}

// Position of n in the ascending list at (mesh, field): found, or where it
// would be inserted.
bool FindSorted(QilI* s, int mesh, int field, int n, int* at) {
  // Both bounds lie just outside the range still open, so an empty list gives position 0 at once.
  // Looking for 6 in {2, 5, 9}: mid 1 holds 5, so lo = 1; mid 2 holds 9, so hi = 2; the answer is
  // not found, insert at 2.
  int lo = -1, hi = s->GetSafeCount(A_MESH, mesh, field);
  while (hi - lo > 1) {
    const int mid = (lo + hi) >> 1;  // lo + hi >= -1: the shift rounds toward minus infinity
    const int v = s->GetInt(A_MESH, mesh, field, mid);
    if (v == n) {
      *at = mid;
      return true;
    }
    if (v > n) hi = mid;
    else lo = mid;
  }
  *at = hi;
  return false;
}

// The list decides whether there is anything to do, so repeating a request changes nothing and
// cannot add a duplicate. True means the number was accepted, not that something changed.
bool SetItemSelected(QilI* s, int mesh, int listField, int flagField, int count, int item, bool on) {
  if (item < 0 || item >= count) return false;
  int at;
  const bool found = FindSorted(s, mesh, listField, item, &at);
  if (found == on) return true;
  if (on) {
    s->SetInt(1, A_MESH, mesh, flagField, item);
    // Opens a slot at the position the search gave and then fills it, which keeps the order: 6
    // goes into {2, 5, 9} at 2 and gives {2, 5, 6, 9}.
    s->Insert(1, A_MESH, mesh, listField, at);
    s->SetInt(item, A_MESH, mesh, listField, at);
  } else {
    s->SetInt(0, A_MESH, mesh, flagField, item);
    s->Delete(1, A_MESH, mesh, listField, at);
  }
  return true;
}

// The flags to reset are found through the list, so the work follows the size of the selection and
// not of the mesh. The list must stay whole until the last flag is cleared.
void ClearItems(QilI* s, int mesh, int listField, int flagField) {
  const int n = s->GetSafeCount(A_MESH, mesh, listField);
  for (int i = 0; i < n; ++i) s->SetInt(0, A_MESH, mesh, flagField, s->GetInt(A_MESH, mesh, listField, i));
  if (n > 0) s->Delete(n, A_MESH, mesh, listField, 0);
}

int FlagAt(QilI* s, int mesh, int field, int i) {
  return i < s->GetSafeCount(A_MESH, mesh, field) ? s->GetInt(A_MESH, mesh, field, i) : 0;
}

// Per-thread sums, one cache line each.
struct alignas(64) CentreSlot {
  double x, y, z;
  int64_t n;
};

// Sums vertex positions for the numbers in a borrowed list. Each call of Run adds only to the slot
// of its thread number, so no lock is needed; Mean is meant for after all of them have finished.
class MeshSelectedCenterTask : public ParallelTask {
public:
  MeshSelectedCenterTask(const GMCache* c, const int32_t* list, int threads) : c(c), list(list), slots(threads) {}
  void Run(int first, int count, int thread) override {
    CentreSlot& slot = slots[thread];
    for (int i = first; i < first + count; ++i) {
      double p[3];
      c->GetVertex(list[i], p);
      slot.x += p[0], slot.y += p[1], slot.z += p[2];
      ++slot.n;
    }
  }
  Vector Mean() const {
    CentreSlot sum{0, 0, 0, 0};
    for (const CentreSlot& s : slots) sum.x += s.x, sum.y += s.y, sum.z += s.z, sum.n += s.n;
    // With nothing summed the division below would have a zero divisor.
    if (sum.n == 0) return Vector{0, 0, 0};
    return Vector{sum.x / sum.n, sum.y / sum.n, sum.z / sum.n};
  }

private:
  const GMCache* c;
  const int32_t* list;
  std::vector<CentreSlot> slots;
};

}  // namespace

bool IsMeshSelected(QilI* s, int mesh) {
  if (s->GetSafeType(A_SCENE, ScnF::SelectionKind) == DT_INT && s->GetInt(A_SCENE, ScnF::SelectionKind) == kMeshThingKind &&
      s->GetInt(A_SCENE, ScnF::SelectionRow) == mesh)
    return true;
  const int c = SelCount(s);
  if (c == 0) return false;
  const int first = SelAt(s, 0), last = SelAt(s, c - 1);
  if (c == 1) return first == mesh;
  if (mesh < first || mesh > last) return false;
  if (mesh == first || mesh == last) return true;
  // Both ends have been compared already, so lo and hi are entries known not to match and only
  // those between them are read. For 7 in {1, 4, 7, 9}: mid 1 holds 4, so lo = 1; mid 2 holds 7, a
  // match.
  int lo = 0, hi = c - 1;
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2, v = SelAt(s, mid);
    if (v == mesh) return true;
    if (mesh < v) hi = mid;
    else lo = mid;
  }
  return false;
}

void SetMeshSelectedState(QilI* s, int mesh, bool on) {
  // The serial rises even if the list turns out to need no change, and once more when a single
  // item is cleared.
  ++SelectionSerial;
  if (s->GetSafeType(A_SCENE, ScnF::SelectionKind) == DT_INT && s->GetInt(A_SCENE, ScnF::SelectionKind) >= 0) {
    s->SetInt(-1, A_SCENE, ScnF::SelectionKind);
    s->SetInt(-1, A_SCENE, ScnF::SelectionRow);
    ++SelectionSerial;
  }
  const int n = SelCount(s);
  int at = 0;
  // Stops at the first larger row, which is where the mesh belongs; running off the end leaves at
  // = n, an append.
  for (; at < n; ++at) {
    const int v = SelAt(s, at);
    if (v == mesh) {
      if (!on) s->Delete(1, A_SCENE, ScnF::MultiSelection, at);
      return;
    }
    if (v > mesh) break;
  }
  if (!on) return;
  EnsureSelectionList(s);
  s->Insert(1, A_SCENE, ScnF::MultiSelection, at);
  s->SetInt(mesh, A_SCENE, ScnF::MultiSelection, at);
}

void InvertMeshSelection(QilI* s) {
  ++SelectionSerial;
  const int meshes = s->GetSafeCount(A_MESH), n = SelCount(s);
  std::vector<int> rows;
  // Rows and list both ascend, so i only moves forward. Five meshes with {1, 3} selected give rows
  // 0, 2 and 4. They are collected before the old list is deleted because they are derived from
  // it.
  for (int m = 0, i = 0; m < meshes; ++m) {
    while (i < n && SelAt(s, i) < m) ++i;
    if (i < n && SelAt(s, i) == m) continue;
    rows.push_back(m);
  }
  if (n > 0) s->Delete(n, A_SCENE, ScnF::MultiSelection, 0);
  if (!rows.empty()) EnsureSelectionList(s);
  for (size_t i = 0; i < rows.size(); ++i) s->SetInt(rows[i], A_SCENE, ScnF::MultiSelection, static_cast<int>(i));
}

bool SetMeshVertexSelected(QilI* s, int mesh, int vertex, bool on) {
  return SetItemSelected(s, mesh, MeshF::SelVertices, MeshF::VertexFlags, s->GetSafeCount(A_MESH, mesh, MeshF::Vertices),
                         vertex, on);
}

bool SetMeshFaceSelected(QilI* s, int mesh, int face, bool on) {
  return SetItemSelected(s, mesh, MeshF::SelFaces, MeshF::FaceFlags, s->GetSafeCount(A_MESH, mesh, MeshF::Faces), face, on);
}

void ClearMeshVertexSelection(QilI* s, int mesh) { ClearItems(s, mesh, MeshF::SelVertices, MeshF::VertexFlags); }
void ClearMeshFaceSelection(QilI* s, int mesh) { ClearItems(s, mesh, MeshF::SelFaces, MeshF::FaceFlags); }

int SelectFacesOfSelectedVertices(QilI* s, int mesh) {
  // Starting from an empty list lets the loop below append at 0, 1, 2 and so on; faces are visited
  // in rising order, so the new list ascends.
  ClearMeshFaceSelection(s, mesh);
  int selected = 0;
  for (int f = 0, n = s->GetSafeCount(A_MESH, mesh, MeshF::Faces); f < n; ++f) {
    Face face;
    s->Get(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, f);
    if (!FlagAt(s, mesh, MeshF::VertexFlags, face.v[0]) || !FlagAt(s, mesh, MeshF::VertexFlags, face.v[1]) ||
        !FlagAt(s, mesh, MeshF::VertexFlags, face.v[2]))
      continue;
    s->SetInt(1, A_MESH, mesh, MeshF::FaceFlags, f);
    s->SetInt(f, A_MESH, mesh, MeshF::SelFaces, selected++);
  }
  return selected;
}

bool DeleteMeshFace(QilI* s, int mesh, int face) {
  if (face < 0 || face >= s->GetSafeCount(A_MESH, mesh, MeshF::Faces)) return false;
  s->Delete(1, A_MESH, mesh, MeshF::Faces, face);
  if (face < s->GetSafeCount(A_MESH, mesh, MeshF::FaceFlags)) s->Delete(1, A_MESH, mesh, MeshF::FaceFlags, face);
  // Runs from the end so that a deletion does not move entries still to be visited. Deleting face
  // 5 with {2, 5, 9} selected turns 9 into 8, drops 5 and leaves {2, 8}.
  for (int i = s->GetSafeCount(A_MESH, mesh, MeshF::SelFaces) - 1; i >= 0; --i) {
    const int v = s->GetInt(A_MESH, mesh, MeshF::SelFaces, i);
    if (v == face) s->Delete(1, A_MESH, mesh, MeshF::SelFaces, i);
    else if (v > face) s->SetInt(v - 1, A_MESH, mesh, MeshF::SelFaces, i);
  }
  return true;
}

void DeleteSelectedFaces(QilI* s, int mesh) {
  const int selected = s->GetSafeCount(A_MESH, mesh, MeshF::SelFaces);
  if (selected == 0) return;
  const int n = s->GetCount(A_MESH, mesh, MeshF::Faces);
  // The survivors are copied out in order before the list is emptied, then written back from 0. Of
  // faces 0 to 4 with 1 and 3 selected, 0, 2 and 4 become 0, 1 and 2.
  std::vector<Face> kept;
  for (int f = 0; f < n; ++f) {
    if (FlagAt(s, mesh, MeshF::FaceFlags, f)) continue;
    Face face;
    s->Get(DT_FACE, &face, sizeof face, A_MESH, mesh, MeshF::Faces, f);
    kept.push_back(face);
  }
  s->Delete(n, A_MESH, mesh, MeshF::Faces, 0);
  s->Delete(selected, A_MESH, mesh, MeshF::SelFaces, 0);
  if (s->GetSafeCount(A_MESH, mesh, MeshF::FaceFlags) > 0) s->Delete(n, A_MESH, mesh, MeshF::FaceFlags, 0);
  for (size_t i = 0; i < kept.size(); ++i)
    s->Set(DT_FACE, &kept[i], sizeof(Face), A_MESH, mesh, MeshF::Faces, static_cast<int>(i));
}

Vector GetSelectedVerticesCenter(QilI* s, int mesh, int frame) {
  GMCache* c = GetGMCache(s, mesh, frame);
  const int n = s->GetSafeCount(A_MESH, mesh, MeshF::SelVertices);
  if (!c || n == 0) return Vector{0, 0, 0};
  c->UpdateVertices(0);
  // A direct pointer into the selection list, so the list must not change until the task is done.
  const auto* list = static_cast<const int32_t*>(s->GetElemPtr(DT_INT, 4, A_MESH, mesh, MeshF::SelVertices, 0));
  const int threads = ThePool ? ThePool->threads : 0;
  MeshSelectedCenterTask task(c, list, threads > 0 ? threads : 1);
  if (threads > 0) {
    // At least 1024 vertices per quantum: with 8 threads, 100000 vertices give 3125, while 20000
    // give 625, raised to 1024.
    int quantum = n / (4 * threads);
    if (quantum <= 1024) quantum = 1024;
    ParallelPool::Run(ThePool, &task, 0, n, quantum);
  } else {
    task.Run(0, n, 0);
  }
  return task.Mean();
}
