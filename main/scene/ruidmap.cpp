/*
 * Rewrites references to rows when two scenes are merged: int64 ids by value, wherever they sit in
 * the tree, and row indexes by place, at the locations listed in kRefs. RuidMap::Run first lets
 * each RuidList gather its ids or compute its ranks, then, outside kCollect, sends a Fixer over
 * those locations. The Fixer looks indexes up in sourceMap while renewing and in rankMap while
 * ranking, so the maps of every table must be ready before the first reference is touched. The
 * lists keep their ids between calls, which ties the passes of one merge to one RuidMap.
 */
#include "scene/ruidmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "scene/types/fields.h"
#include "scene/nodetab.h"
#include "scene/scene.h"
#include "scene/sceneops_pvt.h"
#include "scene/types/uid.h"

using namespace sceneops;

namespace {

struct TableRuid {
  int table, field;
};
// A table missing here has no RuidList, and Fixer::Mapped then hands its indexes back unchanged.
// So each table used as a target in kRefs, or mapped from inside a record, has to be listed.
constexpr TableRuid kRuidTables[] = {{A_SHOT, UidF::Shot},     {A_TRACKER, UidF::Tracker}, {A_OBJ, UidF::Obj},
                                     {A_MESH, UidF::Mesh},     {A_HELPER, UidF::Helper},   {A_LIGHT, UidF::Light},
                                     {A_SPLINE, UidF::Spline}, {A_PREPSET, UidF::PrepSet}, {A_FLEX, UidF::Flex},
                                     {A_CURVE, UidF::Curve},   {A_PHASE, UidF::Phase},     {A_NOTE, UidF::Note}};

// A level of a reference path: a fixed index, every index (last to first),
// or the end of the path.
constexpr int kEvery = -2;
constexpr int kEnd = -1;
// Shares its value with kEnd without conflict: this one appears as a target, that one in the
// levels.
constexpr int kByRecord = -1;

// {A_SPLINE, A_SHOT, kEvery, ShotF::Splines, kEvery} reads: in each row of A_SHOT, each element of
// the Splines field is a row index into A_SPLINE.
struct RefLocation {
  int target;  // table of the stored rows, or kByRecord
  int table, l1, l2, l3;
};
// List a location once only. The Fixer writes the mapped index back in place, so a second visit
// would map a value that is already mapped.
constexpr RefLocation kRefs[] = {
    {A_OBJ, A_SCENE, ScnF::ActiveObject, kEnd, kEnd},
    {A_SPLINE, A_SCENE, ScnF::SelectedSpline, kEnd, kEnd},
    {A_MESH, A_SCENE, ScnF::EditMesh, kEnd, kEnd},
    {A_MESH, A_SCENE, ScnF::MultiSelection, kEvery, kEnd},
    {A_SPLINE, A_SHOT, kEvery, ShotF::Splines, kEvery},
    {A_SPLINE, A_SHOT, kEvery, ShotF::PriorSpline, kEnd},
    {A_OBJ, A_TRACKER, kEvery, TrkF::Owner, kEnd},
    {A_TRACKER, A_TRACKER, kEvery, TrkF::Opposite, kEnd},
    {A_OBJ, A_OBJ, kEvery, ObjF::Host, kEnd},
    {A_SHOT, A_OBJ, kEvery, ObjF::Shot, kEnd},
    {A_TRACKER, A_OBJ, kEvery, ObjF::Trackers, kEvery},
    {A_OBJ, A_OBJ, kEvery, ObjF::StereoPartner, kEnd},
    {A_OBJ, A_MESH, kEvery, MeshF::Parent, kEnd},
    {A_OBJ, A_MESH, kEvery, MeshF::Object2, kEnd},
    {A_SHOT, A_MESH, kEvery, MeshF::ShotRef, kEnd},
    {kByRecord, A_MESH, kEvery, MeshF::TrackerLinks, kEvery},
    {kByRecord, A_MESH, kEvery, MeshF::TripleLinks, kEvery},
    {A_TRACKER, A_LIGHT, kEvery, LightF::Trackers, kEvery},
    {A_TRACKER, A_LIGHT, kEvery, LightF::Trackers2, kEvery},
    {kByRecord, A_BLIP, kEvery, kEvery, kEvery},
    {A_OBJ, A_SPLINE, kEvery, SplF::Object, kEnd},
    {A_SHOT, A_SPLINE, kEvery, SplF::Shot, kEnd},
    {A_SHOT, A_PREPSET, kEvery, PrepF::Shot, kEnd},
    {A_OBJ, A_FLEX, kEvery, FlexF::Object, kEnd},
    {A_FLEX, A_CURVE, kEvery, CurveF::Flex, kEnd},
    {A_OBJ, A_CURVE, kEvery, CurveF::Object, kEnd},
};
static_assert(sizeof(kRefs) / sizeof(kRefs[0]) == 26);

struct IdPairs {
  std::vector<std::pair<int64_t, int64_t>> byOld;  // sorted by the old id
  // Lower-bound search: lo ends on the first pair whose old id is not less than v, so one test for
  // equality settles it. `out` is left alone on a miss.
  bool Find(int64_t v, int64_t* out) const {
    size_t lo = 0, hi = byOld.size();
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (byOld[mid].first < v) lo = mid + 1;
      else hi = mid;
    }
    if (lo == byOld.size() || byOld[lo].first != v) return false;
    *out = byOld[lo].second;
    return true;
  }
};

