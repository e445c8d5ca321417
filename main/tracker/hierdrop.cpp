// Drops onto hierarchy rows: see hierdrop.h. The first rule whose selection
// matches decides: meshes, then trackers, then the single selection item
// (GeoH and moving objects, flexes), then the selected roto spline, then a
// helper copy.
#include "tracker/hierdrop.h"

#include <vector>

#include "curves/access/flexthing.h"
#include "mesh/data/meshrow.h"
#include "mesh/data/meshsel.h"
#include "platform/dialog.h"
#include "scene/types/fields.h"
#include "scene/master.h"
#include "scene/qili.h"
#include "scene/ruid.h"
#include "scene/selection.h"
#include "scene/things.h"
#include "tracker/hieritems.h"
#include "tracker/hiertree.h"

namespace {

constexpr int kShift = 4, kControl = 8;
// The SolverMode value by which this code recognises a GeoH object.
constexpr int kGeoHMode = 10;

int IntOr(QilI* s, int fallback, int a0, int a1, int a2 = -1) {
  return s->GetSafeType(a0, a1, a2) == DT_INT ? s->GetInt(a0, a1, a2) : fallback;
}
int Rows(QilI* s, int table) { return s->GetSafeCount(table); }

// The modifiers mean the same throughout: shift keeps the stored coordinates instead of the world
// position, and control drops a copy and leaves the original where it is.
struct Keys {
  bool shift, control;
};

// p·R + t.
Vector Apply(const Transform& x, const Vector& p) {
  // The rotation is applied first; m[9] to m[11] are then added as the translation.
  double in[3] = {p.x, p.y, p.z}, out[3];
  XformApplyRot(out, in, &x);
  return Vector{out[0] + x.m[9], out[1] + x.m[10], out[2] + x.m[11]};
}

Transform Pose(QilI* s, int object, int frame) {
  // No object, as for the root, gives the identity, so world coordinates pass through unchanged.
  if (object < 0) return IdentityTransform();
  OldTransformKey key;
  s->GetObjPose(ObjRef{object}, frame, &key, kPathSolvedElseSeed);
  return key.xform;
}

Transform InversePose(QilI* s, int object, int frame) {
  Transform pose = Pose(s, object, frame), inv;
  XformInvert(&inv, &pose);
  return inv;
}

Vector VectorAt(QilI* s, int a0, int a1, int a2) {
  // A field that holds no vector reads as the origin.
  Vector v{0, 0, 0};
  if (s->GetSafeType(a0, a1, a2) == DT_VECTOR) s->Get(DT_VECTOR, &v, sizeof v, a0, a1, a2);
  return v;
}

// The root is reported as kind 0 and object -1, so callers can test it like any other target.
int TargetKind(HierNode* target) { return target->IsRoot() ? 0 : target->Kind(); }
int TargetObject(HierNode* target) { return target->IsRoot() ? -1 : target->item->GetObject().row; }

bool MeshLocked(QilI* s, int m) { return IntOr(s, 0, A_MESH, m, MeshF::Lock) != 0; }

void MeshName(QilI* s, int m, Str* out) {
  out->Empty();
  if (s->GetSafeType(A_MESH, m, MeshF::Name) == DT_STR) s->GetString(out, A_MESH, m, MeshF::Name);
}

// The object's only mesh when it has exactly one, else -1.
int OnlyMeshOf(QilI* s, int object) {
  if (s->GetSafeCount(A_OBJ, object, ObjF::GeoHMeshes) != 1) return -1;
  // The list stores unique ids, not row numbers, so the id has to be looked up in the mesh table.
  int64_t id = 0;
  s->Get(DT_LONG, &id, 8, A_OBJ, object, ObjF::GeoHMeshes, 0);
  return FindRowByRuid(s, id, A_MESH, MeshF::UniqueId);
}

// While this is null, a Yes to the replacement question goes on as an ordinary drop, just like a
// No.
GeoHMeshReplaceHook gReplaceHook = nullptr;

// -1 refused, 1 accepted with nothing else to do, 0 go on with the drop.
int AskMeshReplacement(QilI* s, int dragged, int h) {
  // The question is asked just for a GeoH object that has exactly one mesh, other than the dragged
  // one.
  if (h < 0 || IntOr(s, 0, A_OBJ, h, ObjF::SolverMode) != kGeoHMode) return 0;
  int existing = OnlyMeshOf(s, h);
  if (existing < 0 || existing == dragged) return 0;
  // A lock on either mesh refuses the drop, since a replacement involves both.
  if (MeshLocked(s, existing) || MeshLocked(s, dragged)) {
    ReportLockedChange(s);
    return -1;
  }
  Str a, b, obj, text;
  MeshName(s, existing, &a);
  MeshName(s, dragged, &b);
  s->GetString(&obj, A_OBJ, h, ObjF::Name);
  text.Printf("Replace existing mesh %s on %s with dragged mesh %s? This will avoid clobbering vertex weights on %s "
              "and all its children.",
              a.Text(), obj.Text(), b.Text(), obj.Text());
  int answer = MessageBox(s->mainWindow, text.Text(), "Quillmere", MB_YESNOCANCEL);
  if (answer == IDCANCEL) return -1;
  if (answer == IDYES && gReplaceHook) return gReplaceHook(s, existing, dragged, 0) ? 1 : -1;
  return 0;
}

// The test looks at the kind of target alone; locks are dealt with during the real drop, mesh by
// mesh.
bool DropMeshes(QilI* s, HierNode* target, bool test, Keys k) {
  int kind = TargetKind(target);
  if (kind != 0 && kind != KIND_CAMERA && kind != KIND_OBJECT) return false;
  if (test) return true;
  const int h = TargetObject(target), frame = s->currentFrame;
  // The rows are copied out because DeselectAll below empties the list they come from.
  std::vector<int> meshes;
  for (int i = 0, n = s->GetSafeCount(A_SCENE, ScnF::MultiSelection); i < n; ++i)
    meshes.push_back(s->GetInt(A_SCENE, ScnF::MultiSelection, i));
  // The originals are deselected so that the clones end up as the selection.
  if (k.control) s->DeselectAll();
  // Replacement is offered for a plain drop of a single mesh; SHIFT, CONTROL or a larger selection
  // skips the question.
  if (!k.shift && !k.control && meshes.size() == 1) {
    int asked = AskMeshReplacement(s, meshes[0], h);
    if (asked != 0) return asked > 0;
  }
  for (int m : meshes) {
    if (m < 0 || m >= Rows(s, A_MESH)) continue;
    // A locked mesh is reported and skipped, and the rest still move.
    if (MeshLocked(s, m)) {
      ReportLockedChange(s);
      continue;
    }
    if (k.control) {
      // From here on m is the clone, so the original keeps its parent.
      m = CloneMesh(s, m);
      SetMeshSelectedState(s, m, true);
    }
    if (k.shift) {
      SetMeshParent(s, m, h);
      continue;
    }
    MeshThing mesh(s, m);
    Transform world;
    // The world transform must be read before the parent changes and set again after it. Without
    // rotation or scale, a mesh at x = 5 dropped on a parent at x = 2 stays at 5.
    mesh.GetWorldTransform(frame, world);
    SetMeshParent(s, m, h);
    mesh.SetWorldTransform(frame, world);
  }
  return true;
}

// Carries a tracker's positions from the old owner to the new one, in world coordinates, or as
// stored with SHIFT.
struct MovedTracker {
  int row;
  bool hasLock = false, hasSolved = false;
  Vector lock{0, 0, 0}, solved{0, 0, 0};
};

// Runs in two passes. The first reads every position while the old owner is still active; the
// second writes them back after all owners have changed and the tracker lists are rebuilt.
bool DropTrackers(QilI* s, HierNode* target, bool test, Keys k) {
  int kind = TargetKind(target);
  if (kind != KIND_HIER_TRACKERS && kind != KIND_CAMERA && kind != KIND_OBJECT) return false;
  if (test) return true;
  const int e = TargetObject(target), frame = s->currentFrame, from = s->activeObject.row;
  // Takes the old owner's coordinates to world. A camera's trackers use the identity, as their
  // positions need no conversion.
  Transform a = k.shift || s->IsCamera(ObjRef{from}) ? IdentityTransform() : Pose(s, from, frame);
  std::vector<MovedTracker> moved;
  for (int i = 0; i < s->selected.Count(); ++i) {
    MovedTracker m{s->selected[i]};
    const int t = m.row;
    int locks = IntOr(s, 0, A_TRACKER, t, TrkF::AxisLocks);
    // A lock position is carried over when all three low bits are set, the tracker has no opposite
    // and FarRequest is 0.
    if ((locks & 7) == 7 && IntOr(s, -1, A_TRACKER, t, TrkF::Opposite) < 0 &&
        IntOr(s, 0, A_TRACKER, t, TrkF::FarRequest) == 0) {
      // With bit 8 set, the bit is cleared and the position set to zero, so what is carried over
      // is the old object's origin. This happens before cloning, so it changes the original too.
      if (locks & 8) {
        s->SetInt(locks & ~8, A_TRACKER, t, TrkF::AxisLocks);
        Vector zero{0, 0, 0};
        s->Set(DT_VECTOR, &zero, sizeof zero, A_TRACKER, t, TrkF::LockPos);
      }
      m.hasLock = true;
      m.lock = Apply(a, VectorAt(s, A_TRACKER, t, TrkF::LockPos));
    }
    if (IntOr(s, 0, A_TRACKER, t, TrkF::SolveState) == 1) {
      m.hasSolved = true;
      m.solved = Apply(a, VectorAt(s, A_TRACKER, t, TrkF::SolvedPos));
    }
    moved.push_back(m);
  }
  // Comes after the loop above, which reads s->selected.
  s->DeselectAll();
  ObjRef to{e};
  SetActiveObject(s, &to, 0);
  for (MovedTracker& m : moved) {
    // Replacing the row makes the remaining steps act on the clone, and the original keeps its
    // owner.
    if (k.control) m.row = s->CloneTracker(m.row, "_1", false);
    s->SetInt(e, A_TRACKER, m.row, TrkF::Owner);
  }
  s->RebuildObjectTrackerLists();
  // Takes world to the new owner's coordinates. Without rotation, a lock at x = 1 on an object at
  // 10 is 11 in world, and becomes 7 on an object at 4.
  Transform b = k.shift || s->IsCamera(to) ? IdentityTransform() : InversePose(s, e, frame);
  for (MovedTracker& m : moved) {
    s->TrackerAccess::SetSelected(m.row, 1);
    if (m.hasLock) {
      Vector p = Apply(b, m.lock);
      s->Set(DT_VECTOR, &p, sizeof p, A_TRACKER, m.row, TrkF::LockPos);
    }
    if (m.hasSolved) {
      Vector p = Apply(b, m.solved);
      s->Set(DT_VECTOR, &p, sizeof p, A_TRACKER, m.row, TrkF::SolvedPos);
      s->SetInt(1, A_TRACKER, m.row, TrkF::SolveState);
    }
  }
  s->SelectionChanged();
  s->SyncCache();
  return true;
}

int CloneObject(QilI* s, int c) { return s->DuplicateObject(ObjRef{c}, 1).row; }

void SelectObject(QilI* s, int c) {
  ObjThing item(s, c);
  SelectThing(s, &item);
}

// A moving object onto a camera: to that camera's shot, its stereo partner
// to the partner shot.
bool DropObjectOnCamera(QilI* s, int c, int k, bool test, Keys keys) {
  // A plain drop onto the object's present camera is refused, as nothing would change; a clone may
  // still go there.
  if (!keys.control && s->GetObjCamera(ObjRef{c}).row == k) return false;
  if (test) return true;
  const int shot = IntOr(s, -1, A_OBJ, k, ObjF::Shot);
  if (keys.control) c = CloneObject(s, c);
  // A GeoH object leaves its parent first, as its new place is directly under the camera's shot.
  if (IntOr(s, 0, A_OBJ, c, ObjF::SolverMode) == kGeoHMode) {
    if (keys.shift) s->SetGeoHParent(ObjRef{c}, ObjRef{-1});
    else s->SetGeoHParentKeepWorld(ObjRef{c}, s->currentFrame, ObjRef{-1}, -1);
  }
  s->SetObjShot(ObjRef{c}, shot);
  int partner = IntOr(s, -1, A_OBJ, c, ObjF::StereoPartner);
  // The partner moves only when the two objects name each other, so a one-sided link does not drag
  // another object along.
  if (partner >= 0 && partner < Rows(s, A_OBJ) && IntOr(s, -1, A_OBJ, partner, ObjF::StereoPartner) == c) {
    int other = s->GetStereoPartner(shot);
    if (other >= 0) s->SetObjShot(ObjRef{partner}, other);
  }
  SelectObject(s, c);
  return true;
}

bool DropGeoHObject(QilI* s, int c, HierNode* target, bool test, Keys k) {
  if (IntOr(s, 0, A_OBJ, c, ObjF::GeoHLock)) {
    // Reported on the drop itself, not on every move of the drag.
    if (!test) ReportLockedChange(s);
    return false;
  }
  // The root detaches the object, a camera moves it to that camera's shot, and another object
  // becomes its parent; any other row refuses.
  const int kind = TargetKind(target), frame = s->currentFrame;
  if (kind == 0) {
    if (test) return true;
    if (k.control) c = CloneObject(s, c);
    if (k.shift) s->SetGeoHParent(ObjRef{c}, ObjRef{-1});
    else s->SetGeoHParentKeepWorld(ObjRef{c}, frame, ObjRef{-1}, -1);
    SelectObject(s, c);
    return true;
  }
  if (kind != KIND_OBJECT) return kind == KIND_CAMERA && DropObjectOnCamera(s, c, TargetObject(target), test, k);
  const int p = TargetObject(target);
  const int pShot = IntOr(s, -1, A_OBJ, p, ObjF::Shot);
  // -1 means the shot stays as it is, because parent and child already share one.
  const int newShot = pShot != IntOr(s, -1, A_OBJ, c, ObjF::Shot) ? pShot : -1;
  // An object may not go below its own descendant, which would close the parent chain into a loop.
  // A clone is exempt, as it is a new object.
  if (!k.control && s->IsGeoHAncestor(ObjRef{c}, ObjRef{p})) return false;
  if (test) return true;
  if (k.control) c = CloneObject(s, c);
  if (k.shift) {
    if (!s->SetGeoHParent(ObjRef{c}, ObjRef{p})) return true;
    if (newShot >= 0) s->SetObjShot(ObjRef{c}, newShot);
  } else {
    // The new shot is passed along with the parent, so this path needs no separate SetObjShot.
    s->SetGeoHParentKeepWorld(ObjRef{c}, frame, ObjRef{p}, newShot);
  }
  SelectObject(s, c);
  return true;
}

bool DropFlex(QilI* s, int u, HierNode* target, bool test, Keys k) {
  int kind = TargetKind(target);
  if (kind != 0 && kind != KIND_CAMERA && kind != KIND_OBJECT) return false;
  // The old object is read before the field is overwritten; its pose is needed below to convert
  // the points.
  const int r = IntOr(s, -1, A_FLEX, u, FlexF::Object), f = TargetObject(target);
  if (!k.control && r == f) return false;
  if (test) return true;
  // A failed clone gives a negative row and ends the drop before anything is written.
  if (k.control && (u = s->CloneFlex(u)) < 0) return false;
  s->SetInt(f, A_FLEX, u, FlexF::Object);
  if (!k.shift) {
    const int frame = s->currentFrame;
    const int lock = IntOr(s, 0, A_FLEX, u, FlexF::Lock);
    // The lock is lifted while the seed points are rewritten and then restored to its earlier
    // value.
    s->SetInt(0, A_FLEX, u, FlexF::Lock);
    Transform from = Pose(s, r, frame), to = InversePose(s, f, frame);
    for (int i = 0, n = s->GetSafeCount(A_FLEX, u, FlexF::SeedPoints); i < n; ++i) {
      Vector p;
      s->Get(DT_VECTOR, &p, sizeof p, A_FLEX, u, FlexF::SeedPoints, i);
      // Each point goes from the old object's coordinates to world and on to the new object's, so
      // the curve stays in place at the current frame.
      s->SetSeedPoint(u, i, Apply(to, Apply(from, p)));
    }
    s->SetInt(lock, A_FLEX, u, FlexF::Lock);
  }
  FlexThing item(s, FlexThingCode(u));
  SelectThing(s, &item);
  return true;
}

int ShotSplineIndex(QilI* s, int shot, int spline) {
  for (int i = 0, n = s->GetSafeCount(A_SHOT, shot, ShotF::Splines); i < n; ++i)
    if (s->GetInt(A_SHOT, shot, ShotF::Splines, i) == spline) return i;
  return -1;
}

void InsertShotSpline(QilI* s, int shot, int at, int spline) {
  // A shot without a spline list gets one before the insert.
  if (s->GetSafeType(A_SHOT, shot, ShotF::Splines) != DT_LIS) {
    int zero = 0;
    s->NewList(DT_INT, &zero, 4, A_SHOT, shot, ShotF::Splines);
  }
  s->Insert(1, A_SHOT, shot, ShotF::Splines, at);
  s->SetInt(spline, A_SHOT, shot, ShotF::Splines, at);
}

void FinishSplineMove(QilI* s, int spline, int from, int to, bool control) {
  // A move within one shot just changes the order, so the spline's shot and object are left alone.
  if (from != to) {
    s->StoreSplineShot(spline, to);
    s->RetargetSplineObject(spline);
  }
  // The clone becomes the selected spline; a moved spline is selected already.
  if (control) {
    s->SetInt(spline, A_SCENE, ScnF::SelectedSpline);
    SelectThing(s, nullptr);
  }
  s->SetInt(1, A_SCENE, ScnF::RotoChanges);
}

// On a camera or its spline group the spline goes to the end of that shot's list; on another
// spline it goes next to that one.
bool DropSpline(QilI* s, int sp, HierNode* target, bool test, Keys k) {
  int kind = TargetKind(target);
  if (kind == KIND_CAMERA || kind == KIND_HIER_SPLINES) {
    if (test) return true;
    const int v = IntOr(s, -1, A_OBJ, TargetObject(target), ObjF::Shot);
    const int w = IntOr(s, -1, A_SPLINE, sp, SplF::Shot);
    if (k.control) sp = s->DuplicateSpline(sp);
    // Looked up after cloning, so a copy already present in the old list is taken out and the
    // original stays.
    int i = ShotSplineIndex(s, w, sp);
    if (i >= 0) s->Delete(1, A_SHOT, w, ShotF::Splines, i);
    InsertShotSpline(s, v, s->GetSafeCount(A_SHOT, v, ShotF::Splines), sp);
    FinishSplineMove(s, sp, w, v, k.control);
    return true;
  }
  if (kind != KIND_SPLINE) return false;
  if (test) return true;
  const int t = target->item->GetCode();
  const int v = IntOr(s, -1, A_SPLINE, sp, SplF::Shot), x = IntOr(s, -1, A_SPLINE, t, SplF::Shot);
  if (k.control) sp = s->DuplicateSpline(sp);
  const int i = ShotSplineIndex(s, v, sp), j = ShotSplineIndex(s, x, t);
  // Both splines must be listed in their shots, as the insert position is worked out from the two
  // indexes.
  if (i < 0 || j < 0) return false;
  s->Delete(1, A_SHOT, v, ShotF::Splines, i);
  // Deleting from the same list shifts later entries down by one. In A, B, C, dragging A (0) onto
  // C (2) inserts at 2 and gives B, C, A; dragging C onto A inserts at 1 and gives A, C, B. In
  // another shot's list nothing shifted, so j + 1 is right.
  InsertShotSpline(s, x, v != x || j < i ? j + 1 : j, sp);
  FinishSplineMove(s, sp, v, x, k.control);
  return true;
}

bool DropSingleItem(QilI* s, Thing* item, HierNode* target, bool test, Keys k) {
  const int kind = item ? item->GetKind() : 0;
  if (kind == KIND_OBJECT) {
    const int c = item->GetCode();
    if (IntOr(s, 0, A_OBJ, c, ObjF::SolverMode) == kGeoHMode) return DropGeoHObject(s, c, target, test, k);
    // An object that is not GeoH has just cameras as targets.
    return TargetKind(target) == KIND_CAMERA && DropObjectOnCamera(s, c, TargetObject(target), test, k);
  }
  if (kind == KIND_FLEX) return DropFlex(s, item->GetFlex(), target, test, k);
  if (kind == KIND_EXTRA) {
    // A helper can only be copied, with CONTROL held and onto the root; a plain move is refused.
    if (!k.control || !target->IsRoot()) return false;
    if (test) return true;
    ExtraThing copy(s, s->DuplicateHelper(item->GetCode()));
    SelectThing(s, &copy);
    return true;
  }
  return false;
}

}  // namespace

