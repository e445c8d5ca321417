/*
 * Keeps a mesh's two link lists in step with changes to vertices, shots and trackers.
 * Vertex-tracker records are found by binary search, so an insertion must go to the searched
 * position, and the records of one shot form a single run; tracker-triangle records are not sorted
 * and are scanned whole. Records are handled as copies, so a change counts only once it is written
 * back. Scans that delete run from the last record to the first, which keeps the indices still to
 * be visited valid.
 */
#include "mesh/meshlinks.h"

#include "scene/types/fields.h"
#include "scene/qili.h"

namespace {

// The type is tested before the read, so an absent field or one of another type gives def.
int IntOr(Scene* s, int def, int a0, int a1 = -1, int a2 = -1) {
  return s->GetSafeType(a0, a1, a2) == DT_INT ? s->GetInt(a0, a1, a2) : def;
}

// The shot of the tracker's owner object, -1 when it has none.
int TrackerShot(Scene* s, int tracker) {
  const int owner = IntOr(s, -1, A_TRACKER, tracker, TrkF::Owner);
  return owner < 0 ? -1 : IntOr(s, -1, A_OBJ, owner, ObjF::Shot);
}

int Count(Scene* s, int mesh, int field) { return s->GetSafeCount(A_MESH, mesh, field); }

// Each kind of link record with its list and element type.
template <typename Rec> struct LinkList;
// The record type alone picks the element type and the field for Read and Write. A further kind of
// link needs its own specialization, because the primary template has no body.
template <> struct LinkList<VertexTrackerLink> {
  static constexpr int type = DT_VTXTRKLINK, field = MeshF::TrackerLinks;
};
template <> struct LinkList<TripleLink> {
  static constexpr int type = DT_TRIPLELINK, field = MeshF::TripleLinks;
};
template <typename Rec>
Rec Read(Scene* s, int mesh, int i) {
  Rec r;
  s->Get(LinkList<Rec>::type, &r, sizeof r, A_MESH, mesh, LinkList<Rec>::field, i);
  return r;
}
template <typename Rec>
void Write(Scene* s, int mesh, int i, const Rec& r) {
  s->Set(LinkList<Rec>::type, &r, sizeof r, A_MESH, mesh, LinkList<Rec>::field, i);
}
VertexTrackerLink VLink(Scene* s, int mesh, int i) { return Read<VertexTrackerLink>(s, mesh, i); }
TripleLink TLink(Scene* s, int mesh, int i) { return Read<TripleLink>(s, mesh, i); }

// The shot decides and the vertex only breaks ties: (2, 9) comes before (3, 1), and (3, 1) before
// (3, 4).
bool Less(const VertexTrackerLink& r, int shot, int vertex) {
  return r.shot < shot || (r.shot == shot && r.vertex < vertex);
}

// The first record not less than (shot, vertex); the count when all are.
int Position(Scene* s, int mesh, int shot, int vertex) {
  // Records below lo are less than the key and those from hi on are not, so the two meet at the
  // insertion point. For (1, 5), (2, 3), (2, 8) and key (2, 4), mid 1 raises lo to 2, mid 2 lowers
  // hi to 2, and the result is 2.
  int lo = 0, hi = Count(s, mesh, MeshF::TrackerLinks);
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (Less(VLink(s, mesh, mid), shot, vertex)) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// The index of the record (shot, vertex), -1 none.
int Find(Scene* s, int mesh, int shot, int vertex) {
  const int i = Position(s, mesh, shot, vertex);
  // A key greater than all records gives a position equal to the count, where there is no record
  // to read.
  if (i >= Count(s, mesh, MeshF::TrackerLinks)) return -1;
  const VertexTrackerLink r = VLink(s, mesh, i);
  return r.shot == shot && r.vertex == vertex ? i : -1;
}

void DeleteVLink(Scene* s, int mesh, int shot, int vertex) {
  const int i = Find(s, mesh, shot, vertex);
  if (i >= 0) s->Delete(1, A_MESH, mesh, MeshF::TrackerLinks, i);
}

// Deletes, last first, every tracker-triangle record `drop` accepts.
template <typename Pred>
void DropTLinks(Scene* s, int mesh, Pred drop) {
  for (int i = Count(s, mesh, MeshF::TripleLinks) - 1; i >= 0; --i)
    if (drop(TLink(s, mesh, i))) s->Delete(1, A_MESH, mesh, MeshF::TripleLinks, i);
}

// The new number of tracker t; a record already outside the tracker list
// (a damaged file) is left as it is rather than deleted.
int Mapped(const Tab<int>& map, int t) { return t >= 0 && t < map.Count() ? map[t] : t; }
bool Deleted(const Tab<int>& map, int t) { return t >= 0 && t < map.Count() && map[t] == -1; }

// Last record first: a record of a deleted tracker goes, one whose tracker
// moved is rewritten. Either kind of link has a `tracker`.
template <typename Rec>
void RemapTrackers(Scene* s, int mesh, const Tab<int>& map) {
  // With the map {0, -1, 1}, a link to tracker 1 is deleted, one to tracker 2 is rewritten to 1
  // and one to tracker 0 is not written at all. The tracker is not part of the sort key, so
  // rewriting in place keeps the order.
  for (int i = Count(s, mesh, LinkList<Rec>::field) - 1; i >= 0; --i) {
    Rec r = Read<Rec>(s, mesh, i);
    if (Deleted(map, r.tracker)) {
      s->Delete(1, A_MESH, mesh, LinkList<Rec>::field, i);
    } else if (Mapped(map, r.tracker) != r.tracker) {
      r.tracker = Mapped(map, r.tracker);
      Write(s, mesh, i, r);
    }
  }
}

void DeleteAll(Scene* s, int mesh, int field) {
  const int n = Count(s, mesh, field);
  if (n > 0) s->Delete(n, A_MESH, mesh, field, 0);
}

}  // namespace

int FindLinkedTracker(QilI* scene, int mesh, int vertex, int shot) {
  const int i = Find(scene, mesh, shot, vertex);
  return i < 0 ? -1 : VLink(scene, mesh, i).tracker;
}

void LinkVertexToTracker(QilI* scene, int mesh, int vertex, int tracker) {
  const int shot = TrackerShot(scene, tracker);
  const int i = Position(scene, mesh, shot, vertex);
  // The position is either that of the existing record for this key or the place where a new one
  // belongs. Only the second case inserts; the write then fills the same index, so a key never
  // appears twice.
  const bool found = i < Count(scene, mesh, MeshF::TrackerLinks) && VLink(scene, mesh, i).shot == shot &&
                     VLink(scene, mesh, i).vertex == vertex;
  if (!found) scene->Insert(1, A_MESH, mesh, MeshF::TrackerLinks, i);
  Write(scene, mesh, i, VertexTrackerLink{shot, vertex, tracker});
}

void DeleteAllLinks(QilI* scene, int mesh) {
  DeleteAll(scene, mesh, MeshF::TrackerLinks);
  DeleteAll(scene, mesh, MeshF::TripleLinks);
}

void UnlinkVertexInShot(QilI* scene, int mesh, int vertex, int shot) { DeleteVLink(scene, mesh, shot, vertex); }

void UnlinkVertex(QilI* scene, int mesh, int vertex) {
  // The list is sorted by shot first, so a vertex's records lie scattered and each shot needs its
  // own search.
  for (int s = 0, n = scene->GetSafeCount(A_SHOT); s < n; ++s) DeleteVLink(scene, mesh, s, vertex);
  DropTLinks(scene, mesh, [vertex](const TripleLink& r) {
    return r.v[0] == vertex || r.v[1] == vertex || r.v[2] == vertex;
  });
}

void UnlinkShot(QilI* scene, int shot, int mesh) {
  const int first = mesh < 0 ? 0 : mesh;
  const int end = mesh < 0 ? scene->GetSafeCount(A_MESH) : mesh + 1;
  for (int m = first; m < end; ++m) {
    // The two searches bound the shot's run, which relies on vertex numbers not being negative.
    // With records of shots 0, 2, 2 and 5, shot 2 gives lo 1 and hi 3, and two records go in one
    // call.
    const int lo = Position(scene, m, shot, 0), hi = Position(scene, m, shot + 1, 0);
    if (hi > lo) scene->Delete(hi - lo, A_MESH, m, MeshF::TrackerLinks, lo);
    DropTLinks(scene, m, [shot](const TripleLink& r) { return r.shot == shot; });
  }
}

void UnlinkTracker(QilI* scene, int tracker) {
  // Only the run of the owner's shot is searched for vertex links, so the tracker must still have
  // its row and its owner when this is called.
  const int shot = TrackerShot(scene, tracker);
  for (int m = 0, n = scene->GetSafeCount(A_MESH); m < n; ++m) {
    const int lo = Position(scene, m, shot, 0);
    // Several vertices may be tied to the same tracker, so the whole run is walked instead of
    // stopping at the first match.
    for (int i = Position(scene, m, shot + 1, 0) - 1; i >= lo; --i)
      if (VLink(scene, m, i).tracker == tracker) scene->Delete(1, A_MESH, m, MeshF::TrackerLinks, i);
    DropTLinks(scene, m, [tracker](const TripleLink& r) { return r.tracker == tracker; });
  }
}

void RenumberLinkTrackers(QilI* scene, const Tab<int>& map) {
  for (int m = 0, n = scene->GetSafeCount(A_MESH); m < n; ++m) {
    RemapTrackers<VertexTrackerLink>(scene, m, map);
    RemapTrackers<TripleLink>(scene, m, map);
  }
}

void RemoveDeletedShotLinks(QilI* scene, int shot) {
  // The shot's own links must go first: otherwise lowering the next shot's records would mix them
  // with those of the deleted shot under one number.
  UnlinkShot(scene, shot, -1);
  // The later shots moved down a row; lowering them all by one keeps the
  // (shot, vertex) order.
  for (int m = 0, n = scene->GetSafeCount(A_MESH); m < n; ++m) {
    // The start is searched once, before a record changes. After shot 2 is deleted, (3, 7) becomes
    // (2, 7) and (4, 1) becomes (3, 1).
    for (int i = Position(scene, m, shot + 1, 0), k = Count(scene, m, MeshF::TrackerLinks); i < k; ++i) {
      VertexTrackerLink r = VLink(scene, m, i);
      --r.shot;
      Write(scene, m, i, r);
    }
    for (int i = 0, k = Count(scene, m, MeshF::TripleLinks); i < k; ++i) {
      TripleLink r = TLink(scene, m, i);
      if (r.shot <= shot) continue;
      --r.shot;
      Write(scene, m, i, r);
    }
  }
}
