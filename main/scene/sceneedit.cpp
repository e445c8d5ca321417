/*
 * Deletes trackers and objects from the scene tables and resets solved results, keeping row
 * numbers stored in other tables in step. References are plain row indexes, so each deletion is
 * followed by a pass that lowers higher numbers and handles those naming the lost row. Deleting an
 * object takes its linked and hosted objects, its meshes and its trackers first, then the row
 * itself, then the shot if it was a camera. Recursion carries unique ids because rows shift
 * beneath it. Other parts of the program join in through the optional hooks in gHook.
 */
#include "scene/sceneedit.h"

#include "core/base/errorlog.h"
#include "core/base/globals.h"
#include "scene/lens/advlens.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/sceneops_pvt.h"

using namespace sceneops;

namespace {
SceneEditHook gHook;
constexpr char kCaption[] = "Quillmere";
constexpr unsigned kMbOkExclamation = 48;
constexpr unsigned kMbOkInformation = 64;
}  // namespace

// Replaces the whole hook set. Each hook is tested before it is called, so one left unset just
// skips that step; without deleteMesh a mesh row is deleted directly.
void InstallSceneEdit(const SceneEditHook& hook) { gHook = hook; }
const SceneEditHook& SceneEdit() { return gHook; }

int sceneops::ListElemType(Scene* s, int a0, int a1, int a2, int a3) {
  // DT_NUL for anything that is not a list lets callers test for a list and its element type in
  // one comparison.
  if (!IsList(s, a0, a1, a2, a3)) return DT_NUL;
  return static_cast<ListHdr*>(s->GetNode(a0, a1, a2, a3))->Elem_Type();
}

// Follows Host from row to row until an object hosts itself, which marks a camera. Returns -1 when
// a host is missing or out of range; the step limit gives the same answer for a host cycle that
// never reaches such a row.
int RootCameraRow(Scene* scene, int obj) {
  int n = Rows(scene, A_OBJ);
  for (int steps = 0; steps <= n && obj >= 0 && obj < n; ++steps) {
    int host = IntOr(scene, -1, A_OBJ, obj, ObjF::Host);
    if (host == obj) return obj;
    obj = host;
  }
  return -1;
}

// ------------------------------------------------------------ trackers

namespace {

// Marks tracker t deleted in the renumbering and shifts the later rows down.
void MarkDeleted(Tab<int>& map, int t) {
  // The map goes from old row to new row, with -1 for deleted, and may be marked in any order.
  // With five rows, deleting 1 gives 0,-1,1,2,3; deleting old row 3 then gives 0,-1,1,-1,2.
  map[t] = -1;
  for (int j = t + 1; j < map.Count(); ++j)
    if (map[j] != -1) --map[j];
}

void DeleteTrackerRow(QilI* scene, int t) {
  // The hook runs while the row still exists. Callers delete from the highest row down, so t is
  // still the tracker's original number here.
  if (gHook.phaseTrackerColumns) gHook.phaseTrackerColumns(scene, t);
  scene->Delete(1, A_TRACKER, t);
}

// Every int element >= 0 of a list replaced through the map.
void MapIntList(Scene* s, const Tab<int>& map, int a0, int a1, int a2) {
  if (ListElemType(s, a0, a1, a2) != DT_INT) return;
  for (int k = 0, n = s->GetCount(a0, a1, a2); k < n; ++k) {
    int v = s->GetInt(a0, a1, a2, k);
    if (v < 0) continue;
    // Elements stay in place, so the list keeps its length: a deleted or out-of-range tracker
    // becomes -1, and elements already negative are left alone.
    int m = v < map.Count() ? map[v] : -1;
    if (m != v) s->SetInt(m, a0, a1, a2, k);
  }
}

// Each object's tracker list rebuilt from the trackers' owner fields.
void RebuildObjectTrackerLists(QilI* scene) {
  int nObj = Rows(scene, A_OBJ);
  for (int o = 0; o < nObj; ++o) {
    int32_t def = -1;
    // Start each object with an empty int list whose default element is -1; the second loop then
    // appends trackers in ascending row order.
    scene->NewList(DT_INT, &def, 4, A_OBJ, o, ObjF::Trackers);
  }
  for (int t = 0, n = Rows(scene, A_TRACKER); t < n; ++t) {
    int o = IntOr(scene, -1, A_TRACKER, t, TrkF::Owner);
    // A tracker whose owner names no object goes into no list.
    if (o < 0 || o >= nObj) continue;
    scene->SetInt(t, A_OBJ, o, ObjF::Trackers, scene->GetCount(A_OBJ, o, ObjF::Trackers));
  }
}

}  // namespace