// Called with test set during the drag to ask whether a drop would be taken, and without it on
// release to carry it out. A rule that matches but refuses ends the search, so a selected mesh
// keeps a selected spline from being tried.
bool HierDropOnto(QilI* s, HierNode* target, bool test, int keys) {
  const Keys k{(keys & kShift) != 0, (keys & kControl) != 0};
  if (s->GetSafeCount(A_SCENE, ScnF::MultiSelection) > 0) return DropMeshes(s, target, test, k);
  s->RefreshSelection();
  if (s->selected.Count() > 0) return DropTrackers(s, target, test, k);
  // The item is owned here and may be null; its kind is read before the delete below.
  Thing* item = HierSelectionThing(s);
  const int kind = item ? item->GetKind() : 0;
  bool handled = kind == KIND_OBJECT || kind == KIND_FLEX || kind == KIND_EXTRA;
  bool accepted = handled && DropSingleItem(s, item, target, test, k);
  delete item;
  if (handled) return accepted;
  const int sp = IntOr(s, -1, A_SCENE, ScnF::SelectedSpline);
  if (sp >= 0 && sp < Rows(s, A_SPLINE)) return DropSpline(s, sp, target, test, k);
  return false;
}

// Replaces any earlier hook; null goes back to ordinary drops.
void InstallGeoHMeshReplaceHook(GeoHMeshReplaceHook hook) { gReplaceHook = hook; }