// Depth: the number of indexes of the node's own path (root table = 1).
void ReplaceIn(NodeHdr* np, int depth, const IdPairs& ids) {
  if (!np) return;
  switch (np->Type()) {
    case DT_NOD: {
      if (depth >= 5) return;  // the merge source check refuses such nesting
      auto* t = static_cast<NodeTab*>(np);
      for (int i = 0; i < t->Count(); ++i) ReplaceIn(t->Slot(i), depth + 1, ids);
      return;
    }
    case DT_LIS: {
      auto* l = static_cast<ListHdr*>(np);
      if (depth >= 5) return;
      int ty = l->Elem_Type();
      if ((ty == DT_LONG && l->Elem_Len() == 8) || (ty == DT_BLIP && l->Elem_Len() >= 8)) {
        for (int k = 0; k < l->Count(); ++k) {
          int64_t v, nv;
          std::memcpy(&v, l->Elem(k), 8);
          // Each value is looked up once, so a new id that happens to equal another old id is not
          // replaced again.
          if (ids.Find(v, &nv)) std::memcpy(l->Elem(k), &nv, 8);
        }
      }
      return;
    }
    case DT_LONG:
    case DT_BLIP: {
      auto* d = static_cast<Datum*>(np);
      if (d->Elem_Len() < 8) return;
      int64_t v, nv;
      std::memcpy(&v, d->Data(), 8);
      if (ids.Find(v, &nv)) std::memcpy(d->Data(), &nv, 8);
      return;
    }
    default:
      return;
  }
}

}  // namespace