// A null `rows` means the selected trackers; an empty list means none. The two differ, so a caller
// with nothing to delete must not pass null.
void DeleteTrackers(QilI* scene, const Tab<int>* rows) {
  int n = Rows(scene, A_TRACKER);
  Tab<int> map;
  for (int i = 0; i < n; ++i) map.Append(i);
  if (rows) {
    for (int k = 0; k < rows->Count(); ++k) {
      int t = (*rows)[k];
      // Out-of-range rows are ignored, and the -1 test drops duplicates, which would otherwise
      // shift the later rows twice.
      if (t >= 0 && t < n && map[t] != -1) MarkDeleted(map, t);
    }
    // Highest row first, so the rows still to be deleted keep their numbers.
    for (int i = n - 1; i >= 0; --i)
      if (map[i] == -1) DeleteTrackerRow(scene, i);
  } else {
    for (int i = n - 1; i >= 0; --i) {
      if (IntOr(scene, 0, A_TRACKER, i, TrkF::Selected) == 0) continue;
      DeleteTrackerRow(scene, i);
      MarkDeleted(map, i);
    }
  }
  auto mapped = [&](int v) { return v >= 0 && v < map.Count() ? map[v] : -1; };

  int kind = IntOr(scene, -1, A_SCENE, ScnF::SelectionKind);
  // For these two kinds the selection row goes through the tracker map. When its tracker is gone,
  // both row and kind become -1.
  if (kind == 1 || kind == 2) {
    int sel = mapped(IntOr(scene, -1, A_SCENE, ScnF::SelectionRow));
    scene->SetInt(sel, A_SCENE, ScnF::SelectionRow);
    if (sel == -1) scene->SetInt(-1, A_SCENE, ScnF::SelectionKind);
  }
  for (int t = 0, m = Rows(scene, A_TRACKER); t < m; ++t) {
    int p = IntOr(scene, -1, A_TRACKER, t, TrkF::Opposite);
    if (p < 0) continue;
    int q = mapped(p);
    scene->SetInt(q, A_TRACKER, t, TrkF::Opposite);
    // Axis locks are cleared along with the lost opposite tracker.
    if (q == -1) scene->SetInt(0, A_TRACKER, t, TrkF::AxisLocks);
  }
  for (int l = 0, m = Rows(scene, A_LIGHT); l < m; ++l) {
    MapIntList(scene, map, A_LIGHT, l, LightF::Trackers);
    MapIntList(scene, map, A_LIGHT, l, LightF::Trackers2);
  }
  if (gHook.meshTrackerLinks) gHook.meshTrackerLinks(scene, map);
  // Owner fields name objects, which have not moved, so the lists can be rebuilt from them instead
  // of being mapped.
  RebuildObjectTrackerLists(scene);
  scene->ClearKeySelections();
  scene->SyncCache();
}

void DeleteAutoTrackers(QilI* scene, int shot) {
  // Rows are gathered first and deleted in one call, since each deletion would renumber the rest.
  // A tracker counts when its BlipSource is 0 or more and its owner is on this shot.
  Tab<int> rows;
  for (int t = 0, n = Rows(scene, A_TRACKER); t < n; ++t) {
    if (IntOr(scene, -1, A_TRACKER, t, TrkF::BlipSource) < 0) continue;
    int o = IntOr(scene, -1, A_TRACKER, t, TrkF::Owner);
    if (o >= 0 && o < Rows(scene, A_OBJ) && IntOr(scene, -1, A_OBJ, o, ObjF::Shot) == shot)
      rows.Append(t);
  }
  DeleteTrackers(scene, &rows);
}

// ------------------------------------------------------------ objects

namespace {

int64_t ObjRuid(Scene* s, int o) { return LongOr(s, 0, A_OBJ, o, ObjF::UniqueId); }
// Id 0 is what ObjRuid gives for a missing field, so it must never match a row.
int FindObj(Scene* s, int64_t id) { return id ? FindRowByRuid(s, id, A_OBJ, ObjF::UniqueId) : -1; }

// Whether any object row stays once `o` goes with the objects deleted along
// with it (its linked and hosted ones, transitively). A cycle of links or
// hosts is cut by the visited set.
bool LeavesAnObject(Scene* s, int o) {
  int n = Rows(s, A_OBJ);
  Tab<int> doomed;
  Tab<char> seen;
  for (int i = 0; i < n; ++i) seen.Append(0);
  doomed.Append(o);
  seen[o] = 1;
  // `doomed` is both result and work queue: it grows while the loop walks it, so links of links
  // are reached too.
  for (int k = 0; k < doomed.Count(); ++k) {
    int r = doomed[k];
    if (ListElemType(s, A_OBJ, r, ObjF::GeoHChildren) == DT_LONG) {
      for (int e = 0, m = s->GetCount(A_OBJ, r, ObjF::GeoHChildren); e < m; ++e) {
        int64_t id;
        s->Get(DT_LONG, &id, 8, A_OBJ, r, ObjF::GeoHChildren, e);
        int c = FindObj(s, id);
        if (c >= 0 && !seen[c]) { seen[c] = 1; doomed.Append(c); }
      }
    }
    for (int c = 0; c < n; ++c)
      if (!seen[c] && c != r && IntOr(s, -1, A_OBJ, c, ObjF::Host) == r) { seen[c] = 1; doomed.Append(c); }
  }
  return doomed.Count() < n;
}

// Renumbers every reference to object row o after its deletion.
void RenumberObjects(QilI* s, int o) {
  // The row is already gone, so the counts are the new ones while stored numbers are still old.
  // With o = 2, a stored 4 becomes 3 and a 1 stays.
  for (int i = 0, n = Rows(s, A_OBJ); i < n; ++i) {
    int h = IntOr(s, -1, A_OBJ, i, ObjF::Host);
    if (h >= o) s->SetInt(h - 1, A_OBJ, i, ObjF::Host);
    int p = IntOr(s, -1, A_OBJ, i, ObjF::StereoPartner);
    if (p == o) s->SetInt(-1, A_OBJ, i, ObjF::StereoPartner);
    else if (p > o) s->SetInt(p - 1, A_OBJ, i, ObjF::StereoPartner);
  }
  for (int t = 0, n = Rows(s, A_TRACKER); t < n; ++t) {
    int v = IntOr(s, -1, A_TRACKER, t, TrkF::Owner);
    if (v >= o) s->SetInt(v - 1, A_TRACKER, t, TrkF::Owner);
  }
  for (int r = 0, n = Rows(s, A_SPLINE); r < n; ++r) {
    int v = IntOr(s, -1, A_SPLINE, r, SplF::Object);
    if (v == o) s->SetSplineObject(r, ObjRef{-1});
    else if (v > o) s->SetSplineObject(r, ObjRef{v - 1});
  }
  for (int r = 0, n = Rows(s, A_FLEX); r < n; ++r) {
    int v = IntOr(s, -1, A_FLEX, r, FlexF::Object);
    if (v == o) s->SetInt(-1, A_FLEX, r, FlexF::Object);
    else if (v > o) s->SetInt(v - 1, A_FLEX, r, FlexF::Object);
  }
  for (int m = 0, n = Rows(s, A_MESH); m < n; ++m) {
    int v = IntOr(s, -1, A_MESH, m, MeshF::Parent);
    if (v >= o) s->SetInt(v - 1, A_MESH, m, MeshF::Parent);
    int w = IntOr(s, -1, A_MESH, m, MeshF::Object2);
    if (w == o) {
      s->SetInt(-1, A_MESH, m, MeshF::Object2);
      s->SetInt(-1, A_MESH, m, MeshF::Object2Companion);
    } else if (w > o) {
      s->SetInt(w - 1, A_MESH, m, MeshF::Object2);
    }
  }
  // Downward, because rows are deleted on the way. The curve vertex table runs parallel to the
  // curve table, so the same index goes from both.
  for (int c = Rows(s, A_CURVE) - 1; c >= 0; --c) {
    int v = IntOr(s, -1, A_CURVE, c, CurveF::Object);
    if (v == o) {
      s->Delete(1, A_CURVE, c);
      if (c < Rows(s, A_CURVEVTX)) s->Delete(1, A_CURVEVTX, c);
    } else if (v > o) {
      s->SetInt(v - 1, A_CURVE, c, CurveF::Object);
    }
  }
  if (gHook.viewsObjectDeleted) gHook.viewsObjectDeleted(s, o);
}

void DeleteShotOfCamera(QilI* s, int shot) {
  // This record and its partner at the end, with 0 and 1, bracket all the shot's changes in the
  // undo list.
  s->Put(new UndoReloadShots(s, 0));
  // The shot's splines, one at a time until its list is empty (each
  // deletion takes itself off the list); bounded by the spline count.
  for (int guard = Rows(s, A_SPLINE); guard >= 0 && ListCount(s, A_SHOT, shot, ShotF::Splines) > 0; --guard) {
    int sp = IntOr(s, -1, A_SHOT, shot, ShotF::Splines, 0);
    // An entry naming no spline is taken off the list directly; otherwise it would stay first and
    // block the entries behind it.
    if (sp < 0 || sp >= Rows(s, A_SPLINE)) {
      s->Delete(1, A_SHOT, shot, ShotF::Splines, 0);
      continue;
    }
    s->DeleteSpline(sp);
  }
  // Blip lists run parallel to the shots, so the same index goes, if the table reaches that far.
  if (shot < Rows(s, A_BLIP)) s->Delete(1, A_BLIP, shot);
  if (gHook.phaseShotColumns) gHook.phaseShotColumns(s, shot);
  s->Delete(1, A_SHOT, shot);
  int shotsLeft = Rows(s, A_SHOT);
  for (int i = 0, n = Rows(s, A_OBJ); i < n; ++i) {
    int v = IntOr(s, -1, A_OBJ, i, ObjF::Shot);
    if (v >= shot) s->SetInt(v - 1, A_OBJ, i, ObjF::Shot);
  }
  for (int r = 0, n = Rows(s, A_SPLINE); r < n; ++r) {
    int v = IntOr(s, -1, A_SPLINE, r, SplF::Shot);
    if (v > shot) s->SetInt(v - 1, A_SPLINE, r, SplF::Shot);
  }
  for (int p = Rows(s, A_PREPSET) - 1; p >= 0; --p) {
    int v = IntOr(s, -1, A_PREPSET, p, PrepF::Shot);
    // shotsLeft is counted after the deletion, so it equals the highest old shot number. With
    // three shots and shot 1 deleted it is 2: a prep set on 2 moves to 1, and one on 3 named no
    // shot and goes.
    if (v == shot || v < 0 || v > shotsLeft) s->Delete(1, A_PREPSET, p);
    else if (v > shot) s->SetInt(v - 1, A_PREPSET, p, PrepF::Shot);
  }
  for (int m = 0, n = Rows(s, A_MESH); m < n; ++m) {
    int v = IntOr(s, -1, A_MESH, m, MeshF::ShotRef);
    if (v == shot) {
      s->SetInt(-1, A_MESH, m, MeshF::ShotRef);
      s->SetInt(0, A_MESH, m, MeshF::ShotRefFlag);
    } else if (v > shot) {
      s->SetInt(v - 1, A_MESH, m, MeshF::ShotRef);
    }
  }
  if (gHook.meshShotLinks) gHook.meshShotLinks(s, shot);
  if (gHook.viewsShotDeleted) gHook.viewsShotDeleted(s, shot);
  s->Put(new UndoReloadShots(s, 1));
}

}  // namespace