int CompareRuids(const void* a, const void* b) {
  // Compares instead of subtracting: a difference of 4294967296 cut to an int would be 0 and make
  // two different ids look equal.
  int64_t x = *static_cast<const int64_t*>(a), y = *static_cast<const int64_t*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

// In-place writes: the incoming scene records nothing (its suppression is
// raised) and the merged scene sits in a whole-scene transaction.
void ReplaceRuids(Scene* scene, const Tab<int64_t>& oldIds, const Tab<int64_t>& newIds) {
  IdPairs ids;
  for (int k = 0; k < oldIds.Count() && k < newIds.Count(); ++k) ids.byOld.emplace_back(oldIds[k], newIds[k]);
  std::sort(ids.byOld.begin(), ids.byOld.end());
  NodeTab* root = scene->root;
  for (int i = 0; i < root->Count(); ++i) ReplaceIn(root->Slot(i), 1, ids);
}

void RuidList::Collect(Scene* scene, bool renew) {
  // Read before anything is appended. With 3 rows collected earlier, row 1 of this scene gets
  // sourceMap 4, its place once the rows are appended.
  baseCount = ids.Count();
  int n = Rows(scene, table);
  sourceMap.Clear();
  for (int i = 0; i < n; ++i) {
    ids.Append(LongOr(scene, 0, table, i, ruidField));
    sourceMap.Append(i + baseCount);
  }
  if (!renew) return;
  Tab<int64_t> oldIds, newIds;
  for (int i = 0; i < n; ++i) {
    oldIds.Append(ids[baseCount + i]);
    ids[baseCount + i] = CurrentTimeStamp();
    newIds.Append(ids[baseCount + i]);
  }
  // This also puts the fresh ids into the rows themselves, whose id fields are int64 values like
  // the references to them; the loop above changed only the list.
  ReplaceRuids(scene, oldIds, newIds);
}

RuidMap::RuidMap() {
  for (const TableRuid& t : kRuidTables) {
    auto* l = new RuidList;
    l->table = t.table;
    l->ruidField = t.field;
    lists[t.table] = l;
  }
}

RuidMap::~RuidMap() {
  for (RuidList*& l : lists) {
    delete l;
    l = nullptr;
  }
}

void RuidMap::TakeSortedCopies() {
  for (RuidList* l : lists) {
    if (!l) continue;
    l->sortedIds.Clear();
    for (int k = 0; k < l->ids.Count(); ++k) l->sortedIds.Append(l->ids[k]);
  }
}

void RuidMap::Run(Scene* scene, int mode) {
  for (RuidList* l : lists) {
    if (!l) continue;
    if (mode == kCollect || mode == kRenew) {
      l->Collect(scene, mode == kRenew);
      continue;
    }
    Tab<int64_t>& s = l->sortedIds;
    if (s.Count() > 1) std::qsort(&s[0], s.Count(), sizeof(int64_t), CompareRuids);
    // Runs backwards so that a removal shifts only entries already compared. {5, 7, 7, 9} becomes
    // {5, 7, 9}.
    for (int k = s.Count() - 2; k >= 0; --k)
      if (s[k] == s[k + 1]) s.RemoveAt(k + 1);
    l->rankMap.Clear();
    for (int k = 0; k < l->ids.Count(); ++k) {
      // Keeps s[lo] <= id < s[hi], with -1 and Count() as imagined ends. For s = {10, 20, 30} and
      // id 20, mid 1 moves lo to 1, mid 2 moves hi to 2, and the rank is 1. An id taken out of
      // sortedIds beforehand gets -1.
      int lo = -1, hi = s.Count();
      while (hi - lo > 1) {
        int mid = (lo + hi) >> 1;
        if (s[mid] <= l->ids[k]) lo = mid;
        else hi = mid;
      }
      l->rankMap.Append(lo >= 0 && s[lo] == l->ids[k] ? lo : -1);
    }
  }
  if (mode != kCollect) FixReferences(scene, mode);
}

namespace {

struct Fixer {
  Scene* scene;
  int mode;
  RuidMap* map;

  int Mapped(int table, int v) {
    RuidList* l = map->List(table);
    // Negative indexes pass through as they are, so a field that refers to nothing keeps its
    // value.
    if (!l || v < 0) return v;
    const Tab<int>& m = mode == RuidMap::kRenew ? l->sourceMap : l->rankMap;
    return v < m.Count() ? m[v] : -1;  // out of range: a dangling reference
  }

  // One location; `path` holds its indexes, n of them; deletable when the
  // last level was every.
  void Fix(int target, int* path, int n, bool deletable) {
    int ty = scene->GetSafeType(path[0], n > 1 ? path[1] : -1, n > 2 ? path[2] : -1, n > 3 ? path[3] : -1);
    int a1 = n > 1 ? path[1] : -1, a2 = n > 2 ? path[2] : -1, a3 = n > 3 ? path[3] : -1;
    void* p = nullptr;
    switch (ty) {
      case DT_INT: {
        if (target == kByRecord) return;
        int v = scene->GetInt(path[0], a1, a2, a3);
        int nv = Mapped(target, v);
        if (mode == RuidMap::kRenew && v < 0) return;
        // Renewing turns a dangling index into -1 but keeps the element; the rank pass deletes
        // list elements that are -1 or become -1. A single field is not deletable and just holds
        // -1.
        if (mode == RuidMap::kRank && deletable && nv == -1) {
          scene->Delete(1, path[0], a1, a2, a3);
          return;
        }
        if (nv != v) scene->SetInt(nv, path[0], a1, a2, a3);
        return;
      }
      case DT_BLIP: {
        // Written through the pointer, so unlike the other cases this makes no undo record. A blip
        // whose object is gone keeps its place with obj -1.
        p = scene->GetElemPtr(DT_BLIP, sizeof(Blip), path[0], a1, a2, a3);
        if (!p) return;
        auto* b = static_cast<Blip*>(p);
        if (b->obj >= 0) b->obj = static_cast<int16_t>(Mapped(A_OBJ, b->obj));
        return;
      }
      case DT_VTXTRKLINK: {
        VertexTrackerLink k;
        scene->Get(DT_VTXTRKLINK, &k, sizeof(k), path[0], a1, a2, a3);
        VertexTrackerLink nk = k;
        if (k.shot >= 0) nk.shot = Mapped(A_SHOT, k.shot);
        if (k.tracker >= 0) nk.tracker = Mapped(A_TRACKER, k.tracker);
        // A link needs both ends: losing either the shot or the tracker removes it.
        if (mode == RuidMap::kRank && deletable && (nk.shot == -1 || nk.tracker == -1)) {
          scene->Delete(1, path[0], a1, a2, a3);
        } else if (std::memcmp(&k, &nk, sizeof(k)) != 0) {
          scene->Set(DT_VTXTRKLINK, &nk, sizeof(nk), path[0], a1, a2, a3);
        }
        return;
      }
      case DT_TRIPLELINK: {
        TripleLink k;
        scene->Get(DT_TRIPLELINK, &k, sizeof(k), path[0], a1, a2, a3);
        TripleLink nk = k;
        if (k.tracker >= 0) nk.tracker = Mapped(A_TRACKER, k.tracker);
        if (k.shot >= 0) nk.shot = Mapped(A_SHOT, k.shot);
        if (mode == RuidMap::kRank && deletable && (nk.shot == -1 || nk.tracker == -1)) {
          scene->Delete(1, path[0], a1, a2, a3);
        } else if (std::memcmp(&k, &nk, sizeof(k)) != 0) {
          scene->Set(DT_TRIPLELINK, &nk, sizeof(nk), path[0], a1, a2, a3);
        }
        return;
      }
      default:
        return;
    }
  }

  // Children of the node at path[0..n): rows, fields or elements.
  int CountAt(int* path, int n) {
    int a1 = n > 1 ? path[1] : -1, a2 = n > 2 ? path[2] : -1, a3 = n > 3 ? path[3] : -1;
    int ty = scene->GetSafeType(path[0], a1, a2, a3);
    if (ty != DT_NOD && ty != DT_LIS) return 0;
    return scene->GetSafeCount(path[0], a1, a2, a3);
  }

  // Recursion over the three levels, with n always level + 1. Deeper calls fill path[n] and beyond
  // and leave the indexes before it alone.
  void Visit(const RefLocation& r, int* path, int n, int level) {
    const int levels[3] = {r.l1, r.l2, r.l3};
    if (level == 3 || levels[level] == kEnd) {
      Fix(r.target, path, n, level > 0 && levels[level - 1] == kEvery);
      return;
    }
    if (levels[level] != kEvery) {
      // A row too short to have this field is passed over.
      if (levels[level] >= CountAt(path, n)) return;
      path[n] = levels[level];
      Visit(r, path, n + 1, level + 1);
      return;
    }
    // Last to first, because Fix may delete the element at i: the ones still to come have lower
    // indexes and stay where they are.
    for (int i = CountAt(path, n) - 1; i >= 0; --i) {
      path[n] = i;
      Visit(r, path, n + 1, level + 1);
    }
  }
};

}  // namespace

void RuidMap::FixReferences(Scene* scene, int mode) {
  Fixer f{scene, mode, this};
  for (const RefLocation& r : kRefs) {
    if (scene->GetSafeType(r.table) != DT_NOD) continue;
    int path[4] = {r.table, -1, -1, -1};
    f.Visit(r, path, 1, 0);
  }
}