namespace {

// The ruids of the objects whose deletion is under way: a link or host cycle
// from a file must not recurse into an object already being deleted.
bool InProgress(const Tab<int64_t>& busy, int64_t id) {
  for (int k = 0; k < busy.Count(); ++k)
    if (busy[k] == id) return true;
  return false;
}

void DeleteObjectRec(QilI* scene, ObjRef* obj, Tab<int64_t>& busy);

void DeleteByRuids(QilI* scene, const Tab<int64_t>& ids, Tab<int64_t>& busy) {
  for (int k = 0; k < ids.Count(); ++k) {
    if (InProgress(busy, ids[k])) continue;
    // Look the row up anew each time: an earlier deletion may have moved this object or already
    // taken it along.
    ObjRef r{FindObj(scene, ids[k])};
    if (r.row >= 0) DeleteObjectRec(scene, &r, busy);
  }
}

}  // namespace

// Returns 1 on each path, refusals included. A bad row sets obj->row to -1, and a refusal leaves
// it unchanged.
int DeleteSceneObject(QilI* scene, ObjRef* obj, bool quiet) {
  int o = obj->row;
  if (o < 0 || o >= Rows(scene, A_OBJ)) {
    obj->row = -1;
    return 1;
  }
  // Refused before anything goes: deleting trackers and meshes first and
  // then keeping the camera would lose them for nothing.
  if (!LeavesAnObject(scene, o)) {
    // A client holds the scene's lock while it waits: a box would stall it
    // with nobody to answer, so the refusal goes to the log instead.
    if (quiet) {
      if (TheErrorLog) ErrorLog::Log(TheErrorLog, "The last camera can not be deleted");
    } else {
      MessageBox(scene->mainWindow, "The last camera can not be deleted", kCaption, kMbOkExclamation);
    }
    return 1;
  }
  Tab<int64_t> busy;
  DeleteObjectRec(scene, obj, busy);
  return 1;
}

namespace {

void DeleteObjectRec(QilI* scene, ObjRef* obj, Tab<int64_t>& busy) {
  int o = obj->row;
  // Cameras have no GeoH parent, and re-parenting one is refused.
  if (scene->GetGeoHParentRow(ObjRef{o}) >= 0) scene->SetGeoHParent(ObjRef{o}, ObjRef{-1});
  // Take the id before recursing; from here on it is the only steady name for the object, and `o`
  // is looked up again after each batch.
  int64_t id = ObjRuid(scene, o);
  busy.Append(id);

  // Copied out first, because each child detaches itself from its parent as it is deleted. The
  // object's own id and ids with no row are left out.
  Tab<int64_t> linked;
  if (ListElemType(scene, A_OBJ, o, ObjF::GeoHChildren) == DT_LONG) {
    for (int e = 0, m = scene->GetCount(A_OBJ, o, ObjF::GeoHChildren); e < m; ++e) {
      int64_t c;
      scene->Get(DT_LONG, &c, 8, A_OBJ, o, ObjF::GeoHChildren, e);
      if (c != id && FindObj(scene, c) >= 0) linked.Append(c);
    }
  }
  DeleteByRuids(scene, linked, busy);
  o = FindObj(scene, id);
  if (o < 0) {
    obj->row = -1;
    return;
  }
  Tab<int64_t> hosted;
  for (int i = 0, n = Rows(scene, A_OBJ); i < n; ++i)
    if (i != o && IntOr(scene, -1, A_OBJ, i, ObjF::Host) == o) hosted.Append(ObjRuid(scene, i));
  DeleteByRuids(scene, hosted, busy);
  o = FindObj(scene, id);
  obj->row = o;
  if (o < 0) return;

  for (int m = Rows(scene, A_MESH) - 1; m >= 0; --m) {
    if (IntOr(scene, -1, A_MESH, m, MeshF::Parent) != o) continue;
    if (gHook.deleteMesh) gHook.deleteMesh(scene, m);
    else scene->Delete(1, A_MESH, m);
  }
  if (ListCount(scene, A_OBJ, o, ObjF::Trackers) > 0 && ListElemType(scene, A_OBJ, o, ObjF::Trackers) == DT_INT) {
    // Copy the rows: DeleteTrackers rebuilds the very list they come from.
    Tab<int> rows;
    for (int e = 0, m = scene->GetCount(A_OBJ, o, ObjF::Trackers); e < m; ++e)
      rows.Append(scene->GetInt(A_OBJ, o, ObjF::Trackers, e));
    DeleteTrackers(scene, &rows);
  }
  if (Rows(scene, A_OBJ) <= 1) return;  // NEVER: refused before the first deletion
  // Read before the row goes. Only an object that hosts itself owns its shot; for a hosted object
  // -1 keeps the shot.
  int shot = IntOr(scene, -1, A_OBJ, o, ObjF::Host) == o ? IntOr(scene, -1, A_OBJ, o, ObjF::Shot) : -1;
  if (gHook.phaseObjectColumns) gHook.phaseObjectColumns(scene, o);
  scene->Delete(1, A_OBJ, o);
  RenumberObjects(scene, o);
  if (shot >= 0 && shot < Rows(scene, A_SHOT)) DeleteShotOfCamera(scene, shot);
  scene->ClearKeySelections();
}

}  // namespace

// ------------------------------------------------------------ reset

namespace {
bool IsSkippedMode(int m) { return m == 7 || m == 9; }
bool IsRefineMode(int m) { return m == 1 || m == 3; }
}  // namespace

// Mode 0 resets most, lens terms included, but passes over objects in refine mode with a message
// for each. Mode 2 keeps the solver output text and blanks the path frame by frame. Other modes
// empty the path.
void ResetSolution(QilI* scene, int mode) {
  if (mode != 2) scene->SetString("", A_SCENE, ScnF::SolverOutput);
  int nObj = Rows(scene, A_OBJ);
  for (int i = 0; i < nObj; ++i) {
    int m = IntOr(scene, 0, A_OBJ, i, ObjF::SolverMode);
    if (IsSkippedMode(m)) continue;
    if (mode == 0 && IsRefineMode(m)) {
      MessageBox(scene->mainWindow,
                 "Cameras/Objects in Refine mode are not reset,\ryou must restore the main mode and reset again.",
                 kCaption, kMbOkInformation);
      continue;
    }
    if (ListCount(scene, A_OBJ, i, ObjF::SolvedPath) > 0) {
      if (mode == 2) {
        int shot = IntOr(scene, -1, A_OBJ, i, ObjF::Shot);
        int start = IntOr(scene, 0, A_SHOT, shot, ShotF::Start);
        int stop = IntOr(scene, -1, A_SHOT, shot, ShotF::Stop);
        HexKey blank{};
        blank.keyTypes = 0x3F;
        // Path elements are indexed by frame number. With no valid shot the defaults 0 and -1 make
        // the loop run zero times.
        for (int f = start; f <= stop; ++f)
          scene->Set(DT_HEXKEY, &blank, sizeof(blank), A_OBJ, i, ObjF::SolvedPath, f);
      } else {
        scene->Delete(scene->GetCount(A_OBJ, i, ObjF::SolvedPath), A_OBJ, i, ObjF::SolvedPath, 0);
      }
    }
    // The solved field of view is kept on the root camera, so resetting a hosted object clears its
    // camera's list.
    int r = RootCameraRow(scene, i);
    if (r >= 0) {
      int rm = IntOr(scene, 0, A_OBJ, r, ObjF::SolverMode);
      // The camera may itself be in a skipped mode while the object is not; with a nonzero lens
      // mode its field of view then stays.
      bool keepFov = IsSkippedMode(rm) && IntOr(scene, 0, A_OBJ, r, ObjF::LensMode) != 0;
      if (!keepFov && ListCount(scene, A_OBJ, r, ObjF::SolvedFov) > 0)
        scene->Delete(scene->GetCount(A_OBJ, r, ObjF::SolvedFov), A_OBJ, r, ObjF::SolvedFov, 0);
    }
    scene->SetDouble(0.0, A_OBJ, i, ObjF::RmsErr);
    // Lens data is reset on cameras only, the objects that are their own root.
    if (i == r) {
      if (mode == 0) {
        scene->ClearObjLensTerms(ObjRef{i}, IntOr(scene, 0, A_OBJ, i, ObjF::CalcBits));
        scene->InitObjAdvLensParams(ObjRef{i}, 3);
      } else {
        InitAdvLensChannels(scene, IntOr(scene, 1, A_OBJ, i, ObjF::AdvLensType), A_OBJ, i, ObjF::AdvLensParamFirst, 2);
      }
    }
  }
  for (int t = 0, n = Rows(scene, A_TRACKER); t < n; ++t) {
    int o = IntOr(scene, -1, A_TRACKER, t, TrkF::Owner);
    // A tracker without a valid owner counts as mode 0 and is reset. Only mode 7 protects trackers
    // here; those of a mode 9 object are reset although the object was skipped.
    int m = o >= 0 && o < nObj ? IntOr(scene, 0, A_OBJ, o, ObjF::SolverMode) : 0;
    if (m == 7 || (mode == 0 && IsRefineMode(m))) continue;
    Vector zero{0, 0, 0};
    scene->Set(DT_VECTOR, &zero, sizeof(zero), A_TRACKER, t, TrkF::SolvedPos);
    scene->SetInt(0, A_TRACKER, t, TrkF::SolveState);
    scene->SetDouble(0.0, A_TRACKER, t, TrkF::Error);
    if (ListCount(scene, A_TRACKER, t, TrkF::PerFramePos) > 0)
      scene->Delete(scene->GetCount(A_TRACKER, t, TrkF::PerFramePos), A_TRACKER, t, TrkF::PerFramePos, 0);
  }
}
